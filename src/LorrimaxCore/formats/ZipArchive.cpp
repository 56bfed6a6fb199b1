#include "LorrimaxCore/formats/ZipArchive.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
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
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t chunkSize = 65536;
// Beyond these the plain ZIP format cannot describe the archive; say so instead of
// writing a file that no program can open.
constexpr std::uint64_t sizeLimit = 0xFFFFFFFFull;
constexpr std::size_t entryLimit = 0xFFFF;

AppError tooLarge() { return AppError::message("The workbook is too large to save as an XLSX file."); }

// The local header of a stored entry; the central directory's record repeats its fields.
void putLocalHeader(std::string& out, std::string_view path, std::uint32_t checksum, std::uint32_t size) {
    put32(out, localSignature);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, 0);   // date
    put32(out, checksum);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(path.size()));
    put16(out, 0);  // extra field
    out += path;
}

void putDirectoryRecord(std::string& out, std::string_view path, std::uint32_t checksum, std::uint32_t size,
                        std::uint32_t offset) {
    put32(out, centralSignature);
    put16(out, 20);  // made by
    put16(out, 20);  // needed
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, checksum);
    put32(out, size);
    put32(out, size);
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
    if (entries.size() > entryLimit) throw tooLarge();
    std::uint64_t total = 0;
    std::uint64_t directorySize = 0;
    for (const auto& entry : entries) {
        if (entry.path.size() > 0xFFFF || entry.bytes.size() >= sizeLimit) throw tooLarge();
        total += 30 + entry.path.size() + entry.bytes.size();
        directorySize += 46 + entry.path.size();
    }
    if (total >= sizeLimit || directorySize >= sizeLimit) throw tooLarge();

    std::string output;
    output.reserve(static_cast<std::size_t>(total + directorySize + endRecordSize));
    std::string directory;
    directory.reserve(static_cast<std::size_t>(directorySize));
    for (const auto& entry : entries) {
        const auto offset = static_cast<std::uint32_t>(output.size());
        const std::uint32_t checksum = crc(entry.bytes);
        const auto size = static_cast<std::uint32_t>(entry.bytes.size());
        putLocalHeader(output, entry.path, checksum, size);
        output += entry.bytes;
        putDirectoryRecord(directory, entry.path, checksum, size, offset);
    }
    const auto directoryOffset = static_cast<std::uint32_t>(output.size());
    output += directory;
    putEndRecord(output, entries.size(), static_cast<std::uint32_t>(directory.size()), directoryOffset);
    return output;
}

void ZipWriter::add(const std::string& path, std::string_view bytes) {
    begin(path);
    append(bytes);
    end();
}

void ZipWriter::begin(const std::string& path) {
    if (written_.size() >= entryLimit || path.size() > 0xFFFF || file_.size() >= sizeLimit) throw tooLarge();
    open_ = Written{path, 0, 0, static_cast<std::uint32_t>(file_.size())};
    // Checksum and size are written when the entry ends.
    std::string header;
    putLocalHeader(header, path, 0, 0);
    file_.append(header);
}

void ZipWriter::append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (file_.size() + bytes.size() >= sizeLimit) throw tooLarge();
    open_->crc = static_cast<std::uint32_t>(
        crc32_z(open_->crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
    open_->size += static_cast<std::uint32_t>(bytes.size());
    file_.append(bytes);
}

void ZipWriter::end() {
    std::string fields;
    put32(fields, open_->crc);
    put32(fields, open_->size);
    put32(fields, open_->size);
    file_.overwrite(open_->offset + 14, fields);
    written_.push_back(std::move(*open_));
    open_.reset();
}

void ZipWriter::finish() {
    std::string directory;
    for (const Written& entry : written_) putDirectoryRecord(directory, entry.path, entry.crc, entry.size, entry.offset);
    const std::uint64_t directoryOffset = file_.size();
    if (directoryOffset + directory.size() + endRecordSize >= sizeLimit) throw tooLarge();
    putEndRecord(directory, written_.size(), static_cast<std::uint32_t>(directory.size()), static_cast<std::uint32_t>(directoryOffset));
    file_.append(directory);
}

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes) {
    if (bytes.size() < endRecordSize) return std::nullopt;
    // The end record is the last 22 bytes plus an optional comment of up to 65,535 bytes;
    // take the last signature whose comment ends inside the file.
    std::size_t end = std::string_view::npos;
    const std::size_t lowest = bytes.size() > endRecordSize + 0xFFFF ? bytes.size() - endRecordSize - 0xFFFF : 0;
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
    if (directoryOffset > end || end - directoryOffset < directorySize) return std::nullopt;
    const std::string_view directory = bytes.substr(directoryOffset, directorySize);

    ZipArchive archive;
    archive.bytes_ = bytes;
    archive.members_.reserve(count);
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (directory.size() - at < 46 || u32(directory, at) != centralSignature) return std::nullopt;
        const std::size_t nameLength = u16(directory, at + 28);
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

const ZipArchive::Member* ZipArchive::find(std::string_view name) const {
    for (const auto& member : members_)
        if (member.name == name) return &member;
    return nullptr;
}

std::optional<std::string_view> ZipArchive::memberData(const Member& member) const {
    const std::size_t header = member.localHeaderOffset;
    if (member.encrypted() || u32(bytes_, header) != localSignature) return std::nullopt;
    const std::size_t dataStart = header + 30 + u16(bytes_, header + 26) + u16(bytes_, header + 28);
    const std::string_view data = Bytes::slice(bytes_, dataStart, member.compressedSize);
    if (data.size() != member.compressedSize) return std::nullopt;
    return data;
}

ZipArchive::Extraction ZipArchive::extractInPlace(const Member& member, std::uint64_t maximumBytes) const {
    if (member.method != 0) return extract(member, maximumBytes);
    Extraction result;
    result.outcome = Outcome::unreadable;
    const std::optional<std::string_view> found = memberData(member);
    if (!found) return result;
    const std::string_view data = *found;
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
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return result;
        // The declared size may lie; it only sizes the first allocation.
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(member.uncompressedSize, maximumBytes)));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        std::size_t remaining = data.size();
        char chunk[chunkSize];
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                const std::size_t step = std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max());
                stream.avail_in = static_cast<uInt>(step);
                remaining -= step;
            }
            stream.next_out = reinterpret_cast<Bytef*>(chunk);
            stream.avail_out = chunkSize;
            status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = chunkSize - stream.avail_out;
            if (status != Z_OK && status != Z_STREAM_END) break;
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
        return result;
    }
    if (Workbook::crc(out) != member.crc) return result;
    result.outcome = Outcome::ok;
    result.bytes = std::move(out);
    return result;
}

}  // namespace wexlet
