#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxStore/ObserverList.hpp"
#include "LorrimaxStore/Executor.hpp"
#include "LorrimaxStore/Panels.hpp"
#include "LorrimaxStore/Preferences.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

enum class StartupProperty { store, failure, opening };

// The start-up state of the main window: which library folder it opens, the background read
// of that library, the window's Store, and the recovery actions of the start-up screen when
// opening failed. One per process; used on the user-interface thread only (the decode runs
// through the executor).
//
// States: idle (no store, no failure, not opening) -> opening (open() running) -> open (store
// set) or failed (failure set; open() may be tried again, or a restore at start-up may set the
// store). The controller never writes to a library that failed to open.
//
// Library folder, root():
//   1. the test root, when one was given;
//   2. otherwise, for the main library (not demo), the folder remembered under the preference
//      "recoveredLibraryPath" after a restore at start-up, when it is well formed: a folder
//      "Lorrimax-Recovered-" + UUID directly beside the default library folder;
//   3. otherwise the default folder: "Lorrimax" (or "Lorrimax-Demo") in the user's data folder.
// A remembered value that is not well formed, or whose folder is missing, makes open() fail with
// a sentence that names it, so the recovery screen offers its choices; it is never opened as a
// new, empty library.
class StartupController {
public:
    using Observer = ObserverList<StartupProperty>::Observer;
    using ObserverID = ObserverList<StartupProperty>::ID;

    // The preference that names the library restored at start-up.
    static constexpr const char* recoveredLibraryKey = "recoveredLibraryPath";
    static constexpr const char* diagnosticsName = "wexlet-startup-diagnostics.txt";

    // `testRoot`, when given, is the only library folder used. Null panels or executor mean
    // NoPanels and ImmediateExecutor.
    StartupController(bool demo, std::shared_ptr<Preferences> preferences, std::shared_ptr<Panels> panels,
                      std::shared_ptr<Executor> executor, std::optional<std::filesystem::path> testRoot = std::nullopt);
    ~StartupController();
    StartupController(const StartupController&) = delete;
    StartupController& operator=(const StartupController&) = delete;

    // ---- Published state -------------------------------------------------------------------

    // The open library of the main window; null until opening (or a restore) succeeds.
    Store* store() const { return store_.get(); }
    // The sentence of the last failure of opening, restoring at start-up or saving diagnostics.
    const std::optional<std::string>& failure() const { return failure_; }
    bool opening() const { return opening_; }
    bool demo() const { return demo_; }
    const std::optional<std::filesystem::path>& testRoot() const { return testRoot_; }

    // The library folder, worked out again on every read (see above).
    std::filesystem::path root() const;

    // Reads the library of root() on the executor (nothing is decoded when the folder has no
    // database yet), then creates the Store for that very folder on this thread. The result is
    // store() or failure(); opening() is true meanwhile. A call while opening does nothing.
    // A folder another Store holds fails with LibraryLock::inUseMessage, unread.
    void open();

    // Asks for a location (suggested name "wexlet-startup-diagnostics.txt") and writes there the
    // six-line diagnostics text, replacing a file of that name. A cancelled panel changes
    // nothing; a failed write sets failure(). Returns whether the text was written.
    bool diagnostics();
    // The diagnostics text as diagnostics() writes it, for root() at this moment.
    std::string diagnosticsText() const;

    // The start-up restore: asks for a backup folder, checks its "Data.json" and every original
    // it records, then restores it into a new normal library "Lorrimax-Recovered-" + UUID beside
    // root() (the failed library is never written), remembers that folder under
    // "recoveredLibraryPath" and makes it the store(). A cancelled panel changes nothing; a
    // failure sets failure() and leaves the preference as it was. Returns whether it succeeded.
    // Progress of the checks and copies goes to `progress`.
    bool restoreBackup(const ProgressCallback& progress = {});

    // ---- For the recovery actions (the restore at start-up) --------------------------------

    // Makes `store` the main window's library and clears failure().
    void setStore(std::unique_ptr<Store> store);
    void setFailure(std::optional<std::string> failure);

    Preferences& preferences() const { return *preferences_; }
    const std::shared_ptr<Preferences>& sharedPreferences() const { return preferences_; }
    Panels& panels() const { return *panels_; }
    const std::shared_ptr<Panels>& sharedPanels() const { return panels_; }
    const std::shared_ptr<Executor>& sharedExecutor() const { return executor_; }

    // A Store for `folder` with this controller's preferences, panels and executor.
    std::unique_ptr<Store> makeStore(bool demo, const std::filesystem::path& folder, std::optional<AppData> prepared) const;

    // The folder named by "recoveredLibraryPath" when it is a well-formed recovered library
    // folder (it need not exist); nothing when the preference is absent or malformed.
    std::optional<std::filesystem::path> rememberedLibrary() const;

    ObserverID subscribe(Observer observer) { return observers_.subscribe(std::move(observer)); }
    void unsubscribe(ObserverID id) { observers_.unsubscribe(id); }

private:
    void setOpening(bool opening);
    void notify(StartupProperty property) { observers_.notify(property); }
    // Why the remembered library cannot be opened; nothing when there is none or it is fine.
    std::optional<std::string> rememberedLibraryProblem() const;

    bool demo_;
    std::optional<std::filesystem::path> testRoot_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<Panels> panels_;
    std::shared_ptr<Executor> executor_;

    std::unique_ptr<Store> store_;
    std::optional<std::string> failure_;
    bool opening_ = false;

    // Completions of background work hold this weakly and do nothing once it is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    ObserverList<StartupProperty> observers_;
};

}  // namespace wexlet
