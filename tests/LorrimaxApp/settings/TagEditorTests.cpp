// The tag editor: the name it stores, the names it refuses, and the one "Edit tag" step that
// renames a tag's uses throughout the library.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "settings/TagEditor.hpp"
#include "settings/TagList.hpp"
#include "TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"

namespace wexlet {
namespace {

// Checks tag naming at two levels: TagEditorModel as plain functions over hand-built AppData, then
// a real TagEditor dialog working on a Store. The dialog tests follow one path: take a copy of a
// tag, open an editor on it, change its widgets, save or dismiss, then look the tag up again in
// the store. A refused save is judged by three things together: saveTag() returns false, the
// editor stays visible with the reason in its failure line, and the library is unchanged. Editors
// still open after a refusal are deleted by the test itself.
Tag named(const char* name) {
    Tag tag = TagListModel::newTag();
    tag.name = name;
    return tag;
}

// Matches the exact spelling, so "food" does not find "Food", and gives null when no record has
// the name. The pointer leads into library.tags and holds only until that list changes, which is
// why callers copy the tag before they save or delete.
const Tag* record(const AppData& library, const std::string& name) {
    for (const Tag& tag : library.tags)
        if (tag.name == name) return &tag;
    return nullptr;
}

// Compares whole tag names, spelling included, so a longer name that merely contains the searched
// one does not count.
bool anyTransactionCarries(const AppData& library, const std::string& name) {
    for (const Transaction& t : library.transactions)
        if (std::find(t.tags.begin(), t.tags.end(), name) != t.tags.end()) return true;
    return false;
}

TEST(TagEditorModel, TheNameToStoreAndTheNamesRefused) {
    struct Case {
        const char* original;
        const char* typed;
        const char* stored;
    };
    // Each row is original, typed, stored. " groceries " loses its spaces and gains a capital;
    // "food" typed over "Food" comes back as "Food", while "FOOD" keeps its own capitals. Spaces
    // alone give an empty name. "  odd" typed over "  odd" is kept as it is: an unchanged name is
    // not trimmed.
    const Case names[] = {
        {"", " groceries ", "Groceries"}, {"Food", "Food", "Food"}, {"Food", "food", "Food"},
        {"Food", "FOOD", "FOOD"},         {"", "   ", ""},          {"  odd", "  odd", "  odd"},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TagEditorModel::newName(named(c.original), c.typed), c.stored);
    }

    const std::vector<std::string> taken{"Café", "Travel"};
    struct Refusal {
        const char* name;
        bool refused;
    };
    // The comparison ignores case and accents, so "travel" meets "Travel" and "Cafe" meets "Café".
    // It covers the whole name, so "Cafés" is free. A comma is refused because a rule holds its
    // tags as one comma-separated string.
    const Refusal refusals[] = {{"", true},       {"Food, drink", true}, {"Cafe", true}, {"travel", true},
                                {"Groceries", false}, {"Cafés", false}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TagEditorModel::refused(r.name, taken), r.refused);
    }

    EXPECT_EQ(TagEditorModel::title(named("")), "New tag");
    EXPECT_EQ(TagEditorModel::title(named("Food")), "Edit tag");
    EXPECT_EQ(TagEditorModel::previewText(""), "Tag preview");
}

// The edited tag's own spelling, "Food", is left out both as a record and as a name on a
// transaction; otherwise a tag could never be saved under its own name. The expected list is in
// byte order, with capitals first, which puts "food" after "Travel".
TEST(TagEditorModel, TakenNamesAreOtherRecordsAndTransactionNamesButNotReceiptsOrRules) {
    AppData library;
    const Tag food = named("Food");
    library.tags.push_back(food);
    library.tags.push_back(named("Travel"));
    Transaction t;
    t.tags = {"Food", "food", "Taxi"};
    library.transactions.push_back(t);
    Receipt receipt;
    receipt.tags = {"Receipt only"};
    library.receipts.push_back(receipt);
    Rule rule;
    rule.addTags = "Rule only";
    library.rules.push_back(rule);
    // The other spelling on a transaction counts as taken, so every save of Food is refused.
    EXPECT_EQ(TagEditorModel::takenNames(library, food), (std::vector<std::string>{"Taxi", "Travel", "food"}));
    EXPECT_TRUE(TagEditorModel::refused("Food", TagEditorModel::takenNames(library, food)));
    EXPECT_FALSE(TagEditorModel::refused("Receipt only", TagEditorModel::takenNames(library, food)));
}

TEST(TagEditor, ANewTagIsSavedTrimmedAndCapitalisedWithItsStyle) {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    const std::size_t before = store.data().tags.size();
    const Tag fresh = TagListModel::newTag();
    auto* editor = new TagEditor(library.host.environment, fresh, nullptr);
    editor->open();
    EXPECT_EQ(editor->titleLabel()->text(), "New tag");
    EXPECT_EQ(editor->previewLabel()->text(), "Tag preview");
    editor->nameField()->setText(" groceries ");
    // The preview shows the raw text, spaces included; trimming and the capital come only with the
    // save.
    EXPECT_EQ(editor->previewLabel()->text(), " groceries ");
    // Qt emits activated for a user's choice and not when code sets the index, so the tests emit
    // it themselves. The argument is the position in the picker: 1 is saved as "green" and, for
    // the icon, 5 as "cart". Reordering either picker breaks these checks.
    emit editor->colorPicker()->activated(1);
    emit editor->iconPicker()->activated(5);
    editor->pinSwitch()->setChecked(true);
    editor->orderField()->setValue(-2);
    editor->saveButton()->click();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // The step is named "Edit tag" for a new tag as well, though the sheet's title says "New tag".
    EXPECT_EQ(store.notice(), "Edit tag");
    ASSERT_EQ(store.data().tags.size(), before + 1);
    // A new tag is appended, so it is the last record, and it keeps the id it had before the
    // editor opened.
    const Tag& saved = store.data().tags.back();
    EXPECT_EQ(saved.id, fresh.id);
    EXPECT_EQ(saved.name, "Groceries");
    EXPECT_EQ(saved.color, "green");
    EXPECT_EQ(saved.icon, "cart");
    EXPECT_TRUE(saved.pinned);
    EXPECT_EQ(saved.order, -2);
}

TEST(TagEditor, RefusedNamesKeepTheSheetWithTheFailureLine) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const Tag travel = *record(store.data(), "Travel");
    const std::int64_t revision = store.dataRevision();
    // One name for each ground of refusal: a comma, a name already in use (compared without case),
    // and spaces that trim to nothing.
    for (const char* typed : {"Food, drink", "phone", "   "}) {
        SCOPED_TRACE(typed);
        auto* editor = new TagEditor(demo.host.environment, travel, nullptr);
        editor->open();
        EXPECT_EQ(editor->titleLabel()->text(), "Edit tag");
        editor->nameField()->setText(typed);
        EXPECT_FALSE(editor->saveTag());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->failureLine()->text(), "Use a unique tag name without commas.");
        EXPECT_FALSE(editor->failureLine()->isHidden());
        // The text stays exactly as typed, so the user can correct it.
        EXPECT_EQ(editor->nameField()->text(), typed);
        delete editor;
    }
    EXPECT_EQ(store.dataRevision(), revision);
}

TEST(TagEditor, ARenameReachesTransactionsRulesWorkspacesAndBudgets) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    // Adds only the record and the uses in rules and in the Tax workspace. The transactions and
    // the budget checked below carry "Petrol" from the demo data.
    ASSERT_TRUE(store.perform("Name Petrol", [](AppData& d) {
        Tag petrol = TagListModel::newTag();
        petrol.name = "Petrol";
        d.tags.push_back(petrol);
        // Two names in one string: the rename has to replace the first and leave ", Tax" as it is.
        d.rules.modify_if([](const Rule&) { return true; }, [](Rule& r) { r.addTags = "Petrol, Tax"; });
        d.workspaces->modify_if([](const WorkspaceDefinition& w) { return w.name == "Tax"; },
                                [](WorkspaceDefinition& w) { w.tags.push_back("Petrol"); });
    }));
    auto* editor = new TagEditor(demo.host.environment, *record(store.data(), "Petrol"), nullptr);
    editor->open();
    editor->nameField()->setText("fuel");
    ASSERT_TRUE(editor->saveTag()) << store.error().value_or("");

    const AppData& library = store.data();
    // Both checks are needed: a rename that simply dropped the tag would pass the first one alone.
    EXPECT_FALSE(anyTransactionCarries(library, "Petrol"));
    EXPECT_TRUE(anyTransactionCarries(library, "Fuel"));
    EXPECT_EQ(library.rules[0].addTags, "Fuel, Tax");
    bool workspaceFollows = false;
    for (const WorkspaceDefinition& w : *library.workspaces)
        if (w.name == "Tax") workspaceFollows = std::find(w.tags.begin(), w.tags.end(), "Fuel") != w.tags.end();
    EXPECT_TRUE(workspaceFollows);
    ASSERT_TRUE(library.workflow);
    EXPECT_EQ(library.workflow->budgets[0].match, "Fuel");
    ASSERT_NE(record(library, "Fuel"), nullptr);
    EXPECT_EQ(record(library, "Petrol"), nullptr);
}

TEST(TagEditor, AColourOnlyChangeRenamesNothingAndAMadeUpTagSavesUnderItsDerivedID) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const Tag everyday = *record(store.data(), "Everyday");
    // A copy taken before the save, so each record can be compared with its earlier self
    // afterwards.
    const auto transactions = store.data().transactions;
    auto* editor = new TagEditor(demo.host.environment, everyday, nullptr);
    editor->open();
    emit editor->colorPicker()->activated(7);
    ASSERT_TRUE(editor->saveTag());
    EXPECT_EQ(record(store.data(), "Everyday")->color, "red");
    EXPECT_EQ(record(store.data(), "Everyday")->id, everyday.id);
    // No transaction was rewritten.
    ASSERT_EQ(store.data().transactions.size(), transactions.size());
    for (std::size_t i = 0; i < transactions.size(); ++i) EXPECT_TRUE(store.data().transactions.sameRecord(i, transactions, i));

    // "Private" is used on demo transactions without a record.
    ASSERT_EQ(record(store.data(), "Private"), nullptr);
    // The list also holds tags made up for names in use without a record, which is how "Private"
    // can be opened in an editor at all.
    const std::vector<Tag> listed = TagListModel::tags(store.data());
    const auto made = std::find_if(listed.begin(), listed.end(), [](const Tag& t) { return t.name == "Private"; });
    ASSERT_NE(made, listed.end());
    auto* madeUp = new TagEditor(demo.host.environment, *made, nullptr);
    madeUp->open();
    madeUp->pinSwitch()->setChecked(true);
    ASSERT_TRUE(madeUp->saveTag());
    ASSERT_NE(record(store.data(), "Private"), nullptr);
    // The id comes from the name, so the new record has the id the list already showed for it.
    EXPECT_EQ(record(store.data(), "Private")->id, TagListModel::madeUpID("Private"));
    EXPECT_TRUE(record(store.data(), "Private")->pinned);
}

TEST(TagEditor, ARenameTouchingALockedQuarterIsRefusedWithThePipelinesSentence) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    demo.lockFirstQuarter();
    // Clears any earlier error, so the sentence found below can only come from the refused save.
    store.setError(std::nullopt);
    auto* editor = new TagEditor(demo.host.environment, *record(store.data(), "Example Studio"), nullptr);
    editor->open();
    editor->nameField()->setText("Studio");
    EXPECT_FALSE(editor->saveTag());
    const std::string locked = "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.";
    EXPECT_EQ(store.error(), locked);
    EXPECT_EQ(editor->failureLine()->text().toStdString(), locked);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_NE(record(store.data(), "Example Studio"), nullptr);
    delete editor;
}

// A record merged or deleted while its editor is open is not brought back by saving it.
TEST(TagEditor, SavingATagDeletedMeanwhileIsRefused) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const Tag travel = *record(store.data(), "Travel");
    auto* editor = new TagEditor(demo.host.environment, travel, nullptr);
    editor->open();
    // With no replacement given, the tag is removed outright while the editor still holds its
    // copy.
    ASSERT_TRUE(store.changeTag(travel, std::nullopt, false));
    // Only the colour changes, so the name cannot be the reason for the refusal.
    emit editor->colorPicker()->activated(2);
    EXPECT_FALSE(editor->saveTag());
    EXPECT_EQ(store.error(), "This tag is no longer in the library.");
    EXPECT_EQ(editor->failureLine()->text(), "This tag is no longer in the library.");
    EXPECT_EQ(record(store.data(), "Travel"), nullptr);
    delete editor;
}

TEST(TagEditor, DismissingUnsavedChangesAsksFirst) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    store.setPanels(panels);
    const Tag travel = *record(store.data(), "Travel");
    auto* editor = new TagEditor(demo.host.environment, travel, nullptr);
    editor->open();
    // Typing the stored name in another case stores the same name: nothing to ask about.
    editor->nameField()->setText("travel");
    EXPECT_FALSE(editor->changed());
    emit editor->colorPicker()->activated(3);
    // Answers are button positions, used in order, one per Escape: 2 keeps the editor open, 1
    // closes it without saving.
    panels->alertAnswers = {2, 1};
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Save changes to this tag?");
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(record(store.data(), "Travel")->color, travel.color);
    // Both answers were used, so the second Escape asked again instead of closing at once.
    EXPECT_TRUE(panels->allAnswered());
}

}  // namespace
}  // namespace wexlet
