#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/formats/ImportPreview.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxStore/ObserverList.hpp"
#include "LorrimaxStore/Executor.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "LorrimaxStore/LibraryDatabase.hpp"
#include "LorrimaxStore/LibraryLock.hpp"
#include "LorrimaxStore/Panels.hpp"
#include "LorrimaxStore/Preferences.hpp"

namespace wexlet {

// One recovery point of the library folder's "Recovery" folder, as listed.
struct RecoveryPoint {
    // The date of a point whose file tells no time: 0001-01-01 00:00:00 UTC.
    static constexpr Date distantPast{-63114076800.0};

    std::filesystem::path url;
    Date date = distantPast;
    std::string reason = "Library recovery point";

    friend bool operator==(const RecoveryPoint&, const RecoveryPoint&) = default;
};

// The published properties of a Store, as named to its observers.
enum class StoreProperty {
    data,
    error,
    notice,
    busy,
    lastBackupURL,
    activeWorkspaceID,
    recoveryRevision,
    transactionRevision,
    resetRevision,
    dataRevision,
};

class StepEncodings;
struct StepCounter;
struct StepGate;
struct StepWork;
struct CompanionHandoff;
namespace LibraryJson {
class Reuse;
}

// The one live library object of a window: opens or creates the library folder and its
// database "Lorrimax.store", holds the whole library in memory as `data`, and changes it only
// through `perform`, which checks, audits, saves and then publishes each change.
//
// Threads: a Store belongs to the thread that made it (the user-interface thread); only the
// static prepareOpen may run elsewhere. Nothing is locked between threads.
//
// Long steps: the operations that may take long at library size (perform, undo, commit,
// deleteTransactions, deleteImport, bulk, classify, changeTag, assignSource, mergeSource) take
// a trailing `done`. Without it (nullptr) the step runs inside the call as always. With it, the
// step's work (the change on a copy of the library taken at the call, tag names, validation,
// the locked-quarter guards, audit, recovery point, encoding and the database save) runs on the
// executor, and publishing, the undo entry, `notice` or `error`, the observers and then
// `done(accepted)` follow on this thread. `done` is called exactly once: at once with false
// when the step is refused before it starts (the call then returns false), else after the
// work (the call returns true: started; the outcome is what `done` is given). A change
// function given with `done` runs on the executor: it must capture by value and touch
// nothing but the library it is handed. While such a step runs, stepRunning() and busy() hold
// and every other step or library-replacing operation (perform, undo, restore, backups,
// factory reset, companion import, receipt attachment, ...) is refused at once with
// stepRunningMessage and changes nothing; reading `data` goes on and shows the library as it
// was until the step publishes. One step is still one undo entry and one database transaction.
//
// Folder: a Store holds its library folder's LibraryLock from before the first read until it
// is destroyed, so no second Store, in this process or another, opens the same library.
//
// Observing: subscribe() registers a function that is called, on the Store's thread, after
// each assignment of a published property, with the property's name. A change step publishes
// all its results first and then notifies, so an observer always sees a consistent Store.
//
// Library operations built on the Store (import commit, receipts, BAS locks, backups, restore,
// factory reset, ...) are added as member functions in their own source files. They change the
// library through perform(). Only the factory reset replaces it directly: persist(&fresh)
// first (it throws and changes nothing when the save fails), then assign data_, clear
// undoStack_, set the other fields, recompute publishedTransactionsValid_ and notify() each
// property it changed. Each operation returns whether it succeeded and also puts the
// failure's sentence into `error`. Folder and file names come from LibraryPaths.
class Store {
public:
    using Change = std::function<void(AppData&)>;
    // Told once whether an asynchronous step was accepted (see "Long steps" above).
    using Done = std::function<void(bool accepted)>;
    using Observer = ObserverList<StoreProperty>::Observer;
    using ObserverID = ObserverList<StoreProperty>::ID;

    // The most earlier libraries that undo keeps.
    static constexpr std::size_t undoLimit = 15;

    // ---- Opening ---------------------------------------------------------------------------

    // Opens the library in `testingRoot`, or in the default folder ("Lorrimax", or
    // "Lorrimax-Demo" when `demo` is set). Creates the folder (owner-only) and the database when
    // missing; reads the rows unless `prepared` holds them already (from prepareOpen on the same
    // folder); seeds a library without rows with the tags "Personal", "Business" and "Tax" (a
    // demo library with the synthetic demo records and files); gives workspaces and the default
    // workflow section to libraries without them; selects the workspace "Tax", else the first.
    // Throws AppError (file, database, "This database requires a newer wexlet version.") or
    // DecodingError for a row that does not decode; then no Store exists. While another Store
    // holds the folder, throws AppError LibraryLock::inUseMessage before anything is read or
    // written.
    Store(bool demo, std::optional<std::filesystem::path> testingRoot, std::optional<AppData> prepared,
          std::shared_ptr<Preferences> preferences);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Reads the library a folder's database holds, read-only, on any thread: nothing when the
    // folder has no "Lorrimax.store"; creates and writes nothing. Throws like the constructor.
    static std::optional<AppData> prepareOpen(const std::filesystem::path& folder);

    // ---- Published state -------------------------------------------------------------------

    const AppData& data() const { return data_; }
    // The sentence of the last failure; a successful step leaves it as it was.
    const std::optional<std::string>& error() const { return error_; }
    // The last success message (the action text of the last accepted step).
    const std::string& notice() const { return notice_; }
    // Set while a long operation runs.
    bool busy() const { return busy_; }
    // True from the start of an asynchronous step until it has published (or been refused);
    // every other step is refused meanwhile with stepRunningMessage.
    bool stepRunning() const { return stepRunning_; }
    static constexpr const char* stepRunningMessage = "Another change is still being made. Try again when it has finished.";
    // How far the running step is: `done` of `total` units (rows encoded and rows written);
    // `total` 0 while it is not yet counted (the change itself, the checks). Written by the
    // worker, read by the window while it polls; {0, 0} when no step runs.
    struct StepProgress {
        std::size_t done = 0;
        std::size_t total = 0;
    };
    StepProgress stepProgress() const;
    const std::optional<std::filesystem::path>& lastBackupURL() const { return lastBackupURL_; }
    const std::optional<UUID>& activeWorkspaceID() const { return activeWorkspaceID_; }
    // Raised by one for each step that wrote a recovery point.
    std::int64_t recoveryRevision() const { return recoveryRevision_; }
    // Raised by one for each step that changed the transaction list.
    std::int64_t transactionRevision() const { return transactionRevision_; }
    // Raised by one for each factory reset.
    std::int64_t resetRevision() const { return resetRevision_; }
    // Raised by one each time `data` is published (an accepted step, an undo, a restore, a
    // factory reset): what screen caches of anything read from the library key on.
    std::int64_t dataRevision() const { return dataRevision_; }

    // What screens and operations may assign; each assignment notifies the observers.
    void setError(std::optional<std::string> error);
    void setNotice(std::string notice);
    void setBusy(bool busy);
    void setActiveWorkspaceID(std::optional<UUID> id);
    void setLastBackupURL(std::optional<std::filesystem::path> url);

    ObserverID subscribe(Observer observer) { return observers_.subscribe(std::move(observer)); }
    void unsubscribe(ObserverID id) { observers_.unsubscribe(id); }

    // The library folder, fixed for the Store's life.
    const std::filesystem::path& root() const { return root_; }
    Preferences& preferences() const { return *preferences_; }

    // ---- Changing the library --------------------------------------------------------------

    // One change step, all or nothing. Applies `change` to a copy of `data`; records removed
    // companion receipts in `companionDeletedIDs`; normalises tag names when `normalizeTags`
    // is set; validates every transaction; refuses changes to a transaction's statement row
    // and, unless `allowReopen` is set, to locked BAS quarters; appends the audit events;
    // writes a recovery point when the action text begins with "Delete" or "Restore"; saves
    // the changed rows; then publishes the library, moves the revisions, keeps the previous
    // library for undo and sets `notice` to the action text. `entity` names the record the
    // step is about (its closing audit event). On any failure returns false with the sentence
    // in `error`, and the library, the database, the undo history, the revisions and `notice`
    // stay as they were.
    bool perform(const std::string& action, std::optional<UUID> entity, bool allowReopen, bool normalizeTags,
                 const Change& change, Done done = nullptr);
    // The usual step: no entity, locked quarters guarded, tag names normalised.
    bool perform(const std::string& action, const Change& change);

    // Takes back the last accepted step as the step "Undo last change" (the audit trail is
    // kept and grows); `notice` then names the step taken back ("Undo last change: " and its
    // action text). Does nothing and returns false when there is nothing to undo; a refused
    // undo keeps its entry so it can be tried again.
    bool undo(Done done = nullptr);
    // How many steps undo can take back (at most undoLimit).
    std::size_t undoCount() const { return undoStack_.size(); }
    // The action text of the step undo would take back; empty when there is none.
    const std::string& undoAction() const;
    // The notice of an accepted undo of the step `action`.
    static std::string undoneNotice(const std::string& action);

    // ---- Files of the library --------------------------------------------------------------

    // Copies an original into the library as folder + "/" + the id's upper-case text + "." +
    // the file name's lower-cased extension (1 to 16 ASCII letters or digits after the last
    // dot; otherwise none, and the path ends in the dot), and returns that relative path. The
    // folder must be one of the library's own (LibraryPaths::isOriginalsFolder). An existing
    // copy with the same bytes is kept and its path returned; different bytes are refused.
    // Never overwrites and never follows a symbolic link. Throws AppError.
    std::string storeOriginal(std::string_view bytes, const std::string& filename, const UUID& id,
                              const std::string& folder);

    // Writes a recovery point of `library` into "Recovery": the library with one more audit
    // event "Recovery point before: " + reason, as a JSON file named by the whole seconds since
    // 1970, "-", a new UUID and ".json", written atomically. Returns the file. Throws AppError
    // or EncodingError.
    std::filesystem::path checkpoint(const AppData& library, const std::string& reason);


    // ---- Library operations ----------------------------------------------------------------
    // Each reports through `error` (a refusal or failure sentence) and `notice` (its success
    // text); a refused operation changes nothing. Those returning bool return true exactly when
    // their step was accepted (an export: when it was written); callers decide success by it,
    // never by `error` being empty, since an earlier sentence may still be waiting there.

    // Imports reviewed statement files in one step "Import N transactions": originals copied to
    // "Sources", rows with rules, approved tag choices and classification defaults, one batch
    // per file and account, the column mappings kept as templates. Then selects the workspace
    // the files' sources name, when they agree on one.
    bool commit(const std::vector<ImportPreview>& previews, bool includeDuplicates,
                const std::unordered_map<UUID, ImportTagChoice>& choices, bool applyAutomaticRules, Done done = nullptr);

    // Removes transactions and every link to them ("Delete transactions"); with a statement file
    // id also that statement's batches ("Delete imported statement"). The stored file stays.
    bool deleteTransactions(const std::unordered_set<UUID>& ids, std::optional<UUID> importedFile = std::nullopt,
                            Done done = nullptr);
    // Removes every transaction of one imported statement file, and its batches.
    bool deleteImport(const UUID& fileID, Done done = nullptr);

    // Saves one edited transaction ("Update transaction"); refused with "This transaction is no
    // longer in the library." when it has gone.
    bool update(const Transaction& transaction);
    // The same save named `action`, with `alongside` changing more of the library in the same
    // step (both are refused together).
    bool update(const Transaction& transaction, const std::string& action, const Change& alongside);
    // Applies `change` to the transactions with the given ids, in one step named `action`.
    bool bulk(const std::unordered_set<UUID>& ids, const std::string& action, const std::function<void(Transaction&)>& change,
              Done done = nullptr);
    // Adds tags, and optionally sets a category and work share ("Classify merchant group").
    bool classify(const std::unordered_set<UUID>& ids, const std::vector<std::string>& tags,
                  std::optional<std::int64_t> percent, std::optional<std::string> category, Done done = nullptr);
    // Links a receipt to a transaction, moving any earlier link ("Confirm receipt match");
    // refused when either is no longer in the library.
    bool match(const Receipt& receipt, const Transaction& transaction);
    // Applies `change` to one stored workspace, in one step named `action`.
    bool workspaceAction(const UUID& id, const std::string& action, const std::function<void(WorkspaceDefinition&)>& change);
    // Checks the period and saves the workspace ("Save workspace"); `select` makes it active.
    bool saveWorkspace(const WorkspaceDefinition& workspace, bool select);
    // Renames (replacement, no merge), merges (replacement, merge) or deletes (no replacement) a
    // tag throughout the library.
    bool changeTag(const Tag& tag, std::optional<std::string> replacement, bool merge, Done done = nullptr);
    // The selected open workspace, else the first open one, else nothing.
    std::optional<WorkspaceDefinition> activeWorkspace() const;

    // Reads a receipt file (at most 50,000,000 bytes), stores a copy in the month folder, reads
    // its text on the executor and then records it ("Add receipt"), linked to `transaction`
    // when that still exists. `busy` is held throughout. `done`, when given, runs at the end
    // with the new receipt's id when its step was accepted, nothing otherwise.
    void attachReceipt(const std::filesystem::path& file, std::optional<UUID> transaction,
                       std::function<void(std::optional<UUID>)> done = nullptr);
    // Asks for receipt files (images and PDFs) and attaches them one after another.
    void chooseReceipts(std::optional<UUID> transaction);

    // The quarter's stored record under the current business workspace, or a new one (unsaved).
    BASPeriod period(std::int64_t year, std::int64_t quarter) const;
    // Saves a quarter record ("Update BAS review").
    bool savePeriod(const BASPeriod& period);
    // Locks a quarter with a snapshot of its rows and figures, unless something blocks it.
    bool lock(const BASPeriod& period);
    // Unlocks a quarter with a recorded reason ("Reopen Q<n>: <reason>"), archiving its snapshot
    // in the audit trail.
    bool reopen(const BASPeriod& period, const std::string& note);

    // The local profile, with the GST registration of the business profile.
    UserSetup setup() const;
    // Saves the local profile ("Update local profile"), seeding an owner and category mappings
    // when there are none.
    bool saveSetup(const UserSetup& setup);
    // Saves the business profile ("Update business profile") and copies its GST registration
    // into the local profile, creating the default workflow section when there is none. While
    // a quarter is locked its business workspace and accounting basis stay as they are.
    bool saveBusiness(const BusinessProfile& business);
    // Applies `change` to the workflow section, in one step named `action`.
    bool changeWorkflow(const std::string& action, const std::function<void(WorkflowData&)>& change);
    // Gives transactions the source and its owner ("Assign owner and source").
    bool assignSource(const std::unordered_set<UUID>& ids, const FinancialSource& source, Done done = nullptr);
    // Moves everything of `source` to `target` and removes `source` ("Merge financial sources").
    bool mergeSource(const FinancialSource& source, const FinancialSource& target, Done done = nullptr);
    // Replaces and adds merchant catalogue entries from a JSON file ("Update merchant catalogue").
    bool importCatalogue(const std::filesystem::path& file);

    // The one confirmation of every export; true when the user chose to go on. No `draft`: a
    // draft exactly when there are issues.
    bool confirmExport(const RecordList<Transaction>& rows, const std::string& scope, const std::vector<std::string>& issues,
                       std::optional<bool> draft = std::nullopt);
    // Confirms, asks for a file and writes the rows' chosen columns (CSV or XLSX by its extension).
    bool exportRows(const RecordList<Transaction>& rows, const std::string& format, const std::vector<std::string>& fields);
    // Writes a personal tax pack (no quarter) or BAS pack into a new folder the user picks.
    // With `done`, the rows are worked out and the pack is written on the executor from one
    // copy of the library (`busy` held meanwhile; the confirmation and the folder panel open in
    // between, on this thread); `done` is told once whether the pack was written (false too
    // when the user cancelled). The library is never changed, so steps may run meanwhile.
    bool exportPack(std::int64_t year, std::optional<std::int64_t> quarter = std::nullopt,
                    std::optional<std::string> workspace = std::nullopt,
                    std::optional<std::set<std::string>> includedTags = std::nullopt,
                    std::optional<WorkspaceDefinition> definition = std::nullopt, Done done = nullptr);
    // Writes an accountant pack of a workspace scope on the executor; the outcome arrives later.
    void exportAccountant(const WorkspaceDefinition& definition, bool draft);

    // ---- Companion exchange ----------------------------------------------------------------

    // Writes the library snapshot handoff for the phone to `file`, first giving the library its
    // companion identity ("Create iPhone library identity") when it has none. True when the
    // file was written; a refused identity step writes nothing.
    bool exportCompanionSnapshot(const std::filesystem::path& file);
    // Imports a receipts handoff from the phone (CompanionBridge::applying to the current
    // library) as the one step "Import iPhone receipt handoff", tag names left as applied.
    // Every original the library already holds is first verified through the library's path
    // checks ("An existing receipt original failed verification. Nothing was imported."),
    // every missing one must belong at its receipt's own path in "Receipts/Companion"; only
    // then are the missing ones written there. True when the step was accepted.
    bool importCompanionHandoff(const CompanionHandoff& handoff);

    // ---- Backups, recovery and reset -------------------------------------------------------

    // The largest library document (a backup's "Data.json", a recovery point) that is read.
    static constexpr std::uint64_t documentLimit = 1'000'000'000;

    // Writes a backup folder "wexlet-Backup-" + UTC time + "-" + 8 UUID characters into the
    // destination (default: the library's "Backups"): "Data.json" and copies of "Sources" and
    // "Receipts", assembled in a hidden work folder, decoded and hashed again there, and only
    // then renamed to its final name; the work folder is removed whatever happens. Sets
    // `lastBackupURL` and `notice`; returns the final folder. Throws AppError (busy, a
    // destination inside the original-file folders, an original that fails its digest) or
    // the errors of the validation and of the file system. Progress goes to `progress`, else
    // to the Store's file progress callback.
    std::filesystem::path createBackup(std::optional<std::filesystem::path> destination,
                                       const ProgressCallback& progress = {});
    // The menu's "Back Up Library…": a backup into "Backups", then the alert "Backup saved"
    // offering a copy elsewhere or the folder in the file viewer. Failures go to `error`.
    void backup();
    // Asks for a folder and writes an additional backup there; "Backups" is not touched.
    // A cancelled panel changes nothing; failures go to `error`.
    void saveBackupElsewhere();
    // The newest complete backup in "Backups": a visible folder holding "Data.json", by name.
    std::optional<std::filesystem::path> latestLocalBackup() const;

    // The recovery points ("Recovery/*.json"), newest first, dated by the file's birth time,
    // else by the seconds since 1970 that begin its name, else the distant past.
    std::vector<RecoveryPoint> recoveryPoints() const;
    // Replaces the library with a checked library document and its originals (found under
    // `originals` by their recorded paths) as the step "Restore library". Every original is
    // checked before anything is copied; originals the library already holds with the same
    // bytes are kept, other bytes refuse the restore; nothing the library holds is removed.
    // With `confirming`, asks first with the alert "Restore this library?" (any answer but
    // "Restore library": nothing happens, no error). Returns whether the library was
    // replaced; failures go to `error`.
    bool restore(const std::filesystem::path& document, const std::filesystem::path& originals, bool confirming,
                 const ProgressCallback& progress = {});
    // Asks for a backup folder and restores its "Data.json" and originals, with confirmation.
    // Returns whether the library was replaced.
    bool chooseBackupRestore();

    // Told of the progress of the backups and restores that the Store's own panels start
    // (and of any started without a callback of their own).
    void setFileProgress(ProgressCallback progress) { fileProgress_ = std::move(progress); }

    // Erases the library in place and starts a fresh one in the same database: every other
    // item of the library folder but the lock file is removed (symbolic links themselves,
    // never their targets);
    // a folder that does not hold the library's database is not touched. Refuses anything but
    // the exact word "RESET" and a busy Store. With `resetPreferences` every preference
    // returns to its default except "recoveredLibraryPath", which a reset never changes.
    // Throws AppError or the file system's error.
    void factoryReset(const std::string& confirmation, bool resetPreferences);

    // ---- Platform --------------------------------------------------------------------------

    // The panels and alerts the operations open (NoPanels until set) and the executor of their
    // background work (ImmediateExecutor until set). Null restores the default.
    void setPanels(std::shared_ptr<Panels> panels);
    Panels& panels() const { return *panels_; }
    void setExecutor(std::shared_ptr<Executor> executor);
    // Builds on the executor what the first search and the first recovery point would
    // otherwise build while the user waits: the search index and the record texts.
    void warmUp();
    Executor& executor() const { return *executor_; }

    // `busy` for long operations that may overlap: each hold sets it, and it clears only when
    // the last hold is released (a release without a hold does nothing).
    void holdBusy();
    void releaseBusy();

    // Completions of background work hold this weakly: once it has expired the Store is gone
    // and they must not touch it.
    std::weak_ptr<void> lifetime() const { return lifetime_; }

private:
    // Makes the database rows match `library` (nullptr: store the published library's
    // entities that have no row yet), relative to the published `data`, in one transaction.
    // On failure rolls back, re-reads the stored keys and rethrows. `beforeWriting` runs
    // after the rows are encoded and before the transaction begins; it may throw.
    void persist(const AppData* library, StepEncodings* encodings = nullptr,
                 const std::function<void()>& beforeWriting = nullptr);
    // The same save relative to `before` (the library the rows hold now) instead of `data`:
    // what a step's worker calls, reading nothing of the published state. Counts the records
    // it encodes and the rows it writes into `progress`.
    void persist(const AppData* library, const AppData& before, StepEncodings* encodings,
                 const std::function<void()>& beforeWriting, StepCounter* progress);
    static AppData decodeRecords(const std::vector<LibraryPayload>& rows);
    void reloadRecords();
    void prepareDemoLibrary();
    void openLibrary(bool demo, std::optional<AppData> prepared);
    // `recordUndo` is off only for the undo step itself, which enters no history and files no
    // phone receipt as deleted.
    bool runStep(const std::string& action, std::optional<UUID> entity, bool allowReopen, bool normalizeTags,
                 bool recordUndo, const Change& change, Done done);
    // A step whose action text the change itself writes into `action` (no recovery point).
    // `done`, when given, is told the outcome in either form; `async` runs it on the executor.
    bool performNamed(std::shared_ptr<const std::string> action, const Change& change, Done done, bool async);
    bool startStep(std::shared_ptr<StepWork> step, Done done, bool async);
    // The worker's part of a step and the publishing part after it (see ChangePipeline.cpp).
    void workStep(StepWork& step);
    bool finishStep(StepWork& step);
    // True, after putting stepRunningMessage into `error`, while an asynchronous step runs.
    bool refuseWhileStepRuns();
    void notify(StoreProperty property) { observers_.notify(property); }

    std::shared_ptr<Preferences> preferences_;
    std::filesystem::path root_;
    // Declared before the database, so the lock outlives it.
    std::unique_ptr<LibraryLock> lock_;
    std::unique_ptr<LibraryDatabase> container_;
    // Every row in the database by key, kept in step by persist: its kind, and its rowid, the
    // order its list is read back in.
    struct StoredRow {
        std::string kind;
        std::int64_t rowid = 0;
    };
    std::unordered_map<std::string, StoredRow> records_;
    // An earlier library, and the action text of the step that left it.
    struct UndoEntry {
        AppData library;
        std::string action;
    };
    std::deque<UndoEntry> undoStack_;
    // The record texts of the last recovery point, so the next one encodes only what changed.
    std::shared_ptr<LibraryJson::Reuse> recoveryTexts_;
    // False while the published library may hold a transaction that fails validation (only
    // possible for a library as read from disk); lets a step validate only what it changed.
    bool publishedTransactionsValid_ = false;
    // Set from a step's start until it has published or been refused (either form).
    bool stepRunning_ = false;
    // The running asynchronous step's worker, which the destructor waits for or stops.
    std::shared_ptr<StepGate> stepGate_;
    std::shared_ptr<StepCounter> stepCounter_;

    AppData data_;
    std::optional<std::string> error_;
    std::string notice_;
    bool busy_ = false;
    std::optional<std::filesystem::path> lastBackupURL_;
    std::optional<UUID> activeWorkspaceID_;
    std::int64_t recoveryRevision_ = 0;
    std::int64_t transactionRevision_ = 0;
    std::int64_t resetRevision_ = 0;
    std::int64_t dataRevision_ = 0;

    ObserverList<StoreProperty> observers_;

    std::shared_ptr<Panels> panels_ = std::make_shared<NoPanels>();
    std::shared_ptr<Executor> executor_ = std::make_shared<ImmediateExecutor>();
    std::size_t busyHolds_ = 0;
    ProgressCallback fileProgress_;
    std::shared_ptr<void> lifetime_ = std::make_shared<int>(0);
};

}  // namespace wexlet
