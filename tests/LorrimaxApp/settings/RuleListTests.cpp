// The rule list and its match preview over real Stores: run order, panel texts, delete with
// undo, and what one apply step changes (or refuses as a whole).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "kit/Kit.hpp"
#include "settings/RuleEditor.hpp"
#include "transactions/TagEntryField.hpp"
#include "settings/RuleList.hpp"
#include "settings/RulePreview.hpp"
#include "settings/TagEditor.hpp"
#include "settings/TagList.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"
#include "TagRuleTestSupport.hpp"

namespace wexlet {
namespace {

// Checks the rule list and the match preview from plain text functions up to live widgets. The
// first tests build rules and rows in memory and compare the model's strings and counts. The later
// ones click buttons over a Store and read the outcome from both sides: the store's data, notice
// and undo count, and the labels of the view that stayed open. Nothing refreshes a view by hand,
// so a passing check also shows that the view follows the store. Fixtures are declared before the
// views that use them, so local views are destroyed first.
Rule rule(const char* name, std::optional<std::int64_t> priority, const char* mode = "Suggested",
          std::vector<RuleCondition> conditions = {{"Merchant contains", "cafe"}}) {
    Rule r;
    r.name = name;
    r.priority = priority;
    r.mode = mode;
    r.conditions = std::move(conditions);
    return r;
}

// Merchant and description get the same text, so the row reads alike through both fields. The
// amount is in cents, so -450 stands for -4.50. Passing an empty currency makes a row that has
// none of its own.
Transaction row(const char* merchant, std::int64_t cents, const char* currency = "AUD") {
    Transaction t;
    t.merchant = merchant;
    t.source.description = merchant;
    t.source.date = *Day::parse("2025-03-02");
    t.source.amount = cents;
    t.currency = currency;
    return t;
}

// Reads the names from the labels on screen, in panel order, so one comparison covers both the
// text and the sorting.
std::vector<std::string> titles(const RulesView& view) {
    std::vector<std::string> names;
    for (const auto& panel : view.panels()) names.push_back(panel.panel->titleLabel()->text().toStdString());
    return names;
}

// Missing parts have their own form: no priority reads as 0, and no tags to add reads as a dash.
// Conditions are joined with AND in the order they were given.
TEST(RuleListModel, PanelTextsOfARule) {
    Rule small = rule("Coffee", std::nullopt, "Suggested", {{"Merchant contains", "cafe"}, {"Amount less than", "20"}});
    EXPECT_EQ(RuleListModel::subtitle(small), "Suggested · Merchant contains: cafe AND Amount less than: 20");
    EXPECT_EQ(RuleListModel::detailLine(small), "Priority 0 · Add: —");
    small.priority = -4;
    small.addTags = "Coffee, Food";
    EXPECT_EQ(RuleListModel::detailLine(small), "Priority -4 · Add: Coffee, Food");
    // With no conditions the separator still follows the mode, so the expected text ends in a
    // space.
    EXPECT_EQ(RuleListModel::subtitle(rule("Bare", 1, "Automatic", {})), "Automatic · ");
}

TEST(RulesView, ListsRulesInRunOrderAndFollowsTheLibrary) {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    Rule tieB = rule("Tie B", 3);
    Rule tieA = rule("Tie A", 3);
    // Both ties have priority 3 and B is added before A, so insertion order would list B first.
    // The fixed ids make the outcome repeatable: A has the lower one and is expected ahead.
    tieA.id = *UUID::parse("00000000-0000-4000-8000-000000000001");
    tieB.id = *UUID::parse("FFFFFFFF-0000-4000-8000-000000000001");
    ASSERT_TRUE(store.perform("Add rules", [&](AppData& d) {
        d.rules.push_back(rule("Five", 5));
        d.rules.push_back(rule("None", std::nullopt));
        d.rules.push_back(tieB);
        d.rules.push_back(rule("Minus one", -1));
        d.rules.push_back(tieA);
    }));
    RulesView view(library.host.environment);
    // A rule with no priority sorts as 0, which puts it between -1 and 3. The full order is -1, 0,
    // 3, 3, 5, although the rules were added as 5, none, 3, -1, 3.
    EXPECT_EQ(titles(view), (std::vector<std::string>{"Minus one", "None", "Tie A", "Tie B", "Five"}));
    const auto& first = view.panels()[0];
    EXPECT_EQ(first.panel->subtitleLabel()->text(), "Suggested · Merchant contains: cafe");
    EXPECT_NE(first.panel->findChild<Chip*>(), nullptr);
    EXPECT_EQ(first.panel->findChild<Chip*>()->text(), "Enabled");

    // Moving the priority from 5 to -2 puts the rule ahead of -1, so its panel has to travel from
    // last to first. A disabled rule keeps its place in the list and differs by its chip.
    ASSERT_TRUE(store.perform("Disable", [](AppData& d) {
        d.rules.modify_if([](const Rule& r) { return r.name == "Five"; }, [](Rule& r) {
            r.enabled = false;
            r.priority = -2;
        });
    }));
    EXPECT_EQ(titles(view).front(), "Five");
    // The panel is looked up again instead of through the reference taken before the change,
    // because an update may have rebuilt the panels.
    EXPECT_EQ(view.panels()[0].panel->findChild<Chip*>()->text(), "Disabled");
}

TEST(RulesView, DeleteWritesARecoveryPointAndUndoBringsTheRuleBack) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    RulesView view(demo.host.environment);
    ASSERT_EQ(view.panels().size(), 1u);
    // The id is copied before the click, since the panel that holds it is gone after the delete.
    const UUID id = view.panels()[0].id;
    // A transaction that names the rule keeps naming it.
    const UUID marked = store.data().transactions[0].id;
    ASSERT_TRUE(store.bulk({marked}, "Mark", [&](Transaction& t) { t.ruleID = id; }));
    // Counted after the marking step, so the difference of one below belongs to the delete alone.
    const std::size_t points = store.recoveryPoints().size();

    view.panels()[0].remove->click();
    EXPECT_EQ(store.notice(), "Delete rule");
    EXPECT_TRUE(store.data().rules.empty());
    EXPECT_TRUE(view.panels().empty());
    EXPECT_EQ(store.recoveryPoints().size(), points + 1);
    // The transaction keeps the id of a rule that is no longer there. Undo brings the rule back
    // under the same id, so the link holds again without touching the transaction.
    EXPECT_EQ(store.data().transactions[0].ruleID, id);

    ASSERT_TRUE(store.undo());
    ASSERT_EQ(store.data().rules.size(), 1u);
    EXPECT_EQ(store.data().rules[0].id, id);
    ASSERT_EQ(view.panels().size(), 1u);
    EXPECT_EQ(view.panels()[0].panel->titleLabel()->text(), "Postage for Example Studio");
}

TEST(RulesView, NewRuleAndEditOpenTheEditorOnTheirRule) {
    testing::DemoLibrary demo;
    demo.window.show();
    RulesView view(demo.host.environment, &demo.window);
    view.newRuleButton()->click();
    ASSERT_TRUE(view.editor());
    EXPECT_EQ(view.editor()->draft().name, "New rule");
    view.editor()->cancelButton()->click();
    EXPECT_EQ(demo.store->data().rules.size(), 1u);
    // The view lets go of a cancelled editor once events have run. Without this wait, the check
    // after the edit click could see the old editor instead of the new one.
    testing::processUntil([&] { return !view.editor(); });
    view.panels()[0].edit->click();
    ASSERT_TRUE(view.editor());
    EXPECT_EQ(view.editor()->draft().id, demo.store->data().rules[0].id);
    // The preview is opened while the editor is still up; both must point at the rule of the panel
    // that was clicked.
    view.panels()[0].preview->click();
    ASSERT_TRUE(view.preview());
    EXPECT_EQ(view.preview()->rule().id, demo.store->data().rules[0].id);
}

TEST(RulePreviewModel, OverlapsCountOnlyRulesOfTheSameMode) {
    AppData library;
    // The condition text is lower case, so these three match only if case is ignored. The bakery
    // row is the one that must stay out.
    for (const char* merchant : {"Cafe Luna", "Little Cafe", "Corner cafe"}) library.transactions.push_back(row(merchant, -450));
    library.transactions.push_back(row("Bakery", -800));
    const Rule automatic = rule("Cafes", 1, "Automatic");
    library.rules.push_back(automatic);
    library.rules.push_back(rule("Suggested cafes", 2, "Suggested"));
    const auto matched = RulePreviewModel::matches(library, automatic);
    ASSERT_EQ(matched.size(), 3u);
    EXPECT_EQ(RulePreviewModel::overlapCount(library, automatic, matched), 0u);
    // The suggested rule matched the same three rows and counted for nothing. A second automatic
    // rule with the same condition makes each of the three rows overlap, so the count goes from 0
    // to 3 on the same list of matches.
    library.rules.push_back(rule("More cafes", 3, "Automatic"));
    EXPECT_EQ(RulePreviewModel::overlapCount(library, automatic, matched), 3u);

    EXPECT_EQ(RulePreviewModel::title(3), "3 matching transactions");
    EXPECT_EQ(RulePreviewModel::overlapLine(0), "0 rows also match multiple rules. This action applies only the selected rule.");
    EXPECT_EQ(RulePreviewModel::applyAction(automatic), "Apply rule Cafes");
    EXPECT_EQ(RulePreviewModel::rowLine(library.transactions[0]), "Cafe Luna  2025-03-02");

    // The conditions are unchanged, so the empty result comes from the enabled flag.
    Rule disabled = automatic;
    disabled.enabled = false;
    EXPECT_EQ(RulePreviewModel::matches(library, disabled).size(), 0u);
}

TEST(RulePreviewModel, EachRowShowsItsOwnCurrency) {
    const Transaction dollars = row("Cafe NYC", -1250, "USD");
    // The second argument is a fallback for rows without a currency: the USD row ignores AUD,
    // while the row with an empty currency takes NZD. The inequality in between shows that the two
    // currencies format differently, without which the first check would prove little.
    EXPECT_EQ(RulePreviewModel::amountText(dollars, "AUD"), Money::currency(-1250, "USD"));
    EXPECT_NE(RulePreviewModel::amountText(dollars, "AUD"), Money::currency(-1250, "AUD"));
    EXPECT_EQ(RulePreviewModel::amountText(row("Cafe", -1250, ""), "NZD"), Money::currency(-1250, "NZD"));

    RulePreviewRows rows;
    RecordList<Transaction> list;
    list.push_back(dollars);
    rows.setRows(rule("Cafes", 1), list, "AUD");
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.data(rows.index(0), RulePreviewRows::amountRole).toString().toStdString(), Money::currency(-1250, "USD"));
    // This rule adds no tags, so the text starts with the rule's name. A rule with tags puts them
    // first, as the sheet test below expects.
    EXPECT_EQ(rows.data(rows.index(0), RulePreviewRows::changesRole).toString(),
              "Rule: Cafes; confidence: user-authored rule; modification time updated");
}

// A demo library with a rule for its SHELL purchases. The rule is not stored in the library, so
// the sheets work from the copy they are given. The store reference binds to the demo member and
// must stay declared after it.
struct ShellRule {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    Rule fuel = rule("Fuel", std::nullopt, "Manual Only", {{"Merchant contains", "SHELL"}});

    ShellRule() { fuel.addTags = "Fuel"; }
    // Counts transactions, not tags: the comparison adds 0 or 1 per row, and the name must match
    // exactly, including case.
    std::size_t fuelled() const {
        std::size_t count = 0;
        for (const Transaction& t : store.data().transactions)
            count += std::find(t.tags.begin(), t.tags.end(), "Fuel") != t.tags.end();
        return count;
    }
};

TEST(RulePreviewSheet, AppliesTheRuleToItsMatchesInOneUndoableStep) {
    ShellRule s;
    // Above the range on purpose: the applied rows must end at 100, not 150.
    s.fuel.workPercent = 150;
    auto* sheet = new RulePreviewSheet(s.demo.host.environment, s.fuel, &s.demo.window);
    sheet->open();
    const std::size_t matched = RulePreviewModel::matches(s.store.data(), s.fuel).size();
    // Guards against an empty test, since with no matches the per-row checks below would pass
    // without running.
    ASSERT_GT(matched, 10u);
    EXPECT_EQ(sheet->titleLabel()->text().toStdString(), std::to_string(matched) + " matching transactions");
    EXPECT_EQ(sheet->overlapLabel()->text(), "0 rows also match multiple rules. This action applies only the selected rule.");
    EXPECT_EQ(sheet->rows()->rowCount(), int(matched));
    EXPECT_TRUE(sheet->rows()->data(sheet->rows()->index(0), RulePreviewRows::changesRole).toString().startsWith("Tags: "));

    // The count is taken just before the click, so a rise of one means that many changed rows
    // share a single undo step.
    const std::size_t undo = s.store.undoCount();
    sheet->applyButton()->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(s.store.notice(), "Apply rule Fuel");
    EXPECT_EQ(s.store.undoCount(), undo + 1);
    // Equality works both ways: the matches were tagged, and no other row carries the tag.
    EXPECT_EQ(s.fuelled(), matched);
    for (const Transaction& t : s.store.data().transactions) {
        if (!RuleEngine::matches(s.fuel, t)) continue;
        EXPECT_EQ(t.workPercent, 100);
        EXPECT_EQ(t.ruleID, s.fuel.id);
        EXPECT_EQ(t.confidence, "User-authored rule");
    }
    ASSERT_TRUE(s.store.undo());
    EXPECT_EQ(s.fuelled(), 0u);
}

// One locked quarter among the matches is enough to stop the apply. The fixture's count of zero
// shows that rows outside the quarter were left alone too, so there is no partial result to undo.
TEST(RulePreviewSheet, ALockedMatchRefusesTheWholeApplyAndTheSheetStaysOpen) {
    ShellRule s;
    s.demo.lockFirstQuarter();
    auto* sheet = new RulePreviewSheet(s.demo.host.environment, s.fuel, &s.demo.window);
    sheet->open();
    EXPECT_FALSE(sheet->applyRule());
    const std::string locked = "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.";
    EXPECT_EQ(s.store.error(), locked);
    EXPECT_EQ(sheet->failureLine()->text().toStdString(), locked);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(s.fuelled(), 0u);
}

TEST(RulePreviewSheet, ADisabledRuleMatchesNothingAndStillRecordsItsStep) {
    ShellRule s;
    s.fuel.enabled = false;
    // A sentence from an earlier failure does not keep the sheet open after a good apply.
    s.store.setError("An earlier failure.");
    auto* sheet = new RulePreviewSheet(s.demo.host.environment, s.fuel, &s.demo.window);
    sheet->open();
    EXPECT_EQ(sheet->titleLabel()->text(), "0 matching transactions");
    EXPECT_EQ(sheet->rows()->rowCount(), 0);
    // No row changes here, yet the revision must rise by one: an apply without matches still
    // counts as a step.
    const std::int64_t revision = s.store.dataRevision();
    EXPECT_TRUE(sheet->applyRule());
    EXPECT_EQ(s.store.notice(), "Apply rule Fuel");
    EXPECT_EQ(s.store.dataRevision(), revision + 1);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST(RulePreviewSheet, FollowsTheLibraryWhileOpen) {
    ShellRule s;
    auto* sheet = new RulePreviewSheet(s.demo.host.environment, s.fuel, &s.demo.window);
    const int before = sheet->rows()->rowCount();
    // The id is copied because the rename takes this row out of the list. The new merchant no
    // longer contains SHELL, so exactly one row drops out.
    const UUID first = sheet->rows()->rows()[0].id;
    ASSERT_TRUE(s.store.bulk({first}, "Rename merchant", [](Transaction& t) { t.merchant = "Caltex"; }));
    EXPECT_EQ(sheet->rows()->rowCount(), before - 1);
    // This sheet was never opened or closed, so the test deletes it; Qt then also takes it off its
    // parent's list of children.
    delete sheet;
}

// The whole path on the demo library: a new rule from the list, its preview and apply, then a
// rename of its tag that the rule's panel follows.
TEST(RulesView, ARuleSavedPreviewedAppliedAndItsTagRenamed) {
    ShellRule s;
    RulesView view(s.demo.host.environment, &s.demo.window);
    view.newRuleButton()->click();
    RuleEditor* editor = view.editor();
    ASSERT_TRUE(editor);
    editor->nameField()->setText("Fuel");
    // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand for
    // the editor to see a user's edit.
    emit editor->nameField()->textEdited("Fuel");
    editor->conditionRows()[0].value->setText("SHELL");
    emit editor->conditionRows()[0].value->textEdited("SHELL");
    // Typed in lower case, yet the panel must show Fuel, so the spelling is settled on the way to
    // the saved rule.
    QTest::keyClicks(editor->addTagsField()->lineEdit(), "fuel");
    ASSERT_TRUE(editor->saveRule());
    ASSERT_EQ(view.panels().size(), 2u);
    const auto fuel = std::find_if(view.panels().begin(), view.panels().end(),
                                   [](const auto& p) { return p.panel->titleLabel()->text() == "Fuel"; });
    ASSERT_NE(fuel, view.panels().end());
    EXPECT_EQ(fuel->detail->text(), "Priority 0 · Add: Fuel");

    fuel->preview->click();
    ASSERT_TRUE(view.preview());
    EXPECT_EQ(view.preview()->rows()->rowCount(), int(RulePreviewModel::matches(s.store.data(), view.preview()->rule()).size()));
    EXPECT_TRUE(view.preview()->applyRule());
    EXPECT_GT(s.fuelled(), 10u);

    // The first tag is just a starting value for the search; the assertion after the loop proves
    // that Fuel was really found.
    Tag record = TagListModel::tags(s.store.data()).front();
    for (const Tag& t : TagListModel::tags(s.store.data()))
        if (t.name == "Fuel") record = t;
    ASSERT_EQ(record.name, "Fuel");
    auto* rename = new TagEditor(s.demo.host.environment, record, nullptr);
    rename->nameField()->setText("Diesel");
    ASSERT_TRUE(rename->saveTag()) << s.store.error().value_or("");
    // The rename changes the tag, not the rule, so the panel is still titled Fuel while its detail
    // line says Diesel. It is searched for afresh because the earlier iterator may not survive an
    // update of the panels.
    const auto renamed = std::find_if(view.panels().begin(), view.panels().end(),
                                      [](const auto& p) { return p.panel->titleLabel()->text() == "Fuel"; });
    ASSERT_NE(renamed, view.panels().end());
    EXPECT_EQ(renamed->detail->text(), "Priority 0 · Add: Diesel");
    // The applied transactions were renamed as well, so none still carries the old tag.
    EXPECT_EQ(s.fuelled(), 0u);
}

}  // namespace
}  // namespace wexlet
