// Backup folders: the library's JSON beside copies of its originals, proven complete in a
// hidden work folder before they take their final name.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "LorrimaxStore/LibraryJson.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "OriginalChecks.hpp"

namespace wexlet {

namespace {

namespace fs = std::filesystem;

const char* const busyMessage = "Wait for the current import to finish before creating a backup.";
const char* const insideOriginalsMessage = "Choose a backup location outside the library’s original-file folders.";

// The path with every symbolic link resolved and standardised, without a trailing "/".
std::string resolvedText(const fs::path& path) {
    // weakly_canonical also accepts a path whose last parts don't exist yet, as with a backup
    // folder still to be created. If resolving fails, the plain absolute path is used.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
    if (error) resolved = fs::absolute(path);
    std::string text = resolved.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The current instant as an ISO 8601 UTC time with whole seconds, ":" written as "-".
std::string folderTime() {
    // Rounds down to the whole second, so 10.9 becomes 10.
    const auto seconds = static_cast<std::time_t>(std::floor(Date::now().unixSeconds()));
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    // Fields run from year to second with fixed widths, as in 2025-03-04T05-06-07Z, so sorting the
    // text sorts by time. latestLocalBackup depends on this.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &parts);
    return text;
}

// Removes the work folder when the backup ends, however it ends.
class WorkFolder {
public:
    explicit WorkFolder(fs::path path) : path_(std::move(path)) { FileOperations::createFolder(path_); }
    ~WorkFolder() {
        // A destructor must not let an exception out: during the unwinding of a failed backup that
        // would end the program. After a successful rename the work path no longer exists, so the
        // finished backup is not touched.
        try {
            FileOperations::removeTree(path_);
        } catch (const std::exception&) {
            // Hidden, so a leftover is ignored by every reader of backups.
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// lstat doesn't follow links, so a symbolic link to a folder doesn't count as a folder.
bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Reports failure by throwing; backup and saveBackupElsewhere turn that into the store's error
// text. The final name appears only after the copy has been decoded and its recorded hashes
// compared.
fs::path Store::createBackup(std::optional<fs::path> destination, const ProgressCallback& progress) {
    const fs::path target = destination ? *destination : root_ / LibraryPaths::backups;
    // The document is encoded from memory while the originals are copied from disk later, so a
    // change between the two could leave them disagreeing.
    if (stepRunning_) throw AppError(stepRunningMessage);
    if (busy_) throw AppError(busyMessage);

    const std::string resolvedTarget = resolvedText(target);
    for (const std::string_view folder : {LibraryPaths::sources, LibraryPaths::receipts}) {
        const std::string originals = resolvedText(root_ / folder);
        // The added "/" keeps the match to whole folder names: "/a/b/c" lies inside "/a/b", but
        // "/a/bc" does not. A target inside an originals folder would make the copy below take in
        // its own work folder.
        if (resolvedTarget == originals || resolvedTarget.starts_with(originals + "/"))
            throw AppError(insideOriginalsMessage);
    }

    LibraryFiles::createFolders(target);
    // The random part tells apart two backups made in the same second; the time comes before it,
    // so it decides the order only between those.
    const fs::path finalFolder = target / ("wexlet-Backup-" + folderTime() + "-" + UUID::random().text().substr(0, 8));
    // Made inside the target so that the final step is a rename within one folder. The leading dot
    // makes latestLocalBackup skip it while it is being filled.
    const WorkFolder work(target / (".wexlet-Backup-in-progress-" + UUID::random().text()));

    // What there is to do, so that progress can be shown against a fixed total.
    const std::string document = LibraryJson::encode(data_);
    std::unordered_map<std::string, std::uint64_t> sizes;
    std::uint64_t copyBytes = 0;
    std::size_t copyFiles = 0;
    for (const std::string_view folder : {LibraryPaths::sources, LibraryPaths::receipts}) {
        for (const auto& file : FileOperations::regularFiles(root_ / folder)) {
            // Keys are written as folder, "/" and relative path, because they are looked up below
            // by the stored paths of batches and receipts.
            sizes.emplace(std::string(folder) + "/" + file.relative, file.size);
            copyBytes += file.size;
            ++copyFiles;
        }
    }
    const std::vector<LibraryValidation::EvidenceItem> recorded = LibraryValidation::evidence(data_);
    std::uint64_t checkBytes = 0;
    std::size_t checkFiles = 0;
    {
        std::unordered_map<std::string, bool> counted;
        for (const auto& [relative, sha256] : recorded) {
            // A path shared by several records is planned as one check. A recorded file that is
            // absent from disk adds no bytes but still counts as a file.
            if (!counted.emplace(relative, true).second) continue;
            const auto size = sizes.find(relative);
            checkBytes += size == sizes.end() ? 0 : size->second;
            ++checkFiles;
        }
    }
    ProgressMeter meter(progress ? progress : fileProgress_);
    // Originals that are recorded count twice, once for copying and once for checking. A 10-byte
    // document with 100 bytes of originals, 80 of them recorded, plans 190 bytes.
    meter.plan(document.size() + copyBytes + checkBytes, 1 + copyFiles + checkFiles);

    LibraryFiles::writeAtomically(work.path() / backupDocument, document);
    meter.advance(document.size());
    meter.fileDone();
    for (const std::string_view folder : {LibraryPaths::sources, LibraryPaths::receipts})
        FileOperations::copyTree(root_ / folder, work.path() / folder, meter);

    // The copy is judged as a restore would judge it: its own document, its own files.
    const AppData copied =
        LibraryValidation::decode(FileOperations::readDocument(work.path() / backupDocument, documentLimit, documentTooLarge));
    OriginalDigests digests(meter);
    const std::vector<LibraryValidation::EvidenceItem> copiedEvidence = LibraryValidation::evidence(copied);
    std::vector<std::pair<std::string, fs::path>> wanted;
    // The work folder is the root for each path, so the hashes are taken from the copies and not
    // from the library's originals.
    for (const auto& item : copiedEvidence) wanted.emplace_back(item.first, work.path());
    digests.prefetch(wanted);
    // Goes through every recorded pair, repeated paths included, so two records that give
    // different hashes for one file fail the backup. The throw leaves no final folder, and the
    // work folder is removed on the way out.
    for (const auto& [relative, sha256] : copiedEvidence)
        if (digests.of(relative, work.path()) != sha256)
            throw AppError("Backup original failed integrity check: " + relative);

    // The order matters: contents are synced before the rename, and the parent folder after it, so
    // that a power cut should not leave the final name on a half-written backup.
    FileOperations::syncTree(work.path());
    FileOperations::renameNew(work.path(), finalFolder);
    FileOperations::syncFolder(target);

    setLastBackupURL(finalFolder);
    setNotice("Backup saved to " + finalFolder.string());
    return finalFolder;
}

void Store::backup() {
    // Clears an earlier message first, so that an error shown afterwards belongs to this backup.
    setError(std::nullopt);
    fs::path folder;
    try {
        folder = createBackup(std::nullopt);
    } catch (const std::exception& failure) {
        setError(std::string(failure.what()));
        return;
    }
    // The answer is the button's position: 0 is Done, 1 saves another copy and 2 shows the folder.
    // Done and no answer both end here with the backup kept.
    const std::optional<std::size_t> answer = panels_->alert(
        {"Backup saved", folder.string() + "\n\nWould you also like to save a copy in a different location?",
         {"Done", "Save a copy elsewhere…", "Show in File Manager"},
         0,
         0});
    if (answer == 1)
        saveBackupElsewhere();
    else if (answer == 2)
        panels_->reveal(folder);
}

void Store::saveBackupElsewhere() {
    const std::optional<fs::path> chosen =
        panels_->chooseFolder({"", "Choose where to save an additional backup. Your default backup is kept.", true});
    // Cancelling the folder choice is not an error and changes nothing.
    if (!chosen || chosen->empty()) return;
    try {
        // Makes a complete new backup from the library as it is now instead of copying the first
        // one; if it fails, the first stays in place.
        createBackup(*chosen);
    } catch (const std::exception& failure) {
        setError(std::string(failure.what()));
    }
}

// Looks only in the library's own backup folder, so copies saved elsewhere are not found. An
// absent or unreadable folder gives no backup instead of an error.
std::optional<fs::path> Store::latestLocalBackup() const {
    const fs::path folder = root_ / LibraryPaths::backups;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        // A folder counts only if it holds the backup document as a regular file, which leaves out
        // unrelated folders; the document itself is not read here.
        if (isFolder(it->path()) && isFile(it->path() / backupDocument)) names.push_back(name);
    }
    // A listing that fails part-way still offers the backups it found before the failure.
    if (names.empty()) return std::nullopt;
    // Names begin with their creation time, so the greatest name is the newest backup.
    return folder / *std::max_element(names.begin(), names.end());
}

}  // namespace wexlet
