// Rolling the library back to a backup folder or to a recovery point.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "OriginalChecks.hpp"

namespace wexlet {

namespace {

namespace fs = std::filesystem;

// Used both when a differing file is found during the checks and when one turns up while copies
// are being named, so either case stops the restore with the same words.
const char* const conflictMessage =
    "An existing original conflicts with this backup. Restore into a separate library instead.";

std::string integrityMessage(const std::string& relative) { return "Original failed integrity check: " + relative; }

// The birth time of a file where the file system keeps one.
std::optional<Date> birthTime(const fs::path& file) {
    // The link itself is asked about, not its target. A successful call does not mean a birth time
    // was filled in, hence the separate look at the mask below.
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return std::nullopt;
    if (!(info.stx_mask & STATX_BTIME)) return std::nullopt;
    return Date::fromUnix(static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9);
}

// The seconds since 1970 with which the writer of recovery points begins their names.
std::optional<Date> nameTime(const std::string& name) {
    // The first dash ends the number, since the UUID after it has dashes of its own:
    // "1700000000-6F…" gives 1700000000. A name that begins with a dash, or has none, yields
    // nothing.
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos) return std::nullopt;
    long long seconds = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, seconds);
    // The number must reach exactly to the dash, so "12ab-…" is refused rather than read as 12.
    // Overflow is refused too.
    if (error != std::errc() || end != name.data() + dash) return std::nullopt;
    return Date::fromUnix(static_cast<double>(seconds));
}

// The counts are those of the library about to come in, not of the current one.
std::string confirmationText(const AppData& library) {
    return std::to_string(library.transactions.size()) + " transactions, " + std::to_string(library.receipts.size()) +
           " receipts, " + std::to_string(library.batches.size()) +
           " import records. This replaces the current library, including subsequent edits. A recovery point of the "
           "current library is saved first. Locked quarters must be reopened before restoring changes that affect them.";
}

// Device and inode together tell whether two paths lead to one and the same file.
struct FileSize {
    std::uint64_t bytes = 0;
    std::pair<dev_t, ino_t> identity;
};

// The size of a recorded original, for the progress total only: nothing for anything that
// is not a plain file at a sound path (the checks proper report those).
std::optional<FileSize> sizeOf(const std::string& relative, const fs::path& under) {
    try {
        const fs::path file = LibraryValidation::original(relative, under);
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return FileSize{static_cast<std::uint64_t>(info.st_size), {info.st_dev, info.st_ino}};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Newest first. A folder that is missing or cannot be opened gives an empty list, not an error.
std::vector<RecoveryPoint> Store::recoveryPoints() const {
    std::vector<RecoveryPoint> points;
    std::error_code error;
    for (fs::directory_iterator it(root_ / LibraryPaths::recovery, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        // Points are written compressed; those of earlier versions are plain JSON.
        if (file.extension() != ".json" && !file.filename().string().ends_with(LibraryPaths::recoveryPointExtension)) continue;
        RecoveryPoint point;
        point.url = file;
        // The birth time wins over the name. With neither, the point is still listed and its date
        // stays at the default.
        if (const auto born = birthTime(file))
            point.date = *born;
        else if (const auto named = nameTime(file.filename().string()))
            point.date = *named;
        points.push_back(std::move(point));
    }
    // A listing that fails part-way keeps the points it found before the failure.
    std::stable_sort(points.begin(), points.end(), [](const RecoveryPoint& a, const RecoveryPoint& b) { return a.date > b.date; });
    return points;
}

// The order is decode, check, ask, copy, replace: the library's records change only once every
// original they name is in place. False means refused, cancelled or failed.
bool Store::restore(const fs::path& document, const fs::path& originals, bool confirming, const ProgressCallback& progress) {
    if (refuseWhileStepRuns()) return false;
    // Cleared at the start, so cancelling at the question leaves no message from an earlier step.
    setError(std::nullopt);
    AppData restored;
    try {
        restored = LibraryValidation::decode(FileOperations::readLibraryDocument(document, documentLimit, documentTooLarge));
        const std::vector<LibraryValidation::EvidenceItem> recorded = LibraryValidation::evidence(restored);

        // Sizes first, for a fixed total; the checks below report every problem in order.
        ProgressMeter meter(progress ? progress : fileProgress_);
        {
            std::unordered_set<std::string> counted;
            std::uint64_t bytes = 0;
            std::size_t files = 0;
            for (const auto& [relative, sha256] : recorded) {
                // Several records may name one original, which counts once.
                if (!counted.insert(relative).second) continue;
                const std::optional<FileSize> source = sizeOf(relative, originals);
                const std::optional<FileSize> existing = sizeOf(relative, root_);
                const std::uint64_t size = source ? source->bytes : 0;
                bytes += size;
                ++files;
                // A 5 MB original missing here counts 10 MB and two files, one reading and one
                // copy. If a separate 5 MB file already stands here, the total is the same, for
                // two readings. If both paths reach one file, it is 5 MB and one file.
                if (!existing) {
                    bytes += size;  // copied
                    ++files;
                } else if (!source || existing->identity != source->identity) {
                    bytes += existing->bytes;  // compared
                    ++files;
                }
            }
            meter.plan(bytes, files);
        }

        // Every original is checked before anything is copied.
        OriginalDigests digests(meter);
        {
            std::vector<std::pair<std::string, fs::path>> wanted;
            // Both places are queued for each original. The loop below then goes through the
            // records in order, so the first problem reported follows the document.
            for (const auto& item : recorded) {
                wanted.emplace_back(item.first, originals);
                wanted.emplace_back(item.first, root_);
            }
            digests.prefetch(wanted);
        }
        std::vector<std::pair<std::string, std::string>> copies;  // relative path, digest
        std::unordered_set<std::string> planned;
        for (const auto& [relative, sha256] : recorded) {
            // These two calls are made only for their exceptions: an unsound path under either
            // root ends the restore before its digest is asked for.
            LibraryValidation::original(relative, originals);
            LibraryValidation::original(relative, root_);
            if (digests.of(relative, originals) != sha256) throw AppError(integrityMessage(relative));
            // A matching original is left alone and needs no copy. A differing one is never
            // overwritten; it stops the whole restore.
            if (const auto existing = digests.ifPresent(relative, root_)) {
                if (*existing != sha256) throw AppError(conflictMessage);
                continue;
            }
            // A repeated path is copied once. Its digest was still checked for every record naming
            // it.
            if (planned.insert(relative).second) copies.emplace_back(relative, sha256);
        }

        // Asked after all checks and before any copying, so declining changes nothing. Answer 0 is
        // the first button, "Restore library".
        if (confirming &&
            panels_->alert({"Restore this library?", confirmationText(restored), {"Restore library", "Cancel"}, 1, 0}) != 0)
            return false;

        // Copies are hashed as they are written and named only once all of them are on disk.
        FileOperations::StagedCopies staged(root_);
        // tickets[i] belongs to copies[i]; all are reserved here before the threads start filling
        // them.
        std::vector<std::size_t> tickets;
        for (const auto& copy : copies) tickets.push_back(staged.reserve(copy.first));
        const std::vector<std::exception_ptr> failures =
            forEachOnThreads(copies.size(), meter, [&](std::size_t i, ProgressMeter& copyMeter) {
                const auto& [relative, sha256] = copies[i];
                const std::optional<OriginalFile> source = LibraryValidation::openOriginal(relative, originals);
                if (!source) throw AppError(missingOriginal(relative));
                // The source is opened anew for copying, so its digest is compared again: a file
                // altered since the first check is caught here.
                if (staged.fill(tickets[i], source->descriptor(), copyMeter) != sha256)
                    throw AppError(integrityMessage(relative));
            });
        // Must come before place(): one failed copy means none of them gets its final name.
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
        for (const std::string& relative : staged.place()) {
            // Something arrived at that path meanwhile: it stays, and must be the same original.
            const auto recordedDigest = std::find_if(copies.begin(), copies.end(), [&](const auto& c) { return c.first == relative; });
            ProgressMeter quiet;
            // A fresh set of digests, since the earlier one looked at this path when nothing was
            // there. The quiet meter keeps this reading out of the planned total.
            OriginalDigests late(quiet);
            // A file that has vanished again gives no digest, which also counts as a conflict.
            if (late.ifPresent(relative, root_) != recordedDigest->second) throw AppError(conflictMessage);
        }
    } catch (const std::exception& failure) {
        setError(std::string(failure.what()));
        return false;
    }

    const bool replaced = perform("Restore library", std::nullopt, false, false, [&](AppData& library) {
        std::unordered_set<UUID> kept;
        for (const AuditEvent& event : restored.audit) kept.insert(event.id);
        // Taken before the assignment below overwrites it. Events the backup lacks are appended
        // after its own: with A, B in the backup and A, B, C here, the result is A, B, C.
        const RecordList<AuditEvent> earlier = library.audit;
        library = restored;
        for (std::size_t i = 0; i < earlier.size(); ++i)
            if (!kept.count(earlier[i].id)) library.audit.push_back(earlier.pointer(i));
    });
    if (!replaced) return false;
    // The workspace active until now may not exist in the restored library, so the first one is
    // chosen, or none.
    const auto& workspaces = data_.workspaces;
    setActiveWorkspaceID(workspaces && !workspaces->empty() ? std::optional<UUID>(workspaces->front().id) : std::nullopt);
    return true;
}

bool Store::chooseBackupRestore() {
    // Checked before the folder dialog opens; restore() checks again after it closes.
    if (refuseWhileStepRuns()) return false;
    const std::optional<fs::path> chosen =
        panels_->chooseFolder({"", "Choose a wexlet backup folder containing Data.json and original files.", false});
    if (!chosen || chosen->empty()) return false;
    // The chosen folder serves as both the document's place and the root of the originals'
    // relative paths.
    return restore(*chosen / backupDocument, *chosen, true);
}

}  // namespace wexlet
