// The tag list: which tags it lists, their counts, order and search, and the merge and delete
// steps, over real Stores.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "kit/Kit.hpp"
#include "settings/TagList.hpp"
#include "TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"

namespace wexlet {
namespace {

// Follows tags from library to screen in three stages: TagListModel works out the list, counts,
// order, search and merge targets from an AppData; TagTableModel holds those rows and filters
// them; TagsView shows them and runs merge and delete as store steps. The first two are tested on
// small libraries built by hand, the view on the demo library or an emptied one. View tests change
// the store and then read both the store and the view's rows, so they also show that the rows
// follow a change without being told to reload.
Tag tag(const char* name, bool pinned = false, std::int64_t order = 0) {
    Tag t = TagListModel::newTag();
    t.name = name;
    t.pinned = pinned;
    t.order = order;
    return t;
}

Transaction tagged(std::vector<std::string> tags) {
    Transaction t;
    t.tags = std::move(tags);
    return t;
}

std::vector<std::string> names(const std::vector<Tag>& tags) {
    std::vector<std::string> out;
    for (const Tag& t : tags) out.push_back(t.name);
    return out;
}

// Reads the rows the table currently offers, after the search; allTags() on the same model ignores
// the search.
std::vector<std::string> shown(const TagTableModel& model) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) out.push_back(model.tagAt(row).name);
    return out;
}

TEST(TagListModel, ListsRecordsAndNamesInUseWithTheirCounts) {
    AppData library;
    library.tags.push_back(tag("Food"));
    // "Taxi" stands twice on one transaction and must add one to its count. "food" and "Food" are
    // different names here, each with its own count.
    library.transactions.push_back(tagged({"food", "Food", "Taxi", "Taxi"}));
    library.transactions.push_back(tagged({"Food"}));
    Transaction excluded = tagged({"Taxi"});
    excluded.excluded = true;
    library.transactions.push_back(excluded);
    Receipt receipt;
    receipt.tags = {"Receipt only"};
    library.receipts.push_back(receipt);
    Rule rule;
    // Names in a rule are split at commas and trimmed, giving "Rule only" and "Food"; the latter
    // already has a record and is not listed again. A name found only in removeTags is not listed.
    rule.addTags = " Rule only ,Food";
    rule.removeTags = "Removed only";
    library.rules.push_back(rule);

    const std::vector<Tag> tags = TagListModel::tags(library);
    EXPECT_EQ(names(tags), (std::vector<std::string>{"food", "Food", "Receipt only", "Rule only", "Taxi"}));
    const auto counts = TagListModel::counts(library);
    // A name missing from the map reads as 0, so the checks hold whether unused names are left out
    // or stored with a zero.
    const auto count = [&](const std::string& name) {
        const auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    };
    EXPECT_EQ(count("Food"), 2);
    EXPECT_EQ(count("food"), 1);
    EXPECT_EQ(count("Taxi"), 2);  // once per transaction, excluded ones included
    EXPECT_EQ(count("Receipt only"), 0);
    EXPECT_EQ(count("Rule only"), 0);

    // A made-up tag is blue, "tag", unpinned, order 0, under the id its name derives.
    const Tag& madeUp = tags[0];
    // Written out in full so that a change in how ids are derived shows up here; comparing with
    // madeUpID() alone would pass with any derivation.
    EXPECT_EQ(madeUp.id.text(), "C1F02658-2FE6-E8CB-620D-0C85A72FE421");
    EXPECT_EQ(madeUp.id, TagListModel::madeUpID("food"));
    EXPECT_EQ(madeUp.color, "blue");
    EXPECT_EQ(madeUp.icon, "tag");
    EXPECT_FALSE(madeUp.pinned);
    EXPECT_EQ(madeUp.order, 0);
    // A second listing gives the same id, so a made-up tag can be recognised from one listing to
    // the next although nothing is stored for it.
    EXPECT_EQ(TagListModel::tags(library)[0].id, madeUp.id);
}

TEST(TagListModel, OrderSearchAndMergeTargets) {
    AppData library;
    library.tags.push_back(tag("Tag 10"));
    library.tags.push_back(tag("Late", true, 9));
    library.tags.push_back(tag("Tag 2"));
    library.tags.push_back(tag("Early", false, -1));
    library.tags.push_back(tag("Food"));
    library.tags.push_back(tag("FOOD"));
    library.tags.push_back(tag("Fóod"));
    const std::vector<Tag> tags = TagListModel::tags(library);
    // Pinned tags come first whatever their order number, so "Late" with 9 precedes "Early" with
    // -1. Next comes the order number, then the name, with digits compared as numbers: "Tag 2"
    // before "Tag 10".
    EXPECT_EQ(names(tags), (std::vector<std::string>{"Late", "Early", "Food", "FOOD", "Fóod", "Tag 2", "Tag 10"}));

    struct Case {
        const char* search;
        std::vector<std::string> shown;
    };
    // Search ignores case but not accents, so "foo" misses "Fóod". Spaces count: " foo" finds
    // nothing, and "tag " finds the names with a space after "Tag". An empty search shows the
    // whole list.
    const Case cases[] = {
        {"foo", {"Food", "FOOD"}},
        {" foo", {}},
        {"tag ", {"Tag 2", "Tag 10"}},
        {"", names(tags)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        std::vector<std::string> found;
        // The filter returns positions in the given list, not tags, and keeps the list's order.
        for (const std::size_t i : TagListModel::filtered(tags, c.search)) found.push_back(tags[i].name);
        EXPECT_EQ(found, c.shown);
    }
    // Only the tag being merged, "Food", is left out. "FOOD" and "Fóod" remain as targets, so
    // spellings of one word can be merged.
    const std::vector<Tag> targets = TagListModel::mergeTargets(tags, tags[2]);
    EXPECT_EQ(names(targets), (std::vector<std::string>{"Late", "Early", "FOOD", "Fóod", "Tag 2", "Tag 10"}));
}

TEST(TagTableModel, FiveThousandNamesAreFilteredFromTheCachedRows) {
    const QLocale before;
    // The count column is formatted by the default locale; fixing it to Australian English makes
    // "1,234" the expected text on any machine. The old default is put back at the end, as it is
    // shared by the whole process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    AppData library;
    for (int i = 0; i < 5000; ++i) library.tags.push_back(tag(("Tag " + std::to_string(i)).c_str()));
    for (int i = 0; i < 1234; ++i) library.transactions.push_back(tagged({"Tag 7"}));
    TagTableModel model;
    model.setLibrary(library);
    ASSERT_EQ(model.rowCount(), 5000);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.tagAt(0).name, "Tag 0");
    // As plain text "Tag 999" would come last; comparing digits as numbers puts 4999 there.
    EXPECT_EQ(model.tagAt(4999).name, "Tag 4999");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Transactions");
    model.setSearch("Tag 7");
    // "Tag 7", "Tag 70".."Tag 79", "Tag 700".."Tag 799": 1 + 10 + 100.
    ASSERT_EQ(model.rowCount(), 111);
    EXPECT_EQ(model.tagAt(0).name, "Tag 7");
    EXPECT_EQ(model.data(model.index(0, TagTableModel::countColumn), Qt::DisplayRole).toString(), "1,234");
    EXPECT_EQ(model.data(model.index(1, TagTableModel::countColumn), Qt::DisplayRole).toString(), "0");
    EXPECT_EQ(model.data(model.index(0, TagTableModel::tagColumn), TagTableModel::colorRole).value<QColor>(), tagTint("blue"));
    // A new library keeps the search.
    library.tags.push_back(tag("Tag 7000"));
    // "Tag 7000" contains "Tag 7", so the 111 matches become 112 without the search being set
    // again.
    model.setLibrary(library);
    EXPECT_EQ(model.rowCount(), 112);
    model.setSearch("");
    EXPECT_EQ(model.rowCount(), 5001);
    QLocale::setDefault(before);
}

// The order of the members matters: the store reference and the view are built from demo, so demo
// comes first, and the view is destroyed before it.
struct TagScreen {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    TagsView view{demo.host.environment};

    TagScreen() { store.setPanels(panels); }
    // The name must be listed, as the result of the search is used directly. The reference leads
    // into the view's rows and lasts only until they are rebuilt.
    const Tag& row(const std::string& name) const {
        const auto& all = view.rows()->allTags();
        return *std::find_if(all.begin(), all.end(), [&](const Tag& t) { return t.name == name; });
    }
    // Counts occurrences, so a name standing twice on a transaction adds two, unlike
    // TagListModel::counts.
    std::size_t carrying(const std::string& name) const {
        std::size_t n = 0;
        for (const Transaction& t : store.data().transactions) n += std::count(t.tags.begin(), t.tags.end(), name);
        return n;
    }
};

TEST(TagsView, SearchFiltersTheTableAndNewTagOpensTheEditor) {
    TagScreen s;
    EXPECT_EQ(s.view.searchField()->placeholderText(), "Find a tag");
    EXPECT_EQ(s.view.table()->model()->rowCount(), int(s.view.rows()->allTags().size()));
    // The demo's pinned tags come first, in their order.
    EXPECT_EQ(s.view.rows()->tagAt(0).name, "Everyday");
    s.view.searchField()->setText("tra");
    EXPECT_EQ(shown(*s.view.rows()), (std::vector<std::string>{"Travel"}));
    s.view.newTagButton()->click();
    ASSERT_TRUE(s.view.editor());
    EXPECT_EQ(s.view.editor()->titleLabel()->text(), "New tag");
}

TEST(TagsView, MergingCoffeeIntoCafeLeavesNoCoffee) {
    TagScreen s;
    ASSERT_TRUE(s.store.perform("Coffee and Cafe", [](AppData& d) {
        d.tags.push_back(tag("Coffee"));
        d.tags.push_back(tag("Cafe"));
        d.transactions.modify_if([](const Transaction& t) { return t.merchant.find("Bakers") != std::string::npos; },
                                 [](Transaction& t) { t.tags.push_back("Coffee"); });
        // Gives the first transaction both names, so that the merge has to leave one "Cafe" there
        // and not two.
        d.transactions.edit(0).tags = {"Cafe", "Coffee"};
    }));
    const std::size_t coffee = s.carrying("Coffee");
    // The first transaction alone accounts for one; more than one proves that the "Bakers"
    // merchants matched as well.
    ASSERT_GT(coffee, 1u);
    // The merge menu offers every other tag, whatever the search shows.
    s.view.searchField()->setText("Coffee");
    // Made without a parent, so the test owns the menu and frees it.
    std::unique_ptr<QMenu> menu(s.view.moreMenu(s.row("Coffee"), nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Delete tag…");
    QMenu* mergeInto = menu->actions()[0]->menu();
    ASSERT_NE(mergeInto, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "Merge into");
    EXPECT_EQ(mergeInto->actions().size(), qsizetype(s.view.rows()->allTags().size() - 1));
    QAction* cafe = nullptr;
    for (QAction* action : mergeInto->actions()) {
        EXPECT_NE(action->text(), "Coffee");
        if (action->text() == "Cafe") cafe = action;
    }
    ASSERT_NE(cafe, nullptr);
    cafe->trigger();

    EXPECT_EQ(s.store.notice(), "Merge tag");
    EXPECT_EQ(s.carrying("Coffee"), 0u);
    EXPECT_EQ(s.store.data().transactions[0].tags, (std::vector<std::string>{"Cafe"}));
    for (const Tag& t : s.store.data().tags) EXPECT_NE(t.name, "Coffee");
    // The search still says "Coffee", so an empty table shows that the rows were refreshed after
    // the merge.
    EXPECT_TRUE(shown(*s.view.rows()).empty());
}

TEST(TagsView, DeleteAsksThenKeepsTheTransactionsAndWritesARecoveryPoint) {
    TagScreen s;
    const std::size_t transactions = s.store.data().transactions.size();
    const std::size_t travel = s.carrying("Travel");
    ASSERT_GT(travel, 0u);
    const std::size_t points = s.store.recoveryPoints().size();

    s.panels->alertAnswers.push_back(1);  // "Cancel"
    EXPECT_FALSE(s.view.requestDelete(s.row("Travel")));
    EXPECT_EQ(s.carrying("Travel"), travel);
    ASSERT_EQ(s.panels->alerts.size(), 1u);
    EXPECT_EQ(s.panels->alerts[0].title, "Delete tag?");
    EXPECT_EQ(s.panels->alerts[0].informative,
              "Removes the tag from records and workspace filters. Transactions are kept. Locked records cannot be "
              "changed.");
    EXPECT_EQ(s.panels->alerts[0].buttons, (std::vector<std::string>{"Delete tag", "Cancel"}));

    // Position 0 is "Delete tag", the first of the two buttons checked above.
    s.panels->alertAnswers.push_back(0);
    EXPECT_TRUE(s.view.requestDelete(s.row("Travel")));
    EXPECT_EQ(s.store.notice(), "Delete tag");
    EXPECT_EQ(s.carrying("Travel"), 0u);
    EXPECT_EQ(s.store.data().transactions.size(), transactions);
    EXPECT_EQ(s.store.recoveryPoints().size(), points + 1);
    for (const Tag& t : s.view.rows()->allTags()) EXPECT_NE(t.name, "Travel");
    EXPECT_TRUE(s.panels->allAnswered());
}

TEST(TagsView, ADeleteTouchingALockedQuarterIsRefusedAndTheTagStays) {
    TagScreen s;
    s.demo.lockFirstQuarter();
    const std::size_t petrol = s.carrying("Petrol");
    s.panels->alertAnswers.push_back(0);
    EXPECT_FALSE(s.view.requestDelete(s.row("Petrol")));
    EXPECT_EQ(s.store.error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    EXPECT_EQ(s.carrying("Petrol"), petrol);
    // A merge is refused the same way.
    EXPECT_FALSE(s.view.merge(s.row("Petrol"), s.row("Travel")));
    // The count is unchanged, so the refused step did not rewrite part of the transactions either.
    EXPECT_EQ(s.carrying("Petrol"), petrol);
}

TEST(TagsView, AnEmptyLibraryShowsAnEmptyTable) {
    testing::ScratchLibrary library;
    // Tags are listed from records, transactions, rules and receipts, so all four are cleared; one
    // left over could still fill a row.
    ASSERT_TRUE(library.store->perform("Clear tags", [](AppData& d) {
        d.tags.clear();
        d.transactions.clear();
        d.rules.clear();
        d.receipts.clear();
    }));
    TagsView view(library.host.environment);
    EXPECT_EQ(view.table()->model()->rowCount(), 0);
    view.newTagButton()->click();
    ASSERT_TRUE(view.editor());
    EXPECT_EQ(view.editor()->titleLabel()->text(), "New tag");
}

}  // namespace
}  // namespace wexlet
