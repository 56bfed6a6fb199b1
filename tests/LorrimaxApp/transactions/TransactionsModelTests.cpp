/*
 * Checks the plain functions behind the transactions list: counters, texts, layout heights,
 * selection totals, the choice of the next row to review, date periods and picker entries. Each
 * test builds its own rows, filter or library data in memory, calls the functions directly and
 * compares returned values, so no window is opened here. Where many inputs share one check, they
 * sit in a table of cases and SCOPED_TRACE names the failing one. The tests share no data and may
 * run in any order; the period test alone runs under a changed time zone, which its fixture holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "shell/ContentModel.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using namespace TransactionsModel;

// Amounts are in cents, and a negative one is money going out. The fixed merchant and date matter
// to the checkbox label expected further down, so changing them here breaks that check. A receipt
// is only a random ID: the counters need to see that the list is not empty, not what it refers to.
Transaction row(std::int64_t cents, std::vector<std::string> tags = {}, std::string currency = "AUD", bool receipt = false) {
    Transaction t;
    t.source.date = Calendar::date(2024, 8, 15);
    t.source.amount = cents;
    t.merchant = "Shop";
    t.currency = std::move(currency);
    t.tags = std::move(tags);
    if (receipt) t.receiptIDs = {UUID::random()};
    return t;
}

TEST(TransactionsModel, CountersAndTheEmptyState) {
    struct Case {
        const char* name;
        RecordList<Transaction> rows;
        Counters counts;
    };
    // In the mixed case two of the five rows have tags, which leaves three untagged. The outgoings
    // without attachments are -1200 and -500: a tag does not take a row out of that count, and the
    // row of 0 cents is not an outgoing although it has no receipt.
    const Case cases[] = {
        {"nothing listed (hide tagged on, every row tagged)", {}, {0, 0, 0, 0}},
        // A positive row without a receipt and a negative one with a receipt are not outgoings
        // without attachments.
        {"mixed",
         {row(-1200), row(-500, {"Tax"}), row(800), row(-300, {}, "AUD", true), row(0, {"Work", "Tax"})},
         {5, 2, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counters(c.rows), c.counts);
    }
    // The titles come in the same order as the four numbers in the cases above.
    EXPECT_EQ(counterTitles(), (std::vector<std::string>{"Visible", "Tagged", "Untagged", "Outgoings without attachments"}));
    EXPECT_EQ(emptyDescription(true),
              "Hide tagged is on. Tagged transactions are saved in your library; turn this off to see them, or adjust "
              "other filters.");
    EXPECT_EQ(emptyDescription(false), "Adjust your filters or import a statement.");
    // The count is put before a fixed plural, so a single row also reads "transactions".
    EXPECT_EQ(footerText(1), "1 transactions · Ctrl-click to select several; Shift-click for a range");
    EXPECT_EQ(topAreaHeight(true, true, true), 155);
    EXPECT_EQ(topAreaHeight(false, false, false), 215);
    EXPECT_EQ(topAreaHeight(false, true, true), 362);
    EXPECT_EQ(validationMessage(TransactionFilter{}), std::nullopt);
    // Both ends are well-formed dates, so the message can only come from their order.
    TransactionFilter reversed;
    reversed.from = "2025-03-01";
    reversed.to = "2025-02-01";
    EXPECT_EQ(validationMessage(reversed), std::optional<std::string>("From date must precede To date."));
}

// The top area's share: the search field and the filter bar always show; the cards scroll in
// their own area when a card fits beside the rest, else they show in full and the part above
// scrolls alone.
TEST(TransactionsModel, TheTopAreaKeepsItsPinnedPartAndOneScrollingPart) {
    struct Case {
        const char* name;
        int upperMost, room, pinned, rest, cards, firstCard;
        TopAreaFit fit;
    };
    // The figures fit this reading: the limit is the smaller of upperMost and room - pinned, but
    // at least 100. The cards get the smallest of 150, their full height and the limit less rest.
    // With room 360 the limit is 360 - 100 = 260, the cards get 260 - 166 = 94 and the total is
    // 260. With room 300 it is 200, which leaves 34, less than the first card's 63: there is no
    // separate cards' area and the whole part scrolls at 200.
    const Case cases[] = {
        {"a tall window: the cards' area at its most", 320, 700, 100, 166, 1400, 63, {150, 316}},
        {"few cards take their height", 320, 700, 100, 166, 63, 63, {63, 229}},
        {"the limit cuts the cards' area", 320, 700, 100, 200, 1400, 63, {120, 320}},
        {"the window's room cuts it", 320, 360, 100, 166, 1400, 63, {94, 260}},
        {"no room for a card: in full, the part scrolls", 320, 300, 100, 166, 1400, 63, {std::nullopt, 200}},
        {"the scrolling part keeps its least height", 320, 150, 100, 166, 1400, 63, {std::nullopt, 100}},
        {"no cards: the rest fits", 320, 700, 100, 83, 0, 0, {std::nullopt, 83}},
        {"no cards: the rest scrolls", 155, 700, 100, 200, 0, 0, {std::nullopt, 155}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitTopArea(c.upperMost, c.room, c.pinned, c.rest, c.cards, c.firstCard, 150), c.fit);
    }
}

TEST(TransactionsModel, CellsShowStatusTagsAndAmountsInTheRowsCurrency) {
    struct Case {
        TaxStatus status;
        StatusChip chip;
    };
    const Case cases[] = {
        {TaxStatus::unreviewed, {"Tax not assessed", ChipColour::accent}},
        {TaxStatus::later, {"Review Later", ChipColour::accent}},
        {TaxStatus::confirmed, {"Confirmed", ChipColour::green}},
        {TaxStatus::personal, {"Private", ChipColour::red}},
        {TaxStatus::excluded, {"Excluded", ChipColour::red}},
        {TaxStatus::evidence, {"Needs Evidence", ChipColour::orange}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip.text);
        EXPECT_EQ(statusChip(c.status), c.chip);
    }
    // Only the first two tags become chips, in their stored order, while the sort text below takes
    // all three alphabetically.
    EXPECT_EQ(tagChips({"Travel", "Business", "Meals"}), (std::vector<std::string>{"Travel", "Business"}));
    Transaction t = row(-4250, {"Travel", "Business", "Meals"}, "USD");
    EXPECT_EQ(t.sortableTags(), "Business, Meals, Travel");
    // Compared with Money's own output, so this checks that the row's currency is passed on and
    // not how money is written.
    EXPECT_EQ(amountText(t), Money::currency(-4250, "USD"));
    EXPECT_EQ(checkboxLabel(t), "Select Shop 2024-08-15");
}

TEST(TransactionsModel, SelectionTotalsPerCurrencyAndReviewNext) {
    const Transaction aud1 = row(-1500), aud2 = row(-250, {"Tax"}), usd = row(2000, {}, "USD"), cad = row(-99, {}, "CAD");
    const RecordList<Transaction> rows{aud1, aud2, usd, cad};
    const UUID hidden = UUID::random();
    // The AUD rows add up to -1500 - 250 = -1750. Currencies follow in alphabetical order, CAD
    // before USD, although the USD row is listed first. The hidden ID matches no listed row and
    // adds nothing.
    EXPECT_EQ(selectedTotals(rows, {aud1.id, aud2.id, usd.id, cad.id, hidden}),
              "Selected total · " + Money::currency(-1750, "AUD") + " · " + Money::currency(-99, "CAD") + " · " +
                  Money::currency(2000, "USD"));
    EXPECT_EQ(selectedTotals(rows, {hidden}), "Selected total · ");
    // Found through the rows' positions: the same texts, the listed rows ascending.
    const RowPositions positions(rows);
    for (const std::set<UUID>& selection : std::vector<std::set<UUID>>{
             {}, {hidden}, {cad.id}, {cad.id, aud1.id, hidden}, {aud1.id, aud2.id, usd.id, cad.id, hidden}}) {
        SCOPED_TRACE(selection.size());
        const auto found = positions.of(selection);
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        // A plain scan of the rows gives the expected positions, independently of the lookup being
        // tested.
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (selection.contains(rows[i].id)) expected.push_back(i);
        EXPECT_EQ(found, expected);
        EXPECT_EQ(selectedTotals(rows, found), selectedTotals(rows, selection));
    }

    struct Case {
        const char* name;
        std::set<UUID> selection;
        std::set<UUID> next;
    };
    // Of the four rows only aud2 has a tag. With aud1 selected the choice therefore skips aud2 and
    // lands on usd; once all three untagged rows are selected it starts again at aud1.
    const Case cases[] = {
        {"the first untagged row not selected", {aud1.id}, {usd.id}},
        {"nothing selected", {}, {aud1.id}},
        {"every untagged row selected: the first of them", {aud1.id, usd.id, cad.id}, {aud1.id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = reviewNext(rows, c.selection);
        EXPECT_EQ(next.selection, c.next);
        EXPECT_EQ(next.notice, std::nullopt);
    }
    const auto none = reviewNext(RecordList<Transaction>{aud2}, {aud2.id});
    EXPECT_TRUE(none.selection.empty());
    EXPECT_EQ(none.notice, std::optional<std::string>("All visible transactions have tags"));

    // A selection can outlast the listed rows: with none listed and two selected there is nothing
    // to select, but clearing must still work.
    const auto header = selectionHeader(0, 2);
    EXPECT_FALSE(header.selectAllEnabled);
    EXPECT_TRUE(header.clearEnabled);
    EXPECT_FALSE(header.reviewToggleShown);
    EXPECT_EQ(header.selectedCount, "2 selected");
    EXPECT_FALSE(header.attachEnabled);
    EXPECT_TRUE(selectionHeader(3, 1).attachEnabled);
    EXPECT_FALSE(selectionHeader(3, 0).editEnabled);
}

// The tests run far from UTC, where the local calendar day differs from the UTC one for
// part of every day.
class FarFromUTC : public ::testing::Test {
protected:
    // As a fixture member the zone is in place before the test body starts and is destroyed after
    // it.
    testing::TimeZone zone{"Pacific/Kiritimati"};  // UTC+14
};

TEST_F(FarFromUTC, ThePeriodMenuWritesCalendarDays) {
    struct Case {
        const char* entry;
        int year;
        Date now;
        const char* from;
        const char* to;
    };
    // Noon UTC is already 6 March at UTC+14, so this instant serves only entries whose bounds do
    // not depend on today.
    const Date any = Calendar::date(2026, 3, 5, 12);
    // Year 2025 means the financial year that starts in July 2025, so Q3 and Q4 fall in 2026. The
    // last 30 days include both ends, 29 days back from today: 1 March 2024 gives 1 February
    // because of the leap day, whatever year is passed.
    const Case cases[] = {
        {"Financial year", 2025, any, "2025-07-01", "2026-06-30"},
        {"Q1", 2025, any, "2025-07-01", "2025-09-30"},
        {"Q2", 2025, any, "2025-10-01", "2025-12-31"},
        {"Q3", 2025, any, "2026-01-01", "2026-03-31"},
        {"Q4", 2025, any, "2026-04-01", "2026-06-30"},
        {"All dates", 2025, any, "", ""},
        {"Last 30 days", 2025, Calendar::date(2026, 3, 5, 0), "2026-02-04", "2026-03-05"},
        {"Last 30 days", 2025, Calendar::date(2024, 3, 1, 0), "2024-02-01", "2024-03-01"},
        // 08:00 on 1 July at UTC+14 is still 30 June at UTC: "today" is the local day.
        {"Last 30 days", 2025, Calendar::date(2026, 6, 30, 18), "2026-06-02", "2026-07-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.to);
        const auto bounds = period(c.entry, c.year, ContentModel::localDay(c.now));
        EXPECT_EQ(bounds.first, c.from);
        EXPECT_EQ(bounds.second, c.to);
    }
    EXPECT_EQ(periodEntries(), (std::vector<std::string>{"All dates", "Financial year", "Last 30 days", "Q1", "Q2", "Q3", "Q4"}));
}

TEST(TransactionsModel, FilterBarTitleAndPickerEntries) {
    TransactionFilter filter;
    EXPECT_EQ(dateRangeTitle(filter), "Date range · All dates → present");
    // The title shows the typed text as it is, without rewriting it in the other date form.
    filter.from = "01/07/2025";
    EXPECT_EQ(dateRangeTitle(filter), "Date range · 01/07/2025 → present");
    filter.to = "2026-06-30";
    EXPECT_EQ(dateRangeTitle(filter), "Date range · 01/07/2025 → 2026-06-30");
    const auto statuses = statusEntries();
    // Stops the test here on a wrong size, since the indexes below would otherwise run past the
    // end.
    ASSERT_EQ(statuses.size(), 11u);
    EXPECT_EQ(statuses[0], (std::pair<std::string, std::string>{"All", "All statuses"}));
    EXPECT_EQ(statuses[1], (std::pair<std::string, std::string>{"Unreviewed", "Tax not assessed"}));
    EXPECT_EQ(statuses[10], (std::pair<std::string, std::string>{"Review Later", "Review Later"}));
    EXPECT_EQ(gstEntries(), (std::vector<std::string>{"All", "Review", "GST", "GST-free", "Input taxed", "No GST"}));

    // Archived owners and sources are listed; only unarchived sources can be assigned.
    AppData data;
    EXPECT_TRUE(assignSourceEntries(data).empty());
    WorkflowData workflow;
    workflow.owners = {OwnerEntity{.name = "Sam", .archived = true}};
    workflow.sources = {FinancialSource{.ownerID = workflow.owners[0].id, .name = "Old card"},
                        FinancialSource{.ownerID = workflow.owners[0].id, .name = "Everyday"}};
    workflow.sources.edit(0).archived = true;
    data.workflow = workflow;
    const auto owners = ownerEntries(data);
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0].label, "All owners");
    EXPECT_EQ(owners[1].label, "Sam");
    // One entry more than the two sources, and the archived one is counted.
    EXPECT_EQ(sourceEntries(data).size(), 3u);
    const auto assignable = assignSourceEntries(data);
    ASSERT_EQ(assignable.size(), 1u);
    EXPECT_EQ(assignable[0].name, "Everyday");
}

}  // namespace
}  // namespace wexlet
