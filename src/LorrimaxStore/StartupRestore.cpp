// Restoring a backup at start-up into a new library beside the one that failed to open.
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/StartupController.hpp"
#include "OriginalChecks.hpp"

namespace wexlet {

namespace {

namespace fs = std::filesystem;

// The folder that holds the library folder, however the library folder is written.
fs::path parentOf(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();
    return normal.parent_path();
}

}  // namespace

bool StartupController::restoreBackup(const ProgressCallback& progress) {
    const std::optional<fs::path> chosen = panels_->chooseFolder(
        {"", "Choose a backup folder containing Data.json and its originals. The failed library will be kept.", false});
    if (!chosen || chosen->empty()) return false;

    try {
        const fs::path document = *chosen / backupDocument;
        const AppData backedUp =
            LibraryValidation::decode(FileOperations::readDocument(document, Store::documentLimit, documentTooLarge));
        // Every original is proven before any folder is made for the new library.
        {
            ProgressMeter meter(progress);
            OriginalDigests digests(meter);
            const std::vector<LibraryValidation::EvidenceItem> recorded = LibraryValidation::evidence(backedUp);
            std::vector<std::pair<std::string, fs::path>> wanted;
            for (const auto& item : recorded) wanted.emplace_back(item.first, *chosen);
            digests.prefetch(wanted);
            for (const auto& [relative, sha256] : recorded)
                if (digests.of(relative, *chosen) != sha256)
                    throw AppError("Backup original failed integrity check: " + relative);
        }

        const fs::path folder =
            parentOf(root()) / (std::string(LibraryPaths::recoveredFolderPrefix) + UUID::random().text());
        // Always a normal library, also for the demo controller.
        std::unique_ptr<Store> recovered = makeStore(false, folder, std::nullopt);
        recovered->restore(document, *chosen, false, progress);
        if (recovered->error()) throw AppError(*recovered->error());
        if (recovered->data().transactions.size() != backedUp.transactions.size())
            throw AppError("Restored record count differs from the backup.");

        preferences_->setText(recoveredLibraryKey, folder.string());
        setStore(std::move(recovered));
        return true;
    } catch (const std::exception& failure) {
        setFailure(std::string(failure.what()));
        return false;
    }
}

}  // namespace wexlet
