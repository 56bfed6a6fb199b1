/*
 * Checks which settings a transaction filter rejects, which rows it keeps and in what order, and
 * that a long list filters the same as short pieces of it. In the table-driven tests each case
 * changes a fresh filter, which is then validated or applied to a record list. The kept rows are
 * turned back into positions or ids and compared as ordered lists, so a wrong order fails as
 * surely as a wrong row. The long-list test needs no hand-written answers: it builds varied rows
 * and compares one pass over the whole list with a reference assembled from pieces of 500 rows.
 * Each test builds its own rows, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

// Gives the text of the AppError that validation throws, or an empty string when the filter is
// valid. Any other exception type passes through and fails the calling test.
std::string validationMessage(const TransactionFilter& filter) {
    try {
        filter.validate();
    } catch (const AppError& e) {
        return e.what();
    }
    return {};
}

// Which of the rows (by index) the filter keeps, in the order it returns them.
std::vector<int> keptIndices(const TransactionFilter& filter, const std::vector<Transaction>& rows) {
    // Rows are matched by id, so the ids in `rows` must be unique: a shared id would report one
    // kept row at several positions.
    const RecordList<Transaction> list(rows);
    std::vector<int> out;
    for (const auto& kept : filter.apply(list))
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == kept.id) out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace

// An empty message marks a valid filter. The table also fixes the order of the checks, since only
// the first problem is reported.
TEST(TransactionFilter, ValidateGivesTheFirstProblem) {
    struct Case {
        std::function<void(TransactionFilter&)> set;
        const char* message;
    };
    // Blank text in a date is an error rather than an absent bound. Amount messages quote the text
    // untrimmed, which is why the one for " 12,50" has two spaces after the colon.
    const Case cases[] = {
        {[](TransactionFilter&) {}, ""},
        {[](TransactionFilter& f) { f.from = "   "; }, "Use dates such as 15/08/2024 or 2024-08-15."},
        {[](TransactionFilter& f) { f.to = "31/13/2024"; }, "Use dates such as 15/08/2024 or 2024-08-15."},
        {[](TransactionFilter& f) {
             // Both the date order and the minimum are wrong here; the date message is expected,
             // so the dates must be checked before the amounts.
             f.from = "2024-08-16";
             f.to = "15/08/2024";
             f.minimum = "abc";
         },
         "From date must precede To date."},
        {[](TransactionFilter& f) {
             // Both texts mean the same day, so this is a valid range of one day. The order is
             // judged on the parsed dates, not on the texts.
             f.from = "2024-08-15";
             f.to = "15/08/2024";
         },
         ""},
        {[](TransactionFilter& f) { f.minimum = "abc"; }, "Invalid monetary value: abc"},
        {[](TransactionFilter& f) { f.maximum = " 12,50"; }, "Invalid monetary value:  12,50"},
        {[](TransactionFilter& f) {
             // A minimum above the maximum passes validation, unlike reversed dates; the row test
             // below shows that such a filter simply keeps nothing.
             f.minimum = "100";
             f.maximum = "50";
         },
         ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A fresh filter for each case keeps one case's settings from leaking into the next.
        TransactionFilter filter;
        cases[i].set(filter);
        EXPECT_EQ(validationMessage(filter), cases[i].message);
        // Applying an invalid filter gives an empty result instead of throwing or ignoring the bad
        // setting. Valid cases are skipped here because they may well keep the row.
        if (*cases[i].message) {
            EXPECT_TRUE(filter.apply(RecordList<Transaction>{row(2024, 8, 15, -100)}).empty());
        }
    }
}

// The numbers in `kept` are positions in `rows`, listed in the order the filter returns them:
// newest day first, so 2 (16 August) leads and 4 (13 August) ends.
TEST(TransactionFilter, RowTests) {
    const UUID owner = UUID::random();
    std::vector<Transaction> rows;
    // Amounts are whole cents while the filter's bounds are texts in dollars: "45" and "45.00"
    // both mean 4500 and match this row's -4500, because the sign is dropped before comparing.
    rows.push_back(row(2024, 8, 14, -4500, "Coffee", {"Food"}));           // 0
    rows.push_back(row(2024, 8, 15, -1000, "Fuel stop", {"Food", "Travel"}));  // 1
    rows.push_back(row(2024, 8, 16, 20000, "Client", {"Business"}));       // 2
    rows.push_back(row(2024, 8, 15, -700, "Parking", {}));                 // 3
    rows.push_back(row(2024, 8, 13, -300, "Old", {"food"}));               // 4
    rows[0].notes = "shop visit";
    rows[0].category = "Meals";
    // The only row with a receipt, so it alone counts as "Attached" and it drops out of "Evidence
    // needed".
    rows[1].receiptIDs = {UUID::random()};
    rows[1].tax = TaxStatus::confirmed;
    rows[1].gst = GSTTreatment::gst;
    rows[1].reviewed = true;
    rows[1].ownerID = owner;
    rows[2].kind = TransactionKind::sale;
    // Tax status Excluded is separate from the `excluded` flag set on row 3. With both rows
    // holding this status, the tax filter must keep row 2 and still drop row 3.
    rows[2].tax = TaxStatus::excluded;
    rows[2].source.account = "Business Café 033";
    rows[3].excluded = true;
    // Rows 1 and 3 share a day. The higher source row places 3 after 1, so the expected order {2,
    // 1, 3, 0, 4} does not hang on their ids.
    rows[3].source.row = 5;
    rows[3].tax = TaxStatus::excluded;
    rows[4].currency = "NZD";

    struct Case {
        const char* name;
        // A std::function rather than a plain function pointer, because the owner case captures
        // `owner`.
        std::function<void(TransactionFilter&)> set;
        std::vector<int> kept;
    };
    // Tags, workspace, currency, tax and kind compare exactly, case included, and a tax or kind
    // text that names no value keeps nothing. Category, account and search ignore case, but
    // accents count: "cafe" does not find "Café". Search splits on spaces only and each term may
    // match a different field, so "coffee  SHOP" finds row 0 while the same words joined by a tab
    // form one term that matches nothing.
    const Case cases[] = {
        {"default: all but excluded, newest first", [](TransactionFilter&) {}, {2, 1, 0, 4}},
        {"excluded shown", [](TransactionFilter& f) { f.includeExcluded = true; }, {2, 1, 3, 0, 4}},
        {"one day by two formats",
         [](TransactionFilter& f) {
             f.from = "2024-08-15";
             f.to = "15/08/2024";
         },
         {1}},
        {"minimum 100 above maximum 50", [](TransactionFilter& f) { f.minimum = "100"; f.maximum = "50"; }, {}},
        {"negative minimum keeps all", [](TransactionFilter& f) { f.minimum = "-5"; }, {2, 1, 0, 4}},
        {"negative maximum keeps none", [](TransactionFilter& f) { f.maximum = "-5"; }, {}},
        {"magnitude bounds are inclusive", [](TransactionFilter& f) { f.minimum = "45"; f.maximum = "45.00"; }, {0}},
        {"every tag", [](TransactionFilter& f) { f.tags = "Food, Travel"; }, {1}},
        {"any tag", [](TransactionFilter& f) { f.tags = "Food, Travel"; f.matchAll = false; }, {1, 0}},
        {"tags compare exactly", [](TransactionFilter& f) { f.tags = "food"; }, {4}},
        {"workspace tag", [](TransactionFilter& f) { f.workspace = "Business"; }, {2}},
        {"workspace tag in lower case", [](TransactionFilter& f) { f.workspace = "business"; }, {}},
        {"evidence needed", [](TransactionFilter& f) { f.review = "Evidence needed"; }, {0, 4}},
        {"evidence attached", [](TransactionFilter& f) { f.evidence = "Attached"; }, {1}},
        {"evidence of another text tests nothing", [](TransactionFilter& f) { f.evidence = "Some"; }, {2, 1, 0, 4}},
        {"reviewed", [](TransactionFilter& f) { f.review = "Reviewed"; }, {1}},
        {"awaiting approval", [](TransactionFilter& f) { f.review = "Awaiting approval"; }, {2, 0, 4}},
        {"untagged", [](TransactionFilter& f) { f.review = "Untagged"; f.includeExcluded = true; }, {3}},
        {"tax Excluded still drops the excluded flag", [](TransactionFilter& f) { f.tax = "Excluded"; }, {2}},
        {"tax of no status keeps nothing", [](TransactionFilter& f) { f.tax = "excluded"; }, {}},
        {"gst", [](TransactionFilter& f) { f.gst = "GST"; }, {1}},
        {"kind", [](TransactionFilter& f) { f.kind = "Sale"; }, {2}},
        {"kind of no value", [](TransactionFilter& f) { f.kind = "Refund"; }, {}},
        {"owner", [owner](TransactionFilter& f) { f.ownerID = owner; }, {1}},
        {"source absent on every row", [](TransactionFilter& f) { f.financialSourceID = UUID::random(); }, {}},
        {"currency exact", [](TransactionFilter& f) { f.currency = "NZD"; }, {4}},
        {"category contains ignoring case", [](TransactionFilter& f) { f.category = "MEAL"; }, {0}},
        {"account contains with diacritics", [](TransactionFilter& f) { f.account = "café"; }, {2}},
        {"account diacritics count", [](TransactionFilter& f) { f.account = "cafe"; }, {}},
        {"search terms in any order", [](TransactionFilter& f) { f.search = "coffee  SHOP"; }, {0}},
        {"search across pieces", [](TransactionFilter& f) { f.search = "visit statement"; }, {0}},
        {"search the status text", [](TransactionFilter& f) { f.search = "not assessed"; }, {0, 4}},
        {"search tags and GST", [](TransactionFilter& f) { f.search = "travel gst"; }, {1}},
        {"a tab is not a separator", [](TransactionFilter& f) { f.search = "coffee\tshop"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionFilter filter;
        c.set(filter);
        EXPECT_EQ(keptIndices(filter, rows), c.kept);
    }
}

// Each pair of rows differs at a later key than the pair before it, so a key that is dropped or
// compared the wrong way round changes the expected list.
TEST(TransactionFilter, OrderBreaksTiesByPostingFileRowAndID) {
    std::vector<Transaction> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(row(2024, 8, 15, -100));
    rows[0].postingDate = Calendar::date(2024, 8, 17);  // later posting first
    rows[1].postingDate = Calendar::date(2024, 8, 15);  // ties with rows without one
    rows[2].source.filename = "b.csv";
    rows[3].source.filename = "B.csv";                   // capitals sort first
    rows[4].source.row = 9;
    rows[5].source.row = 9;
    // These two rows tie on everything up to the source row. As text, the id ending in 0C sorts
    // before the one ending in AB, so row 5 precedes row 4.
    rows[4].id = *UUID::parse("00000000-0000-4000-8000-0000000000AB");
    rows[5].id = *UUID::parse("00000000-0000-4000-8000-00000000000C");
    rows[1].source.row = 10;
    rows.push_back(row(2024, 8, 16, -100));  // 6: a later day comes first
    // Traced: 6 has the latest day; 0 has the latest posting date; 3 then 2 by file name; 5, 4 and
    // 1 share a later-sorting file name and go by source row, 9, 9 and 10. Row 1's explicit
    // posting date equals its day, so it gains no place over rows without one.
    EXPECT_EQ(keptIndices(TransactionFilter{}, rows), (std::vector<int>{6, 0, 3, 2, 5, 4, 1}));
}

TEST(TransactionFilter, TagTextsAndSortTexts) {
    // Pieces are trimmed, blank ones dropped and exact repeats merged, while "Tax" and "tax" stay
    // separate. Capitals sort before lower-case letters, as "Zoo" before "apple" shows next.
    EXPECT_EQ(csvTags(" Tax, ,tax,Tax ,Business"), (std::vector<std::string>{"Business", "Tax", "tax"}));
    EXPECT_EQ(csvTags("\tZoo\u00A0,apple,,  "), (std::vector<std::string>{"Zoo", "apple"}));
    EXPECT_EQ(csvTags("Fuel\n"), (std::vector<std::string>{"Fuel\n"}));  // line breaks are not trimmed
    EXPECT_TRUE(csvTags("").empty());

    Transaction t = row(2024, 8, 15, -100, "Shop", {"b", "A", "a"});
    EXPECT_EQ(t.sortableTags(), "A, a, b");
    EXPECT_EQ(t.sortableStatus(), "Tax not assessed");
    // The sort texts are worked out from the record's present values, so changing a field after an
    // earlier call must show in the next one.
    t.tax = TaxStatus::evidence;
    EXPECT_EQ(t.sortableStatus(), "Needs Evidence");
    t.tags.clear();
    EXPECT_EQ(t.sortableTags(), "");
}

namespace {

// Random rows over a few values of every field a filter tests.
std::vector<Transaction> variedRows(std::size_t count, std::uint32_t seed) {
    // The fixed seed repeats the picks within one toolchain, but ids are random, and the
    // distribution and the evaluation order of arguments may vary between compilers. Tests should
    // therefore compare against a computed reference, not against particular rows.
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const UUID owners[] = {UUID::random(), UUID::random()};
    const char* merchants[] = {"Coffee Shop", "Fuel Stop", "Café Étoile", "Office Supplies"};
    const char* tags[] = {"Food", "Travel", "food", "Business", "Tax"};
    const char* files[] = {"b.csv", "B.csv", "statement.csv"};
    std::vector<Transaction> out;
    for (std::size_t i = 0; i < count; ++i) {
        // Days stop at 28 so that each month is valid. Amounts run from 1 to 6000 cents either way
        // and are never zero.
        Transaction t = row(2024, 1 + pick(12), 1 + pick(28), (pick(2) ? -1 : 1) * (pick(6000) + 1), merchants[pick(4)]);
        for (int n = pick(3); n > 0; --n) t.tags.push_back(tags[pick(5)]);
        // Adds 0, 1 or 2 days; an added 0 gives a posting date equal to the day, which must tie
        // with rows that have none.
        if (pick(3) == 0) t.postingDate = t.source.date.adding(86400.0 * pick(3));
        if (pick(2)) t.ownerID = owners[pick(2)];
        if (pick(4) == 0) t.currency = "NZD";
        t.source.filename = files[pick(3)];
        t.source.row = pick(50);
        t.source.account = pick(2) ? "Everyday Café" : "Card";
        t.category = pick(2) ? "Meals" : "";
        t.notes = pick(3) ? "" : "shop visit";
        t.excluded = pick(10) == 0;
        t.reviewed = pick(2);
        // `pick(n)` returns 0 to n - 1, so TaxStatus needs at least 10 values, GSTTreatment 5 and
        // TransactionKind 8. Lower these numbers if an enum shrinks, or the index runs past the
        // end.
        t.tax = allCases<TaxStatus>()[static_cast<std::size_t>(pick(10))];
        t.gst = allCases<GSTTreatment>()[static_cast<std::size_t>(pick(5))];
        t.kind = allCases<TransactionKind>()[static_cast<std::size_t>(pick(8))];
        if (pick(4) == 0) t.receiptIDs = {UUID::random()};
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<UUID> idsOf(const RecordList<Transaction>& rows) {
    std::vector<UUID> out;
    for (const auto& t : rows) out.push_back(t.id);
    return out;
}

// The filter applied to short pieces of the list, which are read record by record, and
// the kept rows put in the list order.
std::vector<UUID> piecewise(const TransactionFilter& filter, const std::vector<Transaction>& rows) {
    std::vector<Transaction> kept;
    for (std::size_t start = 0; start < rows.size(); start += 500) {
        // The std::min shortens the last piece when the size is no multiple of 500: after the
        // erase below, 5999 rows end in a piece of 499.
        const std::vector<Transaction> piece(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                             rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), start + 500)));
        for (const auto& t : filter.apply(RecordList<Transaction>(piece))) kept.push_back(t);
    }
    // Each piece comes back ordered only within itself, so the joined rows need a full sort. This
    // comparison must stay in step with the filter's own order. Ending on the id leaves no ties
    // between distinct rows, which matters because std::sort does not keep the order of equal
    // elements.
    std::sort(kept.begin(), kept.end(), [](const Transaction& a, const Transaction& b) {
        if (a.source.date != b.source.date) return a.source.date > b.source.date;
        const Date pa = a.postingDate.value_or(a.source.date), pb = b.postingDate.value_or(b.source.date);
        if (pa != pb) return pa > pb;
        if (a.source.filename != b.source.filename) return a.source.filename < b.source.filename;
        if (a.source.row != b.source.row) return a.source.row < b.source.row;
        return a.id.text() < b.id.text();
    });
    std::vector<UUID> out;
    for (const auto& t : kept) out.push_back(t.id);
    return out;
}

}  // namespace

// The reference uses the same filter class, so this test shows that the two ways of reading agree,
// not that either is right; the small hand-checked tables above cover that.
TEST(TransactionFilter, LongListsGiveWhatShortOnesGive) {
    const std::vector<Transaction> rows = variedRows(6000, 3);
    RecordList<Transaction> list(rows);
    std::vector<std::function<void(TransactionFilter&)>> settings{
        [](TransactionFilter&) {},
        [](TransactionFilter& f) { f.includeExcluded = true; },
        [](TransactionFilter& f) { f.search = "coffee not"; },
        [](TransactionFilter& f) { f.search = "café gst-free"; },
        [](TransactionFilter& f) { f.search = "statement food"; },
        [](TransactionFilter& f) { f.tags = "Food, Tax"; f.matchAll = false; f.currency = "NZD"; },
        [](TransactionFilter& f) { f.workspace = "Travel"; f.minimum = "10"; f.maximum = "40"; },
        [](TransactionFilter& f) { f.review = "Evidence needed"; f.kind = "Purchase"; },
        [](TransactionFilter& f) { f.tax = "Private"; f.gst = "GST"; f.evidence = "Attached"; },
        [](TransactionFilter& f) { f.category = "meal"; f.account = "CAFÉ"; f.review = "Untagged"; },
        [&](TransactionFilter& f) { f.ownerID = rows[0].ownerID; f.from = "2024-03-01"; f.to = "31/10/2024"; },
        [](TransactionFilter& f) { f.currency = "EUR"; },
    };
    // Counts the settings that keep at least one row. Without it, two empty results would agree
    // and the comparison would prove nothing.
    std::size_t keeping = 0;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE(i);
        TransactionFilter filter;
        settings[i](filter);
        const auto kept = idsOf(filter.apply(list));
        EXPECT_EQ(kept, piecewise(filter, rows));
        keeping += kept.empty() ? 0 : 1;
    }
    EXPECT_GE(keeping, settings.size() - 1);  // only the currency no row has keeps nothing
    // A part of the list in its order (as the structured search gives), and the list
    // after a change, are read through the index too.
    const RecordList<Transaction> part = list.filtered([](const Transaction& t) { return t.source.amount < 0; });
    TransactionFilter food;
    food.search = "food";
    std::vector<Transaction> partRows = part.values();
    EXPECT_EQ(idsOf(food.apply(part)), piecewise(food, partRows));
    // The list has already been filtered many times, so results must follow later changes to tags
    // and merchant and the removal of a row. Both edits come before the erase, which moves later
    // rows down by one.
    list.edit(17).tags = {"Food"};
    list.edit(4000).merchant = "Food Court";
    list.erase(100);
    // The reference reads the list's present values; `rows` still holds the records as they were
    // before the changes.
    EXPECT_EQ(idsOf(food.apply(list)), piecewise(food, list.values()));
}
