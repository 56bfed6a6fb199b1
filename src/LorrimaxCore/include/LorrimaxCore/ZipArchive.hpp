#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexlet {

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

private:
    std::string_view bytes_;
    std::vector<Member> members_;
};

}  // namespace wexlet
