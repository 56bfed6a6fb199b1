// The rule editor: when it may save, its stepper and pickers, and what one "Save rule" stores,
// over the demo library.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "settings/RuleEditor.hpp"
#include "transactions/TagEntryField.hpp"
#include "TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/DiskWrites.hpp"

namespace wexlet {
namespace {

// Checks the rule editor in two layers: RuleEditorModel on plain values, with withValue building
// the rules, then the RuleEditor sheet over the demo library held by Editing. Each editor works on
// a draft of the rule it is given, and the stored rules change only when a save succeeds, by the
// button, by saveRule or from the question asked on closing. A save replaces a listed rule in
// place or appends a new one, and is refused if the rule was deleted in the meantime. After a
// refusal the sheet stays open with its draft, so the same editor can try again.
Rule withValue(const char* name, std::vector<RuleCondition> conditions) {
    Rule rule;
    rule.name = name;
    rule.conditions = std::move(conditions);
    return rule;
}

TEST(RuleEditorModel, SaveNeedsANameAndAValueInEveryConditionWithBlanksCountingAsText) {
    struct Case {
        const char* name;
        Rule rule;
        bool canSave;
        // What the closing question says the draft lacks.
        const char* missing;
    };
    // A default Rule already has a name and one condition with an empty value, which is why the
    // first case lacks a value and not a name. Text made of blanks passes because only empty
    // strings count as missing. One empty value among several is enough to refuse.
    const Case cases[] = {
        {"a new rule", Rule{}, false, "Give every condition a value to save the rule."},
        {"a value typed", withValue("Fuel", {{"Merchant contains", "SHELL"}}), true, ""},
        {"a name of blanks", withValue("   ", {{"Merchant contains", "SHELL"}}), true, ""},
        {"a value of blanks", withValue("Fuel", {{"Merchant contains", "  "}}), true, ""},
        {"no name", withValue("", {{"Merchant contains", "SHELL"}}), false, "Give the rule a name to save it."},
        {"no condition", withValue("Fuel", {}), false, "Add a condition to save the rule."},
        {"one empty value of two", withValue("Fuel", {{"Merchant contains", "SHELL"}, {"Amount less than", ""}}), false,
         "Give every condition a value to save the rule."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuleEditorModel::canSave(c.rule), c.canSave);
        // The two answers have to agree: in these cases the sentence is empty exactly where the
        // rule can be saved.
        EXPECT_EQ(RuleEditorModel::incomplete(c.rule), c.missing);
    }
}

TEST(RuleEditorModel, PriorityStepsFromNoneAndStopsAtTheBounds) {
    struct Case {
        std::optional<std::int64_t> priority;
        int delta;
        std::int64_t stored;
    };
    // A missing priority counts as 0, so one step down stores -1. Results are held between -1000
    // and 1000: 999 + 1 gives 1000, and another step up stays there.
    const Case cases[] = {{std::nullopt, -1, -1}, {std::nullopt, 1, 1},  {5, -1, 4},
                          {1000, 1, 1000},        {-1000, -1, -1000}, {999, 1, 1000}};
    for (const Case& c : cases) {
        // -9999 only labels the cases without a priority in the trace; the step itself gets the
        // empty optional.
        SCOPED_TRACE(c.priority.value_or(-9999));
        EXPECT_EQ(RuleEditorModel::step(c.priority, c.delta), c.stored);
    }
    // The label shows 0 for a rule without a priority, although nothing is stored for it.
    Rule none;
    EXPECT_EQ(RuleEditorModel::priorityLabel(none), "Priority 0 · higher runs later");
    none.priority = -3;
    EXPECT_EQ(RuleEditorModel::priorityLabel(none), "Priority -3 · higher runs later");
}

TEST(RuleEditorModel, OptionListsAndTheWorkShareField) {
    const auto& tax = RuleEditorModel::taxOptions();
    // The size is asserted before entries are read by index. The order matters too, because the
    // pickers report a choice by its position in these lists.
    ASSERT_EQ(tax.size(), 11u);
    EXPECT_EQ(tax[0].label, "Unchanged");
    // "Unchanged" has no value, so choosing it leaves the rule without a tax status.
    EXPECT_FALSE(tax[0].value);
    EXPECT_EQ(tax[1].label, "Tax not assessed");
    EXPECT_EQ(tax[1].value, TaxStatus::unreviewed);
    EXPECT_EQ(tax[10].label, "Review Later");
    const auto& gst = RuleEditorModel::gstOptions();
    ASSERT_EQ(gst.size(), 6u);
    EXPECT_EQ(gst[0].label, "Unchanged");
    EXPECT_EQ(gst[3].label, "GST-free");
    EXPECT_EQ(RuleEditorModel::modes(), (std::vector<std::string>{"Automatic", "Suggested", "Manual Only"}));
    EXPECT_EQ(RuleEditorModel::conditionFields().size(), 10u);

    struct Case {
        const char* text;
        std::optional<std::int64_t> stored;
    };
    // The number is kept without a range check, so 150 and -5 are stored as typed; the mapping
    // editor refuses such values. Text that is not wholly a number gives no share, so "4x" is not
    // read as 4.
    const Case cases[] = {{"", std::nullopt}, {"150", 150}, {"40", 40}, {"-5", -5}, {"4x", std::nullopt}, {"abc", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RuleEditorModel::workPercent(c.text), c.stored);
    }
}

// The demo library with a short way to its store. It also owns the window that serves as parent of
// the editors.
struct Editing {
    testing::DemoLibrary demo;
    Store& store = *demo.store;

    // Finds a rule by id in the store's present data, or returns null. The pointer leads into the
    // store's own list, so look it up again after a save and do not keep it.
    const Rule* stored(const UUID& id) const {
        for (const Rule& rule : store.data().rules)
            if (rule.id == id) return &rule;
        return nullptr;
    }
};

TEST(RuleEditor, ANewRuleSavesOnceAValueIsTypedWithItsPickersAndStepper) {
    Editing e;
    const std::size_t before = e.store.data().rules.size();
    // The window is the parent and owns the editor, so the tests create editors with new and do
    // not delete them.
    auto* editor = new RuleEditor(e.demo.host.environment, Rule{}, &e.demo.window);
    // open returns at once, unlike exec, so the test can go on working in the sheet.
    editor->open();
    EXPECT_EQ(editor->nameField()->text(), "New rule");
    EXPECT_EQ(editor->modePicker()->currentText(), "Suggested");
    EXPECT_TRUE(editor->enabledSwitch()->isChecked());
    EXPECT_EQ(editor->priorityLabel()->text(), "Priority 0 · higher runs later");
    ASSERT_EQ(editor->conditionRows().size(), 1u);
    EXPECT_EQ(editor->conditionRows()[0].field->currentText(), "Merchant contains");
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    QTest::keyClicks(editor->conditionRows()[0].value, "SHELL");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // Removing the last condition disables Save; a new one is empty and keeps it disabled.
    editor->conditionRows()[0].remove->click();
    EXPECT_TRUE(editor->conditionRows().empty());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->addConditionButton()->click();
    // The count is asserted before row 0 is used, since the list was empty a moment ago.
    ASSERT_EQ(editor->conditionRows().size(), 1u);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->conditionRows()[0].value, "SHELL");

    // The draft has no priority yet, so the step counts from 0 and gives -1; the step of 2 below
    // then leads to 1.
    editor->priorityStepper()->stepDown();
    EXPECT_EQ(editor->draft().priority, -1);
    EXPECT_EQ(editor->priorityLabel()->text(), "Priority -1 · higher runs later");
    editor->priorityStepper()->stepBy(2);
    EXPECT_EQ(editor->draft().priority, 1);
    editor->priorityStepper()->setValue(1000);
    editor->priorityStepper()->stepUp();
    EXPECT_EQ(editor->draft().priority, 1000);
    // The lower bound is tried last, and its -1000 is the priority expected in the saved rule
    // further down.
    editor->priorityStepper()->setValue(-1000);
    editor->priorityStepper()->stepDown();
    EXPECT_EQ(editor->draft().priority, -1000);

    editor->nameField()->clear();
    QTest::keyClicks(editor->nameField(), "Fuel");
    // Only the signal is sent, without moving the picker, so the editor has to take the choice
    // from the index it receives: entry 1 of the tax options is "Tax not assessed", stored as
    // unreviewed.
    emit editor->taxPicker()->activated(1);
    emit editor->gstPicker()->activated(2);
    QTest::keyClicks(editor->workPercentField(), "150");
    QTest::keyClicks(editor->addTagsField()->lineEdit(), "fuel ,  Fuel, car");

    // The id is read before saving, and the stored rule must carry the same one: saving adds the
    // draft itself and makes no new id.
    const UUID id = editor->draft().id;
    editor->saveButton()->click();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(e.store.notice(), "Save rule");
    // Exactly one rule is added, and it stands at the end of the list.
    ASSERT_EQ(e.store.data().rules.size(), before + 1);
    const Rule& saved = e.store.data().rules.back();
    EXPECT_EQ(saved.id, id);
    EXPECT_EQ(saved.name, "Fuel");
    EXPECT_EQ(saved.priority, -1000);
    EXPECT_EQ(saved.tax, TaxStatus::unreviewed);
    EXPECT_EQ(saved.gst, GSTTreatment::gst);
    EXPECT_EQ(saved.workPercent, 150);
    // Sorted as typed, then respelt: "fuel" and "Fuel" are one tag.
    EXPECT_EQ(saved.addTags, "Fuel, Car");
    ASSERT_EQ(saved.conditions.size(), 1u);
    EXPECT_EQ(saved.conditions[0].value, "SHELL");
}

TEST(RuleEditor, TagsToAddTakeTheLibrarysSpellingAndUnchangedStoresNoStatus) {
    Editing e;
    // The library gets the spelling "Food" first, so the typed "food" has a known tag to be
    // matched with.
    ASSERT_TRUE(e.store.perform("Add tag", [](AppData& d) {
        Tag food;
        food.name = "Food";
        d.tags.push_back(food);
    }));
    // A copy: the status is set only in the rule given to the editor, so "Unchanged" has a value
    // to remove from the draft.
    Rule existing = e.store.data().rules[0];
    existing.tax = TaxStatus::excluded;
    auto* editor = new RuleEditor(e.demo.host.environment, existing, &e.demo.window);
    editor->open();
    EXPECT_EQ(editor->taxPicker()->currentText(), "Excluded");
    emit editor->taxPicker()->activated(0);
    // Everything is selected first, so the keys replace the tags the rule already had and do not
    // add to them.
    editor->addTagsField()->lineEdit()->selectAll();
    QTest::keyClicks(editor->addTagsField()->lineEdit(), "food ,  Food");
    ASSERT_TRUE(editor->saveRule());
    // Saving an existing rule keeps its place.
    const Rule& saved = e.store.data().rules[0];
    EXPECT_EQ(saved.id, existing.id);
    EXPECT_EQ(saved.addTags, "Food");
    EXPECT_FALSE(saved.tax);
}

TEST(RuleEditor, CancelStoresNothing) {
    Editing e;
    const Rule original = e.store.data().rules[0];
    // An unchanged revision at the end shows that the store was not written at all, which
    // comparing single fields would not.
    const std::int64_t revision = e.store.dataRevision();
    auto* editor = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    editor->open();
    QTest::keyClicks(editor->nameField(), " changed");
    editor->priorityStepper()->stepUp();
    editor->cancelButton()->click();
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(e.store.dataRevision(), revision);
    EXPECT_EQ(e.store.data().rules[0].name, original.name);
    // The demo rule has no priority, so a step that leaked out of the draft would show up here as
    // 1.
    EXPECT_FALSE(e.store.data().rules[0].priority);
}

// A refused save keeps the sheet open with the user's input and the store's sentence.
TEST(RuleEditor, ARefusedSaveKeepsTheSheetAndTheDraft) {
    Editing e;
    const Rule original = e.store.data().rules[0];
    auto* editor = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    editor->open();
    editor->nameField()->clear();
    QTest::keyClicks(editor->nameField(), "Renamed rule");
    editor->conditionRows()[0].value->clear();
    QTest::keyClicks(editor->conditionRows()[0].value, "Post");

    // Makes the very first disk write fail. The writes are healed right after the save and before
    // the checks, because an assertion that leaves the test early would otherwise keep the disk
    // failing for the tests that follow.
    DiskWrites::failAfter(0);
    const bool saved = editor->saveRule();
    DiskWrites::heal();
    EXPECT_FALSE(saved);
    // The error is dereferenced below, so the test has to stop here if there is none.
    ASSERT_TRUE(e.store.error());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(editor->failureLine()->text().toStdString(), *e.store.error());
    EXPECT_FALSE(editor->failureLine()->isHidden());
    EXPECT_EQ(editor->draft().name, "Renamed rule");
    EXPECT_EQ(editor->nameField()->text(), "Renamed rule");
    // The rule in memory keeps its old name too, so the failed write did not leave the store ahead
    // of the disk.
    EXPECT_EQ(e.stored(original.id)->name, original.name);

    // The kept draft saves once the disk is well again.
    EXPECT_TRUE(editor->saveRule());
    EXPECT_EQ(e.stored(original.id)->name, "Renamed rule");
    EXPECT_EQ(e.stored(original.id)->conditions[0].value, "Post");
}

// A rule deleted while its editor is open is not brought back by saving the editor.
TEST(RuleEditor, SavingARuleDeletedMeanwhileIsRefused) {
    Editing e;
    const Rule original = e.store.data().rules[0];
    auto* editor = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    editor->open();
    // Deletes behind the open editor's back. Clearing the list also makes the closing count
    // simple: one rule is left, the new one.
    ASSERT_TRUE(e.store.perform("Delete rule", original.id, false, true, [](AppData& d) { d.rules.clear(); }));
    EXPECT_FALSE(editor->saveRule());
    EXPECT_EQ(e.store.error(), "This rule is no longer in the library.");
    EXPECT_EQ(editor->failureLine()->text(), "This rule is no longer in the library.");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(e.store.data().rules.empty());
    // A new rule, listed nowhere when its editor opened, is added.
    Rule fresh = withValue("Fresh", {{"Merchant contains", "x"}});
    auto* adding = new RuleEditor(e.demo.host.environment, fresh, &e.demo.window);
    // saveRule also works on an editor that was not opened.
    EXPECT_TRUE(adding->saveRule());
    EXPECT_EQ(e.store.data().rules.size(), 1u);
}

// Escape with unsaved changes asks before the draft is dropped; "Cancel" and an unchanged draft
// close at once.
TEST(RuleEditor, DismissingUnsavedChangesAsksFirst) {
    Editing e;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    // Installed before the first editor is made, so each question raised by Escape is recorded and
    // answered from the script.
    e.store.setPanels(panels);
    const Rule original = e.store.data().rules[0];

    auto* unchanged = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    unchanged->open();
    // Nothing was typed, so Escape closes the sheet without a question. An unexpected question
    // would show up in the alerts.
    QTest::keyClick(unchanged, Qt::Key_Escape);
    EXPECT_EQ(unchanged->result(), QDialog::Rejected);
    EXPECT_TRUE(panels->alerts.empty());

    auto* editor = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    editor->open();
    QTest::keyClicks(editor->nameField(), " v2");
    EXPECT_TRUE(editor->changed());
    // Each answer is the position of a button in the list checked below, and each Escape uses up
    // one answer.
    panels->alertAnswers = {2, 1};  // "Keep editing", then "Discard"
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Save changes to this rule?");
    EXPECT_EQ(panels->alerts[0].buttons, (std::vector<std::string>{"Save", "Discard", "Keep editing"}));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->draft().name, original.name + " v2");
    // The same sheet is dismissed a second time, which shows that "Keep editing" left it working
    // and that it asks again.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(e.stored(original.id)->name, original.name);

    // Starts from the original rule again, which still matches the store because the previous
    // draft was discarded.
    auto* saving = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    saving->open();
    QTest::keyClicks(saving->nameField(), " v3");
    panels->alertAnswers = {0};  // "Save"
    QTest::keyClick(saving, Qt::Key_Escape);
    EXPECT_EQ(saving->result(), QDialog::Accepted);
    EXPECT_EQ(e.stored(original.id)->name, original.name + " v3");

    auto* cancelled = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    cancelled->open();
    QTest::keyClicks(cancelled->nameField(), " v4");
    cancelled->cancelButton()->click();
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    // Two questions came from the sheet dismissed twice and one from the saved one. The unchanged
    // and the cancelled sheets asked nothing.
    EXPECT_EQ(panels->alerts.size(), 3u);
    EXPECT_TRUE(panels->allAnswered());

    // A draft that cannot be saved is not offered "Save": the question says what it lacks,
    // and its Return and Escape both keep editing.
    const std::string storedName = e.stored(original.id)->name;
    auto* unnamed = new RuleEditor(e.demo.host.environment, original, &e.demo.window);
    unnamed->open();
    unnamed->nameField()->selectAll();
    QTest::keyClick(unnamed->nameField(), Qt::Key_Backspace);
    // The question depends on the name being empty, so the test stops here if the key did not
    // reach the field.
    ASSERT_TRUE(unnamed->draft().name.empty());
    // The buttons stand in a different order here: 0 keeps editing and 1 discards, where the
    // earlier question has "Save" at 0.
    panels->alertAnswers = {0, 1};  // "Keep editing", then "Discard changes"
    QTest::keyClick(unnamed, Qt::Key_Escape);
    ASSERT_EQ(panels->alerts.size(), 4u);
    EXPECT_EQ(panels->alerts[3].title, "This rule cannot be saved yet.");
    EXPECT_EQ(panels->alerts[3].informative, "Give the rule a name to save it.");
    EXPECT_EQ(panels->alerts[3].buttons, (std::vector<std::string>{"Keep editing", "Discard changes"}));
    // Both keys lead to button 0, so pressing either by habit cannot throw the draft away.
    EXPECT_EQ(panels->alerts[3].escapeAnswer(), std::optional<std::size_t>(0));
    EXPECT_EQ(panels->alerts[3].returnAnswer(), std::optional<std::size_t>(0));
    EXPECT_TRUE(unnamed->isVisible());
    QTest::keyClick(unnamed, Qt::Key_Escape);
    EXPECT_EQ(unnamed->result(), QDialog::Rejected);
    EXPECT_EQ(e.stored(original.id)->name, storedName);
    EXPECT_TRUE(panels->allAnswered());
}

}  // namespace
}  // namespace wexlet
