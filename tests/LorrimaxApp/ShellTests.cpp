#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <map>

#include "AppTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "shell/Application.hpp"
#include "shell/ContentView.hpp"
#include "recovery/FactoryResetView.hpp"
#include "recovery/RecoveryView.hpp"
#include "tax/BASView.hpp"
#include "tax/ReportsHub.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TransactionInspector.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "tax/TaxSummaryView.hpp"
#include "settings/SetupView.hpp"
#include "shell/StartupView.hpp"
#include "LorrimaxStore/LibraryLock.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "TestDoubles.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::RecordingDesktop;
using testing::Scratch;

// A library window's content over a real Store in a scratch folder.
struct Library {
    Scratch scratch;
    std::shared_ptr<AppPreferences> preferences = scratch.preferences();
    RecordingDesktop desktop;
    ApplicationInfo info{Json{{"BuildVersion", "214"}}};
    std::unique_ptr<Store> store;

    explicit Library(bool completeSetup = true) {
        store = std::make_unique<Store>(false, scratch.path() / "Lorrimax", std::nullopt, preferences);
        if (completeSetup) {
            // A seen build and a completed setup: no sheet opens over the content.
            UserSetup setup = store->setup();
            setup.completed = true;
            store->saveSetup(setup);
            preferences->setText(ContentModel::presentedBuildKey(store->root()), "214");
        }
    }
    std::unique_ptr<ContentView> content(std::vector<std::string> arguments = {}) {
        auto view = std::make_unique<ContentView>(*store, *preferences, desktop, info, std::move(arguments));
        view->resize(1280, 820);
        view->show();
        return view;
    }
};

QAbstractButton* entry(const ContentView& view, const QString& label) {
    for (QAbstractButton* button : view.sidebarEntries())
        if (button->text() == label) return button;
    return nullptr;
}

TEST(ContentView, SidebarScreenArgumentAndGuideRequestsChangeThePage) {
    Library library;
    auto view = library.content();
    EXPECT_EQ(view->headerTitle(), "Overview");
    EXPECT_EQ(view->headerDetail(), "Statements, evidence and accountant handoff");
    EXPECT_EQ(view->sidebarEntries().size(), 9u);

    QTest::mouseClick(entry(*view, "Reports"), Qt::LeftButton);
    EXPECT_EQ(view->state().page, "Reports");
    EXPECT_EQ(view->headerTitle(), "Reports");
    EXPECT_NE(qobject_cast<ReportsHub*>(view->hostedPage()), nullptr);
    EXPECT_TRUE(entry(*view, "Reports")->isChecked());
    EXPECT_FALSE(entry(*view, "Overview")->isChecked());

    // A guide request for another page is the page's own business; one for this page acts.
    view->guide().go("Dashboard", 0);
    EXPECT_EQ(view->state().page, "Reports");
    view->guide().go("Reports", 1);
    EXPECT_EQ(view->state().page, "Transactions");
    EXPECT_TRUE(view->state().advanced);
    EXPECT_FALSE(view->transactionActions()->isHidden());

    auto tax = library.content({"--screen", "Tax Summary"});
    EXPECT_EQ(tax->headerTitle(), "Tax Summary");
    EXPECT_EQ(tax->headerDetail(), "Local library");
    for (QAbstractButton* button : tax->sidebarEntries()) EXPECT_FALSE(button->isChecked()) << button->text().toStdString();
    EXPECT_NE(qobject_cast<TaxSummaryView*>(tax->hostedPage()), nullptr);
    // Every page the sidebar and --screen reach hosts a screen of its own (a class of ours,
    // not a bare widget standing in for one).
    for (const std::string& page : ContentModel::pageNames()) {
        auto shown = library.content({"--screen", page});
        ASSERT_NE(shown->hostedPage(), nullptr) << page;
        EXPECT_TRUE(QString(shown->hostedPage()->metaObject()->className()).startsWith("wexlet::")) << page;
    }
}

// The window's year picker on "BAS Preparation" shows the picked year at once: the scope line,
// the quarter cards and the quarter record are those of that year, as a fresh page would be.
TEST(ContentView, TheBASPageFollowsTheWindowsYearPickerAtOnce) {
    Library library;
    auto view = library.content({"--screen", "BAS Preparation"});
    QComboBox* picker = view->yearPicker();
    ASSERT_FALSE(picker->isHidden());
    ASSERT_GT(picker->width(), 40);
    const auto* first = qobject_cast<BASView*>(view->hostedPage());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->year(), view->state().year);

    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        QTest::keyClick(picker, key);
        processUntil([] { return false; }, 20);
        const int picked = picker->currentData().toInt();
        SCOPED_TRACE(picked);
        ASSERT_EQ(view->state().year, picked);
        const auto* bas = qobject_cast<BASView*>(view->hostedPage());
        ASSERT_NE(bas, nullptr);
        EXPECT_EQ(bas->year(), picked);
        EXPECT_NE(bas->scopeLabel()->text().indexOf(QStringLiteral(" · FY %1 Q1 · ").arg(picked)), -1)
            << bas->scopeLabel()->text().toStdString();
        bool dated = false;
        for (QLabel* label : bas->card(1)->findChildren<QLabel*>())
            dated |= label->text().startsWith(QStringLiteral("%1-07-01").arg(picked));
        EXPECT_TRUE(dated);
        EXPECT_EQ(bas->model().year, picked);
        EXPECT_GT(bas->card(1)->height(), 40);
    }
}

TEST(ContentView, ErrorAlertShowsTheStoreErrorUntilDismissed) {
    Library library;
    auto view = library.content();
    library.store->setError(std::string("The statement could not be read."));
    ASSERT_TRUE(processUntil([&] { return view->errorAlert() != nullptr; }));
    QMessageBox* alert = view->errorAlert();
    EXPECT_EQ(alert->text(), "wexlet");
    EXPECT_EQ(alert->informativeText(), "The statement could not be read.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text().remove('&'), "OK");
    alert->buttons().front()->click();
    EXPECT_EQ(library.store->error(), std::nullopt);
    EXPECT_TRUE(processUntil([&] { return view->errorAlert() == nullptr; }));
}

// A new library opens on the first-run setup wizard, and on nothing else (no release notice).
TEST(ContentView, NewLibraryOpensOnTheSetupWizardAlone) {
    Library library(false);
    auto view = library.content();
    EXPECT_TRUE(view->state().onboarding);
    EXPECT_FALSE(view->state().releaseNotice);
    auto* wizard = qobject_cast<SetupView*>(view->sheet("onboarding"));
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(wizard->editing());
    EXPECT_EQ(view->sheet("releaseNotice"), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), wizard);
    EXPECT_EQ(view->findChildren<QDialog*>().size(), 1);
    EXPECT_EQ(library.preferences->text(ContentModel::presentedBuildKey(library.store->root())), "214");
    // Postponed: the library stays incomplete and nothing stands over the content any more.
    QTest::mouseClick(wizard->dismissButton(), Qt::LeftButton);
    EXPECT_TRUE(processUntil([&] { return view->sheet("onboarding") == nullptr; }));
    EXPECT_FALSE(library.store->setup().completed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ContentView, StatusBarCountsAndBuild) {
    Library library;
    auto view = library.content();
    EXPECT_EQ(view->statusCount(), "0 transactions");
    EXPECT_EQ(view->statusBuild(), "Build 214");
    library.store->setBusy(true);
    library.store->setNotice("Import 3 transactions");
    EXPECT_TRUE(view->busyShown());
    EXPECT_EQ(view->statusNotice(), "Import 3 transactions");
}

TEST(RecoveryView, LatestBackupAppearsOnceABackupIsWritten) {
    Library library;
    testing::ScreenHost host(*library.store, *library.preferences, library.desktop, library.info);
    RecoveryView view(host.environment);
    EXPECT_EQ(view.latestBackupText(), "");
    EXPECT_FALSE(view.revealButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.restoreButtons().empty());

    const std::filesystem::path folder = library.store->createBackup(std::nullopt);
    EXPECT_EQ(folder.parent_path(), library.store->root() / "Backups");
    EXPECT_EQ(view.latestBackupText().toStdString(), "Latest backup: " + folder.string());
    view.revealButton()->click();
    EXPECT_EQ(library.desktop.revealed, std::vector<std::filesystem::path>{folder});

    // A deletion writes a recovery point: the list is read again.
    Transaction transaction;
    transaction.source.date = Calendar::date(2024, 8, 1);
    ASSERT_TRUE(library.store->perform("Add transaction", [&](AppData& data) { data.transactions.push_back(transaction); }));
    ASSERT_TRUE(library.store->perform("Delete transactions", [&](AppData& data) {
        data.transactions.erase_if([](const Transaction&) { return true; });
    }));
    EXPECT_EQ(view.restoreButtons().size(), library.store->recoveryPoints().size());
    EXPECT_FALSE(view.restoreButtons().empty());
}

TEST(FactoryResetView, ExactWordErasesAndTheContentIsRebuilt) {
    Library library;
    Transaction transaction;
    transaction.source.date = Calendar::date(2024, 8, 1);
    ASSERT_TRUE(library.store->perform("Add transaction", [&](AppData& data) { data.transactions.push_back(transaction); }));
    const WindowServices services{*library.preferences, library.desktop, library.info, {}};
    ContentHost host(*library.store, services);
    host.resize(1280, 820);
    host.show();
    QPointer<ContentView> first = host.content();
    first->choose("Settings");

    testing::ScreenHost screens(*library.store, *library.preferences, library.desktop, library.info);
    FactoryResetView view(screens.environment);
    view.beginReset();
    ASSERT_NE(view.sheet(), nullptr);
    for (const char* typed : {"reset", " RESET", "RESET "}) {
        view.confirmationField()->setText(typed);
        EXPECT_FALSE(view.deleteButton()->isEnabled()) << typed;
    }
    view.confirmationField()->setText("RESET");
    EXPECT_TRUE(view.deleteButton()->isEnabled());

    // Opening the sheet again starts from an empty field; Escape closes it.
    view.sheet()->close();
    view.beginReset();
    EXPECT_EQ(view.confirmationField()->text(), "");
    QTest::keyClick(view.sheet(), Qt::Key_Escape);
    EXPECT_TRUE(processUntil([&] { return view.sheet() == nullptr || !view.sheet()->isVisible(); }));
    EXPECT_EQ(library.store->data().transactions.size(), 1u);

    view.beginReset();
    view.confirmationField()->setText("RESET");
    view.deleteButton()->click();
    EXPECT_TRUE(library.store->data().transactions.empty());
    EXPECT_EQ(library.store->resetRevision(), 1);
    EXPECT_EQ(view.failure(), std::nullopt);
    ASSERT_TRUE(processUntil([&] { return first.isNull() && host.content() != nullptr; }));
    EXPECT_EQ(host.content()->state().page, "Dashboard");
    EXPECT_EQ(host.content()->statusNotice(), "Fresh library ready");

    // While the Store is busy, neither button can erase.
    library.store->setBusy(true);
    EXPECT_FALSE(view.resetButton()->isEnabled());
}

TEST(StartupView, HealthyLibraryOpensOnTheDashboard) {
    Scratch scratch;
    RecordingDesktop desktop;
    auto preferences = scratch.preferences();
    StartupController startup(false, preferences, nullptr, nullptr, scratch.path() / "Lorrimax");
    const WindowServices services{*preferences, desktop, ApplicationInfo(Json::object()), {}};
    StartupView view(startup, services);
    view.show();
    EXPECT_EQ(view.shown(), StartupModel::Shown::opening);
    ASSERT_TRUE(processUntil([&] { return view.shown() == StartupModel::Shown::content; }));
    ASSERT_NE(view.contentHost()->content(), nullptr);
    EXPECT_EQ(view.contentHost()->content()->state().page, "Dashboard");
    EXPECT_EQ(&view.contentHost()->store(), startup.store());
}

TEST(StartupView, UnreadableLibraryShowsTheRecoveryScreen) {
    Scratch scratch;
    RecordingDesktop desktop;
    auto preferences = scratch.preferences();
    const std::filesystem::path root = scratch.path() / "Lorrimax";
    std::filesystem::create_directories(root);
    std::ofstream(root / "Lorrimax.store") << "this is not a database, only text that fills a page";
    StartupController startup(false, preferences, nullptr, nullptr, root);
    const WindowServices services{*preferences, desktop, ApplicationInfo(Json::object()), {}};
    StartupView view(startup, services);
    view.show();
    ASSERT_TRUE(processUntil([&] { return view.shown() == StartupModel::Shown::recovery; }));
    EXPECT_TRUE(view.details()->isHidden());
    EXPECT_EQ(view.details()->text().toStdString(), startup.failure().value());
    EXPECT_FALSE(view.details()->text().isEmpty());
    view.detailsToggle()->click();
    EXPECT_FALSE(view.details()->isHidden());
    EXPECT_TRUE(view.details()->textInteractionFlags() & Qt::TextSelectableByMouse);

    std::vector<std::string> titles;
    for (QPushButton* button : view.recoveryButtons()) titles.push_back(button->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Try again", "Restore backup…", "Show library folder", "Save diagnostics…"}));
    view.showLibraryFolder();
    EXPECT_EQ(desktop.folders, std::vector<std::filesystem::path>{root});

    // Trying again reads the same broken file: still the recovery screen, nothing replaced.
    view.tryAgain();
    ASSERT_TRUE(processUntil([&] { return view.shown() == StartupModel::Shown::recovery && !startup.opening(); }));
    std::ifstream kept(root / "Lorrimax.store");
    std::string first;
    std::getline(kept, first);
    EXPECT_EQ(first, "this is not a database, only text that fills a page");
}

TEST(StartupView, ADeadRememberedLibraryOffersTheDefaultLibrary) {
    Scratch scratch;
    RecordingDesktop desktop;
    auto preferences = scratch.preferences();
    const std::filesystem::path gone =
        LibraryPaths::defaultRoot(false).parent_path() / ("Lorrimax-Recovered-" + UUID::random().text());
    preferences->setText("recoveredLibraryPath", gone.string());
    auto panels = std::make_shared<testing::ScriptedPanels>();
    panels->alertAnswers.push_back(0);
    {
        StartupController startup(false, preferences, panels, nullptr);
        const WindowServices services{*preferences, desktop, ApplicationInfo(Json::object()), {}};
        StartupView view(startup, services);
        view.show();
        ASSERT_TRUE(processUntil([&] { return view.shown() == StartupModel::Shown::recovery; }));
        ASSERT_FALSE(view.defaultLibraryButton()->isHidden());
        EXPECT_EQ(view.defaultLibraryButton()->text().toStdString(), "Open the default library");

        view.defaultLibraryButton()->click();
        EXPECT_EQ(panels->alerts.size(), 1u);
        ASSERT_TRUE(processUntil([&] { return view.shown() == StartupModel::Shown::content; }));
        EXPECT_EQ(view.contentHost()->store().root(), LibraryPaths::defaultRoot(false));
        EXPECT_EQ(preferences->text("recoveredLibraryPath"), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(gone));
    }
    std::filesystem::remove_all(LibraryPaths::defaultRoot(false));

    // A library that fails without a remembered one does not offer it.
    const std::filesystem::path root = scratch.path() / "Lorrimax";
    std::filesystem::create_directories(root);
    std::ofstream(root / "Lorrimax.store") << "not a database";
    StartupController broken(false, preferences, panels, nullptr, root);
    const WindowServices services{*preferences, desktop, ApplicationInfo(Json::object()), {}};
    StartupView view(broken, services);
    view.show();
    ASSERT_TRUE(processUntil([&] { return view.shown() == StartupModel::Shown::recovery; }));
    EXPECT_TRUE(view.defaultLibraryButton()->isHidden());
}

TEST(LorrimaxApp, DemoWindowSharesTheMainWindowsDemoStore) {
    Scratch scratch;
    auto desktop = std::make_shared<RecordingDesktop>();
    LorrimaxApp app({"--demo"}, scratch.preferences(), desktop, scratch.path() / "Lorrimax-Demo");
    LibraryWindow* main = app.openWindow("main");
    EXPECT_EQ(main->windowTitle(), "wexlet");
    EXPECT_EQ(main->minimumSize(), QSize(960, 650));
    ASSERT_TRUE(processUntil([&] { return app.startup().store() != nullptr; }));
    LibraryWindow* demo = app.openWindow("demo");
    EXPECT_EQ(demo->windowTitle(), "wexlet Demo");
    EXPECT_EQ(app.openWindow("demo"), demo);
    ASSERT_TRUE(processUntil([&] { return app.demoContent()->store() != nullptr; }));
    EXPECT_EQ(app.demoContent()->store(), app.startup().store());
    EXPECT_EQ(main->store(), demo->store());
}

// A first start of one's own library opens the setup wizard, and Ctrl+Q quits from the wizard,
// from an alert over it, and from the window once the wizard is postponed.
TEST(LorrimaxApp, FirstStartOpensTheWizardAndCtrlQQuitsFromItOrTheWindow) {
    enum class From { wizard, alert, window };
    for (const From from : {From::wizard, From::alert, From::window}) {
        SCOPED_TRACE(int(from));
        Scratch scratch;
        auto desktop = std::make_shared<RecordingDesktop>();
        LorrimaxApp app({}, scratch.preferences(), desktop, scratch.path() / "Lorrimax");
        QPointer<LibraryWindow> main = app.openWindow("main");
        ASSERT_TRUE(processUntil([&] { return app.startupView()->shown() == StartupModel::Shown::content; }));
        ContentView* content = app.startupView()->contentHost()->content();
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->state().onboarding);
        ASSERT_TRUE(processUntil([&] { return qobject_cast<SetupView*>(QApplication::activeModalWidget()) != nullptr; }));
        auto* wizard = qobject_cast<SetupView*>(QApplication::activeModalWidget());
        EXPECT_FALSE(wizard->editing());

        QWidget* target = wizard;
        if (from == From::alert) {
            app.startup().store()->setError(std::string("The statement could not be read."));
            ASSERT_TRUE(processUntil([&] { return content->errorAlert() != nullptr; }));
            target = content->errorAlert();
            EXPECT_EQ(QApplication::activeModalWidget(), target);
        } else if (from == From::window) {
            wizard->reject();
            ASSERT_TRUE(processUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
            target = main;
        }
        // The desktop activates a sheet as it opens; the offscreen platform leaves that to us.
        QApplication::setActiveWindow(target);
        ASSERT_EQ(QApplication::activeWindow(), target);
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(processUntil([&] { return main.isNull(); }));
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }));
    }
}

TEST(LorrimaxApp, ALaterLaunchBringsItsWindowForwardAndNeverASecondDemoWindow) {
    Scratch scratch;
    auto desktop = std::make_shared<RecordingDesktop>();
    {
        LorrimaxApp app({}, scratch.preferences(), desktop, scratch.path() / "Lorrimax");
        LibraryWindow* main = app.openWindow("main");
        main->showMinimized();
        EXPECT_EQ(app.launchedAgain({}), main);
        EXPECT_FALSE(main->isMinimized());

        // Another program has the demo library open: the demo window says so and reads nothing.
        std::filesystem::create_directories(LibraryPaths::defaultRoot(true));
        const LibraryLock otherProgram(LibraryPaths::defaultRoot(true));
        LibraryWindow* demo = app.launchedAgain({"--demo"});
        ASSERT_NE(demo, main);
        EXPECT_EQ(demo->identifier(), "demo");
        EXPECT_EQ(app.launchedAgain({"--demo"}), demo);
        ASSERT_TRUE(processUntil([&] { return !app.demoContent()->failure().empty(); }));
        EXPECT_EQ(app.demoContent()->failure(), "This library is already open in another wexlet window.");
        EXPECT_EQ(app.demoContent()->store(), nullptr);
    }
    // The main window shows the demo library itself: "--demo" brings that window.
    LorrimaxApp app({"--demo"}, scratch.preferences(), desktop, scratch.path() / "Lorrimax-Demo");
    LibraryWindow* main = app.openWindow("main");
    EXPECT_EQ(app.launchedAgain({"--demo"}), main);
    EXPECT_EQ(app.demoWindow(), nullptr);
}

// The application on one's own library in a scratch folder, its setup sheet not shown again.
struct OwnLibrary {
    Scratch scratch;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<AppPreferences> preferences = [this] {
        auto kept = scratch.preferences();
        kept->setFlag("showSetupAfterUpdates", false);
        return kept;
    }();
    LorrimaxApp app{{}, preferences, desktop, scratch.path() / "Lorrimax"};
    LibraryWindow* main = nullptr;

    // Opens the main window and waits for its library.
    bool open() {
        main = app.openWindow("main");
        return processUntil([&] { return app.startup().store() != nullptr; });
    }
};

TEST(LorrimaxApp, UndoShortcutIsTheLibrarysOutsideTextFields) {
    OwnLibrary own;
    ASSERT_TRUE(own.open());
    LorrimaxApp& app = own.app;
    LibraryWindow* main = own.main;
    Store& store = *app.startup().store();
    Transaction transaction;
    transaction.source.date = Calendar::date(2024, 8, 1);
    ASSERT_TRUE(store.perform("Add transaction", [&](AppData& data) { data.transactions.push_back(transaction); }));
    ASSERT_EQ(store.undoCount(), 1u);

    auto* field = new QLineEdit(main->centralWidget());
    field->show();
    field->setFocus();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), "abc");
    EXPECT_EQ(store.undoCount(), 1u);

    QAction* undo = main->findChild<QAction*>("undoLastChange");
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    // The undo saves on the executor, as the step did.
    ASSERT_TRUE(processUntil([&] { return !store.stepRunning(); }));
    EXPECT_EQ(store.undoCount(), 0u);
    EXPECT_TRUE(store.data().transactions.empty());
    LibraryCommands::undoLastChange(nullptr);
}

// Closing the window or quitting while a step changes the library waits for the step, so its
// one database transaction is written whole; then the window goes, and with Quit every window.
TEST(LorrimaxApp, ClosingOrQuittingWhileAStepRunsWaitsForTheStep) {
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "File ▸ Quit" : "the close button");
        OwnLibrary own;
        ASSERT_TRUE(own.open());
        QPointer<LibraryWindow> main = own.main;
        Store& store = *own.app.startup().store();
        auto held = std::make_shared<testing::HeldExecutor>();
        store.setExecutor(held);
        ASSERT_TRUE(store.perform("Held step", std::nullopt, false, true, [](AppData&) {}, [](bool) {}));
        if (quitting) {
            QAction* quit = nullptr;
            for (QAction* action : own.app.findChildren<QAction*>())
                if (action->text() == "Quit") quit = action;
            ASSERT_NE(quit, nullptr);
            quit->trigger();
        } else {
            main->close();
        }
        processUntil([] { return false; }, 300);
        ASSERT_FALSE(main.isNull());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(main->closingAfterStep());
        EXPECT_EQ(store.notice(), "Closing when the change in progress is saved…");
        held->finishAll();
        EXPECT_TRUE(processUntil([&] { return main.isNull(); }));
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }));
    }
}

// The menu bar holds the four library commands and Quit, and each library command does what
// it says, on the library of the window it belongs to.
TEST(LorrimaxApp, EveryMenuCommandActsOnItsWindowsLibrary) {
    OwnLibrary own;
    ASSERT_TRUE(own.open());
    LorrimaxApp& app = own.app;
    LibraryWindow* main = own.main;
    Store& store = *app.startup().store();

    std::map<QString, QAction*> commands;
    std::vector<QString> titles;
    for (QAction* menu : main->menuBar()->actions())
        for (QAction* command : menu->menu()->actions())
            if (!command->isSeparator()) {
                titles.push_back(menu->text() + " > " + command->text());
                commands[command->text()] = command;
            }
    const std::vector<QString> expected{"&File > Open Demo Library", QString::fromUtf8("&File > Back Up Library…"),
                                        "&File > Quit", "&Edit > Undo Last Change", "&Window > Show wexlet"};
    ASSERT_EQ(titles, expected);
    // Every command is enabled, but "Undo Last Change" while the library has nothing to undo.
    ASSERT_EQ(store.undoCount(), 0u);
    for (const auto& [title, command] : commands)
        EXPECT_EQ(command->isEnabled(), title != "Undo Last Change") << title.toStdString();

    // "Back Up Library…" writes a complete backup and says where; "Done" closes the notice.
    QString notice;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        notice = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Done") button->click();
    });
    commands[QString::fromUtf8("Back Up Library…")]->trigger();
    EXPECT_EQ(notice, "Backup saved");
    EXPECT_TRUE(store.latestLocalBackup().has_value());

    // "Undo Last Change" takes back the library's last step.
    Transaction transaction;
    transaction.source.date = Calendar::date(2024, 8, 1);
    ASSERT_TRUE(store.perform("Add transaction", [&](AppData& data) { data.transactions.push_back(transaction); }));
    EXPECT_TRUE(commands["Undo Last Change"]->isEnabled());
    commands["Undo Last Change"]->trigger();
    ASSERT_TRUE(processUntil([&] { return !store.stepRunning(); }));
    EXPECT_TRUE(store.data().transactions.empty());
    EXPECT_FALSE(commands["Undo Last Change"]->isEnabled());
    // While a long step holds the library, there is nothing to undo either.
    ASSERT_TRUE(store.perform("Add transaction", [&](AppData& data) { data.transactions.push_back(transaction); }));
    store.setBusy(true);
    EXPECT_FALSE(commands["Undo Last Change"]->isEnabled());
    QTest::keyClick(main, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(store.data().transactions.size(), 1u);
    store.setBusy(false);
    EXPECT_TRUE(commands["Undo Last Change"]->isEnabled());
    commands["Undo Last Change"]->trigger();

    // "Open Demo Library" opens the demo window; "Show wexlet" brings the main window back.
    commands["Open Demo Library"]->trigger();
    ASSERT_NE(app.demoWindow(), nullptr);
    EXPECT_TRUE(app.demoWindow()->isVisible());
    main->hide();
    commands["Show wexlet"]->trigger();
    EXPECT_TRUE(main->isVisible());
}

// Ctrl+Z takes back the library's last step from wherever the user is: the window, a sheet over
// it or the review window beside it, naming the step undone in the status line; in a text
// field it undoes the typing. Ctrl+Q quits with the review window open, asking first about its
// unsaved edits.
TEST(LorrimaxApp, CtrlZUndoesFromEveryWindowAndCtrlQQuitsPastTheReviewWindow) {
    OwnLibrary own;
    ASSERT_TRUE(own.open());
    QPointer<LibraryWindow> main = own.main;
    Store& store = *own.app.startup().store();
    auto panels = std::make_shared<testing::ScriptedPanels>();
    store.setPanels(panels);
    ContentView* content = own.app.startupView()->contentHost()->content();
    ASSERT_NE(content, nullptr);
    const auto add = [&](const std::string& merchant) {
        Transaction transaction;
        transaction.source.date = Calendar::date(2024, 8, 1);
        transaction.merchant = merchant;
        return store.perform("Add " + merchant, [&](AppData& data) { data.transactions.push_back(transaction); });
    };
    ASSERT_TRUE(add("Kept"));
    const UUID kept = store.data().transactions[0].id;

    auto* sheet = new Sheet(main, QStringLiteral("probeKeys"));
    auto* field = new QLineEdit(sheet);
    auto* button = new QPushButton(QStringLiteral("Probe"), sheet);
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(field);
    column->addWidget(button);
    sheet->open();
    QApplication::setActiveWindow(sheet);

    // Typing in the sheet's field is undone by the field; the library keeps its step.
    ASSERT_TRUE(add("First"));
    field->setFocus();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), "abc");
    EXPECT_EQ(store.data().transactions.size(), 2u);
    // Anywhere else in the sheet it is the library's undo.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(processUntil([&] { return !store.stepRunning(); }));  // the undo saves on the executor
    EXPECT_EQ(store.data().transactions.size(), 1u);
    EXPECT_EQ(content->statusNotice(), "Undo last change: Add First");
    sheet->close();

    // The review window is a window of its own: Ctrl+Z there is the library's too.
    ASSERT_TRUE(add("Second"));
    ASSERT_TRUE(content->reviewWindow()->show(kept, {}));
    QDialog* review = content->reviewWindow()->window();
    QApplication::setActiveWindow(review);
    QTest::keyClick(review, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(processUntil([&] { return !store.stepRunning(); }));
    EXPECT_EQ(store.data().transactions.size(), 1u);
    EXPECT_EQ(content->statusNotice(), "Undo last change: Add Second");

    // Ctrl+Q from the review window with unsaved edits asks; "Keep editing" stays, "Discard
    // edits" quits the whole application, not just the review window.
    QLineEdit* merchant = content->reviewWindow()->content()->inspector()->merchantField();
    merchant->setFocus();
    QTest::keyClicks(merchant, " edited");
    ASSERT_TRUE(content->reviewWindow()->dirty());
    panels->alertAnswers = {0};
    QTest::keyClick(review, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(main.isNull());
    EXPECT_TRUE(review->isVisible());
    panels->alertAnswers = {1};
    QTest::keyClick(review, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(processUntil([&] { return main.isNull(); }));
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }));
    EXPECT_TRUE(panels->allAnswered());
}

}  // namespace
}  // namespace wexlet
