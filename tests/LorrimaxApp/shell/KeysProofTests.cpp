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

using testing::processUntil;

// Answers every question as its Escape would (keep editing, cancel) and remembers it.
class KeepingPanels final : public Panels {
public:
    std::vector<Alert> alerts;
    std::deque<std::vector<std::filesystem::path>> fileAnswers;

    std::vector<std::filesystem::path> chooseFiles(const FilePanel&) override {
        if (fileAnswers.empty()) return {};
        auto files = fileAnswers.front();
        fileAnswers.pop_front();
        return files;
    }
    std::optional<std::filesystem::path> chooseFolder(const FolderPanel&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string&) override { return std::nullopt; }
    std::optional<std::size_t> alert(const Alert& alert) override {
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
        EXPECT_TRUE(processUntil([&] {
            return app.startupView()->contentHost() && app.startupView()->contentHost()->content();
        }, 60000));
        content = app.startupView()->contentHost()->content();
        store().setPanels(panels);
    }
    Store& store() { return *app.startup().store(); }
    LibraryEnvironment& environment() { return content->environment(); }
    ScreenFactory screens() { return ScreenFactory(environment()); }
    const Transaction& firstTransaction() { return store().data().transactions[0]; }

    // Opens a sheet the way its screen does and makes it the active window, as the desktop would.
    Sheet* shown(Sheet* sheet) {
        if (!sheet) return nullptr;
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
        for (int round = 0; round < 4; ++round)
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible()) sheet->done(QDialog::Rejected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

bool editable(const QWidget* widget) {
    if (!widget->isVisible() || !widget->isEnabled()) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(line->parentWidget()) &&
               !qobject_cast<const QComboBox*>(line->parentWidget());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    return false;
}

// The text fields of a sheet, in focus order, without those of a sheet over it.
std::vector<QWidget*> textFields(Sheet& sheet) {
    std::vector<QWidget*> out;
    for (QWidget* widget : sheet.findChildren<QWidget*>())
        if (widget->window() == &sheet && editable(widget)) out.push_back(widget);
    return out;
}

// A control of the sheet that is no text field: where Escape and Ctrl+Z are pressed.
QWidget* plainControl(Sheet& sheet) {
    for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
        if (button->window() == &sheet && button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus))
            return button;
    return &sheet;
}

QWidget* focusOn(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::TabFocusReason);
    return widget;
}

// Types a few letters into the sheet's first text field, as a user starting to fill it in.
void typeInFirstField(DemoApp&, Sheet& sheet) {
    const auto fields = textFields(sheet);
    ASSERT_FALSE(fields.empty()) << "no text field in " << sheet.objectName().toStdString();
    QTest::keyClicks(focusOn(fields.front()), QStringLiteral("Zq"));
}

struct SheetCase {
    std::string name;
    std::function<Sheet*(DemoApp&)> open;
    // Types something the sheet does not save yet; none for a sheet that takes no input.
    std::function<void(DemoApp&, Sheet&)> type;
    // For a sheet that closes on Escape and keeps the input for its next opening: whether it
    // did.
    std::function<bool(DemoApp&)> draftKept;
};

Sheet* inspectorSheet(DemoApp& d) {
    return new InspectorSheet(d.environment(), d.firstTransaction().id, QSize(480, 760), true, d.main);
}

FastReviewView* fastReviewIn(Sheet* sheet) {
    auto* view = sheet ? sheet->findChild<FastReviewView*>() : nullptr;
    if (view) processUntil([&] { return !view->state().loading; }, 20000);
    return view;
}

Sheet* importWizard(DemoApp& d) {
    d.content->change([](ContentState& s) { s.importing = true; });
    return qobject_cast<Sheet*>(d.content->sheet(QStringLiteral("importing")));
}

void loadStatement(ImportView& wizard) {
    wizard.load({testing::statement(testing::twoAccounts)});
    processUntil([&] { return !wizard.state().loading() && !wizard.state().previews.empty(); }, 20000);
}

WorkspaceFlow* workspaces(DemoApp& d) {
    d.content->choose("Workspaces");
    return qobject_cast<WorkspaceFlow*>(d.content->hostedPage());
}

const std::vector<SheetCase>& sheetCases() {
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
             testing::addOwnerAndSource(d.store(), "Ann", "Everyday");
             auto* wizard = qobject_cast<ImportView*>(d.shown(importWizard(d)));
             if (!wizard) return nullptr;
             loadStatement(*wizard);
             // The statement is Ann's "Everyday" account, chosen as a user picks them.
             const auto pick = [](QComboBox* picker, const QString& text) {
                 const int index = picker->findText(text, Qt::MatchStartsWith);
                 picker->setCurrentIndex(index);
                 emit picker->activated(index);
             };
             pick(wizard->ownerPicker(), QStringLiteral("Ann"));
             pick(wizard->sourcePicker(), QStringLiteral("Everyday · "));
             if (wizard->useForAllButton()->isEnabled()) wizard->useForAllButton()->click();
             processUntil([&] { return !wizard->state().loading(); }, 20000);
             wizard->acknowledgeToggle()->setChecked(true);
             wizard->reviewButton()->click();
             ImportTagReviewView* review = wizard->tagReview();
             if (review) processUntil([&] { return !review->loading() && !review->cards().empty(); }, 20000);
             return review;
         },
         typeInFirstField, {}},
        {"bulk",
         [](DemoApp& d) {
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
             inspector->button(QString::fromUtf8("Split transaction…"))->click();
             return inspector->splitSheet();
         },
         typeInFirstField, {}},
        {"merchantProposal",
         [](DemoApp& d) {
             MerchantClassification proposal;
             proposal.merchant = d.firstTransaction().merchant;
             proposal.sourceID = d.firstTransaction().id;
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
             d.shown(list);
             list->review(d.firstTransaction().id);
             return qobject_cast<Sheet*>(list->editorSheet());
         },
         typeInFirstField, {}},
        {"basInspector",
         [](DemoApp& d) {
             return TransactionRows::inspectorSheet(d.environment(), d.main, d.firstTransaction().id,
                                                    QStringLiteral("basInspector"), InspectorModel::gstTab);
         },
         typeInFirstField, {}},
        {"basSettings",
         [](DemoApp& d) -> Sheet* {
             auto* bas = qobject_cast<BASView*>(d.screens().bas(2024, 1));
             bas->setParent(d.main->centralWidget());
             bas->openSettings();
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
             overview->setParent(d.main->centralWidget());
             overview->openReport(ReportOverviewModel::moreReports().front());
             return qobject_cast<Sheet*>(overview->reportSheet());
         },
         {}, {}},
        {"incomeEditor",
         [](DemoApp& d) {
             IncomeRecord record;
             record.employer = "Acme";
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
             reset->beginReset();
             return qobject_cast<Sheet*>(reset->sheet());
         },
         {}, {}},
    };
    return cases;
}

const SheetCase& caseNamed(const std::string& name) {
    const auto& cases = sheetCases();
    return *std::find_if(cases.begin(), cases.end(), [&](const SheetCase& c) { return c.name == name; });
}

TEST(KeysProof, EveryListedSheetHasItsCase) {
    std::set<std::string> walked;
    for (const SheetCase& c : sheetCases()) walked.insert(c.name);
    for (const std::string& name : ScreenFactory::sheetNames()) EXPECT_TRUE(walked.contains(name)) << name;
    EXPECT_EQ(walked.size(), ScreenFactory::sheetNames().size());
}

TEST(KeysProof, EverySheetAnswersCtrlZEscapeAndReturnAsAUserExpects) {
    DemoApp d;
    ASSERT_NE(d.content, nullptr);
    Store& store = d.store();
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
        ASSERT_TRUE(store.perform("Probe step", [](AppData& data) { data.tags.push_back(Tag{.name = "Probe step tag"}); }));
        QTest::keyClick(focusOn(plainControl(*sheet)), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(processUntil([&] { return !store.stepRunning(); }));  // the undo saves on the executor
        EXPECT_FALSE(store.data().tags.find_if([](const Tag& t) { return t.name == "Probe step tag"; }));
        EXPECT_EQ(d.content->statusNotice(), "Undo last change: Probe step");
        EXPECT_TRUE(sheet->isVisible());

        // With nothing typed, Escape just closes it.
        const std::size_t asked = d.panels->alerts.size();
        const std::int64_t revision = store.dataRevision();
        QPointer<Sheet> empty(sheet);
        QTest::keyClick(focusOn(plainControl(*sheet)), Qt::Key_Escape);
        EXPECT_TRUE(empty.isNull() || !empty->isVisible());
        EXPECT_EQ(d.panels->alerts.size(), asked);
        DemoApp::closeAll();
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
        const std::int64_t before = store.dataRevision();
        c.type(d, *typed);
        if (!c.draftKept) {
            for (QWidget* field : textFields(*typed)) {
                // A field whose Return is the screen's own primary action by its design.
                if (!Sheet::keepsReturn(field)) continue;
                SCOPED_TRACE(field->accessibleName().toStdString() + " " + field->metaObject()->className());
                QTest::keyClick(focusOn(field), Qt::Key_Return);
                EXPECT_TRUE(typed->isVisible());
                EXPECT_EQ(store.dataRevision(), before);
            }
        }
        QPointer<Sheet> held(typed);
        QTest::keyClick(focusOn(plainControl(*typed)), Qt::Key_Escape);
        EXPECT_EQ(store.dataRevision(), before);
        if (c.draftKept) {
            DemoApp::closeAll();
            EXPECT_TRUE(c.draftKept(d));
        } else {
            EXPECT_EQ(d.panels->alerts.size(), asked + 1) << "no question before the typing was dropped";
            ASSERT_FALSE(held.isNull());
            EXPECT_TRUE(held->isVisible());
        }
        DemoApp::closeAll();
        EXPECT_EQ(store.dataRevision(), before);
    }
}

// Each destructive confirmation, answered with Return, with Escape and with its close button as
// a user would, deletes nothing: its safe answer is the default and the cancel.
TEST(KeysProof, ReturnAndEscapeNeverConfirmADeletion) {
    DemoApp d;
    ASSERT_NE(d.content, nullptr);
    Store& store = d.store();
    auto keyed = std::make_shared<testing::KeyedPanels>(*d.desktop);
    store.setPanels(keyed);
    // A window-modal box of the window: the key goes to it once it shows.
    const auto answerBox = [](QPointer<QMessageBox> box, testing::AlertKey key) {
        ASSERT_TRUE(processUntil([&] { return box && box->isVisible(); }));
        QApplication::setActiveWindow(box);
        box->activateWindow();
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
    const std::vector<Case> cases{
        {"Delete tag?",
         [&](testing::AlertKey key) {
             d.content->choose("Tags");
             auto* tags = d.content->hostedPage()->findChild<TagsView*>();
             if (!tags && !(tags = qobject_cast<TagsView*>(d.content->hostedPage()))) return false;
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
             return after && !after->closed.value_or(false);
         }},
        {"Delete selected transactions?",
         [&](testing::AlertKey key) {
             const std::size_t count = store.data().transactions.size();
             const UUID id = d.firstTransaction().id;
             d.content->choose("Transactions");
             d.content->change([id](ContentState& s) {
                 s.selection = {id};
                 s.confirmDeleteTransactions = true;
             });
             auto* box = qobject_cast<QMessageBox*>(d.content->sheet(QStringLiteral("confirmDeleteTransactions")));
             if (!box) return false;
             answerBox(box, key);
             processUntil([&] { return !d.content->state().confirmDeleteTransactions; });
             return store.data().transactions.size() == count;
         }},
        {"Delete imported statement?",
         [&](testing::AlertKey key) {
             if (store.data().batches.empty()) return false;
             const std::size_t count = store.data().batches.size();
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
            EXPECT_EQ(store.undoCount(), steps);
        }
    EXPECT_TRUE(keyed->keys.empty());
}

// The tag field's suggestions stay a list the user can see, after each of the first three keys
// and after an arrow, in every screen that has one.
TEST(KeysProof, TheTagSuggestionListShowsWholeInEveryHost) {
    DemoApp d;
    ASSERT_NE(d.content, nullptr);
    Store& store = d.store();
    ASSERT_TRUE(store.perform("Add tags", [](AppData& data) {
        for (const char* name : {"Qxgadget", "Qxgarden", "Qxgardening supplies"}) data.tags.push_back(Tag{.name = name});
    }));
    struct Host {
        const char* name;
        // Shows the host and answers its tag field (the first, for hosts with two).
        std::function<TagEntryField*()> field;
    };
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
        QApplication::setActiveWindow(field->window());
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        field->lineEdit()->selectAll();
        for (const char* key : {"q", "x", "g"}) {
            SCOPED_TRACE(key);
            QTest::keyClicks(field->lineEdit(), QString::fromUtf8(key));
            testing::expectListShown(*field);
        }
        QTest::keyClick(field->lineEdit(), Qt::Key_Down);
        EXPECT_EQ(field->state().highlighted, 1u);
        testing::expectListShown(*field);
        // Escape takes the list away and leaves the typing.
        QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
        EXPECT_TRUE(field->suggestions().empty());
        EXPECT_FALSE(field->completionList()->isVisible());
        EXPECT_TRUE(field->text().ends_with("qxg"));
        DemoApp::closeAll();
    }
}

}  // namespace
}  // namespace wexlet
