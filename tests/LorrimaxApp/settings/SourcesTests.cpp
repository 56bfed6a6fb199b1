// People and financial sources, and the source editor, over a real Store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.hpp"
#include "LongNames.hpp"
#include "kit/Kit.hpp"
#include "platform/SymbolIcons.hpp"
#include "shell/ScreenFactory.hpp"
#include "settings/SourceEditor.hpp"
#include "settings/SourcesView.hpp"
#include "SettingsTestSupport.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::ScratchLibrary;

// Fills in only what these tests vary. The id, type, colour and icon keep whatever a default-built
// FinancialSource has, and a source counts as live unless the caller passes archived as true.
FinancialSource source(const std::string& name, const UUID& owner, const std::string& currency, bool archived = false) {
    FinancialSource s;
    s.name = name;
    s.ownerID = owner;
    s.currency = currency;
    s.archived = archived;
    return s;
}

// Keeps the order of the list, so comparing the result checks the order of the sources as well as
// which ones are there.
std::vector<std::string> names(const std::vector<FinancialSource>& sources) {
    std::vector<std::string> out;
    for (const auto& s : sources) out.push_back(s.name);
    return out;
}

// Works on a WorkflowData built by hand, without a Store, so the rules in SourcesModel are checked
// apart from saving and from widgets.
TEST(SourcesModel, MergeTargetsShareOwnerAndCurrencyAndANewSourceTakesTheFirstOwner) {
    WorkflowData workflow;
    // A source has to belong to an owner, so with no owners there is nothing to build and the
    // result is empty instead of a source with a dangling owner.
    EXPECT_EQ(SourcesModel::newSource(workflow, UserSetup{}), std::nullopt);
    OwnerEntity first, second;
    first.name = "Alex";
    // The first owner is archived on purpose: it shows below that a new source takes the first
    // owner in the list without skipping archived ones.
    first.archived = true;
    second.name = "Blair";
    second.kind = "Trust";
    workflow.owners.push_back(first);
    workflow.owners.push_back(second);
    // The four sources differ in one respect at a time: the first two share owner and currency,
    // the third differs from them in currency, and the fourth in owner.
    workflow.sources.push_back(source("Everyday", first.id, "AUD"));
    workflow.sources.push_back(source("Old card", first.id, "AUD", true));
    workflow.sources.push_back(source("US account", first.id, "USD"));
    workflow.sources.push_back(source("Trust account", second.id, "AUD"));

    // Sources are grouped by owner, in the order of the owners, and an archived source stays in
    // its place within the group.
    const auto sections = SourcesModel::sections(workflow);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(names(sections[0].sources), (std::vector<std::string>{"Everyday", "Old card", "US account"}));
    EXPECT_EQ(SourcesModel::header(sections[1].owner), "Blair · Trust");
    // A source is never its own target, and being archived bars it neither as the one merged nor
    // as the target: Everyday and Old card each offer just the other.
    EXPECT_EQ(names(SourcesModel::mergeTargets(workflow, workflow.sources[0])), std::vector<std::string>{"Old card"});
    EXPECT_EQ(names(SourcesModel::mergeTargets(workflow, workflow.sources[1])), std::vector<std::string>{"Everyday"});
    // Both conditions must hold together. US account shares an owner with others but not a
    // currency; Trust account shares AUD but not the owner.
    EXPECT_TRUE(SourcesModel::mergeTargets(workflow, workflow.sources[2]).empty());
    EXPECT_TRUE(SourcesModel::mergeTargets(workflow, workflow.sources[3]).empty());

    UserSetup setup;
    // No source above uses GBP, so finding it in the new source shows that the currency comes from
    // the setup and not from a neighbour.
    setup.currency = "GBP";
    const auto fresh = SourcesModel::newSource(workflow, setup);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->ownerID, first.id);  // archived or not
    EXPECT_EQ(fresh->currency, "GBP");
    EXPECT_EQ(fresh->name, "");
    EXPECT_EQ(fresh->type, "Transaction Account");
    EXPECT_EQ(fresh->color, "blue");
    EXPECT_EQ(fresh->icon, "creditcard");

    struct Case {
        const char* name;
        bool allowed;
    };
    // The new name is compared exactly and is not trimmed: an empty or unchanged name is refused,
    // while a change of case or a single space counts as a new name.
    for (const Case& c : {Case{"", false}, Case{"Alex", false}, Case{"alex", true}, Case{" ", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourcesModel::canRename(first, c.name), c.allowed);
    }
}

// Each call takes a list and returns the changed one. Turning on b and then a gives {b, a}, so a
// newly chosen id goes to the end and the list is not sorted; turning b off leaves the rest as it
// was.
TEST(SourceOwnership, RuleTogglesKeepTheOrderOfTurningOn) {
    const UUID a = UUID::random(), b = UUID::random();
    std::vector<UUID> ids = SourceOwnership::toggled({}, b, true);
    ids = SourceOwnership::toggled(ids, a, true);
    EXPECT_EQ(ids, (std::vector<UUID>{b, a}));
    ids = SourceOwnership::toggled(ids, b, false);
    EXPECT_EQ(ids, std::vector<UUID>{a});
}

// Searches all levels below the widget by object name. It returns null when there is no such
// button, and callers use the result at once, so the names here must match those the view sets.
QPushButton* button(QWidget* inside, const QString& name) { return inside->findChild<QPushButton*>(name); }

TEST(SourcesView, AddOwnerClearsItsFieldAndAddSourceOpensANewSourceOfTheFirstOwner) {
    ScratchLibrary library;
    Store& store = *library.store;
    UserSetup setup = store.setup();
    setup.currency = "CAD";
    ASSERT_TRUE(store.saveSetup(setup));  // also gives the library its first owner, "Me"
    // The screen is made through the factory, as a plain QWidget owned by the test; the cast then
    // proves that the factory returns a SourcesView.
    std::unique_ptr<QWidget> made(ScreenFactory(library.host.environment).sources());
    auto* view = qobject_cast<SourcesView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    // An owner already exists, so a source can be added at once, whereas adding an owner waits for
    // some text in the field.
    EXPECT_TRUE(view->addSourceButton()->isEnabled());
    EXPECT_FALSE(view->addOwnerButton()->isEnabled());

    view->kindPicker()->setCurrentIndex(3);  // Trust
    // Names are neither trimmed nor checked for duplicates: two spaces make an owner, and so does
    // a second Sam. The field is emptied after each click, so the next name starts clean, while
    // the chosen kind stays for the next owner.
    for (const char* name : {"  ", "Sam", "Sam"}) {
        QTest::keyClicks(view->ownerField(), name);
        QTest::mouseClick(view->addOwnerButton(), Qt::LeftButton);
        EXPECT_EQ(view->ownerField()->text(), "");
        EXPECT_EQ(view->kindPicker()->currentText(), "Trust");
    }
    const auto& owners = store.data().workflowOrDefault().owners;
    // "Me" from the setup plus the three added here, in the order they were added.
    ASSERT_EQ(owners.size(), 4u);
    EXPECT_EQ(owners[1].name, "  ");
    EXPECT_EQ(owners[2].name, "Sam");
    EXPECT_EQ(owners[3].name, "Sam");
    EXPECT_EQ(owners[3].kind, "Trust");
    // Two owners are called Sam, so the section has to be found by id; a name would not tell them
    // apart.
    QWidget* section = view->section(owners[3].id);
    ASSERT_NE(section, nullptr);
    EXPECT_NE(section->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(section->findChild<QLabel*>()->text(), "Sam · Trust");

    QTest::mouseClick(view->addSourceButton(), Qt::LeftButton);
    SourceEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // The new source goes to the first owner, not to the one added last.
    EXPECT_EQ(editor->draft().ownerID, owners[0].id);
    EXPECT_EQ(editor->ownerPicker()->currentText(), "Me");
    EXPECT_EQ(editor->currencyPicker()->currentText(), "CAD");
    EXPECT_EQ(editor->typeField()->text(), "Transaction Account");
    // The draft starts with an empty name, and saving needs one.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    // The editor goes away only once events have been handled, so its absence is waited for and
    // not checked right after the click.
    EXPECT_TRUE(processUntil([&] { return view->editor() == nullptr; }));
    // Opening the editor stores nothing by itself; the draft reaches the library only through a
    // save.
    EXPECT_TRUE(store.data().workflowOrDefault().sources.empty());
}

TEST(SourceEditor, DefaultTagsAreSavedSortedAndDistinctAndANewSourceIsAppended) {
    ScratchLibrary library;
    Store& store = *library.store;
    const testing::OwnedCard fixture(store);
    QWidget window;
    FinancialSource fresh = source("", fixture.blair.id, "AUD");
    {
        SourceEditor editor(library.host.environment, fresh, &window);
        // The editor lives on the stack. Left to delete itself on closing, it would be freed a
        // second time when the block ends.
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        editor.show();
        // Names are taken as typed: spaces alone count as a name.
        QTest::keyClicks(editor.nameField(), "  ");
        EXPECT_TRUE(editor.saveButton()->isEnabled());
        // One backspace for each of the two spaces, which makes the name empty again and must
        // disable saving.
        QTest::keyClick(editor.nameField(), Qt::Key_Backspace);
        QTest::keyClick(editor.nameField(), Qt::Key_Backspace);
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        QTest::keyClicks(editor.nameField(), "Savings");
        EXPECT_TRUE(editor.saveButton()->isEnabled());
        // Split at the commas this gives " b", " a", "" and "a ". Trimming and dropping the empty
        // part leaves b, a, a, and sorting without repeats stores {a, b}.
        editor.tagsField()->setText(QStringLiteral(" b, a,,a "));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    const auto& sources = store.data().workflowOrDefault().sources;
    // The card from the fixture stays first and the new source follows it.
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].name, "Savings");
    EXPECT_EQ(sources[1].defaultTags, (std::vector<std::string>{"a", "b"}));
    // The notice carries the name of the step that was just made.
    EXPECT_EQ(store.notice(), "Save financial source");

    // Shown again it reads as the names joined; saved unchanged it keeps its place.
    SourceEditor again(library.host.environment, sources[0], &window);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    SourceEditor savings(library.host.environment, sources[1], &window);
    savings.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(savings.tagsField()->text(), "a, b");
    // The address of the first transaction is kept to tell whether the save touches the
    // transactions at all: a rewritten list would normally hold them elsewhere, even with equal
    // contents.
    const Transaction* before = &store.data().transactions[0];
    QTest::mouseClick(again.saveButton(), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The sources are read from the store afresh, because the save may have replaced the list that
    // the earlier reference points into.
    EXPECT_EQ(store.data().workflowOrDefault().sources[0].id, fixture.card.id);
    EXPECT_EQ(store.data().workflowOrDefault().sources[1].name, "Savings");
    EXPECT_EQ(store.data().transactions[0].ownerID, fixture.alex.id);
    EXPECT_EQ(&store.data().transactions[0], before);  // not rewritten
}

// Runs the same edit twice, with and without a locked quarter, each time on a fresh library so
// that neither run sees the other's changes.
TEST(SourceEditor, OwnerChangeMovesTheRecordsOrIsRefusedUnderALockWithTheEditorKeptOpen) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "open");
        ScratchLibrary library;
        Store& store = *library.store;
        const testing::OwnedCard fixture(store);
        if (locked) {
            // The locked quarter must hold a record of the card, since moving that record to
            // another owner is what the lock forbids.
            ASSERT_TRUE(testing::lockQuarter(store, 2024, 1));
        }
        QWidget window;
        SourceEditor editor(library.host.environment, fixture.card, &window);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        editor.show();
        const int blair = editor.ownerPicker()->findText(QStringLiteral("Blair"));
        editor.ownerPicker()->setCurrentIndex(blair);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user. The test emits it so that the editor takes the new owner into its draft.
        emit editor.ownerPicker()->activated(blair);
        QTest::keyClicks(editor.notesField(), "moved");
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        // A single expected owner for the transaction, the receipt and the source: they move
        // together or all stay with Alex, never in part.
        const UUID expected = locked ? fixture.alex.id : fixture.blair.id;
        EXPECT_EQ(store.data().transactions[0].ownerID, expected);
        EXPECT_EQ(store.data().receipts[0].ownerID, expected);
        EXPECT_EQ(store.data().workflowOrDefault().sources[0].ownerID, expected);
        if (locked) {
            // A dialog's result is 0 both before it finishes and after a rejection, so the
            // visibility check is what shows that it is still open.
            EXPECT_EQ(editor.result(), 0);
            EXPECT_TRUE(editor.isVisible());
            EXPECT_EQ(editor.failureLine()->text(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
            // The refused edits stay in the fields, so the user can reopen the quarter and save
            // again without retyping.
            EXPECT_EQ(editor.notesField()->text(), "moved");
            EXPECT_EQ(editor.ownerPicker()->currentText(), "Blair");
            // The lock concerns the owner, yet the notes are not stored either: a refused save
            // writes no part of the draft.
            EXPECT_EQ(store.data().workflowOrDefault().sources[0].notes, "");
        } else {
            EXPECT_EQ(editor.result(), QDialog::Accepted);
        }
    }
}

TEST(SourceEditor, RulesAndWorkspacesOfferOnlyWhatTheLibraryHolds) {
    ScratchLibrary library;
    Store& store = *library.store;
    const testing::OwnedCard fixture(store);
    Rule first, second;
    first.name = "Fuel";
    second.name = "Software";
    ASSERT_TRUE(store.perform("Add rules", [&](AppData& d) {
        d.rules.push_back(first);
        d.rules.push_back(second);
    }));
    QWidget window;
    SourceEditor editor(library.host.environment, fixture.card, &window);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    editor.show();
    const auto toggles = editor.ruleToggles();
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_FALSE(toggles[0]->isVisible());  // collapsed at first
    editor.rulesDisclosure()->click();
    EXPECT_TRUE(toggles[0]->isVisible());
    // Traced through the clicks: the second rule goes on, then the first, then the second goes off
    // again, which leaves only the first rule in the draft.
    toggles[1]->click();
    toggles[0]->click();
    toggles[1]->click();
    EXPECT_EQ(editor.draft().defaultRuleIDs, std::vector<UUID>{first.id});
    std::vector<QString> workspaces;
    for (int i = 0; i < editor.workspacePicker()->count(); ++i) workspaces.push_back(editor.workspacePicker()->itemText(i));
    ASSERT_FALSE(workspaces.empty());
    EXPECT_EQ(workspaces.front(), "None");
    // One entry per workspace plus "None" at the front. The list of workspaces is optional, and
    // when it is absent "None" stands alone.
    EXPECT_EQ(workspaces.size(), store.data().workspaces ? store.data().workspaces->size() + 1 : 1u);
}

// With 120-character owner, workspace and rule names, every field of the editor and its
// buttons stay inside the sheet, which stays inside the smallest window.
TEST(SourceEditor, LongNamesKeepEveryFieldInsideTheSheet) {
    ScratchLibrary library;
    Store& store = *library.store;
    const testing::OwnedCard fixture(store);
    Rule rule;
    rule.name = "Fuel";
    ASSERT_TRUE(store.perform("Add a rule", [&](AppData& d) { d.rules.push_back(rule); }));
    // Comes after the rule is added, so that the rule's name is lengthened too; its length is
    // checked further down.
    ASSERT_TRUE(testing::lengthenNames(store));
    QWidget window;
    window.resize(960, 650);
    window.show();
    // The source is read from the store because the fixture's copy dates from before the names
    // were lengthened.
    SourceEditor editor(library.host.environment, store.data().workflowOrDefault().sources[0], &window);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    editor.setWindowModality(Qt::NonModal);
    editor.show();
    // The rules are collapsed at first, so they are opened before measuring; handling the events
    // then lets the layout settle to its final sizes.
    editor.rulesDisclosure()->click();
    QCoreApplication::processEvents();
    EXPECT_LE(editor.width(), window.width());
    EXPECT_LE(editor.height(), window.height());
    // The picker holds the whole name even where it cannot show all of it, so fitting the sheet
    // must not come from cutting the text itself.
    EXPECT_EQ(editor.ownerPicker()->currentText().size(), qsizetype(testing::longNameLength));
    for (const QWidget* field : std::initializer_list<const QWidget*>{
             editor.nameField(), editor.ownerPicker(), editor.typeField(), editor.currencyPicker(), editor.symbolField(),
             editor.colourPicker(), editor.tagsField(), editor.workspacePicker(), editor.notesField(),
             editor.ruleToggles().front(), editor.cancelButton(), editor.saveButton()}) {
        SCOPED_TRACE(field->metaObject()->className());
        // Fields may sit inside nested widgets, so their position is turned into the editor's own
        // coordinates before it is compared with its edges.
        const QRect at(field->mapTo(&editor, QPoint(0, 0)), field->size());
        EXPECT_GE(at.left(), 0);
        // QRect counts its right edge as the last pixel inside: in an editor 500 wide that is 499,
        // hence the minus one.
        EXPECT_LE(at.right(), editor.width() - 1);
        // Staying inside the sheet is not enough; a field must not be squeezed below the width it
        // needs either.
        EXPECT_GE(field->width(), field->minimumSizeHint().width());
    }
    // The full rule name remains available to screen readers, while the width the toggle asks for
    // must not grow beyond the sheet.
    EXPECT_EQ(editor.ruleToggles().front()->accessibleName().size(), qsizetype(testing::longNameLength));
    EXPECT_LE(editor.ruleToggles().front()->sizeHint().width(), editor.width());
    // A picture is written only when the variable names a folder, so an ordinary run leaves no
    // files behind.
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        editor.grab().save(folder + QStringLiteral("/source-editor-long-names-960x650.png"));
}

TEST(SourceEditor, AnOutsideChangeKeepsTheUsersEditsAndARemovedSourceIsNotBroughtBack) {
    ScratchLibrary library;
    Store& store = *library.store;
    const testing::OwnedCard fixture(store);
    QWidget window;
    SourceEditor editor(library.host.environment, fixture.card, &window);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    editor.show();
    // The name is the one field edited by the user here, which sets it apart from the notes in the
    // change that follows.
    editor.nameField()->clear();
    QTest::keyClicks(editor.nameField(), "Visa Platinum");
    // Another step changes the stored notes and name meanwhile.
    ASSERT_TRUE(store.changeWorkflow("Note the card", [](WorkflowData& w) {
        // One field the user has left alone and one already edited. The open editor takes over the
        // stored notes but keeps the typed name "Visa Platinum" instead of "Visa (old)".
        w.sources.edit(0).notes = "Closes in June";
        w.sources.edit(0).name = "Visa (old)";
    }));
    EXPECT_EQ(editor.nameField()->text(), "Visa Platinum");
    EXPECT_EQ(editor.notesField()->text(), "Closes in June");

    // Undone twice, the source is gone: the draft must not recreate it.
    ASSERT_TRUE(store.undo());
    // The first undo takes back the note on the card, the second the step that stored the card
    // itself.
    ASSERT_TRUE(store.undo());
    ASSERT_TRUE(store.data().workflowOrDefault().sources.empty());
    // Counted after the undos, so that the refused save can be shown to add no step of its own.
    const auto steps = store.undoCount();
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    EXPECT_EQ(editor.failureLine()->text(), "This financial source is no longer in the library.");
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(store.data().workflowOrDefault().sources.empty());
    EXPECT_EQ(store.undoCount(), steps);
}

TEST(SourcesView, MergeIntoOffersOnlyMatchingSourcesAndRenameNeedsAChangedName) {
    ScratchLibrary library;
    Store& store = *library.store;
    const testing::OwnedCard fixture(store);
    // Old Visa shares owner and currency with the fixture's card and so can merge with it; US Visa
    // differs in currency and matches neither.
    const FinancialSource old = source("Old Visa", fixture.alex.id, "AUD", true);
    const FinancialSource dollars = source("US Visa", fixture.alex.id, "USD");
    ASSERT_TRUE(store.changeWorkflow("Add sources", [&](WorkflowData& w) {
        w.sources.push_back(old);
        w.sources.push_back(dollars);
    }));
    SourcesView view(library.host.environment);
    view.show();
    QWidget* row = view.sourceRow(old.id);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<QLabel*>(), nullptr);
    bool archived = false;
    // The row has several labels in no fixed order for this test, so all of them are searched for
    // the mark.
    for (QLabel* label : row->findChildren<QLabel*>()) archived = archived || label->text() == "Archived";
    EXPECT_TRUE(archived);

    const auto offered = [&](const UUID& id) {
        QMenu* menu = button(view.sourceRow(id), QStringLiteral("mergeInto"))->menu();
        // The menu's entries are prepared when it is about to open. Emitting the signal fills it
        // without showing a popup, which would wait for input.
        emit menu->aboutToShow();
        std::vector<std::string> titles;
        for (QAction* action : menu->actions()) titles.push_back(action->text().toStdString());
        return titles;
    };
    EXPECT_EQ(offered(fixture.card.id), std::vector<std::string>{"Old Visa"});
    EXPECT_TRUE(offered(dollars.id).empty());
    // The row whose menu is used is the one merged away, and the entry chosen is the one that
    // remains: Old Visa goes into the fixture's card.
    QMenu* menu = button(view.sourceRow(old.id), QStringLiteral("mergeInto"))->menu();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().front()->trigger();
    EXPECT_EQ(store.notice(), "Merge financial sources");
    // The view drops the row some time after the store has changed. The outcome of the wait is not
    // used, as the next check reports a row that is still there.
    processUntil([&] { return view.sourceRow(old.id) == nullptr; }, 200);
    EXPECT_EQ(view.sourceRow(old.id), nullptr);
    ASSERT_NE(view.sourceRow(fixture.card.id), nullptr);

    QWidget* section = view.section(fixture.alex.id);
    auto* name = section->findChild<QLineEdit*>(QStringLiteral("ownerName"));
    QPushButton* rename = button(section, QStringLiteral("renameOwner"));
    EXPECT_EQ(name->text(), "Alex");
    EXPECT_FALSE(rename->isEnabled());
    // A change of case alone is enough to allow the rename, while an empty name is not.
    name->setText(QStringLiteral("alex"));
    EXPECT_TRUE(rename->isEnabled());
    name->clear();
    EXPECT_FALSE(rename->isEnabled());
    name->setText(QStringLiteral("Alex Tran"));
    QTest::mouseClick(rename, Qt::LeftButton);
    EXPECT_EQ(store.data().workflowOrDefault().owners[0].name, "Alex Tran");
    // Records refer to an owner by id, so a rename leaves them untouched.
    EXPECT_EQ(store.data().transactions[0].ownerID, fixture.alex.id);
    // The section is looked up again, since a change in the store can make the view build new
    // widgets in place of the ones held above.
    auto* shown = view.section(fixture.alex.id)->findChild<QLabel*>();
    EXPECT_EQ(shown->text(), "Alex Tran · Person");
}

// The row shows the source's icon in the source's colour.
bool showsIconIn(QWidget* row, const char* colour) {
    const QImage expected = SymbolIcons::pixmap("creditcard", 16, tagTint(colour), row->devicePixelRatioF()).toImage();
    for (QLabel* label : row->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) return label->pixmap().toImage() == expected;
    return false;
}

// Edit opens the source as the library holds it now, after edits of fields the list does not
// show and after an undo; "Save source" untouched never puts older values back.
TEST(SourcesView, EditOpensTheStoredSourceAfterEverySaveAndUndo) {
    ScratchLibrary library;
    Store& store = *library.store;
    const testing::OwnedCard fixture(store);
    QWidget window;
    SourcesView view(library.host.environment, &window);
    window.resize(900, 600);
    window.show();

    // Finds the row anew on each call, because a save or an undo may have rebuilt the list since
    // the last one. It checks with EXPECT because the ASSERT macros need a function that returns
    // nothing.
    const auto editNow = [&] {
        QWidget* row = view.sourceRow(fixture.card.id);
        EXPECT_NE(row, nullptr);
        QTest::mouseClick(button(row, QStringLiteral("edit")), Qt::LeftButton);
        SourceEditor* editor = view.editor();
        EXPECT_NE(editor, nullptr);
        return editor;
    };
    const auto saveWith = [&](const char* note, const char* colour) {
        SourceEditor* editor = editNow();
        // With the old note selected, the typed text replaces it instead of being added to it.
        editor->notesField()->selectAll();
        QTest::keyClicks(editor->notesField(), note);
        const int at = editor->colourPicker()->findText(QString::fromLatin1(colour));
        editor->colourPicker()->setCurrentIndex(at);
        emit editor->colourPicker()->activated(at);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // Waits until the old editor is gone, so that the next call to editor() cannot return the
        // one that is closing.
        EXPECT_TRUE(processUntil([&] { return view.editor() == nullptr; }));
    };
    // Checks the same values in three places: the editor as it opens, the icon in the row, and the
    // store after saving without a change. The last one would catch an editor that was opened on
    // an outdated copy and wrote it back.
    const auto shown = [&](const char* note, const char* colour) {
        SCOPED_TRACE(note);
        SourceEditor* editor = editNow();
        EXPECT_EQ(editor->notesField()->text(), note);
        EXPECT_EQ(editor->colourPicker()->currentText(), colour);
        EXPECT_TRUE(showsIconIn(view.sourceRow(fixture.card.id), colour));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);  // untouched
        EXPECT_TRUE(processUntil([&] { return view.editor() == nullptr; }));
        const FinancialSource& stored = store.data().workflowOrDefault().sources[0];
        EXPECT_EQ(stored.notes, note);
        EXPECT_EQ(stored.color, colour);
    };

    saveWith("first note", "green");
    saveWith("second note", "purple");
    shown("second note", "purple");

    // Undo back to the first save (the untouched save may or may not be a step of its own).
    for (int i = 0; i < 2 && store.data().workflowOrDefault().sources[0].notes != "first note"; ++i)
        ASSERT_TRUE(store.undo());
    ASSERT_EQ(store.data().workflowOrDefault().sources[0].notes, "first note");
    // The condition never holds, so this simply handles events for a short while and lets the view
    // catch up with the undo.
    processUntil([] { return false; }, 50);
    shown("first note", "green");

    // Default tags changed by another step reach the editor too.
    ASSERT_TRUE(store.changeWorkflow("Tag the card", [](WorkflowData& w) { w.sources.edit(0).defaultTags = {"Travel"}; }));
    SourceEditor* editor = editNow();
    // The list has been given no edit of its own here, so the tag can reach the editor only from
    // the source as it is stored now.
    EXPECT_EQ(editor->tagsField()->text(), "Travel");
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
}

}  // namespace
}  // namespace wexlet
