/*
 * Runs the platform classes against the real thing: pool threads, modal message boxes, raised
 * signals and files on disk, with a RecordingDesktop noting what would be opened. Much of it is
 * asynchronous. Completions and quits arrive while this thread's event loop runs, so the tests
 * drive it with processUntil. An alert blocks until it is answered, so its answer has to be queued
 * on a timer before the call.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>

#include "AppTestSupport.hpp"
#include "KeyedPanels.hpp"
#include "platform/QtPlatform.hpp"
#include "platform/StoreSignals.hpp"
#include "platform/TerminationSignals.hpp"
#include "TestFiles.hpp"

namespace wexlet {
namespace {

TEST(ThreadPoolExecutor, WorkRunsAwayAndItsCompletionComesBackOnThisThread) {
    ThreadPoolExecutor executor;
    // Atomic because a pool thread writes it while this thread may read it. doneThread needs no
    // such care, as the completion runs on this thread.
    std::atomic<QThread*> workThread{nullptr};
    QThread* doneThread = nullptr;
    executor.run([&] { workThread = QThread::currentThread(); }, [&] { doneThread = QThread::currentThread(); });
    // Waiting for the completion is enough: it follows the work, so workThread is set by then.
    ASSERT_TRUE(testing::processUntil([&] { return doneThread != nullptr; }));
    EXPECT_NE(workThread.load(), QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());

    Executor& typed = executor;
    std::string message;
    // An exception thrown by the work does not escape on the pool thread. It travels back in the
    // outcome, whose message is the exception's text.
    typed.run<int>([]() -> int { throw std::runtime_error("The receipt could not be read."); },
                   [&](Executor::Outcome<int>& outcome) { message = outcome.message(); });
    ASSERT_TRUE(testing::processUntil([&] { return !message.empty(); }));
    EXPECT_EQ(message, "The receipt could not be read.");
}

TEST(ThreadPoolExecutor, CompletionIsDroppedOnceTheExecutorIsGone) {
    bool done = false;
    std::atomic<bool> worked{false};
    {
        ThreadPoolExecutor executor;
        executor.run([&] { worked = true; }, [&] { done = true; });
        // Blocks without running this thread's event loop, so the work is finished but its
        // completion not yet delivered when the executor is destroyed at the closing brace. This
        // relies on the executor using the global pool.
        QThreadPool::globalInstance()->waitForDone();
    }
    EXPECT_TRUE(worked);
    // The condition is never true, so the event loop runs for the whole time limit and a
    // completion still queued would get its chance to run.
    testing::processUntil([] { return false; }, 200);
    EXPECT_FALSE(done);
}

// A click on a Transactions row sets the same two preferences every time: a value already
// stored is neither written again nor announced, so no window redraws for it.
TEST(AppPreferences, OnlyAChangedValueIsWrittenAndAnnounced) {
    testing::Scratch scratch;
    const auto preferences = scratch.preferences();
    std::vector<QString> announced;
    QObject::connect(preferences.get(), &AppPreferences::changed, [&](const QString& key) { announced.push_back(key); });
    // Seven calls give five announcements: the repeated true and the repeated "Dark" are silent,
    // while 7 and 8 differ and count twice.
    preferences->setFlag("showNumberedSteps", true);
    preferences->setFlag("showNumberedSteps", true);
    preferences->setInteger("merchantPrefixLength", 7);
    preferences->setInteger("merchantPrefixLength", 8);
    preferences->setText("appearance", "Dark");
    preferences->setText("appearance", "Dark");
    preferences->setFlag("showNumberedSteps", false);
    EXPECT_EQ(announced, (std::vector<QString>{"showNumberedSteps", "merchantPrefixLength", "merchantPrefixLength",
                                               "appearance", "showNumberedSteps"}));
    EXPECT_EQ(preferences->integer("merchantPrefixLength"), 8);
    EXPECT_EQ(preferences->flag("showNumberedSteps"), false);
    // A second object over the same file reads the value back, so it was stored and not just held
    // in memory.
    EXPECT_EQ(AppPreferences(preferences->fileName()).text("appearance"), "Dark");
}

TEST(QtPanels, AlertOffersItsButtonsInOrderWithItsDefaultButton) {
    testing::RecordingDesktop desktop;
    QtPanels panels(desktop);
    QString title, informative, defaultButton;
    QStringList order;
    // Queued before the alert opens: alert runs its own event loop and returns after the answer,
    // so the timer fires inside that loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->text();
        informative = box->informativeText();
        // The texts are read before the click below, because the click ends the dialog.
        defaultButton = box->defaultButton()->text();
        for (QAbstractButton* button : box->buttons()) order << button->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Save a copy elsewhere…") button->click();
    });
    // The answer is an index into the button list, so "Save a copy elsewhere…" gives 1. The 0 at
    // the end makes "Done" the default button.
    const auto answer = panels.alert(Alert{"Backup saved", "wexlet-Backup-1", {"Done", "Save a copy elsewhere…", "Show"}, 0, 0});
    EXPECT_EQ(answer, std::optional<std::size_t>(1));
    EXPECT_EQ(title, "Backup saved");
    EXPECT_EQ(informative, "wexlet-Backup-1");
    EXPECT_EQ(defaultButton, "Done");
    EXPECT_EQ(order, (QStringList{"Done", "Save a copy elsewhere…", "Show"}));

    panels.reveal("/data/Lorrimax/Backups/wexlet-Backup-1");
    panels.openFolder("/data/Lorrimax");
    EXPECT_EQ(desktop.revealed, std::vector<std::filesystem::path>{"/data/Lorrimax/Backups/wexlet-Backup-1"});
    EXPECT_EQ(desktop.folders, std::vector<std::filesystem::path>{"/data/Lorrimax"});
    EXPECT_EQ(QtPanels::nameFilter({}), "");
    EXPECT_EQ(QtPanels::nameFilter({ContentType::json}), "Supported files (*.json)");
    EXPECT_EQ(QtPanels::nameFilter({ContentType::statement}), "Supported files (*.csv *.tsv *.txt *.xlsx *.xls)");
    // The kinds keep the order in which they first appear and a repeated kind adds nothing, so the
    // second pdf leaves no second "*.pdf".
    EXPECT_EQ(QtPanels::nameFilter({ContentType::pdf, ContentType::statement, ContentType::pdf}),
              "Supported files (*.pdf *.csv *.tsv *.txt *.xlsx *.xls)");
    // Only the receipt images the library can open and thumbnail again.
    EXPECT_EQ(QtPanels::nameFilter({ContentType::image, ContentType::pdf}),
              "Supported files (*.png *.jpg *.jpeg *.heic *.heif *.tiff *.tif *.pdf)");
}

TEST(TerminationSignals, EachSignalAsksTheEventLoopToQuit) {
    // The handler only writes to its pipe: the quit itself runs later, on the event loop.
    int quits = 0;
    {
        // The handlers belong to this object's lifetime, which is why it has a scope of its own:
        // leaving it has to put the default actions back.
        const TerminationSignals termination([&] { ++quits; });
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(signal);
            const int before = quits;
            ASSERT_EQ(::raise(signal), 0);
            // raise returns after the handler has run, so an unchanged count proves that the
            // callback was not called from inside the handler, where few functions may be used.
            EXPECT_EQ(quits, before);
            EXPECT_TRUE(testing::processUntil([&] { return quits == before + 1; }));
        }
    }
    // Afterwards the signals have their default action again.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    // A null new action makes sigaction a pure query. SIGTERM stands in for the three signals
    // here.
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

using testing::AlertKey;

// What a user's key or the window's close button answers in a real message box.
std::optional<std::size_t> answerByKey(QtPanels& panels, const Alert& alert, AlertKey key) {
    // The key press has to be queued first, since the call to alert at the end does not return
    // until the box is answered.
    QTimer::singleShot(0, [key] {
        // A QPointer turns null when the box is destroyed. The fallback timer can fire after this
        // alert has returned, even while the next one is open; it then finds its own box gone and
        // leaves the new one alone.
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(testing::answerOpenBox(key));
        // A key the alert does not answer leaves it open: end it as no answer.
        QTimer::singleShot(50, [box] {
            // -1 matches no button, so the alert returns no answer, which tells an ignored key
            // from a real choice.
            if (box && box->isVisible()) box->done(-1);
        });
    });
    return panels.alert(alert);
}

TEST(QtPanels, ReturnEscapeAndTheCloseButtonAnswerTheAlertsRoles) {
    testing::RecordingDesktop desktop;
    QtPanels panels(desktop);
    using Answer = std::optional<std::size_t>;
    struct Case {
        const char* name;
        Alert alert;
        Answer onReturn, onEscape;
    };
    // The two numbers after the buttons are the index for Escape, then the index for Return. "save
    // question" has 2 and 0: Escape gives 2, "Keep editing", and Return gives 0, "Save".
    const Case cases[] = {
        // A destructive confirmation: Return and Escape both keep the tag.
        {"delete", Alert{"Delete tag?", "", {"Delete tag", "Cancel"}, 1, 1}, 1, 1},
        {"save question", Alert{"Save changes?", "", {"Save", "Discard", "Keep editing"}, 2, 0}, 0, 2},
        {"keep editing first", Alert{"Discard unsaved transaction edits?", "", {"Keep editing", "Discard edits"}, 0, 0}, 0, 0},
        {"one button", Alert{"Backup saved", "", {"OK"}}, 0, 0},
        // Without roles a "Cancel" cancels and is pressed by Return; the first button is not.
        {"no roles", Alert{"Delete import?", "", {"Delete import", "Cancel"}}, 1, 1},
        {"no roles, no cancel", Alert{"Import?", "", {"Import", "Skip"}}, std::nullopt, std::nullopt},
    };
    // Each key gets a fresh box, as an answer ends the previous one. In the last row neither key
    // has a button to press, so both wait for the fallback timer and give no answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerByKey(panels, c.alert, AlertKey::returnKey), c.onReturn);
        EXPECT_EQ(answerByKey(panels, c.alert, AlertKey::escape), c.onEscape);
        // The window's close button has to mean the same as Escape, hence the shared expectation.
        EXPECT_EQ(answerByKey(panels, c.alert, AlertKey::closeButton), c.onEscape);
    }
}

TEST(QtPanels, AnAlertIsWideEnoughForASentenceOnOneLine) {
    testing::RecordingDesktop desktop;
    QtPanels panels(desktop);
    struct Case {
        std::string informative;
        // An upper limit, not an exact count, because the wrapping depends on the font of the
        // machine that runs the test.
        int mostLines;
    };
    const Case cases[] = {
        {"Q1 FY2024 is locked. Reopen it with an adjustment note before editing.", 1},
        {"Select transactions in the same currency as this source.", 1},
        {std::string("This replaces the current library, including subsequent edits. A recovery point of the current "
                     "library is saved first. Locked quarters must be reopened before restoring changes that affect "
                     "them."),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.informative);
        int lines = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The label is found by the object name Qt gives it internally, as QMessageBox has no
            // accessor for it. A Qt that renames it fails the check below.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(label, nullptr);
            // The lines its text takes at the width the box gives it, over what one line takes.
            const int one = label->heightForWidth(4000);
            // Subtracting the one-line height removes the label's margins. If one line takes 20,
            // the spacing is 17 and the text needs 54, this gives 1 + 34 / 17 = 3 lines.
            lines = 1 + (label->heightForWidth(label->width()) - one) / QFontMetrics(label->font()).lineSpacing();
            box->done(0);
        });
        panels.alert(Alert{"wexlet", c.informative, {"OK"}, 0, 0});
        // lines starts at 0, so this fails when the timer's code stopped before measuring; the
        // upper limit alone would pass.
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines, c.mostLines);
    }
}

TEST(StoreSignals, EachPublishedPropertyHasItsSignal) {
    testing::Scratch scratch;
    Store store(false, scratch.path() / "Lorrimax", std::nullopt, scratch.preferences());
    StoreSignals storeSignals(store);
    std::vector<StoreProperty> changed;
    int errors = 0, notices = 0, busy = 0, data = 0, transactions = 0, revisions = 0;
    // The general signal reports each property by value, while those below carry no argument and
    // stand for one property each.
    QObject::connect(&storeSignals, &StoreSignals::changed, [&](StoreProperty p) { changed.push_back(p); });
    QObject::connect(&storeSignals, &StoreSignals::errorChanged, [&] { ++errors; });
    QObject::connect(&storeSignals, &StoreSignals::noticeChanged, [&] { ++notices; });
    QObject::connect(&storeSignals, &StoreSignals::busyChanged, [&] { ++busy; });
    QObject::connect(&storeSignals, &StoreSignals::dataChanged, [&] { ++data; });
    QObject::connect(&storeSignals, &StoreSignals::transactionRevisionChanged, [&] { ++transactions; });
    QObject::connect(&storeSignals, &StoreSignals::dataRevisionChanged, [&] { ++revisions; });
    // Comes first on purpose: the last check expects the error to be the first property announced.
    store.setError(std::string("Nope."));
    store.setBusy(true);
    Transaction transaction;
    // One successful step over the library: it has to raise each of the two revisions exactly
    // once, however many changes are made inside it.
    ASSERT_TRUE(store.perform("Add transaction", [&](AppData& library) { library.transactions.push_back(transaction); }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(busy, 1);
    // A lower bound, because one step may publish the data more than once, and the notice
    // likewise. The exact count for busy shows that perform did not announce it again.
    EXPECT_GE(data, 1);
    EXPECT_EQ(transactions, 1);
    EXPECT_EQ(revisions, 1);
    EXPECT_GE(notices, 1);
    EXPECT_EQ(changed.front(), StoreProperty::error);
}

TEST(DesktopServices, StoredOriginalsReachTheDesktopOnlyWhenTheyPassTheChecks) {
    testing::Scratch scratch;
    const std::filesystem::path library = scratch.path() / "Lorrimax";
    std::filesystem::create_directories(library / "Receipts" / "2025-03");
    testfiles::writeFile(library / "Receipts" / "2025-03" / "A.pdf", "%PDF receipt");
    testfiles::writeFile(library / "Receipts" / "2025-03" / "open.desktop", "[Desktop Entry]\nExec=sh\n");
    testfiles::writeFile(scratch.path() / "outside.pdf", "%PDF elsewhere");
    // The link lies inside the library but leads outside it, so a check of the path's text alone
    // would accept it.
    std::filesystem::create_symlink(scratch.path() / "outside.pdf", library / "Receipts" / "2025-03" / "link.pdf");
    testing::RecordingDesktop desktop;
    // Four ways to fail: a path that climbs out, an absolute path, a link that leads out, and a
    // file inside the library whose type a desktop could run instead of show.
    for (const std::string& hostile : {std::string("../outside.pdf"), (scratch.path() / "outside.pdf").string(),
                                      std::string("Receipts/2025-03/link.pdf"), std::string("Receipts/2025-03/open.desktop")}) {
        SCOPED_TRACE(hostile);
        // A returned text is the reason for refusing; no value means the file was handed over.
        EXPECT_TRUE(openOriginal(desktop, library, hostile));
    }
    // Checked apart from the returned text, since a refusal must also keep the path from reaching
    // the desktop.
    EXPECT_TRUE(desktop.files.empty());
    EXPECT_EQ(openOriginal(desktop, library, "Receipts/2025-03/A.pdf"), std::nullopt);
    // The desktop receives the resolved path, so the expectation is made canonical too; a scratch
    // folder reached through a link would otherwise not match.
    EXPECT_EQ(desktop.files, std::vector<std::filesystem::path>{std::filesystem::canonical(library / "Receipts/2025-03/A.pdf")});
}

}  // namespace
}  // namespace wexlet
