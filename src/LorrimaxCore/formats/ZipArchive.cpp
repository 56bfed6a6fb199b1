/*
 * Writes and reads ZIP archives. Workbook::zip builds an uncompressed archive in memory, while
 * ZipWriter streams deflated entries to a file: begin, any number of appends and end for each
 * entry, then finish once. Between those calls pending_ holds input not yet compressed and window_
 * the tail of what was, which lets blocks be deflated in parallel and still form one stream.
 * ZipArchive::open reads the central directory into members_, and the extract methods use those
 * records to find, limit and check the data.
 */
#include "LorrimaxCore/formats/ZipArchive.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
#include "model/Parallel.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"

namespace wexlet {

using Bytes::put16;
using Bytes::put32;
using Bytes::u16;
using Bytes::u32;

namespace {

constexpr std::uint32_t localSignature = 0x04034B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::uint32_t endSignature = 0x06054B50;
// The end record without a comment: a 4-byte signature, four 16-bit fields, two 32-bit fields and
// the 16-bit comment length, 4 + 8 + 8 + 2.
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t chunkSize = 65536;
// Beyond these the plain ZIP format cannot describe the archive; say so instead of
// writing a file that no program can open.
constexpr std::uint64_t sizeLimit = 0xFFFFFFFFull;
// The end record holds the entry count in 16 bits.
constexpr std::size_t entryLimit = 0xFFFF;

// Returns the error and leaves the throw to the caller, so every limit gives the same message.
AppError tooLarge() { return AppError::message("The workbook is too large to save as an XLSX file."); }

constexpr std::uint16_t stored = 0;
constexpr std::uint16_t deflated = 8;

// The sizes and checksum of one entry, as both of its headers give them.
struct EntryFields {
    std::uint16_t method = stored;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
};

// Both headers hold these 12 bytes in this order, and ZipWriter::end overwrites them in one go, so
// neither the order nor the widths may change.
void putFields(std::string& out, const EntryFields& fields) {
    put32(out, fields.crc);
    put32(out, fields.compressedSize);
    put32(out, fields.size);
}

// The local header of an entry; the central directory's record repeats its fields.
void putLocalHeader(std::string& out, std::string_view path, const EntryFields& fields) {
    // The header takes 30 bytes plus the path, with the checksum at byte 14 and the lengths of the
    // name and extra field at 26 and 28. zip, ZipWriter::end and memberData rely on these
    // positions.
    put32(out, localSignature);
    put16(out, 20);  // version needed (2.0 reads stored and deflated entries)
    put16(out, 0);   // flags
    put16(out, fields.method);
    put16(out, 0);  // time
    put16(out, 0);  // date
    putFields(out, fields);
    // The cast keeps the value only because zip and begin refuse paths longer than 0xFFFF first.
    put16(out, static_cast<std::uint16_t>(path.size()));
    put16(out, 0);  // extra field
    out += path;
}

// Takes 46 bytes plus the path; offset is where the entry's local header starts. ZipArchive::open
// reads the same layout back by position, for example the method at 10, the checksum at 16 and the
// offset at 42.
void putDirectoryRecord(std::string& out, std::string_view path, const EntryFields& fields, std::uint32_t offset) {
    put32(out, centralSignature);
    put16(out, 20);  // made by
    put16(out, 20);  // needed
    put16(out, 0);   // flags
    put16(out, fields.method);
    put16(out, 0);  // time
    put16(out, 0);  // date
    putFields(out, fields);
    put16(out, static_cast<std::uint16_t>(path.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, offset);
    out += path;
}

void putEndRecord(std::string& out, std::size_t entries, std::uint32_t directorySize, std::uint32_t directoryOffset) {
    put32(out, endSignature);
    put16(out, 0);
    put16(out, 0);
    // Written twice: the entries on this disk and those in the whole archive, which are equal for
    // a single disk.
    put16(out, static_cast<std::uint16_t>(entries));
    put16(out, static_cast<std::uint16_t>(entries));
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
}

}  // namespace

std::uint32_t Workbook::crc(std::string_view bytes) {
    // zlib's CRC-32 is the same ISO 3309 checksum, computed a word at a time.
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

std::string Workbook::zip(const std::vector<Entry>& entries) {
    // All limits are tested before any output is built, so the casts to 16 and 32 bits further
    // down lose nothing.
    if (entries.size() > entryLimit) throw tooLarge();
    std::uint64_t total = 0;
    std::uint64_t directorySize = 0;
    for (const auto& entry : entries) {
        if (entry.path.size() > 0xFFFF || entry.bytes.size() >= sizeLimit) throw tooLarge();
        // 30 and 46 are the fixed parts of the two headers. One entry with a 5-byte path and 10
        // bytes of data gives 45 and 51, and with the 22-byte end record an archive of 118 bytes,
        // exactly what is reserved below.
        total += 30 + entry.path.size() + entry.bytes.size();
        directorySize += 46 + entry.path.size();
    }
    if (total >= sizeLimit || directorySize >= sizeLimit) throw tooLarge();

    std::string output;
    output.reserve(static_cast<std::size_t>(total + directorySize + endRecordSize));
    std::string directory;
    directory.reserve(static_cast<std::size_t>(directorySize));
    for (const auto& entry : entries) {
        // Taken before the header is appended, because the directory must point at the header and
        // not at the data.
        const auto offset = static_cast<std::uint32_t>(output.size());
        const auto size = static_cast<std::uint32_t>(entry.bytes.size());
        // A stored entry is not compressed, so both sizes are the same.
        const EntryFields fields{stored, crc(entry.bytes), size, size};
        putLocalHeader(output, entry.path, fields);
        output += entry.bytes;
        putDirectoryRecord(directory, entry.path, fields, offset);
    }
    const auto directoryOffset = static_cast<std::uint32_t>(output.size());
    output += directory;
    putEndRecord(output, entries.size(), static_cast<std::uint32_t>(directory.size()), directoryOffset);
    return output;
}

namespace {

// 32 KiB, the farthest back a deflate stream can refer, so a longer dictionary would gain nothing.
constexpr std::size_t windowBytes = std::size_t{1} << 15;

// One block of an entry as raw deflate data (ZIP keeps no zlib header or trailer), primed
// with the bytes before it. A block that is not the entry's last ends with a sync flush:
// on a byte boundary and not final, so the next block's data follows it in the stream.
std::string deflateBlock(int level, std::string_view dictionary, std::string_view input, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    // Frees zlib's state on every way out, including the exceptions below. It is set up only once
    // deflateInit2 has succeeded.
    struct End {
        z_stream& stream;
        ~End() { deflateEnd(&stream); }
    } ending{stream};
    // Has to come before the first deflate call. The reader needs no notice of it: by the time it
    // reaches this block it has decoded the same bytes and still holds them in its window.
    if (!dictionary.empty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
    // deflateBound covers a single finishing call; the extra 64 bytes leave room for the flush
    // marker, and the loop enlarges the buffer if even that falls short.
    std::string out(deflateBound(&stream, static_cast<uLong>(input.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    std::size_t produced = 0;
    while (true) {
        // Worked out anew on each turn, since resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = ::deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = out.size() - stream.avail_out;
        if (status == Z_STREAM_ERROR) throw std::logic_error("deflate: inconsistent stream");
        // The last block is done when zlib reports the end of the stream, any other once deflate
        // leaves output space unused. A completely filled buffer may mean more is waiting, so it
        // is doubled and writing goes on at produced.
        if (last ? status == Z_STREAM_END : stream.avail_out != 0) break;
        out.resize(out.size() * 2);
    }
    out.resize(produced);
    return out;
}

}  // namespace

// hardware_concurrency may return 0 when the number is unknown. The clamp makes that 1, and
// threads_ must not be 0 because deflatePending steps its loop by it.
ZipWriter::ZipWriter(AtomicFileWriter& file, int level)
    : file_(file), level_(level), threads_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4)) {}

// Opens and closes its own entry, so it must not be called between begin and end: begin would
// replace the open one.
void ZipWriter::add(const std::string& path, std::string_view bytes) {
    begin(path);
    append(bytes);
    end();
}

void ZipWriter::begin(const std::string& path) {
    // The current file size becomes the entry's offset, which the directory stores in 32 bits.
    if (written_.size() >= entryLimit || path.size() > 0xFFFF || file_.size() >= sizeLimit) throw tooLarge();
    open_ = Written{path, 0, 0, 0, static_cast<std::uint32_t>(file_.size())};
    pending_.clear();
    // Each entry is a deflate stream of its own. Bytes left from the previous entry would act as a
    // dictionary that the reader does not have.
    window_.clear();
    // Checksum and sizes are written when the entry ends.
    std::string header;
    putLocalHeader(header, path, EntryFields{deflated});
    file_.append(header);
}

void ZipWriter::append(std::string_view bytes) {
    if (bytes.empty()) return;
    // Added in 64 bits so that the sum cannot wrap. This limits the uncompressed size;
    // deflatePending limits the compressed output.
    if (open_->size + std::uint64_t{bytes.size()} >= sizeLimit) throw tooLarge();
    // Continues from the checksum so far, so an entry appended in pieces gets the same value as
    // one appended whole.
    open_->crc = static_cast<std::uint32_t>(
        crc32_z(open_->crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
    open_->size += static_cast<std::uint32_t>(bytes.size());
    pending_ += bytes;
    // Small pieces only collect here until there is a full block for each thread. The call then
    // leaves less than one block pending.
    if (pending_.size() >= threads_ * blockSize) deflatePending(false);
}

// Cuts pending_ into blocks, deflates them in groups and writes them in order. Unless finishing,
// it uses only full blocks and keeps the rest for the next call.
void ZipWriter::deflatePending(bool finishing) {
    const std::string_view input = pending_;
    std::vector<std::string_view> blocks;
    std::size_t at = 0;
    // When finishing, a remainder of exactly one block is left for the push below, so that block
    // can carry the end of the stream. With two blocks pending, finishing takes one here and one
    // there; otherwise both are taken here.
    while (input.size() - at >= blockSize && !(finishing && input.size() - at == blockSize)) {
        blocks.push_back(input.substr(at, blockSize));
        at += blockSize;
    }
    if (finishing) {
        // Runs even with nothing pending: an empty entry still needs a final block to be a
        // complete stream.
        blocks.push_back(input.substr(at));
        at = input.size();
    }
    // A few blocks at a time, each on its own thread; written in the entry's order.
    for (std::size_t first = 0; first < blocks.size(); first += threads_) {
        const std::size_t count = std::min(threads_, blocks.size() - first);
        std::vector<std::string> out(count);
        parallel::run(count, [&](std::size_t k) {
            const std::string_view block = blocks[first + k];
            // Blocks are views into input, so the pointer difference is the block's position. At 0
            // the bytes before it belong to the previous call and are in window_; further on,
            // input still holds them.
            const auto start = static_cast<std::size_t>(block.data() - input.data());
            // The 32 KiB of the entry just before the block (every block but the last is
            // longer than that).
            const std::string_view dictionary =
                start == 0 ? std::string_view(window_) : input.substr(start - windowBytes, windowBytes);
            // Only the very last block may be marked final, since a reader stops there and would
            // ignore what follows.
            out[k] = deflateBlock(level_, dictionary, block, finishing && first + k + 1 == blocks.size());
        });
        for (const std::string& data : out) {
            if (file_.size() + data.size() >= sizeLimit) throw tooLarge();
            file_.append(data);
            // Cannot overflow, because the test above keeps the whole file below the 32-bit limit.
            open_->compressedSize += static_cast<std::uint32_t>(data.size());
        }
    }
    // Keeps the last 32 KiB for the first block of the next call. If less was used up this time,
    // the old tail is joined to it: 30,000 bytes held and 10,000 new make 40,000, and erasing the
    // first 7,232 leaves 32,768.
    const std::string_view done = input.substr(0, at);
    if (done.size() >= windowBytes) {
        window_.assign(done.substr(done.size() - windowBytes));
    } else {
        window_.append(done);
        if (window_.size() > windowBytes) window_.erase(0, window_.size() - windowBytes);
    }
    // Comes last because input, blocks and done are all views into pending_.
    pending_.erase(0, at);
}

void ZipWriter::end() {
    deflatePending(true);
    std::string fields;
    putFields(fields, EntryFields{deflated, open_->crc, open_->compressedSize, open_->size});
    // 14 is the length of the header before the checksum: the signature and five 16-bit fields.
    // Only the 12 bytes that begin left as zeros are replaced.
    file_.overwrite(open_->offset + 14, fields);
    written_.push_back(std::move(*open_));
    open_.reset();
}

// Entries reach written_ only through end, so the last one must be closed before this call.
void ZipWriter::finish() {
    std::string directory;
    for (const Written& entry : written_)
        putDirectoryRecord(directory, entry.path, EntryFields{deflated, entry.crc, entry.compressedSize, entry.size},
                           entry.offset);
    const std::uint64_t directoryOffset = file_.size();
    if (directoryOffset + directory.size() + endRecordSize >= sizeLimit) throw tooLarge();
    // The end record goes into the same string as the directory; the size is taken as an argument
    // before the record is added, so it counts the directory alone.
    putEndRecord(directory, written_.size(), static_cast<std::uint32_t>(directory.size()), static_cast<std::uint32_t>(directoryOffset));
    file_.append(directory);
}

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes) {
    if (bytes.size() < endRecordSize) return std::nullopt;
    // The end record is the last 22 bytes plus an optional comment of up to 65,535 bytes;
    // take the last signature whose comment ends inside the file.
    std::size_t end = std::string_view::npos;
    // An end record with the longest comment takes 65,557 bytes, so nothing before that needs
    // searching.
    const std::size_t lowest = bytes.size() > endRecordSize + 0xFFFF ? bytes.size() - endRecordSize - 0xFFFF : 0;
    // Runs backwards from the last place a record fits. The comparison uses the value before the
    // decrement, so with lowest at 0 position 0 is still tried and the wrapped value is never
    // used.
    for (std::size_t at = bytes.size() - endRecordSize + 1; at-- > lowest;) {
        if (u32(bytes, at) == endSignature && at + endRecordSize + u16(bytes, at + 20) <= bytes.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) return std::nullopt;

    const std::size_t count = u16(bytes, end + 10);
    const std::size_t directorySize = u32(bytes, end + 12);
    const std::size_t directoryOffset = u32(bytes, end + 16);
    // The directory must lie wholly before the end record. The first test keeps the subtraction in
    // the second from wrapping, and a sum that could overflow is avoided.
    if (directoryOffset > end || end - directoryOffset < directorySize) return std::nullopt;
    const std::string_view directory = bytes.substr(directoryOffset, directorySize);

    ZipArchive archive;
    archive.bytes_ = bytes;
    // count comes from a 16-bit field, so even a false one reserves room for at most 65,535
    // members.
    archive.members_.reserve(count);
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // at never passes the directory's size, so the subtraction cannot wrap. The fixed 46 bytes
        // must be there before the lengths inside them are read, and one bad record rejects the
        // whole archive.
        if (directory.size() - at < 46 || u32(directory, at) != centralSignature) return std::nullopt;
        const std::size_t nameLength = u16(directory, at + 28);
        // The extra field and the comment are passed over but must be counted to reach the next
        // record: a 10-byte name with 4 extra bytes and no comment makes 60.
        const std::size_t recordLength = 46 + nameLength + u16(directory, at + 30) + u16(directory, at + 32);
        if (directory.size() - at < recordLength) return std::nullopt;
        Member member;
        member.flags = u16(directory, at + 8);
        member.method = u16(directory, at + 10);
        member.crc = u32(directory, at + 16);
        member.compressedSize = u32(directory, at + 20);
        member.uncompressedSize = u32(directory, at + 24);
        member.localHeaderOffset = u32(directory, at + 42);
        member.name = std::string(directory.substr(at + 46, nameLength));
        archive.members_.push_back(std::move(member));
        at += recordLength;
    }
    return archive;
}

// Compares names byte for byte, so case matters, and the first of several equal names wins. The
// pointer leads into members_ and is valid only as long as that vector stays as it is.
const ZipArchive::Member* ZipArchive::find(std::string_view name) const {
    for (const auto& member : members_)
        if (member.name == name) return &member;
    return nullptr;
}

std::optional<std::string_view> ZipArchive::memberData(const Member& member) const {
    const std::size_t header = member.localHeaderOffset;
    if (member.encrypted() || u32(bytes_, header) != localSignature) return std::nullopt;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the start is worked out from these. A header at 100 with an 8-byte name and no extra
    // field puts the data at 138.
    const std::size_t dataStart = header + 30 + u16(bytes_, header + 26) + u16(bytes_, header + 28);
    const std::string_view data = Bytes::slice(bytes_, dataStart, member.compressedSize);
    if (data.size() != member.compressedSize) return std::nullopt;
    return data;
}

ZipArchive::Extraction ZipArchive::extractInPlace(const Member& member, std::uint64_t maximumBytes) const {
    // Only stored data can be handed out as it lies. Anything else has to be decoded into memory
    // of its own, so those members come back in bytes instead of view.
    if (member.method != 0) return extract(member, maximumBytes);
    Extraction result;
    // Set in advance, so each early return below reports the member as unreadable unless it says
    // otherwise.
    result.outcome = Outcome::unreadable;
    const std::optional<std::string_view> found = memberData(member);
    if (!found) return result;
    const std::string_view data = *found;
    // The limit is tested before the checksum, so an oversized member is refused without reading
    // through it.
    if (data.size() > maximumBytes) {
        result.outcome = Outcome::oversized;
        return result;
    }
    if (Workbook::crc(data) != member.crc) return result;
    result.outcome = Outcome::ok;
    // A view of no bytes still needs a non-null pointer to count as a view.
    result.view = data.data() ? data : std::string_view(bytes_.data(), 0);
    return result;
}

ZipArchive::Extraction ZipArchive::extract(const Member& member, std::uint64_t maximumBytes) const {
    Extraction result;
    result.outcome = Outcome::unreadable;
    const std::optional<std::string_view> found = memberData(member);
    if (!found) return result;
    const std::string_view data = *found;

    std::string out;
    if (member.method == 0) {
        if (data.size() > maximumBytes) {
            result.outcome = Outcome::oversized;
            return result;
        }
        out.assign(data);
    } else if (member.method == 8) {
        z_stream stream{};
        // Negative window bits mean raw deflate data, as a ZIP entry has no zlib header or
        // trailer.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return result;
        // The declared size may lie; it only sizes the first allocation.
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(member.uncompressedSize, maximumBytes)));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        std::size_t remaining = data.size();
        char chunk[chunkSize];
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                // zlib counts input in a uInt, so longer data is handed over in steps. inflate
                // moves next_in on by itself, and only the count needs refilling.
                const std::size_t step = std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max());
                stream.avail_in = static_cast<uInt>(step);
                remaining -= step;
            }
            stream.next_out = reinterpret_cast<Bytef*>(chunk);
            stream.avail_out = chunkSize;
            status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = chunkSize - stream.avail_out;
            // Damaged data ends the loop here with a status other than Z_STREAM_END, which is
            // reported as unreadable after the clean-up.
            if (status != Z_OK && status != Z_STREAM_END) break;
            // Tested before the append, so out never exceeds maximumBytes whatever size the
            // directory declares; output of exactly that size passes. This path returns directly
            // and so has to call inflateEnd itself.
            if (out.size() + produced > maximumBytes) {
                inflateEnd(&stream);
                result.outcome = Outcome::oversized;
                return result;
            }
            out.append(chunk, produced);
            // No progress with all input used: the stream is cut short.
            if (status == Z_OK && produced == 0 && stream.avail_in == 0 && remaining == 0) break;
        }
        inflateEnd(&stream);
        if (status != Z_STREAM_END) return result;
    } else {
        // Methods other than stored and deflated are not decoded and count as unreadable.
        return result;
    }
    // Both methods meet here. The bytes move into the result only once the checksum matches, so a
    // failed extraction carries none.
    if (Workbook::crc(out) != member.crc) return result;
    result.outcome = Outcome::ok;
    result.bytes = std::move(out);
    return result;
}

}  // namespace wexlet
