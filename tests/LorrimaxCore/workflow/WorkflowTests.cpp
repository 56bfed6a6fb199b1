/*
 * Checks the rules that carry a transaction from entry to tax estimate: the issues raised against
 * it, the defaults filled in when its tags change, the financial year and tax of a country, and
 * the rate-based estimates. Most tests start from purchase(), a transaction that passes the basic
 * checks, and alter a few fields so that the result can be traced to them. Money is held in whole
 * cents and a financial year is named by the calendar year in which it starts. Issue texts and
 * their order are compared exactly, so rewording or reordering a check shows up here.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/workflow/ClassificationDefaults.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/TaxTools.hpp"
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"

using namespace wexlet;

namespace {

// Has a tag, an owner and a financial source, so it raises no issue outside tax mode. The date
// falls in the Australian financial year 2024, which matches the default year and country of
// mapping().
Transaction purchase(std::int64_t amount) {
    Transaction t;
    t.source.amount = amount;
    t.source.date = Calendar::date(2024, 8, 15);
    t.currency = "AUD";
    t.kind = TransactionKind::purchase;
    t.tags = {"Work"};
    t.ownerID = UUID::random();
    t.financialSourceID = UUID::random();
    return t;
}

std::vector<std::string> messages(const std::vector<WorkflowIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) out.push_back(issue.message);
    return out;
}

// The work share is optional: a mapping may name categories without proposing a percentage.
CategoryMapping mapping(const char* tag, const char* functional, const char* taxCategory, std::optional<std::int64_t> work,
                        std::int64_t year = 2024, Country country = Country::australia) {
    CategoryMapping m;
    m.tag = tag;
    m.functional = functional;
    m.taxCategory = taxCategory;
    m.defaultWorkPercent = work;
    m.year = year;
    m.country = country;
    return m;
}

}  // namespace

TEST(WorkflowProgress, EmptyScopeIsOneBlockingIssue) {
    const auto progress = WorkflowProgress::evaluate({}, Country::australia, true);
    ASSERT_EQ(progress.issues.size(), 1u);
    EXPECT_EQ(progress.issues[0].message, "No transactions in the selected scope");
    EXPECT_TRUE(progress.issues[0].blocking);
    // The id is a prefix joined straight to the message. An issue about the whole scope uses the
    // word scope where an issue about a transaction uses that transaction's id.
    EXPECT_EQ(progress.issues[0].id(), "scopeNo transactions in the selected scope");
    EXPECT_TRUE(progress.warnings().empty());
    EXPECT_EQ(progress.complete(), 0u);
}

TEST(WorkflowProgress, ChecksInOrder) {
    const std::vector<std::string> warnings = {"Work allocation needs review", "Asset treatment needs review",
                                               "Evidence status needs review", "Missing evidence",
                                               "Tax treatment needs confirmation"};
    // These come ahead of the general warnings for an Australian purchase of 30000 cents or more.
    // The sign is ignored for the threshold: -30000 triggers them and -29999 does not.
    const std::vector<std::string> quality = {"$300+ quality check: describe work purpose", "$300+ quality check: choose category",
                                              "$300+ quality check: confirm work allocation",
                                              "$300+ quality check: check whether this is an asset",
                                              "$300+ quality check: check evidence status"};
    // Takes the first list by value, so quality stays intact for other uses.
    auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        Transaction t;
        Country country;
        bool taxMode;
        std::vector<std::string> expected;
    };
    Transaction small = purchase(-1200);
    Transaction large = purchase(-30000);
    Transaction justUnder = purchase(-29999);
    Transaction lowerCaseCurrency = large;
    lowerCaseCurrency.currency = "aud";
    Transaction excluded = purchase(-1200);
    excluded.excluded = true;
    // The missing tag is the one basic check this row fails. The tax warnings that the same amount
    // raises in the small purchase case must not appear, even in tax mode.
    excluded.tags.clear();
    Transaction personal = purchase(-1200);
    personal.tax = TaxStatus::personal;
    Transaction transfer = purchase(-1200);
    transfer.kind = TransactionKind::transfer;
    Transaction refund = purchase(1200);
    refund.kind = TransactionKind::salesRefund;
    refund.evidenceChecked = true;
    refund.tax = TaxStatus::assessed;
    // Evidence and tax treatment are already settled, so the notes alone decide the outcome. Text
    // made up of spaces and line breaks counts as empty.
    refund.notes = "  \n ";
    Transaction documentedRefund = refund;
    documentedRefund.notes = "Refund of invoice 12";
    Transaction capital = purchase(-1200);
    capital.kind = TransactionKind::capital;
    Transaction resolved = purchase(-1200);
    resolved.duplicateOf = UUID::random();
    resolved.duplicateResolved = true;
    // Copies the resolved duplicate and then breaks three things at once, which shows the order of
    // the basic checks. The financial source is still set, so losing the owner is enough for the
    // first message, and 101 percent is just past the allowed share.
    Transaction open = resolved;
    open.duplicateResolved = false;
    open.ownerID.reset();
    open.workPercent = 101;

    const Case cases[] = {
        {"complete without tax mode", small, Country::australia, false, {}},
        {"small purchase", small, Country::australia, true, warnings},
        {"large purchase", large, Country::australia, true, concat(quality, warnings)},
        {"just under the threshold", justUnder, Country::australia, true, warnings},
        {"currency text is exact", lowerCaseCurrency, Country::australia, true, warnings},
        {"another country", large, Country::uk, true, warnings},
        {"excluded gets the basic checks only", excluded, Country::australia, true, {"Choose a tag"}},
        {"private purchase", personal, Country::australia, true, {}},
        {"transfer", transfer, Country::australia, true, {}},
        {"refund with blank notes",
         refund,
         Country::australia,
         true,
         {"Reconcile refund/adjustment: document the source in Notes, check Evidence and explicitly assess tax treatment; no "
          "expense claim is inferred"}},
        {"documented refund", documentedRefund, Country::australia, true, {}},
        {"capital purchase", capital, Country::australia, true,
         {"Work allocation needs review", "Asset treatment needs review", "Evidence status needs review",
          "Capital purchase needs a separate asset calculation", "Missing evidence", "Tax treatment needs confirmation"}},
        {"resolved duplicate", resolved, Country::australia, false, {}},
        {"open duplicate and bad fields", open, Country::australia, false,
         {"Assign owner and financial source", "Resolve possible duplicate", "Resolve allocation or split"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto progress = WorkflowProgress::evaluate(RecordList<Transaction>{c.t}, c.country, c.taxMode);
        EXPECT_EQ(messages(progress.issues), c.expected);
        // A transaction counts as complete when it has no issue at all. The small purchase raises
        // nothing but warnings and still counts as 0.
        EXPECT_EQ(progress.complete(), c.expected.empty() ? 1u : 0u);
    }
    const auto large6 = WorkflowProgress::evaluate(RecordList<Transaction>{large}, Country::australia, true);
    // The ten issues of the large purchase split evenly into blocking ones and warnings.
    EXPECT_EQ(large6.blocking().size(), 5u);
    EXPECT_EQ(large6.warnings().size(), 5u);
    EXPECT_EQ(large6.issues[0].id(), large.id.text() + "$300+ quality check: describe work purpose");
}

TEST(ClassificationDefaults, FillsOnlyWhatIsUnset) {
    WorkflowData workflow;
    workflow.mappings = {mapping("Phone", "Communications", "Phone and internet", 40)};
    // Built by a lambda that is called at once, so the baseline can be const and every case starts
    // from the same untagged transaction.
    const Transaction previous = [] {
        Transaction t = purchase(-5000);
        t.tags = {};
        return t;
    }();
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(Transaction&);
        std::string category;
        std::string taxCategory;
        std::int64_t work;
        bool reviewed;
        std::optional<bool> allocationChecked;
    };
    // The defaults follow from a change of tags between previous and the edited copy. Adding Phone
    // moves the work share from 100 to the mapped 40 and marks the row reviewed, but leaves
    // allocationChecked unset, because a filled-in share is not a check by the user. Changing the
    // share by hand does set it. A category or allocation the user has already settled is kept
    // while the other fields are still filled.
    const Case cases[] = {
        {"nothing changed", [](Transaction&) {}, "", "Other work-related expenses", 100, false, std::nullopt},
        {"only the work share changed", [](Transaction& t) { t.workPercent = 60; }, "", "Other work-related expenses", 60,
         false, true},
        {"tag added", [](Transaction& t) { t.tags = {"Phone"}; }, "Communications", "Phone and internet", 40, true,
         std::nullopt},
        {"category already set",
         [](Transaction& t) {
             t.tags = {"Phone"};
             t.category = "Office";
         },
         "Office", "Phone and internet", 40, true, std::nullopt},
        {"allocation already checked",
         [](Transaction& t) {
             t.tags = {"Phone"};
             t.allocationChecked = true;
         },
         "Communications", "Phone and internet", 100, true, true},
        {"letter case differs", [](Transaction& t) { t.tags = {"phone"}; }, "", "Other work-related expenses", 100, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction t = previous;
        c.change(t);
        ClassificationDefaults::apply(t, previous, workflow);
        EXPECT_EQ(t.category, c.category);
        EXPECT_EQ(t.atoCategory, c.taxCategory);
        EXPECT_EQ(t.workPercent, c.work);
        EXPECT_EQ(t.reviewed, c.reviewed);
        EXPECT_EQ(t.allocationChecked, c.allocationChecked);
    }

    Transaction untouched = previous;
    ClassificationDefaults::apply(untouched, previous, workflow);
    // Compares whole transactions, so a change to a field the table does not look at would also be
    // caught.
    EXPECT_EQ(untouched, previous);
}

TEST(ClassificationDefaults, DisagreeingOrForeignMappingsAreIgnored) {
    WorkflowData workflow;
    // Each field is settled on its own. Phone and Internet agree on the category, which is filled
    // in, but differ on tax category and work share, which keep their old values. Each Laptop
    // mapping misses by one property, the first by year and the second by country.
    workflow.mappings = {mapping("Phone", "Communications", "Phone and internet", 40),
                         mapping("Internet", "Communications", "Other work-related expenses", 120),
                         mapping("Laptop", "Technology", "Assets", 50, 2023),
                         mapping("Laptop", "Technology", "Assets", 50, 2024, Country::uk)};
    Transaction previous = purchase(-5000);
    previous.tags = {};
    Transaction both = previous;
    both.tags = {"Phone", "Internet"};
    ClassificationDefaults::apply(both, previous, workflow);
    EXPECT_EQ(both.category, "Communications");
    EXPECT_EQ(both.atoCategory, "Other work-related expenses");  // two tax categories: left alone
    EXPECT_EQ(both.workPercent, 100);                             // 40 and 120 disagree

    Transaction laptop = previous;
    laptop.tags = {"Laptop"};
    ClassificationDefaults::apply(laptop, previous, workflow);
    EXPECT_EQ(laptop.category, "");
    EXPECT_TRUE(laptop.reviewed);

    // With a single mapping there is nothing to disagree with, so the share stays at 100 purely
    // because 120 is out of range.
    workflow.mappings = {mapping("Internet", "Communications", "Phone and internet", 120)};
    Transaction tooMuch = previous;
    tooMuch.tags = {"Internet"};
    ClassificationDefaults::apply(tooMuch, previous, workflow);
    EXPECT_EQ(tooMuch.workPercent, 100);
}

TEST(Jurisdiction, FinancialYears) {
    const LocalJurisdiction au(Country::australia), uk(Country::uk), ca(Country::canada), us(Country::us);
    // Each pair brackets a year boundary. The last minute of 30 June still belongs to 2024 in
    // Australia and the next day starts 2025; in the UK the change falls between 5 and 6 April.
    EXPECT_EQ(au.year(Calendar::date(2025, 6, 30, 23, 59)), 2024);
    EXPECT_EQ(au.year(Calendar::date(2025, 7, 1)), 2025);
    EXPECT_EQ(uk.year(Calendar::date(2025, 4, 5)), 2024);
    EXPECT_EQ(uk.year(Calendar::date(2025, 4, 6)), 2025);
    // The end of a range is the first day of the next year and is not part of the range, so
    // consecutive years meet without a gap or an overlap.
    EXPECT_EQ(uk.range(2024), (DayRange{Calendar::date(2024, 4, 6), Calendar::date(2025, 4, 6)}));
    EXPECT_EQ(ca.year(Calendar::date(2024, 12, 31)), 2024);
    EXPECT_EQ(us.range(2024).end, Calendar::date(2025, 1, 1));
    EXPECT_EQ(au.range(2024), Day::range(2024));
}

TEST(Jurisdiction, TaxBandsAndIncomeTax) {
    const LocalJurisdiction au(Country::australia);
    // Index 1 is the second band, the one whose rate changes from year to year here.
    EXPECT_EQ(au.taxBands(2025)[1].rate, 16);
    EXPECT_EQ(au.taxBands(2026)[1].rate, 15);
    EXPECT_EQ(au.taxBands(2027)[1].rate, 14);
    const std::string noBands = "Tax brackets are not available for this country/year.";
    const std::string noModel = "An authoritative tax-rate model for this country/year is not installed. Your records and "
                                "accountant pack remain available.";
    // Returns the error text, or an empty string when nothing is thrown, so a missing refusal
    // fails as an ordinary text mismatch. Exceptions other than AppError pass through and fail the
    // test.
    auto refusal = [](auto fn) {
        try {
            fn();
            return std::string();
        } catch (const AppError& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(refusal([&] { au.taxBands(2028); }), noBands);
    EXPECT_EQ(refusal([&] { LocalJurisdiction(Country::us).taxBands(2024); }), noBands);
    EXPECT_EQ(refusal([&] { au.incomeTax(-1, 0, 2024); }), "Income and deductions must be non-negative.");
    // The income is negative here too, yet the answer is about the missing model: the country is
    // checked before the amounts.
    EXPECT_EQ(refusal([&] { LocalJurisdiction(Country::canada).incomeTax(-1, 0, 2024); }), noModel);

    // Taxable income is 5000000 cents. The 16 percent band from 1820000 to 4500000 gives 428800,
    // and 30 percent of the remaining 500000 gives 150000, together 578800.
    EXPECT_EQ(au.incomeTax(6000000, 1000000, 2024), 578800);
    // Deductions larger than the income bring the tax to zero, not below it.
    EXPECT_EQ(au.incomeTax(100, 200, 2024), 0);
    EXPECT_EQ(au.incomeTax(1820000, 0, 2024), 0);
    // The full bands give 428800, 2700000 and 2035000, together 5163800. The one cent above
    // 19000000 adds 0.45 of a cent, which rounds away.
    EXPECT_EQ(au.incomeTax(19000001, 0, 2024), 5163800);
    // Five cents into the 30 percent band add 1.5 cents, which round to 2 on top of 428800.
    EXPECT_EQ(au.incomeTax(4500005, 0, 2024), 428802);
}

TEST(Jurisdiction, MappingsAndFormatting) {
    const auto us = LocalJurisdiction(Country::us).mappings(2025);
    ASSERT_EQ(us.size(), 12u);
    // For the US the mappings sort records without proposing a work share, so defaultWorkPercent
    // has to stay unset in each of them.
    for (const auto& m : us) {
        EXPECT_EQ(m.taxCategory, "IRS — review local treatment");
        EXPECT_EQ(m.country, Country::us);
        EXPECT_EQ(m.source, "Organisation only; no deduction eligibility inferred");
        EXPECT_FALSE(m.defaultWorkPercent);
    }
    const auto au = LocalJurisdiction(Country::australia).mappings(2024);
    // Entries are looked up by position, so the order of the mapping list is part of what is
    // checked.
    EXPECT_EQ(au[11].taxCategory, "Assets — review treatment");
    EXPECT_EQ(au[0].tag, "Petrol");
    EXPECT_EQ(au[0].source, "ATO employee work-expense guide · checked 2026-09-29");
    EXPECT_EQ(au[0].parent, "Potential work-related expenses");

    EXPECT_EQ(LocalFormatting::parseDate("15/08/2024", "dd/MM/yyyy"), Calendar::date(2024, 8, 15));
    // The text has to fit the pattern as a whole. Another field order is refused, and so is a
    // leading space, which is not trimmed.
    EXPECT_FALSE(LocalFormatting::parseDate("2024-08-15", "dd/MM/yyyy"));
    EXPECT_FALSE(LocalFormatting::parseDate(" 15/08/2024", "dd/MM/yyyy"));
    UserSetup setup;
    setup.country = Country::us;
    setup.dateFormat = "MM/dd/yyyy";
    EXPECT_EQ(LocalFormatting::date(Calendar::date(2024, 8, 15), setup), "08/15/2024");
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means the text begins with this prefix.
    EXPECT_EQ(guidanceURL(Country::uk).rfind("https://www.gov.uk/", 0), 0u);
}

TEST(TaxTools, RateEstimatesAreGuarded) {
    struct Case {
        double units, rate;
        std::int64_t cents;
    };
    // Units times rate is in dollars and the result in cents. 2.5 x 0.67 is 167.5 cents and rounds
    // to 168, while 1.005 is stored slightly below its decimal value and gives 100. Negative,
    // infinite and NaN input gives 0. So does 10000000 x 100000, although its cents would fit in
    // 64 bits, so the zero comes from a limit on the size.
    const Case cases[] = {{10, 0.67, 670},     {2.5, 0.67, 168},        {1, 1.005, 100}, {-1, 0.67, 0},
                          {10, -0.67, 0},      {10000000, 100000, 0},   {INFINITY, 1, 0}, {std::nan(""), 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " x " << c.rate);
        TaxToolRecord r;
        r.units = c.units;
        r.rate = c.rate;
        EXPECT_EQ(r.safeRateResult(), c.cents);
    }
    TaxToolRecord logbook;
    logbook.method = "Logbook";
    logbook.cost = 100000;
    // A share above 100 is treated as 100, so the estimate equals the full cost. Units and rate
    // are filled in to show that this method ignores them.
    logbook.workPercent = 150;
    logbook.units = 99;
    logbook.rate = 99;
    EXPECT_EQ(logbook.estimate(), 100000);
    TaxToolRecord perKilometre;
    perKilometre.tool = "Car";
    perKilometre.method = "Cents per kilometre";
    // The cost is ignored by this method: 100 units at 0.88 give 88 dollars, or 8800 cents.
    perKilometre.cost = 50000;
    perKilometre.units = 100;
    perKilometre.rate = 0.88;
    EXPECT_EQ(perKilometre.estimate(), 8800);
}
