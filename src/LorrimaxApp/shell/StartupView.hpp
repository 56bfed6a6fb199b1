#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/AppPreferences.hpp"
#include "shell/ContentView.hpp"
#include "platform/ApplicationInfo.hpp"
#include "platform/DesktopServices.hpp"
#include "LorrimaxStore/StartupController.hpp"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace wexlet {



// What a library window's content needs besides its Store.
struct WindowServices {
    AppPreferences& preferences;
    DesktopServices& desktop;
    const ApplicationInfo& info;
    std::vector<std::string> arguments;
};

// Hosts the main content of one Store, rebuilt from scratch (on the page "Dashboard") each
// time the Store's resetRevision changes.
class ContentHost : public QWidget {
    Q_OBJECT
public:
    ContentHost(Store& store, const WindowServices& services, QWidget* parent = nullptr);
    ~ContentHost() override;

    Store& store() const { return store_; }
    ContentView* content() const { return content_; }

private:
    void rebuild();

    Store& store_;
    const WindowServices& services_;
    Store::ObserverID subscription_ = 0;
    std::int64_t shownRevision_ = -1;
    bool rebuildQueued_ = false;
    QPointer<ContentView> content_;
};

// The plain part of the start-up screen.
namespace StartupModel {

enum class Shown { content, recovery, opening };

// The store first, then any failure text (even an empty one), else the progress indicator.
Shown shown(bool hasStore, const std::optional<std::string>& failure);

inline constexpr const char* openingText = "Opening your local library…";
inline constexpr const char* recoveryTitle = "Let’s recover your library";
inline constexpr const char* recoveryText =
    "wexlet could not open the database. Your existing library has not been replaced. Restore a backup into a "
    "separate library, or retry after checking available storage.";
inline constexpr const char* detailsLabel = "Technical details (may contain local paths)";
inline constexpr const char* recoveryNote = "Restoring keeps the failed library for investigation. Nothing is sent automatically.";
inline constexpr const char* defaultLibraryTitle = "Open the default library";

}  // namespace StartupModel

// The main window's content: the progress indicator while the library opens, the main
// content once it is open, the recovery screen when opening failed. Every action is the
// start-up controller's or the file manager's.
class StartupView : public QWidget {
    Q_OBJECT
public:
    StartupView(StartupController& startup, const WindowServices& services, QWidget* parent = nullptr);
    ~StartupView() override;

    StartupModel::Shown shown() const { return shown_; }
    ContentHost* contentHost() const { return host_; }
    QToolButton* detailsToggle() const { return detailsToggle_; }
    QLabel* details() const { return details_; }
    std::vector<QPushButton*> recoveryButtons() const { return recoveryButtons_; }
    // "Open the default library", shown while a remembered recovered library is the main one.
    QPushButton* defaultLibraryButton() const { return defaultLibrary_; }

    // The recovery screen's actions.
    void tryAgain();
    void restoreBackup();
    void showLibraryFolder();
    void saveDiagnostics();
    // Asks to confirm, then forgets the remembered recovered library and opens the default one.
    void openDefaultLibrary();

private:
    void render();
    QWidget* buildRecovery();

    StartupController& startup_;
    const WindowServices& services_;
    StartupController::ObserverID subscription_ = 0;
    StartupModel::Shown shown_ = StartupModel::Shown::opening;
    QStackedLayout* stack_ = nullptr;
    QWidget* opening_ = nullptr;
    QWidget* recovery_ = nullptr;
    QToolButton* detailsToggle_ = nullptr;
    QLabel* details_ = nullptr;
    std::vector<QPushButton*> recoveryButtons_;
    QPushButton* defaultLibrary_ = nullptr;
    ContentHost* host_ = nullptr;
    bool openQueued_ = false;
};

}  // namespace wexlet
