// Recovery points: the whole library as it stood before a deleting or restoring step, kept as
// the library's JSON document compressed in the gzip format.
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/LibraryJson.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "Parallel.hpp"
#include "StepWork.hpp"

namespace wexlet {

namespace {

// Stretches of the document's records that lie in one of the texts' blocks are compressed
// apart and kept: the next point compresses only the stretches it does not share.
constexpr std::size_t keptStretch = 16u << 10;
// Other pieces are compressed together, a stretch of about this size at a time.
constexpr std::size_t gatheredStretch = 1u << 20;
// About 7.5 times smaller than the text, at some 75 MB/s on each core: a point of 100,000
// transactions in about 13 MB; faster levels leave it near 15 MB.
constexpr int compressionLevel = 4;

[[noreturn]] void cannotCompress() { throw AppError("The recovery point could not be compressed."); }

// Raw deflate of `parts` ending with a sync flush: byte-aligned and not final, so stretches
// compressed apart join into one stream.
DeflatedStretch deflateStretch(const std::vector<std::string_view>& parts) {
    z_stream z{};
    if (deflateInit2(&z, compressionLevel, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) cannotCompress();
    DeflatedStretch out;
    std::size_t total = 0;
    for (const std::string_view part : parts) total += part.size();
    std::string& bytes = out.bytes;
    bytes.resize(total / 4 + 1024);
    std::size_t used = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        out.crc = static_cast<std::uint32_t>(crc32_z(out.crc, reinterpret_cast<const Bytef*>(part.data()), part.size()));
        out.size += part.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = static_cast<uInt>(part.size());
        const int flush = i + 1 == parts.size() ? Z_SYNC_FLUSH : Z_NO_FLUSH;
        do {
            if (bytes.size() - used < (64u << 10)) bytes.resize(bytes.size() * 2 + (64u << 10));
            const std::size_t room = std::min<std::size_t>(bytes.size() - used, std::numeric_limits<uInt>::max());
            z.next_out = reinterpret_cast<Bytef*>(bytes.data() + used);
            z.avail_out = static_cast<uInt>(room);
            const int status = deflate(&z, flush);
            used += room - z.avail_out;
            if (status != Z_OK && status != Z_BUF_ERROR) {
                deflateEnd(&z);
                cannotCompress();
            }
        } while (z.avail_in > 0 || z.avail_out == 0);
    }
    deflateEnd(&z);
    bytes.resize(used);
    bytes.shrink_to_fit();
    return out;
}

void appendLittleEndian(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::size_t RecoveryPointTexts::KeyHash::operator()(const Key& key) const {
    return std::hash<const void*>()(key.block) ^ (std::hash<std::size_t>()(key.start) * 31) ^ (key.size << 1);
}

std::vector<std::string_view> RecoveryPointTexts::compress(const LibraryJson::Document& document) {
    // The stretches in document order: a kept one (one block's piece) or gathered pieces.
    struct Stretch {
        Key key{};  // block null: gathered, not kept
        std::shared_ptr<const std::string> block;
        std::vector<std::string_view> parts;
        std::shared_ptr<const DeflatedStretch> deflated;
    };
    std::vector<Stretch> stretches;
    std::size_t gathered = 0;
    for (std::size_t i = 0; i < document.pieces.size(); ++i) {
        const std::string_view piece = document.pieces[i];
        const auto& block = document.blocks[i];
        if (block && piece.size() >= keptStretch) {
            Stretch stretch;
            stretch.key = {block.get(), static_cast<std::size_t>(piece.data() - block->data()), piece.size()};
            stretch.block = block;
            stretch.parts.push_back(piece);
            const auto kept = kept_.find(stretch.key);
            if (kept != kept_.end()) stretch.deflated = kept->second.deflated;
            stretches.push_back(std::move(stretch));
            gathered = 0;
            continue;
        }
        if (piece.empty()) continue;
        if (stretches.empty() || stretches.back().key.block || gathered >= gatheredStretch) {
            stretches.emplace_back();
            gathered = 0;
        }
        stretches.back().parts.push_back(piece);
        gathered += piece.size();
    }

    std::vector<Stretch*> missing;
    for (Stretch& stretch : stretches)
        if (!stretch.deflated) missing.push_back(&stretch);
    parallel::forChunks(missing.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t m = begin; m < end; ++m)
            missing[m]->deflated = std::make_shared<const DeflatedStretch>(deflateStretch(missing[m]->parts));
    });

    // Only the stretches of this point are kept for the next.
    std::unordered_map<Key, Kept, KeyHash> next;
    for (const Stretch& stretch : stretches)
        if (stretch.key.block) next.emplace(stretch.key, Kept{stretch.block, stretch.deflated});
    kept_ = std::move(next);

    // The gzip member: header, the stretches, an empty final block, CRC-32 and length.
    written_.clear();
    std::string& header = written_.emplace_back(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
    std::vector<std::string_view> out{header};
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (const Stretch& stretch : stretches) {
        out.emplace_back(stretch.deflated->bytes);
        crc = static_cast<std::uint32_t>(crc32_combine(crc, stretch.deflated->crc, static_cast<z_off_t>(stretch.deflated->size)));
        size += stretch.deflated->size;
    }
    std::string& trailer = written_.emplace_back(std::string("\x03\x00", 2));
    appendLittleEndian(trailer, crc);
    appendLittleEndian(trailer, static_cast<std::uint32_t>(size & 0xFFFFFFFFu));
    out.emplace_back(trailer);
    // Keeps the stretches alive while `out` is written.
    writtenStretches_.clear();
    for (const Stretch& stretch : stretches) writtenStretches_.push_back(stretch.deflated);
    return out;
}

void RecoveryPointTexts::prepare(const AppData& library) { compress(LibraryJson::encode(library, *this)); }

std::filesystem::path writeRecoveryPoint(const std::filesystem::path& root, const AppData& library,
                                         const std::string& reason, RecoveryPointTexts& texts) {
    const std::filesystem::path folder = root / LibraryPaths::recovery;
    LibraryFiles::createFolders(folder);
    const auto seconds = static_cast<long long>(std::floor(Date::now().unixSeconds()));
    const std::filesystem::path file =
        folder / (std::to_string(seconds) + "-" + UUID::random().text() + std::string(LibraryPaths::recoveryPointExtension));

    AppData point = library;
    AuditEvent event;
    event.action = "Recovery point before: " + reason;
    point.audit.push_back(std::move(event));
    // Only records changed since the last point are encoded and compressed; the rest reuse theirs.
    LibraryFiles::writeAtomically(file, texts.compress(LibraryJson::encode(point, texts)));
    return file;
}

std::filesystem::path Store::checkpoint(const AppData& library, const std::string& reason) {
    if (!recoveryTexts_) recoveryTexts_ = std::make_shared<RecoveryPointTexts>();
    return writeRecoveryPoint(root_, library, reason, static_cast<RecoveryPointTexts&>(*recoveryTexts_));
}

}  // namespace wexlet
