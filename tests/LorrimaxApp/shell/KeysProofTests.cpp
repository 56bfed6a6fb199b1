// Every sheet the application opens, walked by the keys a user presses: Ctrl+Z takes back the
// library's last step from inside it, Escape closes it at once while it is empty and asks (or
// keeps the input) once something is typed, and Return in each of its text fields runs nothing
// else. The walk follows ScreenFactory::sheetNames(), so a new sheet cannot be left out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "AppTestSupport.hpp"
#include "KeyedPanels.hpp"
#include "SheetCases.hpp"
#include "../transactions/TagListGeometry.hpp"
#include "../imports/ImportTestSupport.hpp"
#include "TestDoubles.hpp"
#include "imports/ImportHub.hpp"
#include "imports/ImportView.hpp"
#include "income/IncomeView.hpp"
#include "kit/Sheet.hpp"
#include "receipts/ReceiptEditor.hpp"
#include "recovery/FactoryResetView.hpp"
#include "settings/RuleEditor.hpp"
#include "settings/RulePreview.hpp"
#include "settings/SourceEditor.hpp"
#include "settings/TagList.hpp"
#include "settings/TagEditor.hpp"
#include "shell/Application.hpp"
#include "shell/ContentView.hpp"
#include "shell/ScreenFactory.hpp"
#include "shell/StartupView.hpp"
#include "tax/AssetsView.hpp"
#include "tax/BASView.hpp"
#include "tax/GuideCandidateView.hpp"
#include "tax/ReportOverview.hpp"
#include "tax/TaxTransactionRows.hpp"
#include "transactions/FastReviewView.hpp"
#include "transactions/MerchantClassificationView.hpp"
#include "transactions/TransactionInspector.hpp"
#include "transactions/TransactionsPage.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "LorrimaxCore/exports/GuideAreas.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using namespace sheets;
using testing::processUntil;

// Sends real key events to a running DemoApp and judges them by what they leave behind: the
// store's revision and undo count, the questions asked, and which widgets are still visible. This
// first test ties the table of sheet cases to the factory's list, so the next one can loop over
// the cases alone and still reach each listed sheet. The other two tests have tables of their own,
// of confirmations and of screens with a tag field, whose closures bring the application into the
// needed state only when their turn comes. Within a test one DemoApp serves all rounds, so a round
// must not leave changes that the next would trip over.
TEST(KeysProof, EveryListedSheetHasItsCase) {
    std::set<std::string> walked;
    for (const SheetCase& c : sheetCases()) walked.insert(c.name);
    for (const std::string& name : ScreenFactory::sheetNames()) EXPECT_TRUE(walked.contains(name)) << name;
    // Each listed name was found above, so a larger set here means a case whose sheet the factory
    // does not list.
    EXPECT_EQ(walked.size(), ScreenFactory::sheetNames().size());
}

TEST(KeysProof, EverySheetAnswersCtrlZEscapeAndReturnAsAUserExpects) {
    DemoApp d;
    ASSERT_NE(d.content, nullptr);
    Store& store = d.store();
    // A sheet that fails to open is recorded and skipped, so the remaining sheets are still
    // walked.
    for (const SheetCase& c : sheetCases()) {
        SCOPED_TRACE(c.name);
        // Ctrl+Z from inside the sheet takes back the library's last step, named in the status line.
        Sheet* sheet = d.shown(c.open(d));
        EXPECT_NE(sheet, nullptr) << "the sheet did not open";
        if (!sheet) {
            DemoApp::closeAll();
            continue;
        }
        EXPECT_EQ(sheet->objectName().toStdString(), c.name);
        // Gives the undo a known last step to take back, one that has nothing to do with the sheet
        // itself.
        ASSERT_TRUE(store.perform("Probe step", [](AppData& data) { data.tags.push_back(Tag{.name = "Probe step tag"}); }));
        // Qt's text fields use Ctrl+Z to undo their own typing, so the key goes to the control
        // plainControl() picks, not to whichever field happens to have focus.
        QTest::keyClick(focusOn(plainControl(*sheet)), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(processUntil([&] { return !store.stepRunning(); }));  // the undo saves on the executor
        EXPECT_FALSE(store.data().tags.find_if([](const Tag& t) { return t.name == "Probe step tag"; }));
        EXPECT_EQ(d.content->statusNotice(), "Undo last change: Probe step");
        EXPECT_TRUE(sheet->isVisible());

        // With nothing typed, Escape just closes it.
        const std::size_t asked = d.panels->alerts.size();
        // Read after the undo, which changes the library itself; from here on the sheet must not
        // write anything.
        const std::int64_t revision = store.dataRevision();
        // Closing may delete the sheet. The guarded pointer then turns null, and null and hidden
        // both count as closed.
        QPointer<Sheet> empty(sheet);
        QTest::keyClick(focusOn(plainControl(*sheet)), Qt::Key_Escape);
        EXPECT_TRUE(empty.isNull() || !empty->isVisible());
        EXPECT_EQ(d.panels->alerts.size(), asked);
        DemoApp::closeAll();
        // A case without a typing step ends here: the sheet was opened and closed, and the library
        // must be as it was.
        if (!c.type) {
            EXPECT_EQ(store.dataRevision(), revision);
            continue;
        }

        // Typed into: Return in each text field runs nothing else, and Escape asks or keeps it.
        Sheet* typed = d.shown(c.open(d));
        EXPECT_NE(typed, nullptr);
        if (!typed) {
            DemoApp::closeAll();
            continue;
        }
        // Taken before the typing, so the checks below also catch a sheet that writes to the
        // library while the user types.
        const std::int64_t before = store.dataRevision();
        c.type(d, *typed);
        // Cases that keep their draft skip the Return walk and are judged by the draft alone,
        // further down.
        if (!c.draftKept) {
            for (QWidget* field : textFields(*typed)) {
                // A field whose Return is the screen's own primary action by its design.
                if (!Sheet::keepsReturn(field)) continue;
                SCOPED_TRACE(field->accessibleName().toStdString() + " " + field->metaObject()->className());
                // Qt dialogs let Return in a field press the default button. Here that would show
                // as a closed sheet or a new revision, so both are checked after each field.
                QTest::keyClick(focusOn(field), Qt::Key_Return);
                EXPECT_TRUE(typed->isVisible());
                EXPECT_EQ(store.dataRevision(), before);
            }
        }
        QPointer<Sheet> held(typed);
        QTest::keyClick(focusOn(plainControl(*typed)), Qt::Key_Escape);
        EXPECT_EQ(store.dataRevision(), before);
        // Two outcomes are accepted. A sheet that keeps its draft is closed first and then asked
        // whether the input is still there. Any other sheet must ask exactly once and stay open:
        // the first Escape added no question, so the count is one above the value read before it.
        if (c.draftKept) {
            DemoApp::closeAll();
            EXPECT_TRUE(c.draftKept(d));
        } else {
            EXPECT_EQ(d.panels->alerts.size(), asked + 1) << "no question before the typing was dropped";
            // The sheet could have been deleted by the Escape, so this has to stop the test before
            // the pointer is used.
            ASSERT_FALSE(held.isNull());
            EXPECT_TRUE(held->isVisible());
        }
        DemoApp::closeAll();
        // Closing what is left must not save the typed text on the way out.
        EXPECT_EQ(store.dataRevision(), before);
    }
}

// Each destructive confirmation, answered with Return, with Escape and with its close button as
// a user would, deletes nothing: its safe answer is the default and the cancel.
TEST(KeysProof, ReturnAndEscapeNeverConfirmADeletion) {
    // Each confirmation runs three times on the same library, once per key, so a round that did
    // delete something would also disturb the rounds after it.
    DemoApp d;
    ASSERT_NE(d.content, nullptr);
    Store& store = d.store();
    auto keyed = std::make_shared<testing::KeyedPanels>(*d.desktop);
    store.setPanels(keyed);
    // A window-modal box of the window: the key goes to it once it shows.
    const auto answerBox = [](QPointer<QMessageBox> box, testing::AlertKey key) {
        // The box appears only once the event loop has run, so the key waits for it. The guarded
        // pointer covers a box that goes away in the meantime.
        ASSERT_TRUE(processUntil([&] { return box && box->isVisible(); }));
        QApplication::setActiveWindow(box);
        box->activateWindow();
        // The key goes to the focused button, as it would for a user, or to the box itself when
        // nothing in it has focus.
        QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
        if (key == testing::AlertKey::returnKey) QTest::keyClick(focused, Qt::Key_Return);
        else if (key == testing::AlertKey::escape) QTest::keyClick(focused, Qt::Key_Escape);
        else box->close();
    };
    struct Case {
        const char* name;
        // Asks, answering with the key; true when the thing it asks about is still there.
        std::function<bool(testing::AlertKey)> ask;
    };
    // The first three ask through the store's panels, so their key is queued before the call that
    // asks. The last two show a message box in the window and return at once, so answerBox presses
    // the key afterwards. A case that cannot reach its question returns false, which fails the
    // round instead of passing it unasked.
    const std::vector<Case> cases{
        {"Delete tag?",
         [&](testing::AlertKey key) {
             d.content->choose("Tags");
             auto* tags = d.content->hostedPage()->findChild<TagsView*>();
             // The tag view may sit inside the hosted page or be that page, so both are tried.
             if (!tags && !(tags = qobject_cast<TagsView*>(d.content->hostedPage()))) return false;
             // A copy, since a reference into the store would not survive a deletion; the tag is
             // then looked up by its id.
             const Tag tag = store.data().tags[0];
             keyed->keys.push_back(key);
             EXPECT_FALSE(tags->requestDelete(tag));
             return bool(store.data().tags.find_if([&](const Tag& t) { return t.id == tag.id; }));
         }},
        {"Delete workspace?",
         [&](testing::AlertKey key) {
             WorkspaceFlow* flow = workspaces(d);
             const WorkspaceDefinition workspace = *store.activeWorkspace();
             keyed->keys.push_back(key);
             flow->confirmDelete(workspace);
             return bool(store.data().workspaces->find_if([&](const WorkspaceDefinition& w) { return w.id == workspace.id; }));
         }},
        {"Close workspace?",
         [&](testing::AlertKey key) {
             WorkspaceFlow* flow = workspaces(d);
             const WorkspaceDefinition workspace = *store.activeWorkspace();
             keyed->keys.push_back(key);
             flow->confirmClose(workspace);
             const WorkspaceDefinition* after =
                 store.data().workspaces->find_if([&](const WorkspaceDefinition& w) { return w.id == workspace.id; });
             // Closing leaves the record in place and sets a flag, so finding the workspace is not
             // enough. An unset flag means it is still open.
             return after && !after->closed.value_or(false);
         }},
        {"Delete selected transactions?",
         [&](testing::AlertKey key) {
             const std::size_t count = store.data().transactions.size();
             const UUID id = d.firstTransaction().id;
             d.content->choose("Transactions");
             // The confirmation is driven by state: with a selection and the flag set, the content
             // view shows the box under the flag's name.
             d.content->change([id](ContentState& s) {
                 s.selection = {id};
                 s.confirmDeleteTransactions = true;
             });
             auto* box = qobject_cast<QMessageBox*>(d.content->sheet(QStringLiteral("confirmDeleteTransactions")));
             if (!box) return false;
             answerBox(box, key);
             // The flag drops once the answer has been handled; counting before that could miss a
             // deletion still on its way.
             processUntil([&] { return !d.content->state().confirmDeleteTransactions; });
             return store.data().transactions.size() == count;
         }},
        {"Delete imported statement?",
         [&](testing::AlertKey key) {
             // Without an imported statement there would be nothing to delete, and the count below
             // would prove nothing.
             if (store.data().batches.empty()) return false;
             const std::size_t count = store.data().batches.size();
             // This page is created directly and not through the window's navigation, so the case
             // places it in the window, shows it, and deletes it before the next round.
             auto* hub = qobject_cast<ImportHub*>(d.screens().page("Import", WindowBinding{d.content->state(), {}, {}, nullptr}));
             hub->setParent(d.main->centralWidget());
             hub->show();
             hub->history()->askDelete(0);
             QMessageBox* box = hub->history()->confirmation();
             if (!box) return false;
             answerBox(box, key);
             processUntil([&] { return hub->history()->confirmation() == nullptr; });
             delete hub;
             return store.data().batches.size() == count;
         }},
    };
    for (const Case& c : cases)
        for (const testing::AlertKey key : {testing::AlertKey::returnKey, testing::AlertKey::escape, testing::AlertKey::closeButton}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(key)));
            const std::size_t steps = store.undoCount();
            EXPECT_TRUE(c.ask(key));
            // Catches a step of any kind, including one that leaves the looked-up record or the
            // count unchanged.
            EXPECT_EQ(store.undoCount(), steps);
        }
    // Three cases queue one key for each of three answers, nine in all. None left over means that
    // each of those questions was really asked.
    EXPECT_TRUE(keyed->keys.empty());
}

// The tag field's suggestions stay a list the user can see, after each of the first three keys
// and after an arrow, in every screen that has one.
TEST(KeysProof, TheTagSuggestionListShowsWholeInEveryHost) {
    DemoApp d;
    ASSERT_NE(d.content, nullptr);
    Store& store = d.store();
    ASSERT_TRUE(store.perform("Add tags", [](AppData& data) {
        // The three names share "Qxg", so they still match after each of the three keys typed
        // below, and the last, longer one gives the list a wide row to show.
        for (const char* name : {"Qxgadget", "Qxgarden", "Qxgardening supplies"}) data.tags.push_back(Tag{.name = name});
    }));
    struct Host {
        const char* name;
        // Shows the host and answers its tag field (the first, for hosts with two).
        std::function<TagEntryField*()> field;
    };
    // Shows the sheet and takes the first tag field in it; a null result stops the test at the
    // check in the loop.
    const auto inSheet = [&](Sheet* sheet) -> TagEntryField* {
        d.shown(sheet);
        return sheet ? sheet->findChild<TagEntryField*>() : nullptr;
    };
    const std::vector<Host> hosts{
        {"advanced filter",
         [&]() -> TagEntryField* {
             d.content->choose("Transactions");
             d.content->change([](ContentState& s) { s.advanced = true; });
             auto* page = qobject_cast<TransactionsPage*>(d.content->hostedPage());
             return page ? page->tagsField() : nullptr;
         }},
        {"inspector",
         [&]() -> TagEntryField* {
             auto* sheet = qobject_cast<InspectorSheet*>(d.shown(inspectorSheet(d)));
             auto* inspector = sheet ? qobject_cast<TransactionInspector*>(sheet->inspector()) : nullptr;
             return inspector ? inspector->tagsField() : nullptr;
         }},
        {"bulk sheet", [&] { return inSheet(d.screens().bulk(d.main, {d.firstTransaction().id})); }},
        {"Fast Review",
         [&]() -> TagEntryField* {
             d.content->change([](ContentState& s) { s.fastReview = true; });
             FastReviewView* view = fastReviewIn(d.shown(qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("fastReview")))));
             if (!view) return nullptr;
             // Starts from an empty field, so only the typed letters decide what is suggested.
             view->tagsField()->setText("");
             return view->tagsField();
         }},
        {"import tag review", [&] { return inSheet(caseNamed("importTagReview").open(d)); }},
        {"rule editor",
         [&] {
             Rule rule;
             rule.name = "Probe rule";
             return inSheet(new RuleEditor(d.environment(), rule, d.main));
         }},
        {"receipt editor", [&] { return inSheet(new ReceiptEditor(d.environment(), store.data().receipts[0], d.main)); }},
        {"source editor",
         [&] { return inSheet(new SourceEditor(d.environment(), store.data().workflowOrDefault().sources[0], d.main)); }},
        {"mapping editor",
         [&]() -> TagEntryField* {
             // The mappings are a plain widget and not a sheet, so they are placed in the window
             // and given a size by hand.
             QWidget* mappings = d.screens().categoryMappings();
             mappings->setParent(d.main->centralWidget());
             mappings->resize(900, 600);
             mappings->show();
             return mappings->findChild<TagEntryField*>();
         }},
    };
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        TagEntryField* field = host.field();
        ASSERT_NE(field, nullptr);
        // Focus in Qt belongs to the active window, so the field's window is activated before the
        // field is given focus.
        QApplication::setActiveWindow(field->window());
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        // Selects whatever the host has put in the field, so the first key replaces it.
        field->lineEdit()->selectAll();
        for (const char* key : {"q", "x", "g"}) {
            SCOPED_TRACE(key);
            QTest::keyClicks(field->lineEdit(), QString::fromUtf8(key));
            // Checked after each key, as the list is rebuilt while typing and could be cut off at
            // one length and not at another.
            testing::expectListShown(*field);
        }
        QTest::keyClick(field->lineEdit(), Qt::Key_Down);
        EXPECT_EQ(field->state().highlighted, 1u);
        testing::expectListShown(*field);
        // Escape takes the list away and leaves the typing.
        QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
        EXPECT_TRUE(field->suggestions().empty());
        EXPECT_FALSE(field->completionList()->isVisible());
        // Only the end is compared, so a field that keeps other text ahead of the typed letters
        // passes as well.
        EXPECT_TRUE(field->text().ends_with("qxg"));
        // Closes this host's sheets, so the next host opens without them in front.
        DemoApp::closeAll();
    }
}

}  // namespace
}  // namespace wexlet
