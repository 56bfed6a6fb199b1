/*
 * Builds and checks the names of places in a library, then reads and writes files there. The
 * naming half works on strings and two environment variables and touches no file. In the other
 * half, a failed read or write ends in an AppError carrying the path and the system's reason. A
 * write fills a temporary file beside its target, syncs and closes it, renames it over the target
 * and finally syncs the folder; keeping that order is what stops a half-written file from
 * appearing under the final name.
 */
#include "LorrimaxStore/LibraryPaths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

namespace LibraryPaths {

// Only the extension of the given name survives, lowercased; the id supplies the rest.
// "scans/Bill.PDF" becomes folder/id.pdf, while an extension that is missing, longer than 16
// characters or holds anything but ASCII letters and digits is dropped, leaving a name that ends
// in the dot.
std::string originalPath(std::string_view folder, const UUID& id, std::string_view filename) {
    const auto slash = filename.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    std::string extension = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
    bool plain = !extension.empty() && extension.size() <= 16;
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
    return std::string(folder) + "/" + id.text() + "." + (plain ? extension : std::string());
}

// Keeps the first seven characters of the day's text, so a text like 2024-03-15 would give the
// subfolder 2024-03.
std::string receiptFolder(Date date) { return std::string(receipts) + "/" + Day::text(date).substr(0, 7); }

// Accepts the two base folders, or exactly one level below receipts. Since neither a slash nor a
// dot is allowed in that last piece, ".." and deeper paths are refused.
bool isOriginalsFolder(std::string_view folder) {
    if (folder == sources || folder == receipts) return true;
    const std::string prefix = std::string(receipts) + "/";
    // substr shortens itself to what is there, so a folder shorter than the prefix just compares
    // unequal; past this test the next substr cannot start beyond the end.
    if (folder.substr(0, prefix.size()) != prefix) return false;
    const std::string_view piece = folder.substr(prefix.size());
    if (piece.empty() || piece.size() > 32 || piece.front() == '-') return false;
    for (const char c : piece) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain) return false;
    }
    return true;
}

std::filesystem::path applicationSupport() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is passed over and HOME is tried next, so the result never depends
    // on the working directory.
    if (dataHome && *dataHome == '/') return dataHome;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / ".local" / "share";
    throw AppError("The folder for application data cannot be found. Set HOME or XDG_DATA_HOME.");
}

std::filesystem::path defaultRoot(bool demo) { return applicationSupport() / (demo ? demoFolder : libraryFolder); }

}  // namespace LibraryPaths

namespace LibraryFiles {

namespace {

[[noreturn]] void fileError(const char* what, const std::filesystem::path& path, int error) {
    throw AppError(std::string(what) + " “" + path.string() + "”: " + std::strerror(error) + ".");
}

// One write may take fewer bytes than offered, so the loop goes on from where the last one
// stopped. The path serves the error message only.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = DiskWrites::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError("Could not write the file", path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

// Syncing the file does not make its new name durable; the folder entry needs a sync of its own.
// This is best effort: the rename is already done when it runs, so a folder that will not open
// raises no error.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void createFolders(const std::filesystem::path& folder) {
    try {
        FileWrite::ownerOnlyFolders(folder);
    } catch (const std::filesystem::filesystem_error& error) {
        fileError("Could not create the folder", error.path1(), error.code().value());
    }
}

void writeAtomically(const std::filesystem::path& file, std::string_view bytes) {
    writeAtomically(file, std::vector<std::string_view>{bytes});
}

// The pieces are written in order as one file. Their views must stay valid for the whole call.
void writeAtomically(const std::filesystem::path& file, const std::vector<std::string_view>& pieces) {
    const std::filesystem::path folder = file.parent_path();
    // Kept in the target's folder because rename cannot cross file systems. The leading dot hides
    // it, and the random id with O_EXCL keeps two writers from sharing one temporary file.
    const std::filesystem::path temporary = folder / ("." + file.filename().string() + "." + UUID::random().text() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fileError("Could not write the file", file, errno);
    try {
        // Small pieces go out gathered; every few megabytes the disk is told to start writing
        // what it has, so the closing sync waits for little more than the last stretch.
        constexpr std::size_t stretch = 8u << 20;
        std::string gathered;
        // started marks the end of what the disk was already told to write; written minus started
        // is the stretch still to announce.
        std::size_t written = 0, started = 0;
        const auto put = [&](std::string_view bytes) {
            writeAll(fd, bytes, file);
            written += bytes.size();
            if (written - started >= stretch) {
                ::sync_file_range(fd, static_cast<off_t>(started), static_cast<off_t>(written - started), SYNC_FILE_RANGE_WRITE);
                started = written;
            }
        };
        for (const std::string_view piece : pieces) {
            if (piece.size() >= 64u << 10) {
                // Whatever was gathered must go first or the pieces would change order: with 10
                // KiB waiting and a 100 KiB piece next, the 10 KiB is written, then the large
                // piece without being copied.
                if (!gathered.empty()) put(gathered), gathered.clear();
                put(piece);
                continue;
            }
            gathered += piece;
            if (gathered.size() >= 1u << 20) put(gathered), gathered.clear();
        }
        if (!gathered.empty()) put(gathered);
        // Must come before the rename, or a crash could leave the final name pointing at data that
        // never reached the disk.
        if (DiskWrites::sync(fd) != 0) fileError("Could not write the file", file, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        fileError("Could not write the file", file, error);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fileError("Could not write the file", file, error);
    }
    // A bare file name has an empty parent path, which stands for the working directory.
    syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

std::string read(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fileError("Could not read the file", file, errno);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fileError("Could not read the file", file, error);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace LibraryFiles

}  // namespace wexlet
