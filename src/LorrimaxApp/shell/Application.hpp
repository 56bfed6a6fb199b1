#pragma once
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/BrandTheme.hpp"
#include "platform/QtPlatform.hpp"
#include "shell/StartupView.hpp"

class QAction;
class QLabel;
class QStackedLayout;

namespace wexlet {

// A library window: its title, size, menu commands and content. `store` answers the Store
// the window has open now (none while opening, after a failure, or for no library).
class LibraryWindow : public QMainWindow {
    Q_OBJECT
public:
    LibraryWindow(const QString& identifier, const QString& title, QWidget* parent = nullptr);
    QString identifier() const { return objectName(); }
    std::function<Store*()> store = [] { return static_cast<Store*>(nullptr); };
    // True while closing waits for a long step of the library to finish.
    bool closingAfterStep() const { return waiting_.isActive(); }

    // Set around the application's Quit: a window that waits for its step then quits the
    // application, not only itself.
    static void setQuitting(bool quitting);

    // The library window a widget belongs to: its own window, or the window a sheet, alert
    // or review window of it stands over; none for any other.
    static LibraryWindow* of(const QWidget* widget);
    // Enables "Undo Last Change" while the window's library has a step to take back and no
    // long step runs; the window's content calls it when its library changes.
    void refreshCommands();

protected:
    // Closing (the close button, quitting included) while a step changes the library waits
    // for the step, so its one database transaction is written whole; then it asks the editors
    // shown in the window about their unsaved edits; one the user keeps keeps the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    void closeWhenDone();

    QTimer waiting_;
    bool quitAfterStep_ = false;
};

// The demo window's content: the separate demo library, opened when the content is first
// shown. When the main window itself shows the demo library ("--demo"), this shares its
// Store, so one library folder never has two Stores in the process.
class DemoContent : public QWidget {
    Q_OBJECT
public:
    DemoContent(StartupController& startup, const WindowServices& services, std::shared_ptr<Panels> panels,
                std::shared_ptr<Executor> executor, QWidget* parent = nullptr);
    ~DemoContent() override;

    Store* store() const;
    const std::string& failure() const { return failure_; }
    ContentHost* contentHost() const { return host_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void open();
    void render();

    StartupController& startup_;
    const WindowServices& services_;
    std::shared_ptr<Panels> panels_;
    std::shared_ptr<Executor> executor_;
    std::unique_ptr<Store> own_;
    std::string failure_;
    bool opened_ = false;
    StartupController::ObserverID subscription_ = 0;
    QStackedLayout* stack_ = nullptr;
    QWidget* opening_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    ContentHost* host_ = nullptr;
};

// The four menu commands of a library window, acting on the Store of the window they are
// triggered in.
namespace LibraryCommands {
// Whether "Undo Last Change" can take a step back now: a library with a step to undo and no
// long step running.
bool canUndo(const Store* store);
// "Undo Last Change": the library's undo; nothing without a library or while it cannot.
void undoLastChange(Store* store);
// "Back Up Library…": a backup and its alert; nothing without a library.
void backUpLibrary(Store* store);
}  // namespace LibraryCommands

// The application: its one start-up controller, the appearance of every window, the main
// window "wexlet" and the demo window "wexlet Demo".
class LorrimaxApp : public QObject {
    Q_OBJECT
public:
    // `arguments` are the launch arguments (without the program); `testRoot`, when given, is
    // the only library folder of the main window.
    LorrimaxApp(std::vector<std::string> arguments, std::shared_ptr<AppPreferences> preferences,
                std::shared_ptr<DesktopServices> desktop, std::optional<std::filesystem::path> testRoot = std::nullopt);
    ~LorrimaxApp() override;

    // The colour scheme of an appearance text; none follows the desktop.
    static std::optional<ColorScheme> colorScheme(const std::string& appearance);
    std::string appearance() const;
    void applyAppearance();

    StartupController& startup() { return *startup_; }
    // Opens (or brings forward, out of its minimised state) the window "main" or "demo".
    LibraryWindow* openWindow(const QString& identifier);
    // A later launch of the application handed over its arguments: the main window comes
    // forward, or with "--demo" the demo library's window (the main one when it shows it).
    LibraryWindow* launchedAgain(const std::vector<std::string>& arguments);
    LibraryWindow* mainWindow() const { return main_; }
    LibraryWindow* demoWindow() const { return demo_; }
    StartupView* startupView() const { return startupView_; }
    DemoContent* demoContent() const { return demoContent_; }

    // Quits from any window: each review window first asks about its unsaved edits (it only
    // hides on its close button), then every sheet and window closes through its own rule;
    // a user who keeps editing anywhere stops the quit there.
    void quit();

protected:
    // Ctrl+Q and Ctrl+Z from every window of the application, sheets and the review window
    // included, whose window-modal state blocks the library window's own shortcuts. Ctrl+Z in
    // a text field stays the field's undo of its typing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installCommands(LibraryWindow& window);
    bool undoFrom(QWidget* widget);

    WindowServices services_;
    std::shared_ptr<AppPreferences> preferences_;
    std::shared_ptr<DesktopServices> desktop_;
    std::shared_ptr<QtPanels> panels_;
    std::shared_ptr<ThreadPoolExecutor> executor_;
    std::unique_ptr<StartupController> startup_;
    QPointer<LibraryWindow> main_;
    QPointer<LibraryWindow> demo_;
    QPointer<StartupView> startupView_;
    QPointer<DemoContent> demoContent_;
    // One Quit command for the menus of every window; the keys reach quit() from any window
    // through the event filter.
    QAction* quit_ = nullptr;
    bool quitting_ = false;
};

}  // namespace wexlet
