/*
 * Replaces a file by filling a temporary one and renaming it over the destination, so the old
 * content stays until the new is complete. The constructor opens the temporary file, append and
 * overwrite fill it, and commit syncs, closes and renames it. The descriptor doubles as state:
 * after a commit or a failed write it is negative, further writes throw EBADF, and the destructor
 * has nothing left to remove.
 */
#include "LorrimaxCore/model/AtomicFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& destination, FileAccess access)
    : destination_(destination) {
    // The temporary file sits beside the destination because rename cannot cross file systems; a
    // bare "a.json" has no parent, so "." stands in.
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    temporary_ = folder / ("." + destination.filename().string() + "." + UUID::random().text() + ".tmp");
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 access == FileAccess::ownerOnly ? 0600 : 0666);
    if (fd_ < 0) fail("Cannot write file", destination, errno);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

void AtomicFileWriter::abandon(int error) {
    ::close(fd_);
    // Marked closed before fail throws, so the destructor neither closes the number again nor
    // unlinks twice.
    fd_ = -1;
    ::unlink(temporary_.c_str());
    fail("Cannot write file", destination_, error);
}

void AtomicFileWriter::writeAll(std::string_view bytes) {
    if (fd_ < 0) fail("Cannot write file", destination_, EBADF);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = DiskWrites::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::append(std::string_view bytes) {
    writeAll(bytes);
    size_ += bytes.size();
}

void AtomicFileWriter::overwrite(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) fail("Cannot write file", destination_, EBADF);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) abandon(errno);
    writeAll(bytes);
    // Back to the end of the appended bytes, so the next append continues there; size_ is not
    // changed by an overwrite.
    if (::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0) abandon(errno);
}

void AtomicFileWriter::commit() {
    if (fd_ < 0) fail("Cannot write file", destination_, EBADF);
    // The data must reach the disk before the rename, or a crash could leave the destination name
    // on incomplete content.
    if (DiskWrites::sync(fd_) != 0) abandon(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        fail("Cannot write file", destination_, error);
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        fail("Cannot write file", destination_, error);
    }
}

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, FileAccess access) {
    AtomicFileWriter file(destination, access);
    file.append(bytes);
    file.commit();
}

}  // namespace wexlet
