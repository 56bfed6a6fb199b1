#pragma once
// Every sheet of ScreenFactory::sheetNames() opened over the demo library the way its screen
// opens it, for the tests that walk them all (keys, layout).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "../imports/ImportTestSupport.hpp"
#include "imports/ImportView.hpp"
#include "income/IncomeView.hpp"
#include "kit/Sheet.hpp"
#include "receipts/ReceiptEditor.hpp"
#include "recovery/FactoryResetView.hpp"
#include "settings/RuleEditor.hpp"
#include "settings/RulePreview.hpp"
#include "settings/SourceEditor.hpp"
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
#include "workspaces/InspectorSheet.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "LorrimaxCore/exports/GuideAreas.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::sheets {

using testing::processUntil;


// Answers every question as its Escape would (keep editing, cancel) and remembers it.
class KeepingPanels final : public Panels {
public:
    // In the order they were asked, so a test can check which questions came up and how many.
    std::vector<Alert> alerts;
    // Files for coming questions, one list for each, used from the front. Once they run out, the
    // choice counts as cancelled.
    std::deque<std::vector<std::filesystem::path>> fileAnswers;

    std::vector<std::filesystem::path> chooseFiles(const FilePanel&) override {
        if (fileAnswers.empty()) return {};
        // A copy, not a reference: pop_front destroys the element before the function returns.
        auto files = fileAnswers.front();
        fileAnswers.pop_front();
        return files;
    }
    std::optional<std::filesystem::path> chooseFolder(const FolderPanel&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string&) override { return std::nullopt; }
    std::optional<std::size_t> alert(const Alert& alert) override {
        // Also a check on every question asked: without a cancel button Escape has no answer, and
        // without a default button Enter has none. A failure is reported, but the question is
        // still recorded and answered.
        EXPECT_TRUE(alert.cancel && alert.defaultButton) << "\"" << alert.title << "\" has no cancel and default button";
        alerts.push_back(alert);
        return alert.escapeAnswer();
    }
    void reveal(const std::filesystem::path&) override {}
    void openFolder(const std::filesystem::path&) override {}
};

// The application over the demo library in a scratch folder, its main window open.
struct DemoApp {
    testing::Scratch scratch;
    std::shared_ptr<testing::RecordingDesktop> desktop = std::make_shared<testing::RecordingDesktop>();
    LorrimaxApp app{{"--demo"}, scratch.preferences(), desktop, scratch.path() / "Lorrimax-Demo"};
    LibraryWindow* main = nullptr;
    ContentView* content = nullptr;
    std::shared_ptr<KeepingPanels> panels = std::make_shared<KeepingPanels>();

    DemoApp() {
        main = app.openWindow("main");
        // The content appears some time after the window opens, so the event loop runs until it is
        // there. Both steps are tested, since the host can exist before its content does.
        EXPECT_TRUE(processUntil([&] {
            return app.startupView()->contentHost() && app.startupView()->contentHost()->content();
        }, 60000));
        content = app.startupView()->contentHost()->content();
        // The store is reached through the startup, so the panels can be put in only after the
        // wait above.
        store().setPanels(panels);
    }
    Store& store() { return *app.startup().store(); }
    LibraryEnvironment& environment() { return content->environment(); }
    ScreenFactory screens() { return ScreenFactory(environment()); }
    // A reference into the library's data. Copy what you need from it before changing the library,
    // as the bulk case does with the id.
    const Transaction& firstTransaction() { return store().data().transactions[0]; }

    // Opens a sheet the way its screen does and makes it the active window, as the desktop would.
    Sheet* shown(Sheet* sheet) {
        // Passes null through, so the result of a failed cast or a missing sheet can be handed in
        // directly and is tested once by the caller.
        if (!sheet) return nullptr;
        // Some cases return a sheet their screen has already opened, others one that was only
        // constructed; only the latter are opened here.
        if (!sheet->isVisible()) sheet->open();
        QApplication::setActiveWindow(sheet);
        processUntil([&] { return sheet->isVisible(); });
        return sheet;
    }
    // The sheet of this name shown now.
    static Sheet* open(const QString& name) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible() && sheet->objectName() == name)
                return sheet;
        return nullptr;
    }
    // Every sheet goes, without its questions.
    static void closeAll() {
        // Each round works on a list taken at its start, so a sheet that appears because another
        // closed is caught in the next one. Four rounds cover sheets stacked over each other and
        // still end if one keeps coming back.
        for (int round = 0; round < 4; ++round)
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible()) sheet->done(QDialog::Rejected);
        // Widgets marked with deleteLater would otherwise live until the event loop next runs and
        // could be found by the following case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A spin box holds a line edit of its own, so that inner one is skipped and the box is counted
// once, as itself. The line edit inside a combo box is skipped too, and the combo box does not
// count either. Hidden, disabled and read-only fields are no place to type.
inline bool editable(const QWidget* widget) {
    if (!widget->isVisible() || !widget->isEnabled()) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(line->parentWidget()) &&
               !qobject_cast<const QComboBox*>(line->parentWidget());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    return false;
}

// The text fields of a sheet, in focus order, without those of a sheet over it.
inline std::vector<QWidget*> textFields(Sheet& sheet) {
    std::vector<QWidget*> out;
    // findChildren also goes into sheets that have this one as parent. Their widgets report
    // another window(), which is how they are left out.
    for (QWidget* widget : sheet.findChildren<QWidget*>())
        if (widget->window() == &sheet && editable(widget)) out.push_back(widget);
    return out;
}

// A control of the sheet that is no text field: where Escape and Ctrl+Z are pressed.
inline QWidget* plainControl(Sheet& sheet) {
    // The policy is a set of bits: StrongFocus contains TabFocus and passes, while ClickFocus does
    // not. A sheet with no such button gets the keys itself.
    for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
        if (button->window() == &sheet && button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus))
            return button;
    return &sheet;
}

// The window is activated first because a widget receives the keyboard focus only in the active
// window. Returns its argument so that the call can stand inside keyClicks.
inline QWidget* focusOn(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    // With this reason Qt selects the whole text of a line edit, so the letters typed next replace
    // what was there.
    widget->setFocus(Qt::TabFocusReason);
    return widget;
}

// Types a few letters into the sheet's first text field, as a user starting to fill it in.
inline void typeInFirstField(DemoApp&, Sheet& sheet) {
    const auto fields = textFields(sheet);
    ASSERT_FALSE(fields.empty()) << "no text field in " << sheet.objectName().toStdString();
    QTest::keyClicks(focusOn(fields.front()), QStringLiteral("Zq"));
}

// An empty function means the sheet has no such step, so test type and draftKept before calling
// them: an empty std::function throws. The open function may return null when a screen on the way
// did not appear.
struct SheetCase {
    std::string name;
    std::function<Sheet*(DemoApp&)> open;
    // Types something the sheet does not save yet; none for a sheet that takes no input.
    std::function<void(DemoApp&, Sheet&)> type;
    // For a sheet that closes on Escape and keeps the input for its next opening: whether it
    // did.
    std::function<bool(DemoApp&)> draftKept;
};

// Only constructed, not shown; callers pass it through DemoApp::shown().
inline Sheet* inspectorSheet(DemoApp& d) {
    return new InspectorSheet(d.environment(), d.firstTransaction().id, QSize(480, 760), true, d.main);
}

inline FastReviewView* fastReviewIn(Sheet* sheet) {
    auto* view = sheet ? sheet->findChild<FastReviewView*>() : nullptr;
    // The groups load in the background, and the cases need one to be there. The view is returned
    // even if the wait runs out, so callers still check for a current group.
    if (view) processUntil([&] { return !view->state().loading; }, 20000);
    return view;
}

inline Sheet* importWizard(DemoApp& d) {
    // Sets the state the way a click in the window would and lets the content make the sheet,
    // which keeps the path from state to sheet under test.
    d.content->change([](ContentState& s) { s.importing = true; });
    return qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("importing")));
}

inline void loadStatement(ImportView& wizard) {
    wizard.load({testing::statement(testing::twoAccounts)});
    // Waits for both conditions: not loading is also true of a wizard that has nothing loaded, so
    // the previews are what show that the statement has been read.
    processUntil([&] { return !wizard.state().loading() && !wizard.state().previews.empty(); }, 20000);
}

// Switches the content to the page and returns the screen it hosts, or null if another one is
// there.
inline WorkspaceFlow* workspaces(DemoApp& d) {
    d.content->choose("Workspaces");
    return qobject_cast<WorkspaceFlow*>(d.content->hostedPage());
}

// Built at the first call and kept, so references to its entries stay valid for the rest of the
// run. Cases that reach a sheet through another one leave the lower sheet open beneath it.
inline const std::vector<SheetCase>& sheetCases() {
    static const std::vector<SheetCase> cases{
        {"onboarding", [](DemoApp& d) { return d.screens().setup(d.main, false); }, typeInFirstField, {}},
        {"editProfile", [](DemoApp& d) { return d.screens().setup(d.main, true); }, typeInFirstField, {}},
        {"fastReview",
         [](DemoApp& d) {
             d.content->change([](ContentState& s) { s.fastReview = true; });
             return qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("fastReview")));
         },
         [](DemoApp&, Sheet& sheet) {
             FastReviewView* view = fastReviewIn(&sheet);
             ASSERT_NE(view, nullptr);
             // The tags field is used below, so a library without a group to review ends the step
             // here instead of typing into nothing.
             ASSERT_TRUE(view->groupShown());
             QLineEdit* tags = view->tagsField()->lineEdit();
             focusOn(tags);
             tags->selectAll();
             QTest::keyClicks(tags, QStringLiteral("Zq"));
         },
         {}},
        {"importing", importWizard,
         [](DemoApp&, Sheet& sheet) { loadStatement(*qobject_cast<ImportView*>(&sheet)); }, {}},
        {"importTagReview",
         [](DemoApp& d) -> Sheet* {
             // Comes before the wizard opens, so that the owner and the source are there for its
             // pickers to offer.
             testing::addOwnerAndSource(d.store(), "Ann", "Everyday");
             auto* wizard = qobject_cast<ImportView*>(d.shown(importWizard(d)));
             if (!wizard) return nullptr;
             loadStatement(*wizard);
             // The statement is Ann's "Everyday" account, chosen as a user picks them.
             const auto pick = [](QComboBox* picker, const QString& text) {
                 // The source's entry goes on after its name, so only the start is compared. Text
                 // that is not found gives -1, which leaves the picker without a choice.
                 const int index = picker->findText(text, Qt::MatchStartsWith);
                 picker->setCurrentIndex(index);
                 // Setting the index alone does not tell the wizard of a user's choice, because Qt
                 // emits activated only for real input.
                 emit picker->activated(index);
             };
             pick(wizard->ownerPicker(), QStringLiteral("Ann"));
             pick(wizard->sourcePicker(), QStringLiteral("Everyday · "));
             if (wizard->useForAllButton()->isEnabled()) wizard->useForAllButton()->click();
             // Choosing an owner or a source may set the wizard loading again, so that has to end
             // before the statement is acknowledged and the review opened.
             processUntil([&] { return !wizard->state().loading(); }, 20000);
             wizard->acknowledgeToggle()->setChecked(true);
             wizard->reviewButton()->click();
             ImportTagReviewView* review = wizard->tagReview();
             // The review fills its cards after it opens, and its first text field may not exist
             // before then.
             if (review) processUntil([&] { return !review->loading() && !review->cards().empty(); }, 20000);
             return review;
         },
         typeInFirstField, {}},
        {"bulk",
         [](DemoApp& d) {
             // Copied out first, so the change below holds the id itself and no reference into the
             // library.
             const UUID id = d.firstTransaction().id;
             d.content->change([id](ContentState& s) {
                 s.selection = {id};
                 s.bulk = true;
             });
             return qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("bulk")));
         },
         typeInFirstField, {}},
        {"guideExport",
         [](DemoApp& d) {
             d.content->change([](ContentState& s) { s.guideExport = true; });
             return qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("guideExport")));
         },
         {}, {}},
        {"transactionEditor", inspectorSheet, typeInFirstField, {}},
        {"fastReviewEditor",
         [](DemoApp& d) -> Sheet* {
             d.content->change([](ContentState& s) { s.fastReview = true; });
             // The review is shown and loaded before a row is inspected, because the editor
             // belongs to the group shown at that moment.
             FastReviewView* view = fastReviewIn(d.shown(qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("fastReview")))));
             if (!view || !view->state().current()) return nullptr;
             view->inspect(view->state().current()->rows.front());
             return view->editorSheet();
         },
         typeInFirstField, {}},
        {"split",
         [](DemoApp& d) -> Sheet* {
             auto* editor = qobject_cast<InspectorSheet*>(d.shown(inspectorSheet(d)));
             auto* inspector = editor ? qobject_cast<TransactionInspector*>(editor->inspector()) : nullptr;
             if (!inspector) return nullptr;
             // Found by its caption, so rewording the button breaks this case. The caption has an
             // ellipsis character, hence the conversion from UTF-8.
             inspector->button(QString::fromUtf8("Split transaction…"))->click();
             return inspector->splitSheet();
         },
         typeInFirstField, {}},
        {"merchantProposal",
         [](DemoApp& d) {
             MerchantClassification proposal;
             proposal.merchant = d.firstTransaction().merchant;
             proposal.sourceID = d.firstTransaction().id;
             // A tag made up for the test, so the sheet has something to propose.
             proposal.tags = {"Probe proposal"};
             return MerchantClassificationView::sheet(new MerchantClassificationView(d.environment(), proposal), d.main);
         },
         {}, {}},
        {"receiptEditor",
         [](DemoApp& d) { return new ReceiptEditor(d.environment(), d.store().data().receipts[0], d.main); },
         typeInFirstField, {}},
        {"assetEditor", [](DemoApp& d) { return new AssetEditor(d.environment(), Asset{}, d.main); }, typeInFirstField, {}},
        {"guideCandidates",
         [](DemoApp& d) {
             return new GuideCandidateView(d.environment(), guideAreas().front(),
                                           d.store().activeWorkspace().value_or(WorkspaceDefinition{}), d.main);
         },
         {}, {}},
        {"candidateEditor",
         [](DemoApp& d) -> Sheet* {
             auto* list = new GuideCandidateView(d.environment(), guideAreas().front(),
                                                 d.store().activeWorkspace().value_or(WorkspaceDefinition{}), d.main);
             // The list must be showing before it opens its editor, as it would be for a user.
             d.shown(list);
             list->review(d.firstTransaction().id);
             return qobject_cast<Sheet*>(list->editorSheet());
         },
         typeInFirstField, {}},
        {"basInspector",
         [](DemoApp& d) {
             // The same helper makes reportInspector below; the two differ in object name and in
             // the tab they open on.
             return TransactionRows::inspectorSheet(d.environment(), d.main, d.firstTransaction().id,
                                                    QStringLiteral("basInspector"), InspectorModel::gstTab);
         },
         typeInFirstField, {}},
        {"basSettings",
         [](DemoApp& d) -> Sheet* {
             auto* bas = qobject_cast<BASView*>(d.screens().bas(2024, 1));
             // Inside the content, whose environment it uses: the content deletes it first.
             bas->setParent(d.content);
             bas->openSettings();
             // The settings sheet is not handed back by the call above, so it is looked up by name
             // among the sheets now showing.
             return DemoApp::open(QStringLiteral("basSettings"));
         },
         typeInFirstField, {}},
        {"reportInspector",
         [](DemoApp& d) {
             return TransactionRows::inspectorSheet(d.environment(), d.main, d.firstTransaction().id,
                                                    QStringLiteral("reportInspector"), InspectorModel::tagsTab);
         },
         typeInFirstField, {}},
        {"moreReports",
         [](DemoApp& d) -> Sheet* {
             auto* overview = qobject_cast<ReportOverview*>(d.screens().reportOverview(TransactionFilter{}));
             // Given the content as parent for the same reason as the BAS view above.
             overview->setParent(d.content);
             overview->openReport(ReportOverviewModel::moreReports().front());
             return qobject_cast<Sheet*>(overview->reportSheet());
         },
         {}, {}},
        {"incomeEditor",
         [](DemoApp& d) {
             IncomeRecord record;
             record.employer = "Acme";
             // A fixed date, so the sheet looks the same whatever day the tests run.
             record.date = Calendar::date(2024, 8, 15);
             return new IncomeEditor(d.environment(), record, d.main);
         },
         typeInFirstField, {}},
        {"workspacePrompt",
         [](DemoApp& d) -> Sheet* {
             WorkspaceFlow* flow = workspaces(d);
             if (!flow) return nullptr;
             flow->openNewPrompt();
             return flow->prompt();
         },
         typeInFirstField,
         // The name typed is there again when the prompt opens next.
         [](DemoApp& d) {
             // Runs after the first prompt was closed with Escape. It opens a new one, reads its
             // field and closes it again, so no sheet is left behind for the next case.
             WorkspaceFlow* flow = workspaces(d);
             flow->openNewPrompt();
             const bool kept = flow->promptField()->text().endsWith(QStringLiteral("Zq"));
             flow->prompt()->done(QDialog::Rejected);
             return kept;
         }},
        {"tagEditor", [](DemoApp& d) { return new TagEditor(d.environment(), d.store().data().tags[0], d.main); },
         typeInFirstField, {}},
        {"ruleEditor",
         [](DemoApp& d) {
             Rule rule;
             rule.name = "Probe rule";
             // A complete rule, so the editor opens on filled fields; the preview below adds a tag
             // for the rule to give.
             rule.conditions = {RuleCondition{"Merchant contains", "COFFEE"}};
             return new RuleEditor(d.environment(), rule, d.main);
         },
         typeInFirstField, {}},
        {"rulePreview",
         [](DemoApp& d) {
             Rule rule;
             rule.name = "Probe rule";
             rule.conditions = {RuleCondition{"Merchant contains", "COFFEE"}};
             rule.addTags = "Probe";
             return new RulePreviewSheet(d.environment(), rule, d.main);
         },
         {}, {}},
        {"sourceEditor",
         [](DemoApp& d) { return new SourceEditor(d.environment(), d.store().data().workflowOrDefault().sources[0], d.main); },
         typeInFirstField, {}},
        {"confirmReset",
         [](DemoApp& d) {
             auto* reset = new FactoryResetView(d.environment(), d.main->centralWidget());
             // Goes as far as the confirmation and no further: the case has no typing step, so
             // nothing is confirmed.
             reset->beginReset();
             return qobject_cast<Sheet*>(reset->sheet());
         },
         {}, {}},
    };
    return cases;
}

// The name must be in the table. There is no check: an unknown one would dereference the end
// iterator.
inline const SheetCase& caseNamed(const std::string& name) {
    const auto& cases = sheetCases();
    return *std::find_if(cases.begin(), cases.end(), [&](const SheetCase& c) { return c.name == name; });
}

}  // namespace wexlet::sheets
