/*
 * Checks how BASService turns stored transactions into a quarterly statement: which rows belong to
 * the quarter, what they add up to, which problems each row raises, and when the quarter may be
 * locked or counts as changed afterwards. Amounts are signed integer cents, with money out
 * negative, and a year is named by the July in which it starts. Most tests run a table of named
 * cases through one static function, with SCOPED_TRACE naming the case that failed. The small
 * builders at the top produce valid inputs, so each test alters just the field it is about.
 * Expected messages are compared as whole ordered lists, so a change of wording or order fails as
 * well as a missing entry.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/exports/PreparationReadiness.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::row;

namespace {

using K = TransactionKind;

// Sets the treatment but not the confirmation flag, which is enough for figures but would raise an
// exception message on review. The fixed date, 1 August 2024, falls in quarter 1 of year 2024.
Transaction gstRow(std::int64_t amount, K kind, std::int64_t businessPercent = 100) {
    Transaction t = row(amount, day(2024, 8, 1), kind);
    t.gst = GSTTreatment::gst;
    t.businessPercent = businessPercent;
    return t;
}

BASFigures figuresOf(std::initializer_list<Transaction> rows) { return BASService::figures(RecordList<Transaction>(rows)); }

// Registration starts well before the August 2024 rows used with it, so the registration-date
// issue does not arise until a test moves the date.
BusinessProfile supportedProfile() {
    BusinessProfile b;
    b.registered = true;
    b.registrationDate = day(2020, 7, 1);
    return b;
}

// The period stays unlocked and has no snapshot; just the ticked steps matter to the lock checks.
BASPeriod periodWithChecks(std::vector<std::string> checks) {
    BASPeriod p;
    p.checks = std::move(checks);
    return p;
}

// The match is by exact text, so a misspelt step name would leave the list complete and the test
// would no longer exercise a missing step.
std::vector<std::string> allStepsBut(const std::string& missing) {
    std::vector<std::string> out;
    for (const auto& s : BASService::steps)
        if (s != missing) out.push_back(s);
    return out;
}

}  // namespace

// Order counts as well as spelling, because the vectors are compared element by element. The lock
// tests below rely on "Export" and "Reconcile" being spelt as they are here.
TEST(BASService, StepsAreTheTenChecklistNames) {
    const std::vector<std::string> expected{"Confirm imports",    "Review business transactions",
                                            "Review sales",       "Review purchases",
                                            "GST classification", "Evidence review",
                                            "Reconcile",          "Resolve exceptions",
                                            "BAS summary",        "Export"};
    EXPECT_EQ(BASService::steps, expected);
}

// A row is selected when it carries the workspace tag, is not excluded and its date lies in the
// quarter. The tag is the profile's default workspace here, since the data is otherwise empty.
TEST(BASService, RowsSelectTheWorkspaceTagAndQuarter) {
    struct Case {
        const char* name;
        Date date;
        std::vector<std::string> tags;
        bool excluded;
        std::int64_t year;
        std::int64_t quarter;
        bool selected;
    };
    // Quarters run from July: 15 January 2025 is quarter 3 of year 2024, and 30 June 2025 is
    // quarter 4 of 2024 while the next day opens quarter 1 of 2025. Quarter 5 of 2024 is tried
    // with 1 July 2025, the date it would reach if quarters simply ran on, so an out-of-range
    // number must select nothing instead of spilling into the next year.
    const Case cases[] = {
        {"30 June is Q4 of the year before", day(2025, 6, 30), {"Business"}, false, 2024, 4, true},
        {"30 June is not Q1", day(2025, 6, 30), {"Business"}, false, 2025, 1, false},
        {"1 July starts the new year", day(2025, 7, 1), {"Business"}, false, 2025, 1, true},
        {"15 January is Q3", day(2025, 1, 15), {"Business"}, false, 2024, 3, true},
        {"last second of September", Calendar::date(2024, 9, 30, 23, 59, 59), {"Business"}, false, 2024, 1, true},
        {"lower-case tag is another tag", day(2024, 8, 1), {"business"}, false, 2024, 1, false},
        {"tag among others", day(2024, 8, 1), {"Fuel", "Business"}, false, 2024, 1, true},
        {"excluded rows never count", day(2024, 8, 1), {"Business"}, true, 2024, 1, false},
        {"quarter 0", day(2024, 8, 1), {"Business"}, false, 2024, 0, false},
        {"quarter 5", day(2025, 7, 1), {"Business"}, false, 2024, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppData d;
        Transaction t = row(-1000, c.date, K::purchase, c.tags);
        t.excluded = c.excluded;
        d.transactions.push_back(t);
        EXPECT_EQ(BASService::rows(d, c.year, c.quarter).size(), c.selected ? 1u : 0u);
    }
}

TEST(BASService, RowsMatchCanonicallyEquivalentTags) {
    AppData data;
    // Both spellings show the same word but differ in bytes: one code point for the accented
    // letter against a plain e followed by a combining accent. A plain string comparison would
    // lose the row, so the tag match has to normalise first.
    data.business.workspace = "Caf\u00e9";           // precomposed
    Transaction t = row(-100, day(2024, 8, 1), K::purchase, {"Cafe\u0301"});  // decomposed
    data.transactions.push_back(t);
    EXPECT_EQ(BASService::rows(data, 2024, 1).size(), 1u);
}

TEST(BASService, RowsComeByDateThenStatementRowThenLibraryOrder) {
    AppData data;
    auto add = [&](Date date, std::int64_t sourceRow, const char* merchant) {
        Transaction t = row(-100, date, K::purchase);
        t.source.row = sourceRow;
        t.merchant = merchant;
        data.transactions.push_back(t);
    };
    // The latest date is added first and has the lowest statement row, so sorting by row before
    // date would wrongly keep it in front. The two rows numbered 7 tie on both keys and must keep
    // the order in which they were added, which needs a stable sort or an explicit position key.
    add(day(2024, 9, 2), 1, "late");
    add(day(2024, 8, 1), 7, "row 7, first file");
    add(day(2024, 8, 1), 3, "row 3");
    add(day(2024, 8, 1), 7, "row 7, second file");
    const auto rows = BASService::rows(data, 2024, 1);
    std::vector<std::string> order;
    for (const auto& t : rows) order.push_back(t.merchant);
    EXPECT_EQ(order, (std::vector<std::string>{"row 3", "row 7, first file", "row 7, second file", "late"}));
}

// Expected values read as sales, purchases, GST on sales, GST on purchases. GST is one eleventh of
// the amount, so 11000 gives 1000. The business share reduces the purchase GST alone: 3300 at 50 %
// still reports 3300 of purchases, but 150 of GST instead of 300.
TEST(BASService, FiguresFollowTheSidesAndBusinessShare) {
    struct Case {
        const char* name;
        Transaction t;
        BASFigures expected;
    };
    Transaction gstFree = gstRow(-2200, K::purchase);
    gstFree.gst = GSTTreatment::free;
    // A recorded GST amount takes the place of the one-eleventh calculation, which would give
    // about 91 for 1000 cents. Half of 1 cent is 0.5, and rounding away from zero makes it 1;
    // truncation would give 0.
    Transaction actual = gstRow(-1000, K::purchase);
    actual.actualGST = 1;
    actual.businessPercent = 50;
    Transaction unknown = gstRow(-1100, K::unknown);
    Transaction excluded = gstRow(-1100, K::purchase);
    excluded.excluded = true;
    // Purchases change sign on the way in, so money out of -3300 counts as +3300 and a refund of
    // 5500 counts as -5500. Shares outside 0 to 100 are clamped, not rejected.
    const Case cases[] = {
        {"sale of 110.00 carries 10.00", gstRow(11000, K::sale), {11000, 0, 1000, 0}},
        {"sales refund takes both off", gstRow(-11000, K::salesRefund), {-11000, 0, -1000, 0}},
        {"purchase at 50 % gives half the GST", gstRow(-3300, K::purchase, 50), {0, 3300, 0, 150}},
        {"a cent of GST at 50 % rounds away from zero", actual, {0, 1000, 0, 1}},
        {"share above 100 counts as 100", gstRow(-3300, K::purchase, 150), {0, 3300, 0, 300}},
        {"share below 0 counts as 0", gstRow(-3300, K::purchase, -20), {0, 3300, 0, 0}},
        {"purchase refund takes off", gstRow(5500, K::purchaseRefund), {0, -5500, 0, -500}},
        {"capital purchase is purchase side", gstRow(-11000, K::capital), {0, 11000, 0, 1000}},
        {"GST-free adds only the amount", gstFree, {0, 2200, 0, 0}},
        {"adjustment adds nothing", gstRow(-11000, K::adjustment), {0, 0, 0, 0}},
        {"transfer adds nothing", gstRow(-11000, K::transfer), {0, 0, 0, 0}},
        {"unclassified adds nothing", unknown, {0, 0, 0, 0}},
        {"excluded adds nothing", excluded, {0, 0, 0, 0}},
        {"zero purchase counts as money in", gstRow(0, K::purchase), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(figuresOf({c.t}), c.expected);
    }
}

TEST(BASService, FiguresSumAQuarterExactly) {
    // Sales are 11000 - 11000 + 5500 = 5500 and purchases 5500 + 3300 = 8800. GST on sales is 1000
    // - 1000 + 500 = 500, and on purchases 500 + 150 = 650.
    const BASFigures f = figuresOf({gstRow(11000, K::sale), gstRow(-5500, K::purchase), gstRow(-3300, K::purchase, 50),
                                    gstRow(-11000, K::salesRefund), gstRow(5500, K::sale)});
    EXPECT_EQ(f, (BASFigures{5500, 8800, 500, 650}));
}

TEST(BASService, FiguresRefuseTotalsBeyondSixtyFourBits) {
    // Each of the two sales fits in 64 bits, but their sum does not. The single lowest value fails
    // in another way: a purchase is negated, and the negation of the minimum is one more than the
    // maximum.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 10;
    Transaction a = row(big, day(2024, 8, 1), K::sale);
    Transaction b = row(big, day(2024, 8, 1), K::sale);
    Transaction lowest = row(std::numeric_limits<std::int64_t>::min(), day(2024, 8, 1), K::purchase);
    lowest.gst = GSTTreatment::gst;
    for (const auto& list : {RecordList<Transaction>{a, b}, RecordList<Transaction>{lowest}}) {
        try {
            BASService::figures(list);
            // Reached when no exception was thrown. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "accepted a total beyond the range";
        } catch (const AppError& e) {
            EXPECT_STREQ(e.what(), "These amounts are too large to total exactly.");
        }
    }
}

// Messages must appear in one fixed order whatever combination applies, so several rows are built
// to raise more than one at once.
TEST(BASService, ExceptionsInTheirFixedOrder) {
    Transaction clean = row(11000, day(2024, 8, 1), K::sale);
    clean.gst = GSTTreatment::gst;
    clean.gstConfirmed = true;

    // A positive purchase conflicts with its type, and the empty tag list and open duplicate link
    // add two more messages. "Missing receipt" is absent because the amount is not money out.
    Transaction allAtOnce = row(500, day(2024, 8, 1), K::purchase, {});
    allAtOnce.gst = GSTTreatment::gst;
    allAtOnce.duplicateOf = UUID::random();

    // Flipping the sign alone adds two messages to a row that had none: money out now wants a
    // receipt, and a sale should not be negative. It gets no tax invoice message, unlike the
    // purchase above.
    Transaction negativeSale = clean;
    negativeSale.source.amount = -500;

    Transaction adjustment = row(100, day(2024, 8, 1), K::adjustment);
    adjustment.gst = GSTTreatment::free;

    // The single blank shows that notes are not trimmed before the check for an explanation. The
    // random receipt id has no record behind it, yet satisfies the receipt check, since that sees
    // just the transaction.
    Transaction explainedRefund = row(-100, day(2024, 8, 1), K::salesRefund);
    explainedRefund.gst = GSTTreatment::none;
    explainedRefund.notes = " ";
    explainedRefund.receiptIDs = {UUID::random()};

    // The duplicate link stays in place; the resolved flag alone silences the warning.
    Transaction resolvedDuplicate = clean;
    resolvedDuplicate.duplicateOf = UUID::random();
    resolvedDuplicate.duplicateResolved = true;

    Transaction unclassified = row(100, day(2024, 8, 1), K::unknown);

    struct Case {
        const char* name;
        Transaction t;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"clean sale", clean, {}},
        {"resolved duplicate", resolvedDuplicate, {}},
        {"unclassified, unreviewed GST",
         unclassified,
         {"Missing GST classification", "Unclassified transaction"}},
        {"positive purchase, no tag, duplicate",
         allAtOnce,
         {"GST value needs confirmation", "Tax invoice unconfirmed", "Possible duplicate", "Transaction needs a tag",
          "Amount sign conflicts with type"}},
        {"negative sale without receipt", negativeSale, {"Missing receipt", "Amount sign conflicts with type"}},
        {"adjustment without a note",
         adjustment,
         {"Refund/adjustment explanation required",
          "Adjustment requires accountant treatment; excluded from computed figures"}},
        {"a note of blanks explains", explainedRefund, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BASService::exceptions(c.t), c.expected);
    }
}

TEST(BASService, ChangedComparesLockedSnapshotInAnyOrder) {
    const Transaction a = row(-100, day(2024, 8, 1));
    const Transaction b = row(-200, day(2024, 8, 2));
    BASPeriod period;
    period.snapshotRows = RecordList<Transaction>{a, b};

    // The same row as b, id included, with one more tag, so comparing ids or counts alone would
    // miss the edit.
    Transaction tagged = b;
    tagged.tags.push_back("Fuel");
    const RecordList<Transaction> sameReordered{b, a};
    const RecordList<Transaction> edited{a, tagged};
    const RecordList<Transaction> added{a, b, row(-1, day(2024, 8, 3))};
    const RecordList<Transaction> dropped{a};

    // Uses rows that really differ, so the false result comes from the missing lock and not from
    // equality.
    EXPECT_FALSE(BASService::changed(period, edited)) << "an unlocked quarter never counts as changed";
    period.locked = true;
    EXPECT_FALSE(BASService::changed(period, sameReordered));
    EXPECT_TRUE(BASService::changed(period, edited));
    EXPECT_TRUE(BASService::changed(period, added));
    EXPECT_TRUE(BASService::changed(period, dropped));
    Transaction touched = a;
    // Half a second on the modification time is enough to count as a change, so the comparison
    // must keep fractions of a second.
    touched.modifiedAt = Date{touched.modifiedAt.seconds + 0.5};
    EXPECT_TRUE(BASService::changed(period, RecordList<Transaction>{touched, b}));
}

TEST(BASService, LockIssuesBeginWithReadinessThenDatesThenChecklist) {
    const BusinessProfile business = supportedProfile();
    Transaction clean = row(11000, day(2024, 8, 1), K::sale);
    clean.gst = GSTTreatment::gst;
    clean.gstConfirmed = true;
    const RecordList<Transaction> rows{clean};

    // "Export" may stay unticked without blocking the lock, while any other missing step, such as
    // "Reconcile" below, does block it.
    EXPECT_TRUE(BASService::lockIssues(rows, business, periodWithChecks(allStepsBut("Export"))).empty());
    EXPECT_EQ(BASService::lockIssues(rows, business, periodWithChecks(allStepsBut("Reconcile"))),
              (std::vector<std::string>{"Complete the preparation checklist before locking."}));

    BusinessProfile late = business;
    // Registration on 1 September comes after the rows of 1 August. Three such rows still give one
    // message, so the issue is reported per quarter and not per row.
    late.registrationDate = day(2024, 9, 1);
    Transaction early = clean;
    const RecordList<Transaction> threeEarly{early, early, early};
    EXPECT_EQ(BASService::lockIssues(threeEarly, late, periodWithChecks({})),
              (std::vector<std::string>{"Transactions predate the GST registration date; review the reporting scope.",
                                        "Complete the preparation checklist before locking."}));

    BusinessProfile unregistered = business;
    unregistered.registered = false;
    // With no rows and the checklist done, whatever remains must come from the readiness check,
    // unaltered.
    EXPECT_EQ(BASService::lockIssues({}, unregistered, periodWithChecks(allStepsBut("Export"))),
              PreparationReadiness::bas({}, unregistered));
}
