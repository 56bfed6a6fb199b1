/*
 * Creates the main and demo windows, connects each to the library it shows, and carries quitting,
 * closing and undo across them. LorrimaxApp makes a window on first request and gives it content,
 * a function that looks up its Store, and then its menus. A window that is asked to close while a
 * step is being saved refuses, polls until the step is done and then closes or goes on quitting.
 * Content reads a Store it does not own, so both destructors remove the content before the Store.
 */
#include "shell/Application.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeySequence>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/ContentModel.hpp"
#include "kit/EditorClosing.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "transactions/TransactionReviewWindow.hpp"

namespace wexlet {

// A closed window is deleted, which empties the application's QPointer to it and lets openWindow()
// build a fresh one.
LibraryWindow::LibraryWindow(const QString& identifier, const QString& title, QWidget* parent) : QMainWindow(parent) {
    setObjectName(identifier);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(960, 650);
    resize(1280, 820);
    // The timer only gets its interval here; closeEvent() starts it when a close has to wait.
    waiting_.setInterval(100);
    connect(&waiting_, &QTimer::timeout, this, &LibraryWindow::closeWhenDone);
}

namespace {
// Set just around closeAllWindows(), so that closeEvent() can tell a quit from the closing of one
// window.
bool quitting = false;
}

void LibraryWindow::setQuitting(bool on) { quitting = on; }

// Two things can hold a window open: a step still being saved, which is retried by timer, and an
// editor the user keeps, which ends the attempt.
void LibraryWindow::closeEvent(QCloseEvent* event) {
    Store* open = store();
    if (open && LibrarySteps::running(*open)) {
        event->ignore();
        // A quit once asked for is remembered: if the user then also clicks the close button, the
        // flag stays true and the wait still ends in a quit.
        quitAfterStep_ = quitAfterStep_ || quitting;
        // Further attempts during the wait neither repeat the notice nor restart the timer.
        if (!waiting_.isActive()) {
            open->setNotice("Closing when the change in progress is saved…");
            waiting_.start();
        }
        return;
    }
    // Stops a wait left from an earlier attempt; otherwise its next tick would close the window
    // again after the user chose to keep an editor.
    waiting_.stop();
    // The editors shown in the window are asked about their unsaved edits; one the user keeps
    // keeps the window open.
    if (!editorsLetGo(centralWidget())) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Runs on each tick. The Store is looked up anew, and having none counts as done.
void LibraryWindow::closeWhenDone() {
    Store* open = store();
    if (open && LibrarySteps::running(*open)) return;
    waiting_.stop();
    if (quitAfterStep_) {
        // Cleared before the windows are asked, so that a quit the user stops in an editor does
        // not return with a later close.
        quitAfterStep_ = false;
        setQuitting(true);
        QApplication::closeAllWindows();
        setQuitting(false);
    } else {
        close();
    }
}

// Climbs from window to owning window: for a field in a dialog it checks the dialog first, then
// the window of the dialog's parent. Null when there is no widget or the chain holds no
// LibraryWindow.
LibraryWindow* LibraryWindow::of(const QWidget* widget) {
    for (const QWidget* window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (auto* library = qobject_cast<LibraryWindow*>(const_cast<QWidget*>(window))) return library;
    return nullptr;
}


void LibraryWindow::refreshCommands() {
    // Does nothing until installCommands() has added the action with this object name.
    if (auto* undo = findChild<QAction*>(QStringLiteral("undoLastChange"))) undo->setEnabled(LibraryCommands::canUndo(store()));
}

// Builds the waiting and failure pages only; render() adds the library's page once there is a
// Store.
DemoContent::DemoContent(StartupController& startup, const WindowServices& services, std::shared_ptr<Panels> panels,
                         std::shared_ptr<Executor> executor, QWidget* parent)
    : QWidget(parent), startup_(startup), services_(services), panels_(std::move(panels)), executor_(std::move(executor)) {
    stack_ = new QStackedLayout(this);
    opening_ = new QWidget(this);
    auto* column = new QVBoxLayout(opening_);
    column->addStretch(1);
    auto* bar = new QProgressBar(opening_);
    // An equal minimum and maximum makes the bar show activity without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(240);
    bar->setTextVisible(false);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(styledLabel("Opening separate demo library…", TextStyle::body, opening_), 0, Qt::AlignHCenter);
    column->addStretch(1);
    failureLabel_ = styledLabel("", TextStyle::body, this);
    failureLabel_->setWordWrap(true);
    failureLabel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    failureLabel_->setContentsMargins(16, 16, 16, 16);
    stack_->addWidget(opening_);
    stack_->addWidget(failureLabel_);
    // The controller matters here only when it runs the demo itself. Otherwise open() makes a
    // Store of its own and calls render() directly.
    if (startup_.demo()) subscription_ = startup_.subscribe([this](StartupProperty) { render(); });
    render();
}

DemoContent::~DemoContent() {
    // Ends the notices first, so that render() cannot be called on an object being destroyed.
    if (subscription_) startup_.unsubscribe(subscription_);
    // The content reads the Store this owns: it must go before the Store, not with the children.
    delete host_;
}

// Null until the library has opened, and still null after a failure, so callers must check.
Store* DemoContent::store() const { return startup_.demo() ? startup_.store() : own_.get(); }

void DemoContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show opens the library. The zero timer lets the show event finish before the
    // work begins.
    if (!opened_) {
        opened_ = true;
        QTimer::singleShot(0, this, &DemoContent::open);
    }
}

void DemoContent::open() {
    if (startup_.demo()) {
        // The main window opens this very library; a call while it opens returns at once.
        if (!startup_.store() && !startup_.failure()) startup_.open();
        return;
    }
    try {
        // The Store is fully set up before own_ takes it. If a step throws, own_ stays null and
        // render() finds the text in failure_.
        auto store = std::make_unique<Store>(true, std::nullopt, std::nullopt, startup_.sharedPreferences());
        store->setPanels(panels_);
        store->setExecutor(executor_);
        own_ = std::move(store);
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
    render();
}

// Picks the first page that applies: the library, the failure text, or the waiting page. It can be
// called at any time and as often as needed.
void DemoContent::render() {
    if (Store* shown = store()) {
        // The content is rebuilt only for a different Store, so a repeated notice keeps the screen
        // the user is on.
        if (!host_ || &host_->store() != shown) {
            if (host_) {
                stack_->removeWidget(host_);
                // Out of the stack at once, but deleted from the event loop after the calls in
                // progress have returned.
                host_->deleteLater();
            }
            host_ = new ContentHost(*shown, services_, this);
            stack_->addWidget(host_);
        }
        stack_->setCurrentWidget(host_);
        return;
    }
    // An empty failure_ means that the demo's own opening has not failed.
    const std::optional<std::string> failure =
        startup_.demo() ? startup_.failure() : (failure_.empty() ? std::nullopt : std::optional(failure_));
    if (failure && !failure->empty()) {
        failureLabel_->setText(QString::fromStdString(*failure));
        stack_->setCurrentWidget(failureLabel_);
    } else {
        stack_->setCurrentWidget(opening_);
    }
}

namespace LibraryCommands {

// Accepts a null Store, so menus can ask before a library is open.
bool canUndo(const Store* store) { return store && store->undoCount() > 0 && !store->busy(); }

void undoLastChange(Store* store) {
    // A large step's undo saves as much as the step did: on the executor, like the step.
    if (canUndo(store)) store->undo([](bool) {});
}

void backUpLibrary(Store* store) {
    if (store) store->backup();
}

}  // namespace LibraryCommands

// Members are initialised in the order the class declares them, not as listed here. services_
// reads the two parameters that preferences_ and desktop_ then move from, so it must be declared
// before both, and panels_ after desktop_.
LorrimaxApp::LorrimaxApp(std::vector<std::string> arguments, std::shared_ptr<AppPreferences> preferences,
                         std::shared_ptr<DesktopServices> desktop, std::optional<std::filesystem::path> testRoot)
    : services_{*preferences, *desktop, ApplicationInfo::bundled(), arguments},
      preferences_(std::move(preferences)),
      desktop_(std::move(desktop)),
      panels_(std::make_shared<QtPanels>(*desktop_)),
      executor_(std::make_shared<ThreadPoolExecutor>()) {
    // One action serves the File menu of both windows.
    quit_ = new QAction(QStringLiteral("Quit"), this);
    // Spelled out: the standard Quit key is empty on some platform themes (offscreen).
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_, &QAction::triggered, this, &LorrimaxApp::quit);
    qApp->installEventFilter(this);
    startup_ = std::make_unique<StartupController>(LaunchArguments::demo(arguments), preferences_, panels_, executor_,
                                                   std::move(testRoot));
    connect(preferences_.get(), &AppPreferences::changed, this, [this](const QString& key) {
        // An empty key names no single setting, so it is treated as a possible change of
        // appearance.
        if (key.isEmpty() || key == QLatin1String(PreferenceKeys::appearance.key)) applyAppearance();
    });
    // The signal reports only later changes; the stored value is applied once here.
    applyAppearance();
}

LorrimaxApp::~LorrimaxApp() {
    // Taken off first, so that key events during the teardown no longer reach this object.
    qApp->removeEventFilter(this);
    // The windows' content reads the controller's Store: close them before it goes.
    delete demo_.data();
    // A window closed earlier has left its pointer null, and deleting null does nothing.
    delete main_.data();
}

std::optional<ColorScheme> LorrimaxApp::colorScheme(const std::string& appearance) {
    return Appearance::colorScheme(appearance);
}

std::string LorrimaxApp::appearance() const { return PreferenceKeys::appearance.read(*preferences_); }

void LorrimaxApp::applyAppearance() { Appearance::apply(appearance()); }

namespace {

// Ctrl must be the only modifier apart from the keypad flag: Ctrl+Shift+Z does not match.
bool isCommandKey(const QKeyEvent& key, int letter) {
    return key.key() == letter && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// A field that takes Ctrl+Z for its own typing.
bool editsText(const QObject* widget) {
    // A read-only field has no typing to undo, so Ctrl+Z there goes to the library.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    return false;
}

}  // namespace

// Handles Ctrl+Q and Ctrl+Z in dialogs as well, which the menu shortcuts of the window behind them
// do not reach. True swallows the key; other keys go on to their widget.
bool LorrimaxApp::eventFilter(QObject* watched, QEvent* event) {
    // Non-widget objects such as QWindow get key events too; the check makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    const auto& key = *static_cast<QKeyEvent*>(event);
    // A menu or completion popup keeps its keys.
    if (widget->window()->windowType() == Qt::Popup) return QObject::eventFilter(watched, event);
    if (isCommandKey(key, Qt::Key_Q)) {
        quit();
        return true;
    }
    if (isCommandKey(key, Qt::Key_Z) && !editsText(widget)) return undoFrom(widget);
    return QObject::eventFilter(watched, event);
}

// Undoes in the library that owns the widget's window. True even when nothing was undone, so the
// key goes no further; false only when no library window is found.
bool LorrimaxApp::undoFrom(QWidget* widget) {
    LibraryWindow* library = LibraryWindow::of(widget);
    if (!library) return false;
    // An alert asks about the library as it is now: it is answered first.
    if (!qobject_cast<QMessageBox*>(widget->window())) LibraryCommands::undoLastChange(library->store());
    library->refreshCommands();
    return true;
}

void LorrimaxApp::quit() {
    // A second request that comes while windows are still being closed is dropped.
    if (quitting_) return;
    quitting_ = true;
    // Tells at the end whether this object outlived the closing, before quitting_ is written.
    const QPointer<LorrimaxApp> self(this);
    bool closing = true;
    // Review windows are asked before the rest. If one in the main window refuses, its other
    // reviews are still asked, the demo window's are not, and no library window closes.
    for (const QPointer<LibraryWindow>& window : {main_, demo_}) {
        if (!window || !closing) continue;
        for (TransactionReviewWindow* review : window->findChildren<TransactionReviewWindow*>())
            if (!review->close()) closing = false;
    }
    if (closing) {
        // A window whose step is still being saved closes, and quits, once it is.
        LibraryWindow::setQuitting(true);
        QApplication::closeAllWindows();
        LibraryWindow::setQuitting(false);
    }
    if (self) quitting_ = false;
}

LibraryWindow* LorrimaxApp::openWindow(const QString& identifier) {
    const bool demo = identifier == QLatin1String("demo");
    // A reference to the member, so the assignment below fills main_ or demo_ itself.
    QPointer<LibraryWindow>& slot = demo ? demo_ : main_;
    if (!slot) {
        slot = new LibraryWindow(identifier, demo ? QStringLiteral("wexlet Demo") : QStringLiteral("wexlet"));
        if (demo) {
            demoContent_ = new DemoContent(*startup_, services_, panels_, executor_, slot);
            slot->setCentralWidget(demoContent_);
            // A function and not a pointer, because the library opens after the window and its
            // Store may change.
            slot->store = [content = demoContent_] { return content ? content->store() : nullptr; };
        } else {
            startupView_ = new StartupView(*startup_, services_, slot);
            slot->setCentralWidget(startupView_);
            slot->store = [startup = startup_.get()] { return startup->store(); };
        }
        // Comes after `store` is set, since installCommands() refreshes the undo item at once and
        // that calls it.
        installCommands(*slot);
    }
    // Drops only the minimized state, so a maximized window comes back maximized.
    slot->setWindowState(slot->windowState() & ~Qt::WindowMinimized);
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

// When this run is itself the demo, the main window already shows that library, so a second launch
// with the demo argument brings up the main window.
LibraryWindow* LorrimaxApp::launchedAgain(const std::vector<std::string>& arguments) {
    const bool demo = LaunchArguments::demo(arguments) && !startup_->demo();
    return openWindow(demo ? QStringLiteral("demo") : QStringLiteral("main"));
}

// Connections that use the window take it as their context and end with it, which keeps the
// captured reference valid.
void LorrimaxApp::installCommands(LibraryWindow& window) {
    QMenuBar* bar = window.menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* openDemo = file->addAction(QStringLiteral("Open Demo Library"));
    connect(openDemo, &QAction::triggered, this, [this] { openWindow(QStringLiteral("demo")); });
    file->addSeparator();
    QAction* backup = file->addAction(QStringLiteral("Back Up Library…"));
    connect(backup, &QAction::triggered, &window, [&window] { LibraryCommands::backUpLibrary(window.store()); });
    file->addSeparator();
    file->addAction(quit_);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QAction* undo = edit->addAction(QStringLiteral("Undo Last Change"));
    undo->setObjectName(QStringLiteral("undoLastChange"));
    // A focused text field takes Ctrl+Z for its own typing first (its shortcut override).
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, &window, [&window] {
        LibraryCommands::undoLastChange(window.store());
        window.refreshCommands();
    });
    // The undo item is refreshed when the menu opens and after an undo, so it can lag behind the
    // library in between; undoLastChange() therefore checks canUndo() itself.
    connect(edit, &QMenu::aboutToShow, &window, &LibraryWindow::refreshCommands);
    window.refreshCommands();

    QMenu* windows = bar->addMenu(QStringLiteral("&Window"));
    QAction* show = windows->addAction(QStringLiteral("Show wexlet"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(show, &QAction::triggered, this, [this] { openWindow(QStringLiteral("main")); });
}

}  // namespace wexlet
