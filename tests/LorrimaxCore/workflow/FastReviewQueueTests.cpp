/*
 * Builds small in-memory libraries and checks the review queue that FastReviewQueue::build makes
 * from them. Rows that are untagged, not excluded and in the setup currency are gathered under a
 * key of owner and folded merchant, while tagged rows serve as history from which a group takes
 * its suggested tags. The helpers prepare the input and flatten the result, so that group order
 * and row order can be compared as plain vectors. Where row order matters the amounts in a library
 * differ, so an amount works as the name of its row.
 */
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/workflow/FastReviewQueue.hpp"

using namespace wexlet;
using wexlet::testing::fixedID;
using wexlet::testing::row;

namespace {

// Works on a copy, so it can wrap a row() call inside a list and leaves the caller's transaction
// unchanged.
Transaction owned(Transaction t, const UUID& owner) {
    t.ownerID = owner;
    return t;
}

// Without a currency the workflow section stays unset, which is a different input from a workflow
// that holds a default setup.
AppData libraryOf(std::vector<Transaction> rows, std::optional<std::string> setupCurrency = std::nullopt) {
    AppData data;
    data.transactions = RecordList<Transaction>(std::move(rows));
    if (setupCurrency) {
        WorkflowData workflow;
        workflow.setup.currency = *setupCurrency;
        data.workflow = workflow;
    }
    return data;
}

std::vector<std::string> ids(const std::vector<FastReviewGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.id);
    return out;
}

// Keeps the order in which the group holds its rows, so one comparison checks both membership and
// sorting.
std::vector<std::int64_t> amounts(const FastReviewGroup& group) {
    std::vector<std::int64_t> out;
    for (const auto& t : group.rows) out.push_back(t.source.amount);
    return out;
}

}  // namespace

TEST(FastReviewQueue, GroupKeyFoldsTheMerchantAndNamesTheOwner) {
    const UUID owner = fixedID(7);
    const std::string ownerText = owner.text();
    struct Case {
        const char* merchant;
        bool hasOwner;
        std::string key;
    };
    // Folding drops accents and letter case, trims the ends and turns a run of spaces or a tab
    // into one space, so the first three merchants share a key. A missing owner becomes the word
    // unassigned, and an empty merchant still gives a key, ending in the separator.
    const Case cases[] = {
        {" Café   Nero", true, ownerText + "|cafe nero"},
        {"CAFE NERO", true, ownerText + "|cafe nero"},
        {"cafe\tnero ", true, ownerText + "|cafe nero"},
        {"CAFE NERO", false, "unassigned|cafe nero"},
        {"", false, "unassigned|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.merchant);
        Transaction t = row(2024, 8, 1, -100, c.merchant);
        if (c.hasOwner) t.ownerID = owner;
        EXPECT_EQ(FastReviewQueue::groupKey(t), c.key);
    }
    // The expected keys above are built from text() itself and would not notice a change in its
    // format, so the format is pinned here.
    EXPECT_EQ(ownerText, "00000000-0000-4000-0000-000000000007");
}

TEST(FastReviewQueue, QueuesUntaggedRowsOfTheSetupCurrencyOnly) {
    const UUID a = fixedID(1);
    const UUID b = fixedID(2);
    Transaction excluded = owned(row(2024, 8, 5, -500, "Cafe Nero"), a);
    excluded.excluded = true;
    Transaction foreign = owned(row(2024, 8, 6, -600, "Cafe Nero"), a);
    foreign.currency = "NZD";
    Transaction excludedTagged = owned(row(2024, 8, 7, -700, "Bunnings", {"Tools"}), a);
    excludedTagged.excluded = true;
    // Nine rows go in and five are queued: -100 and -200 together, then -300, -400 and -800 each
    // in a group of its own.
    const AppData data = libraryOf({
        owned(row(2024, 8, 1, -100, "Café   Nero"), a),
        owned(row(2024, 8, 2, -200, "CAFE NERO"), a),
        owned(row(2024, 8, 3, -300, "Cafe Nero"), b),
        row(2024, 8, 4, -400, "Cafe Nero"),
        excluded,
        foreign,
        owned(row(2024, 8, 8, -800, "Bunnings"), a),
        excludedTagged,
        owned(row(2024, 8, 9, -900, "Cafe Nero", {"Coffee"}), a),
    });

    const auto groups = FastReviewQueue::build(data);
    // The group of two leads. The groups of one follow in key order: a's id sorts before b's, and
    // both sort before the word unassigned.
    EXPECT_EQ(ids(groups), (std::vector<std::string>{a.text() + "|cafe nero", a.text() + "|bunnings", b.text() + "|cafe nero",
                                                     "unassigned|cafe nero"}));
    EXPECT_EQ(amounts(groups[0]), (std::vector<std::int64_t>{-200, -100}));
    // The tagged row is history of its own key only; an excluded tagged row is no history.
    EXPECT_EQ(groups[0].suggestion, (std::vector<std::string>{"Coffee"}));
    EXPECT_EQ(groups[0].confidence, "High");
    // The one tagged Bunnings row is excluded, so this group has no history to draw on and asks
    // for a choice instead.
    EXPECT_EQ(groups[1].reason, "Choose the appropriate tags");
    EXPECT_TRUE(groups[2].suggestion.empty());

    // Without a workflow section the setup currency is AUD; with one, its own currency.
    EXPECT_EQ(ids(FastReviewQueue::build(libraryOf({foreign}))), std::vector<std::string>{});
    EXPECT_EQ(ids(FastReviewQueue::build(libraryOf({foreign}, "NZD"))), std::vector<std::string>{a.text() + "|cafe nero"});
}

TEST(FastReviewQueue, HistoryInAnotherCurrencyStillSuggests) {
    Transaction tagged = row(2024, 7, 1, -100, "Linkt", {"Tolls", "Car"});
    tagged.currency = "USD";
    Transaction otherTags = row(2024, 7, 2, -100, "LINKT", {"Car", "Tolls"});
    const auto groups = FastReviewQueue::build(libraryOf({tagged, otherTags, row(2024, 8, 1, -300, "linkt")}));
    ASSERT_EQ(groups.size(), 1U);
    // Both tagged rows hold the same two tags in a different order. That still counts as one
    // consistent choice, and the suggestion keeps the order of the first tagged row in the
    // library.
    EXPECT_EQ(groups[0].suggestion, (std::vector<std::string>{"Tolls", "Car"}));
    EXPECT_EQ(groups[0].confidence, "High");
    EXPECT_EQ(groups[0].reason, "Your consistent previous choice for this owner and merchant");
}

TEST(FastReviewQueue, OrdersRowsNewestFirstAndGroupsBySizeThenKey) {
    const UUID owner = fixedID(3);
    auto at = [](Transaction t, std::int64_t line) {
        t.source.row = line;
        return t;
    };
    std::vector<Transaction> rows{
        // Three rows without an owner.
        row(2024, 8, 1, -1, "Alpha"), row(2024, 8, 2, -2, "Alpha"), row(2024, 8, 3, -3, "Alpha"),
        // Three rows of an owner: upper-case UUID keys come before "unassigned".
        owned(row(2024, 8, 1, -4, "Zulu"), owner), owned(row(2024, 8, 2, -5, "Zulu"), owner),
        owned(row(2024, 8, 3, -6, "Zulu"), owner),
        // Four rows: same-day rows by ascending statement line, stored order on full ties.
        at(row(2024, 8, 10, -10, "Kilo"), 9), at(row(2024, 8, 10, -11, "Kilo"), 2), at(row(2024, 9, 1, -12, "Kilo"), 50),
        at(row(2024, 8, 10, -13, "Kilo"), 2),
        // One row makes a group too.
        row(2024, 8, 1, -20, "Bravo"),
    };
    const auto groups = FastReviewQueue::build(libraryOf(rows));
    // Kilo's four rows put it first, then the two groups of three in key order. Bravo comes last
    // with one row, although its key would sort ahead of Kilo's.
    EXPECT_EQ(ids(groups), (std::vector<std::string>{"unassigned|kilo", owner.text() + "|zulu", "unassigned|alpha",
                                                     "unassigned|bravo"}));
    EXPECT_EQ(amounts(groups[0]), (std::vector<std::int64_t>{-12, -11, -13, -10}));
    EXPECT_EQ(amounts(groups[2]), (std::vector<std::int64_t>{-3, -2, -1}));
}

TEST(FastReviewQueue, TheEngineSeesTheGroupInLibraryOrder) {
    // The older row comes first in the library and carries a description the merchant
    // knowledge knows; the newer one, shown first, does not.
    Transaction older = row(2024, 7, 1, -4000, "Fuel stop");
    older.source.description = "SHELL COLES EXPRESS 123";
    Transaction newer = row(2024, 9, 1, -5000, "Fuel stop");
    newer.source.description = "FUEL STOP 99";
    const auto groups = FastReviewQueue::build(libraryOf({older, newer}));
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(amounts(groups[0]), (std::vector<std::int64_t>{-5000, -4000}));
    // A suggestion worked out from the shown order would meet FUEL STOP 99 first, so this result
    // depends on the engine receiving the rows before they are sorted for display.
    EXPECT_EQ(groups[0].suggestion, (std::vector<std::string>{"Petrol"}));
    EXPECT_EQ(groups[0].reason, "Local merchant knowledge · Vehicle / Transport · possible mixed use");
}

TEST(FastReviewQueue, NothingToReviewGivesAnEmptyQueue) {
    Transaction excluded = row(2024, 8, 1, -1, "Alpha");
    excluded.excluded = true;
    EXPECT_TRUE(FastReviewQueue::build(AppData{}).empty());
    // A library with rows can still have nothing to review: one row is excluded and the other
    // already has a tag.
    EXPECT_TRUE(FastReviewQueue::build(libraryOf({excluded, row(2024, 8, 2, -2, "Alpha", {"Tax"})})).empty());
}
