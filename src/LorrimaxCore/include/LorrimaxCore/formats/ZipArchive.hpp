#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexlet {

class AtomicFileWriter;

// A ZIP archive read in place. Members are found by walking the central directory from
// the end-of-central-directory record, never by searching the data for signatures, and
// are unpacked inside the program (stored or deflated).
class ZipArchive {
public:
    struct Member {
        std::string name;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint32_t localHeaderOffset = 0;
        bool encrypted() const { return (flags & 1) != 0; }
    };

    enum class Outcome { ok, missing, oversized, unreadable };
    struct Extraction {
        Outcome outcome = Outcome::missing;
        std::string bytes;
        // For a stored member read in place (extractInPlace): its bytes inside the archive.
        std::string_view view;
        std::string_view data() const { return view.data() ? view : std::string_view(bytes); }
    };

    // The archive's directory, or nothing when the bytes hold no readable one. The bytes
    // must outlive the archive.
    static std::optional<ZipArchive> open(std::string_view bytes);

    const std::vector<Member>& members() const { return members_; }
    // The first member whose stored name is exactly name.
    const Member* find(std::string_view name) const;
    // A member's uncompressed bytes; oversized as soon as more than maximumBytes would
    // come out; unreadable for a damaged entry, an unknown method or a CRC mismatch.
    Extraction extract(const Member& member, std::uint64_t maximumBytes) const;
    // The same, but a stored member is checked and given as a view of the archive's bytes
    // instead of a copy.
    Extraction extractInPlace(const Member& member, std::uint64_t maximumBytes) const;

private:
    // A member's stored bytes where they lie, or nothing when its local header is damaged.
    std::optional<std::string_view> memberData(const Member& member) const;

    std::string_view bytes_;
    std::vector<Member> members_;
};

// A ZIP archive written into a file entry by entry, in the order given, every entry
// deflated (so a workbook is small enough to send) with its CRC-32. An entry is given whole
// (add) or in pieces (begin, append, end), its local header completed when it ends, so no
// entry needs to be held in memory. Throws AppError "The workbook is too large to save as
// an XLSX file." beyond the format's limits (65,535 entries, 4 GiB), and the file's errors.
class ZipWriter {
public:
    // zlib's fastest level: about ten times smaller than stored for worksheet XML.
    static constexpr int defaultLevel = 1;
    // An entry is deflated in blocks of this many bytes, a few at once on their own
    // threads, each primed with the 32 KiB before it and ended on a byte boundary, so the
    // blocks join into one deflate stream. The bytes written depend on the entry alone,
    // never on the number of threads.
    static constexpr std::size_t blockSize = std::size_t{1} << 20;

    explicit ZipWriter(AtomicFileWriter& file, int level = defaultLevel);

    void add(const std::string& path, std::string_view bytes);
    void begin(const std::string& path);
    void append(std::string_view bytes);
    void end();
    // The central directory and its end record, after the last entry.
    void finish();

private:
    struct Written {
        std::string path;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
    };
    // Deflates the whole blocks of the open entry's pending bytes (and, when the entry
    // ends, the rest as its last block) and writes them out in order.
    void deflatePending(bool finishing);

    AtomicFileWriter& file_;
    int level_;
    std::size_t threads_;
    std::vector<Written> written_;
    std::optional<Written> open_;
    std::string pending_;  // the open entry's bytes not yet deflated
    std::string window_;   // the last 32 KiB already deflated: the next block's dictionary
};

}  // namespace wexlet
