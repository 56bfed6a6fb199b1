// Starting a library again from nothing, in its own folder and database.
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

const char* const refusal = "Type RESET and wait for any import to finish.";
const char* const recoveredLibraryKey = "recoveredLibraryPath";
const char* const notALibrary =
    "The library folder could not be confirmed as a wexlet library, so nothing in it was deleted.";

// No records, no workspaces (an empty list, so none are made from tags on the next opening)
// and the default workflow section with the setup not completed.
AppData freshLibrary() {
    AppData fresh;
    fresh.workspaces = RecordList<WorkspaceDefinition>();
    fresh.workflow = WorkflowData();
    return fresh;
}

}  // namespace

void Store::factoryReset(const std::string& confirmation, bool resetPreferences) {
    if (stepRunning_) throw AppError(stepRunningMessage);
    if (confirmation != "RESET" || busy_) throw AppError(refusal);
    // The folder is confirmed before any record is erased, so a refusal leaves everything.
    const FileOperations::MarkedFolder library(root_, std::string(LibraryPaths::database), notALibrary);

    AppData fresh = freshLibrary();
    persist(&fresh);
    data_ = std::move(fresh);
    ++dataRevision_;
    undoStack_.clear();
    publishedTransactionsValid_ = true;
    activeWorkspaceID_.reset();
    ++transactionRevision_;
    ++recoveryRevision_;
    notify(StoreProperty::data);
    notify(StoreProperty::dataRevision);
    notify(StoreProperty::activeWorkspaceID);
    notify(StoreProperty::transactionRevision);
    notify(StoreProperty::recoveryRevision);

    // Only the items inside the library folder itself go; a symbolic link among them is
    // removed as a link, and nothing it points at is touched. The lock file stays: another
    // program would take a new file of that name as a free library.
    library.removeContents({std::string(LibraryPaths::database), std::string(LibraryPaths::databaseLog),
                            std::string(LibraryPaths::databaseIndex), std::string(LibraryPaths::lockFile)});

    if (resetPreferences) {
        // The library the next start opens stays the one it was: resetting the demo library or
        // any other must not send the main window to a different folder.
        const std::optional<std::string> remembered = preferences_->text(recoveredLibraryKey);
        preferences_->removeAll();
        if (remembered) preferences_->setText(recoveredLibraryKey, *remembered);
    }

    lastBackupURL_.reset();
    error_.reset();
    notice_ = "Fresh library ready";
    ++resetRevision_;
    notify(StoreProperty::lastBackupURL);
    notify(StoreProperty::error);
    notify(StoreProperty::notice);
    notify(StoreProperty::resetRevision);
}

}  // namespace wexlet
