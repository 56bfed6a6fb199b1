// The receipts page's plain functions: the filter, month sections, the focus rule, guide
// steps and the texts of rows and the evidence panel.
#include <gtest/gtest.h>

#include "receipts/ReceiptListModel.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

using namespace ReceiptListModel;

// Leaves the document type, transaction and currency unset, so a test sets only what it is about.
Receipt dated(int year, int month, int day, const std::string& merchant) {
    Receipt receipt;
    receipt.date = Calendar::date(year, month, day);
    receipt.merchant = merchant;
    receipt.filename = merchant + ".pdf";
    return receipt;
}

// Four receipts in library order; the first and third share a day.
struct Library {
    RecordList<Receipt> receipts;
    ReceiptIndex index;
    Library() {
        Receipt fuel = dated(2024, 8, 15, "Fuel Stop");
        fuel.amount = 1234;
        fuel.tags = {"Car", "Work Trip"};
        // Any id will do: the status filter needs only that the receipt names a transaction, not
        // that the transaction exists.
        fuel.transactionID = UUID::random();
        Receipt invoice = dated(2024, 9, 2, "Printer Co");
        invoice.documentType = "Invoice";
        invoice.notes = "toner";
        Receipt cafe = dated(2024, 8, 15, "Café Lune");
        cafe.category = "Meals";
        Receipt old = dated(2023, 1, 31, "Hardware");
        old.amount = -5000;
        receipts = RecordList<Receipt>{fuel, invoice, cafe, old};
        // Built from the member list, the same one that filter() is given later, so index and
        // receipts describe the same records. The 1 is the library revision, which a later update
        // has to move on.
        index.update(receipts, 1);
    }
    // Returns the merchants in the order shown, so a comparison covers the sorting as well as the
    // selection.
    std::vector<std::string> shown(const Filters& filters) const {
        std::vector<std::string> names;
        for (const auto& receipt : filter(receipts, index, filters).receipts) names.push_back(receipt->merchant);
        return names;
    }
};

TEST(ReceiptFilter, KeepsReceiptsByEveryFilterInTurnNewestFirst) {
    const Library library;
    struct Case {
        const char* what;
        Filters filters;
        std::vector<std::string> shown;
    };
    // Starts from default filters, so that each case tries one filter with the others off.
    const auto search = [](const char* text) {
        Filters f;
        f.search = text;
        return f;
    };
    // An empty end leaves that side of the range open.
    const auto range = [](const char* from, const char* to) {
        Filters f;
        f.from = from;
        f.to = to;
        return f;
    };
    Filters invoices;
    invoices.documentType = "Invoice";
    Filters plainReceipts;
    plainReceipts.documentType = "Receipt";
    Filters matched;
    matched.status = "Matched";
    Filters unmatched;
    unmatched.status = "Unmatched";
    // The financial year starts in July and is named after that year: August and September 2024
    // fall in Q1 of FY2024, and 31 January 2023 in FY2022. The search text is matched exactly
    // apart from case, so "  toner" with its two leading spaces finds nothing. "work trip printer"
    // would match only if the end of one receipt's text ran into the start of the next, which must
    // not happen.
    const Case cases[] = {
        {"everything, newest first, same days in library order", {}, {"Printer Co", "Fuel Stop", "Café Lune", "Hardware"}},
        {"quarter in any case", search("q1"), {"Printer Co", "Fuel Stop", "Café Lune"}},
        {"financial year", search("FY2024"), {"Printer Co", "Fuel Stop", "Café Lune"}},
        {"previous financial year", search("fy2022"), {"Hardware"}},
        {"the day", search("2024-08-15"), {"Fuel Stop", "Café Lune"}},
        {"the amount with two decimals", search("12.34"), {"Fuel Stop"}},
        {"a negative amount", search("-50.00"), {"Hardware"}},
        {"a single space matches all", search(" "), {"Printer Co", "Fuel Stop", "Café Lune", "Hardware"}},
        {"part of a tag in another case", search("ork tr"), {"Fuel Stop"}},
        {"notes and category", search("TONER"), {"Printer Co"}},
        {"accented merchant, folded case", search("CAFÉ"), {"Café Lune"}},
        {"no trimming of the search", search("  toner"), {}},
        {"the end of one receipt's text and the start of the next", search("work trip printer"), {}},
        {"the last receipt's text to its end", search("fy2022"), {"Hardware"}},
        {"type", invoices, {"Printer Co"}},
        {"no type counts as Receipt", plainReceipts, {"Fuel Stop", "Café Lune", "Hardware"}},
        {"matched", matched, {"Fuel Stop"}},
        {"unmatched", unmatched, {"Printer Co", "Café Lune", "Hardware"}},
        {"the end day is included whole", range("", "15/08/2024"), {"Fuel Stop", "Café Lune", "Hardware"}},
        {"a start one day later leaves the day out", range("16/08/2024", ""), {"Printer Co"}},
        {"both ends, the start day included", range("2024-08-15", "2024-08-15"), {"Fuel Stop", "Café Lune"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(library.shown(c.filters), c.shown);
    }
}

TEST(ReceiptFilter, ARangeThatDoesNotValidateShowsNothingAndItsSentence) {
    const Library library;
    struct Case {
        const char* from;
        const char* to;
        const char* sentence;
    };
    // The first date has a good form but names a day February does not have. In the last case both
    // dates are valid and only their order is wrong.
    const Case cases[] = {
        {"31/02/2024", "", "Enter a valid date, such as 15/08/2024 or 2024-08-15."},
        {"", "tomorrow", "Enter a valid date, such as 15/08/2024 or 2024-08-15."},
        {"16/08/2024", "15/08/2024", "From date must precede To date."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + std::string(" - ") + c.to);
        Filters filters;
        filters.from = c.from;
        filters.to = c.to;
        // A bad range shows no receipts at all instead of ignoring the broken end; the sentence
        // then replaces the usual empty-page text through emptyState().
        const Shown shown = filter(library.receipts, library.index, filters);
        EXPECT_TRUE(shown.receipts.empty());
        EXPECT_EQ(shown.rangeError, c.sentence);
        EXPECT_EQ(emptyState(shown.rangeError).title, "Check the date range");
        EXPECT_EQ(emptyState(shown.rangeError).description, c.sentence);
    }
    EXPECT_EQ(emptyState(std::nullopt).title, "No matching documents");
    EXPECT_EQ(emptyState(std::nullopt).description, "Change the filters or add a receipt, invoice or statement.");
}

TEST(ReceiptFilter, TheRestrictedPageShowsOnlyReceiptsOfItsTransactions) {
    const Library library;
    Filters filters;
    // Only "Fuel Stop" names a transaction; receipts without one cannot belong to a restricted
    // page.
    filters.transactionIDs = std::set<UUID>{*library.receipts[0].transactionID};
    EXPECT_EQ(library.shown(filters), std::vector<std::string>{"Fuel Stop"});
    // An empty set is not the same as no set: it restricts the page to no transactions, so nothing
    // shows.
    filters.transactionIDs = std::set<UUID>{};
    EXPECT_TRUE(library.shown(filters).empty());
}

TEST(ReceiptFilter, TheIndexFollowsTheLibraryRevision) {
    Library library;
    Filters filters;
    filters.search = "Newsagent";
    EXPECT_TRUE(library.shown(filters).empty());
    library.receipts.push_back(dated(2025, 1, 1, "Newsagent"));
    // The index is brought up to date after the receipt is added and before the next filter, with
    // a new revision number to mark the change.
    library.index.update(library.receipts, 2);
    EXPECT_EQ(library.shown(filters), std::vector<std::string>{"Newsagent"});
}

TEST(ReceiptSections, GroupByMonthNewestMonthFirstKeepingTheShownOrder) {
    const Library library;
    const auto sections = monthSections(filter(library.receipts, library.index, {}).receipts);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].month, "2024-09");
    EXPECT_EQ(sections[1].month, "2024-08");
    ASSERT_EQ(sections[1].receipts.size(), 2u);
    EXPECT_EQ(sections[1].receipts[0]->merchant, "Fuel Stop");
    EXPECT_EQ(sections[1].receipts[1]->merchant, "Café Lune");
    EXPECT_EQ(sections[2].month, "2023-01");
    EXPECT_TRUE(monthSections({}).empty());

    // Shown in another order (oldest first, a month met twice apart), the sections still come
    // newest month first and hold their receipts in the shown order.
    const auto all = filter(library.receipts, library.index, {}).receipts;
    // The filter gave Printer Co, Fuel Stop, Café Lune, Hardware; this makes it Hardware, Printer
    // Co, Fuel Stop, Café Lune. Grouping has to sort the months itself, as the oldest now comes
    // first.
    const std::vector<ReceiptPointer> mixed{all[3], all[1], all[0], all[2]};
    std::vector<std::string> seen;
    for (const auto& section : monthSections(mixed)) {
        seen.push_back(section.month);
        for (const auto& receipt : section.receipts) seen.push_back(receipt->merchant);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2024-09", "Printer Co", "2024-08", "Fuel Stop", "Café Lune", "2023-01",
                                              "Hardware"}));
}

TEST(ReceiptFocus, KeptWhileShownElseTheFirstShownElseNone) {
    const Library library;
    const auto all = filter(library.receipts, library.index, {}).receipts;
    const UUID cafe = library.receipts[2].id;
    // "Café Lune" is third in the list, so getting it back shows that a focus still on the page is
    // kept and not reset to the top.
    EXPECT_EQ(focus(cafe, all), cafe);
    EXPECT_EQ(focus(std::nullopt, all), all.front()->id);
    Filters invoices;
    invoices.documentType = "Invoice";
    const auto onlyInvoice = filter(library.receipts, library.index, invoices).receipts;
    // The invoice filter hides "Café Lune", and the focus falls to the only receipt left, "Printer
    // Co".
    EXPECT_EQ(focus(cafe, onlyInvoice), library.receipts[1].id);
    EXPECT_EQ(focus(cafe, {}), std::nullopt);
}

TEST(ReceiptGuide, StepsOfTheReceiptsPageOnly) {
    const auto choose = guideAction("Receipts", 0, false);
    ASSERT_TRUE(choose);
    EXPECT_TRUE(choose->choose);
    const auto all = guideAction("Receipts", 1, false);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, "All");
    EXPECT_TRUE(all->editFirst);
    const auto unmatched = guideAction("Receipts", 2, false);
    EXPECT_EQ(unmatched->status, "Unmatched");
    EXPECT_TRUE(unmatched->editFirst);
    // Has the same status as step 2; the difference is that no receipt is opened for editing
    // first.
    const auto other = guideAction("Receipts", 3, false);
    EXPECT_EQ(other->status, "Unmatched");
    EXPECT_FALSE(other->editFirst);
    EXPECT_FALSE(other->choose);
    EXPECT_FALSE(guideAction("Import", 0, false));
    // Step 1 gives an action above when the last argument is false; with true it gives none, even
    // on the right page.
    EXPECT_FALSE(guideAction("Receipts", 1, true));
}

TEST(ReceiptTexts, RowsStatusLineAndTheDatesButton) {
    // Set before any text is made, because the grouping comma in "1,200" depends on the locale.
    Text::setCurrentLocale("en_AU");
    Receipt receipt = dated(2024, 8, 15, "");
    receipt.filename = "scan-0042.pdf";
    receipt.amount = -1234;
    // With no merchant the row is titled by its filename.
    EXPECT_EQ(rowTitle(receipt), "scan-0042.pdf");
    // A receipt without a document type reads as "Receipt", and one without a currency is shown in
    // AUD.
    EXPECT_EQ(rowDetail(receipt), "Receipt · 2024-08-15");
    EXPECT_EQ(amountText(receipt), Text::currency(-1234, "AUD"));
    receipt.companionCurrency = "USD";
    receipt.documentType = "Payslip";
    EXPECT_EQ(amountText(receipt), Text::currency(-1234, "USD"));
    EXPECT_EQ(rowDetail(receipt), "Payslip · 2024-08-15");
    EXPECT_EQ(matchLabel(receipt), "Unmatched");
    EXPECT_EQ(matchSymbol(receipt), "circle.dashed");
    receipt.transactionID = UUID::random();
    EXPECT_EQ(matchLabel(receipt), "Matched");
    EXPECT_EQ(matchSymbol(receipt), "link");

    std::vector<ReceiptPointer> shown;
    // Every third receipt, from 0 on, is the matched one: 400 of 1,200. The other 800 are default
    // receipts without a transaction.
    for (int i = 0; i < 1200; ++i) shown.push_back(std::make_shared<const Receipt>(i % 3 ? Receipt{} : receipt));
    EXPECT_EQ(shownText(shown), "1,200 shown");
    EXPECT_EQ(unmatchedText(shown), "800 unmatched");
    EXPECT_EQ(shownText({}), "0 shown");
    EXPECT_EQ(unmatchedText({}), "0 unmatched");

    EXPECT_EQ(datesButton("", "").symbol, "calendar");
    EXPECT_EQ(datesButton("", "").accessibleValue, "All dates");
    EXPECT_EQ(datesButton("", "1/1/2024").symbol, "calendar.badge.checkmark");
    // The button looks at whether anything was entered, not at whether it is a valid date, so "x"
    // counts as filtered.
    EXPECT_EQ(datesButton("x", "").accessibleValue, "Filtered");
}

TEST(ReceiptTexts, TheLinkSectionTakesOneOfThreeForms) {
    Receipt receipt;
    Transaction transaction;
    transaction.source.date = Calendar::date(2024, 8, 16);
    transaction.source.account = "Everyday 1234";
    EXPECT_EQ(linkSection(receipt, nullptr), LinkForm::unmatched);
    receipt.transactionID = transaction.id;
    EXPECT_EQ(linkSection(receipt, &transaction), LinkForm::matched);
    // The receipt names a transaction that cannot be found. This is kept apart from unmatched,
    // where it names none.
    EXPECT_EQ(linkSection(receipt, nullptr), LinkForm::unavailable);
    EXPECT_EQ(linkDetail(transaction), "2024-08-16 · Everyday 1234");

    // Found through the index of the revision, the first of equal ids as a scan would.
    AppData data;
    // Both copies keep the id of the original, which gives two records with equal ids.
    Transaction first = transaction, second = transaction;
    first.merchant = "first";
    second.merchant = "second";
    data.transactions = RecordList<Transaction>{first, second};
    TransactionLookup lookup;
    ASSERT_NE(lookup.find(data, 1, transaction.id), nullptr);
    EXPECT_EQ(lookup.find(data, 1, transaction.id)->merchant, "first");
    data.transactions = RecordList<Transaction>{second};
    // The data changed along with its revision, so the lookup has to answer from the new list; a
    // result held over from revision 1 would still say "first".
    EXPECT_EQ(lookup.find(data, 2, transaction.id)->merchant, "second");
    EXPECT_EQ(lookup.find(data, 2, UUID::random()), nullptr);
}

}  // namespace
}  // namespace wexlet
