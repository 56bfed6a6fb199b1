// The start-up state of the main window: choosing the library folder, the background read,
// the window's Store and the diagnostics text.
#include "LorrimaxStore/StartupController.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <system_error>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"

#ifndef WEXLET_BUILD_VERSION
#define WEXLET_BUILD_VERSION ""
#endif
#ifndef WEXLET_SUPPORT_CONTACT
#define WEXLET_SUPPORT_CONTACT ""
#endif

namespace wexlet {

namespace {

namespace fs = std::filesystem;

// The running system's line of the diagnostics: its name as the label, then its release.
std::string operatingSystemLine() {
    struct utsname name {};
    // A failed call still yields a line, so the diagnostics text keeps its layout.
    if (::uname(&name) != 0) return "System: unknown";
    return std::string(name.sysname) + ": " + name.release;
}

// A path's text without trailing separators, for comparing folders as written.
fs::path plainFolder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    // Normalising “/a/b/” keeps the final separator, which leaves an empty filename; taking the
    // parent gives “/a/b”. Without this step the name check and the parent comparison in
    // rememberedLibrary() would look at the wrong part of the path.
    if (!normal.has_filename()) normal = normal.parent_path();
    return normal;
}

// Where a remembered library that cannot be opened leaves the user: the recovery screen's way
// back to the default library, which the remembered one would otherwise hide for good.
const char* const defaultLibraryWayOut =
    " Restore a backup, or choose “Open the default library” to open the default library instead.";

// Accepts exactly the prefix followed by the 36 characters of a UUID's text. Comparing the length
// first means longer names, such as one with a suffix after the UUID, are refused before any
// parsing.
bool isRecoveredFolderName(const std::string& name) {
    const std::string_view prefix = LibraryPaths::recoveredFolderPrefix;
    if (name.size() != prefix.size() + 36 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return UUID::parse(std::string_view(name).substr(prefix.size())).has_value();
}

}  // namespace

StartupController::StartupController(bool demo, std::shared_ptr<Preferences> preferences, std::shared_ptr<Panels> panels,
                                     std::shared_ptr<Executor> executor, std::optional<std::filesystem::path> testRoot)
    : demo_(demo),
      testRoot_(std::move(testRoot)),
      preferences_(preferences ? std::move(preferences) : std::make_shared<MemoryPreferences>()),
      panels_(panels ? std::move(panels) : std::make_shared<NoPanels>()),
      executor_(executor ? std::move(executor) : std::make_shared<ImmediateExecutor>()) {}

StartupController::~StartupController() = default;

// Returns the remembered folder only if it passes each check, and gives nothing both for “not set”
// and for “set but unacceptable”. Callers that must tell these apart use
// rememberedLibraryProblem(). The disk is not touched here.
std::optional<std::filesystem::path> StartupController::rememberedLibrary() const {
    const auto text = preferences_->text(recoveredLibraryKey);
    if (!text || text->empty()) return std::nullopt;
    const fs::path remembered(*text);
    // A relative path would depend on the process's current directory, so it is refused.
    if (!remembered.is_absolute()) return std::nullopt;
    const fs::path folder = plainFolder(remembered);
    if (!isRecoveredFolderName(folder.filename().string())) return std::nullopt;
    // Only beside the default library, so a restore at start-up keeps making its folders there.
    if (folder.parent_path() != plainFolder(LibraryPaths::defaultRoot(false).parent_path())) return std::nullopt;
    return folder;
}

// Describes why a remembered library cannot be used, or returns nothing when it can or when none
// is remembered. A test root or the demo ignores the preference, just as root() does.
std::optional<std::string> StartupController::rememberedLibraryProblem() const {
    if (testRoot_ || demo_) return std::nullopt;
    const auto text = preferences_->text(recoveredLibraryKey);
    if (!text || text->empty()) return std::nullopt;
    const auto folder = rememberedLibrary();
    if (!folder)
        return "The remembered library folder “" + *text + "” is not a recovered wexlet library folder." +
               defaultLibraryWayOut;
    std::error_code error;
    // The status is that of the entry itself, so a symbolic link standing in for the folder is
    // refused by the directory check below, even if it leads to a directory. An unreadable status
    // is reported like an absent folder.
    const fs::file_status status = fs::symlink_status(*folder, error);
    if (error || status.type() == fs::file_type::not_found)
        return "The recovered library folder “" + folder->string() + "” cannot be found." + defaultLibraryWayOut;
    if (status.type() != fs::file_type::directory)
        return "The remembered library folder “" + folder->string() + "” is not a recovered wexlet library folder." +
               defaultLibraryWayOut;
    return std::nullopt;
}

// True even for text that rememberedLibrary() refuses, so that an unusable entry can still be
// dropped through openDefaultLibrary().
bool StartupController::remembersLibrary() const {
    if (testRoot_ || demo_) return false;
    const auto text = preferences_->text(recoveredLibraryKey);
    return text && !text->empty();
}

bool StartupController::openDefaultLibrary() {
    if (!remembersLibrary() || opening_ || store_) return false;
    const std::string remembered = preferences_->text(recoveredLibraryKey).value_or("");
    const Alert confirmation{
        "Open the default library?",
        "wexlet will stop opening the library “" + remembered + "” and open the default library “" +
            LibraryPaths::defaultRoot(false).string() + "” from now on. No library folder is changed or deleted.",
        {"Open Default Library", "Cancel"},
        1,
        0};
    // Only the first button, index 0, goes on. Cancelling, or an alert that gives no answer,
    // leaves the preference as it was.
    if (panels_->alert(confirmation) != std::optional<std::size_t>(0)) return false;
    // Must come before open(), which reads this preference again to find its folder.
    preferences_->remove(recoveredLibraryKey);
    open();
    // Tells that the user agreed and open() was called, not that the library opened; a failure is
    // published through setFailure().
    return true;
}

// The test root wins, then a remembered library unless this is the demo, then the default. An
// unacceptable remembered entry falls through to the default here, which is why open() asks
// rememberedLibraryProblem() first.
std::filesystem::path StartupController::root() const {
    if (testRoot_) return *testRoot_;
    if (!demo_)
        if (auto remembered = rememberedLibrary()) return *remembered;
    return LibraryPaths::defaultRoot(demo_);
}

// The Store's constructor already opens the folder and can throw, so callers keep this inside a
// try block. Without prepared data, the Store reads and decodes the rows itself.
std::unique_ptr<Store> StartupController::makeStore(bool demo, const std::filesystem::path& folder,
                                                    std::optional<AppData> prepared) const {
    auto store = std::make_unique<Store>(demo, folder, std::move(prepared), preferences_);
    store->setPanels(panels_);
    store->setExecutor(executor_);
    return store;
}

// Reads and decodes the library through the executor, then builds the Store in the completion. The
// outcome is either a published store or a failure text.
void StartupController::open() {
    if (opening_ || store_) return;
    setOpening(true);
    setFailure(std::nullopt);

    fs::path folder;
    try {
        // Thrown so that a bad remembered folder and an exception from root() end in the same
        // handler, before any work is queued.
        if (auto problem = rememberedLibraryProblem()) throw AppError(*problem);
        folder = root();
    } catch (const std::exception& error) {
        setFailure(error.what());
        setOpening(false);
        return;
    }

    // The controller may be gone when the work completes. The background part captures only the
    // folder, and the completion checks this token before it touches any member.
    const std::weak_ptr<int> alive = lifetime_;
    executor_->run<std::optional<AppData>>(
        [folder] {
            // A library another window holds is not read at all; the Store would refuse it anyway.
            if (LibraryLock::held(folder)) throw AppError(LibraryLock::inUseMessage);
            return Store::prepareOpen(folder);
        },
        [this, alive, folder](Executor::Outcome<std::optional<AppData>>& outcome) {
            if (alive.expired()) return;
            if (outcome.failed()) {
                setFailure(outcome.message());
            } else {
                try {
                    // The very folder that was decoded, a remembered recovered library included.
                    setStore(makeStore(demo_, folder, std::move(outcome.value())));
                } catch (const std::exception& error) {
                    setFailure(error.what());
                }
            }
            // Comes last, so observers told that opening has ended already find the store or the
            // failure in place.
            setOpening(false);
        });
}

std::string StartupController::diagnosticsText() const {
    const std::string build = WEXLET_BUILD_VERSION;
    std::error_code error;
    // With the error code form, a failed lookup counts as “false” instead of throwing.
    const bool databaseExists = fs::exists(root() / LibraryPaths::database, error);
    std::string text;
    text += "wexlet startup failure\n";
    text += "Build: " + (build.empty() ? std::string("development") : build) + "\n";
    text += operatingSystemLine() + "\n";
    text += std::string("Database exists: ") + (databaseExists ? "true" : "false") + "\n";
    text += "Original library retained. No financial records included.\n";
    // A build without a support contact says so rather than naming an address nobody reads.
    const std::string contact = WEXLET_SUPPORT_CONTACT;
    text += "Contact: " + (contact.empty() ? std::string("no support contact was set for this build") : contact) + "\n";
    return text;
}

// False means either that the user chose no location or that writing failed; only the latter sets
// a failure text.
bool StartupController::diagnostics() {
    const auto location = panels_->chooseSaveLocation(diagnosticsName);
    if (!location) return false;
    try {
        LibraryFiles::writeAtomically(*location, diagnosticsText());
    } catch (const std::exception& error) {
        setFailure(error.what());
        return false;
    }
    return true;
}

// An old failure is cleared only when a store has really arrived; passing null leaves the message
// standing.
void StartupController::setStore(std::unique_ptr<Store> store) {
    store_ = std::move(store);
    if (store_) store_->warmUp();
    notify(StartupProperty::store);
    if (store_) setFailure(std::nullopt);
}

void StartupController::setFailure(std::optional<std::string> failure) {
    failure_ = std::move(failure);
    notify(StartupProperty::failure);
}

void StartupController::setOpening(bool opening) {
    opening_ = opening;
    notify(StartupProperty::opening);
}

}  // namespace wexlet
