#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace wexlet {

// Writes the bytes to a new file beside the destination, flushes it to disk and renames
// it over the destination: readers see the old file or the complete new one, never a
// part. Throws std::filesystem::filesystem_error; no temporary file is left behind.
// An owner-only file is readable and writable by its owner alone (0600) from its creation.
enum class FileAccess { ordinary, ownerOnly };
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         FileAccess access = FileAccess::ordinary);

// The same written in pieces, for files too large to build in memory first: appended to a
// new file beside the destination, which commit() flushes and renames over it. Destroyed
// without commit (an error on the way), the new file is removed and the destination keeps
// its previous state. Throws std::filesystem::filesystem_error.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& destination, FileAccess access = FileAccess::ordinary);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void append(std::string_view bytes);
    // Replaces bytes already written at offset, such as a header completed afterwards.
    void overwrite(std::uint64_t offset, std::string_view bytes);
    // The bytes appended so far.
    std::uint64_t size() const { return size_; }
    void commit();

private:
    void writeAll(std::string_view bytes);
    [[noreturn]] void abandon(int error);

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace wexlet
