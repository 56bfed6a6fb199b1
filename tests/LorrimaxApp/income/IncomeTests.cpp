// The income screen, the payslip import and the income record editor: their plain parts, and
// the widgets over a real Store with payslips rendered from known text.
#include <gtest/gtest.h>

#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.hpp"
#include "kit/DayPicker.hpp"
#include "income/IncomeView.hpp"
#include "shell/ScreenFactory.hpp"
#include "kit/Kit.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/OriginalFiles.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::ScratchLibrary;

// Expected texts take their money format from Money::currency, so the tests pin the cents and the
// wording around them and keep no currency symbol or grouping of their own.
std::string aud(std::int64_t cents) { return Money::currency(cents, "AUD"); }

// Fields not set here keep the defaults of IncomeRecord, so a test that needs net pay, withholding
// or a link sets it afterwards. Passing std::nullopt as the owner makes an unowned record, which
// the listing treats as a group of its own.
IncomeRecord incomeRecord(const std::optional<UUID>& owner, Date date, std::int64_t gross, const std::string& state,
                          const std::string& currency = "AUD") {
    IncomeRecord r;
    r.ownerID = owner;
    r.date = date;
    r.gross = gross;
    r.state = state;
    r.currency = currency;
    r.employer = "Acme";
    return r;
}

// The default bounds are the Australian income year, 1 July to 30 June. The bounds are kept as
// text and go in unchecked, which lets tests pass empty, reversed or impossible dates.
WorkspaceDefinition yearScope(const std::string& from = "2025-07-01", const std::string& to = "2026-06-30") {
    WorkspaceDefinition scope;
    scope.from = from;
    scope.to = to;
    return scope;
}

// The gross of each record, 1 to 7, serves as its label: the expected lists below name records by
// it, so both the selection and the order can be read from the numbers.
TEST(IncomeModel, ListsTheOwnersRecordsOfTheCurrencyInsideTheWholePeriodNewestFirst) {
    const UUID alex = UUID::random();
    WorkflowData workflow;
    // The last second of the scope's final day. It must still be listed, so the end date has to
    // cover its whole day and not stop at midnight when the day begins.
    const Date lastDay = Calendar::date(2026, 6, 30, 23, 59, 59);
    workflow.income.push_back(incomeRecord(alex, Calendar::date(2025, 8, 1), 1, "Confirmed"));
    workflow.income.push_back(incomeRecord(alex, lastDay, 2, "Extracted"));
    workflow.income.push_back(incomeRecord(alex, Calendar::date(2026, 7, 1), 3, "Confirmed"));  // next day
    workflow.income.push_back(incomeRecord(alex, Calendar::date(2025, 8, 1), 4, "Confirmed"));  // same date, later
    workflow.income.push_back(incomeRecord(alex, Calendar::date(2025, 9, 1), 5, "Confirmed", "USD"));
    workflow.income.push_back(incomeRecord(std::nullopt, Calendar::date(2025, 9, 1), 6, "Confirmed"));
    workflow.income.push_back(incomeRecord(alex, Calendar::date(2025, 6, 30), 7, "Confirmed"));

    const auto grossOf = [](const std::vector<IncomeRecord>& records) {
        std::vector<std::int64_t> out;
        for (const auto& r : records) out.push_back(r.gross);
        return out;
    };
    // Record 2 is the newest. Records 1 and 4 share a date and keep the order they were added in,
    // so the sort must be stable. Left out are 3 (a day after the end), 5 (USD), 6 (no owner) and
    // 7 (a day before the start).
    EXPECT_EQ(grossOf(IncomeModel::listed(workflow, yearScope(), alex, "AUD")), (std::vector<std::int64_t>{2, 1, 4}));
    // No owner means the records without an owner, not the records of everyone: of the seven, just
    // number 6 matches.
    EXPECT_EQ(grossOf(IncomeModel::listed(workflow, yearScope(), std::nullopt, "AUD")), std::vector<std::int64_t>{6});
    // Empty bounds leave the period open on both sides, which lets in 3 and 7. Currency and owner
    // still filter, so 5 and 6 stay out.
    EXPECT_EQ(grossOf(IncomeModel::listed(workflow, yearScope("", ""), alex, "AUD")),
              (std::vector<std::int64_t>{3, 2, 1, 4, 7}));
    // A reversed period, and in the next check a date that does not exist, give an empty list. If
    // the bad start date were ignored instead, the open end would let alex's AUD records through.
    EXPECT_TRUE(IncomeModel::listed(workflow, yearScope("2026-06-30", "2025-07-01"), alex, "AUD").empty());
    EXPECT_TRUE(IncomeModel::listed(workflow, yearScope("31/02/2025", ""), alex, "AUD").empty());

    WorkspaceDefinition scoped = yearScope();
    const UUID other = UUID::random();
    OwnerEntity first;
    workflow.owners.push_back(first);
    EXPECT_EQ(IncomeModel::initialOwner(scoped, workflow), first.id);
    // An owner named by the scope wins over the library's first owner, even though this id is not
    // among workflow.owners. With neither, the result is no owner.
    scoped.ownerIDs = std::vector<UUID>{other};
    EXPECT_EQ(IncomeModel::initialOwner(scoped, workflow), other);
    EXPECT_EQ(IncomeModel::initialOwner(yearScope(), WorkflowData{}), std::nullopt);
    UserSetup setup;
    // Cents become plain editable text: 9500012 gives "95000.12", with no symbol and no grouping.
    setup.annualIncome = 9500012;
    EXPECT_EQ(IncomeModel::initialGross(setup), "95000.12");
    // The scope's currency wins over the setup's. The check after it uses a scope without a
    // currency, where the untouched setup gives AUD.
    scoped.currency = "NZD";
    EXPECT_EQ(IncomeModel::currency(scoped, setup), "NZD");
    EXPECT_EQ(IncomeModel::currency(yearScope(), setup), "AUD");

    struct Case {
        const char* from;
        const char* to;
        Country country;
        bool full;
    };
    // Both date forms are accepted. A period one day short fails, and so does 2 July to 1 July,
    // which has the length of a year but the wrong start. Open bounds are not a full year, and the
    // UK year runs from 6 April to 5 April.
    for (const Case& c : {Case{"2025-07-01", "2026-06-30", Country::australia, true},
                          Case{"01/07/2025", "30/06/2026", Country::australia, true},
                          Case{"2025-07-01", "2026-06-29", Country::australia, false},
                          Case{"2025-07-02", "2026-07-01", Country::australia, false},
                          Case{"", "", Country::australia, false},
                          Case{"2025-04-06", "2026-04-05", Country::uk, true}}) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        EXPECT_EQ(IncomeModel::fullYear(yearScope(c.from, c.to), c.country), c.full);
    }
}

TEST(IncomeModel, TheComparisonAndItsTexts) {
    // The figures trace as follows. Taxable income is 50,000.00 − 6,000.00 = 44,000.00. Tax before
    // deductions is 16% of 26,800 plus 30% of 5,000, or 5,788.00; after them it is 16% of 25,800,
    // or 4,128.00. The amount withheld is that same 4,128.00, so the shortfall further down is
    // zero.
    IncomeModel::ComparisonInput input;
    input.usePayslips = false;
    input.gross = "50,000.00";
    input.withheld = "4,128.00";
    input.deductions = 600000;
    input.year = 2025;
    const auto c = IncomeModel::comparison({}, input);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->taxable, 4400000);
    EXPECT_EQ(c->before, 578800);
    EXPECT_EQ(c->after, 412800);
    EXPECT_EQ(c->bands.size(), 5u);
    EXPECT_EQ(IncomeModel::bracketHeadline(*c), "Marginal bracket: 30% before → 16% after deductions");
    EXPECT_EQ(IncomeModel::bracketSentence(*c),
              "Your confirmed deductions move your taxable income into a lower marginal bracket.");
    // The distance is measured from the lower edge of the band that holds the taxable income:
    // 44,000.00 − 18,200.00 = 25,800.00.
    EXPECT_EQ(IncomeModel::boundaryCaption(*c, "AUD"),
              "Taxable income is " + aud(2580000) +
                  " above the next lower bracket boundary. This is a comparison, not a suggestion to incur more expenses.");
    EXPECT_EQ(IncomeModel::balanceLine(*c, "AUD"), "Base-tax-only shortfall: " + aud(0));
    EXPECT_EQ(IncomeModel::bandsTitle(2025), "Tax brackets for 2025–26");
    // The label has three shapes: the first band has just an upper limit, a middle band has both,
    // and the last has no upper limit. The lower edge reads "Over" because an income exactly on a
    // limit belongs to the band below it.
    EXPECT_EQ(IncomeModel::bandLabel(c->bands[0], "AUD"), "Up to " + aud(1820000));
    EXPECT_EQ(IncomeModel::bandLabel(c->bands[1], "AUD"), "Over " + aud(1820000) + " to " + aud(4500000));
    EXPECT_EQ(IncomeModel::bandLabel(c->bands[4], "AUD"), "Over " + aud(19000000));

    // Exactly on a band's upper limit is inside that band.
    input.gross = "18,200.00";
    input.deductions = 0;
    // Typed without decimals, "100" is 100.00, or 10000 cents. Tax on 18,200.00 is zero, so the
    // whole amount shows as withholding above base tax.
    input.withheld = "100";
    const auto threshold = IncomeModel::comparison({}, input);
    ASSERT_TRUE(threshold);
    EXPECT_EQ(threshold->afterBand, threshold->bands[0]);
    EXPECT_EQ(IncomeModel::bracketSentence(*threshold), "Your taxable income remains in the same marginal bracket.");
    EXPECT_EQ(IncomeModel::boundaryCaption(*threshold, "AUD"), "Taxable income is within the tax-free threshold.");
    EXPECT_EQ(IncomeModel::balanceLine(*threshold, "AUD"), "Withholding above base tax: " + aud(10000));

    // Payslips: only confirmed records count; a typed text that is no amount counts as 0.
    input.usePayslips = true;
    // The typed gross of 18,200.00 is still in the input, so a result of 0 shows both that payslip
    // mode ignores the typed text and that the Extracted record is not counted.
    const std::vector<IncomeRecord> listed{incomeRecord(std::nullopt, {}, 9000000, "Extracted")};
    const auto none = IncomeModel::comparison(listed, input);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->gross, 0);
    EXPECT_EQ(none->beforeBand.rate, 0);
    input.usePayslips = false;
    input.gross = "lots";
    EXPECT_EQ(IncomeModel::comparison({}, input)->gross, 0);

    // These inputs give no comparison at all, unlike "lots", which counts as 0: an amount in
    // parentheses, a country other than Australia, and the year 2031. The input is shared between
    // the passes, so each pass sets all three fields again.
    for (const auto& [gross, country, year] : std::vector<std::tuple<std::string, Country, std::int64_t>>{
             {"(10.00)", Country::australia, 2025}, {"50000", Country::uk, 2025}, {"50000", Country::australia, 2031}}) {
        SCOPED_TRACE(gross);
        input.gross = gross;
        input.country = country;
        input.year = year;
        EXPECT_EQ(IncomeModel::comparison({}, input), std::nullopt);
    }
}

TEST(IncomeModel, DeductionsCountOnlyConfirmedEvidencedClaimsInTheComparisonCurrency) {
    const UUID alex = UUID::random();
    AppData data;
    WorkspaceDefinition scope = yearScope();
    scope.tags = {"Work"};
    // Builds a claim that meets every condition: money out (hence the minus sign), inside the
    // scope's dates, carrying its tag, confirmed, with the three checks made and a receipt
    // attached. The variants below each change one thing, so a wrong total points to one rule.
    const auto claim = [&](std::int64_t cents, const std::string& currency) {
        Transaction t;
        t.source.date = Calendar::date(2025, 9, 1);
        t.source.amount = -cents;
        t.currency = currency;
        t.ownerID = alex;
        t.tags = {"Work"};
        t.tax = TaxStatus::confirmed;
        t.allocationChecked = t.assetChecked = t.evidenceChecked = true;
        t.receiptIDs = {UUID::random()};
        return t;
    };
    data.transactions.push_back(claim(10000, "AUD"));
    data.transactions.push_back(claim(70000, "USD"));  // another currency than the income
    Transaction noReceipt = claim(1000, "AUD");
    noReceipt.receiptIDs.clear();
    data.transactions.push_back(noReceipt);
    Transaction capital = claim(2000, "AUD");
    capital.kind = TransactionKind::capital;
    data.transactions.push_back(capital);
    Transaction unchecked = claim(3000, "AUD");
    unchecked.evidenceChecked.reset();
    data.transactions.push_back(unchecked);
    // The total is a positive sum of money out. The cents identify the culprit if it is wrong:
    // 1000 is the claim without a receipt, 2000 the capital one, 3000 the one without its evidence
    // check, and 70000 the USD one.
    EXPECT_EQ(IncomeModel::deductions(data, scope, alex, "AUD"), 10000);
    EXPECT_EQ(IncomeModel::deductions(data, scope, alex, "USD"), 70000);
    // Here no owner means no deductions. The claims are not totalled across people.
    EXPECT_EQ(IncomeModel::deductions(data, scope, std::nullopt, "AUD"), 0);

    // The cache works out the total again when its key changes. The same key twice counts as one
    // run; changing just the number from 3 to 4 makes a second, although data, scope, owner and
    // currency are the same.
    IncomeModel::Cache cache;
    cache.deductions(data, scope, {3, alex, "AUD"});
    cache.deductions(data, scope, {3, alex, "AUD"});
    EXPECT_EQ(cache.deductionRuns(), 1u);
    cache.deductions(data, scope, {4, alex, "AUD"});
    EXPECT_EQ(cache.deductionRuns(), 2u);
}

TEST(IncomeEditorModel, TextsDepositsAndSources) {
    IncomeRecord entry = incomeRecord(UUID::random(), Calendar::date(2025, 7, 15), 999, "Extracted");
    // Unset and zero must stay apart in the fields: ytdWithheld is 0 and shows "0.00", while the
    // year-to-date gross was never set and shows an empty text. The sign is kept as well, so -125
    // cents reads "-1.25".
    entry.withholding = -125;
    entry.ytdWithheld = 0;
    entry.periodStart = Calendar::date(2025, 7, 1);
    const auto texts = IncomeEditorModel::texts(entry);
    EXPECT_EQ(texts.gross, "9.99");
    EXPECT_EQ(texts.withheld, "-1.25");
    EXPECT_EQ(texts.ytdGross, "");
    EXPECT_EQ(texts.ytdTax, "0.00");
    EXPECT_EQ(texts.periodStart, "2025-07-01");
    EXPECT_EQ(texts.periodEnd, "");

    AppData data;
    // Places a deposit a number of seconds from the record's pay date. The merchant names the
    // case, so the expected list reads as the cases that should be offered.
    const auto deposit = [&](double secondsAfter, std::int64_t amount, std::optional<UUID> owner,
                             const std::string& currency, const std::string& merchant) {
        Transaction t;
        t.source.date = entry.date.adding(secondsAfter);
        t.source.amount = amount;
        t.ownerID = owner;
        t.currency = currency;
        t.merchant = merchant;
        data.transactions.push_back(t);
    };
    // 604800 seconds are 7 × 24 × 3600, exactly seven days. The limit is inclusive on both sides
    // of the pay date, and one second more is out.
    deposit(604800, 100, entry.ownerID, "AUD", "Seven days");
    deposit(604801, 100, entry.ownerID, "AUD", "A second more");
    deposit(-604800, 100, entry.ownerID, "AUD", "Seven days before");
    deposit(0, -100, entry.ownerID, "AUD", "Money out");
    deposit(0, 100, UUID::random(), "AUD", "Other owner");
    // The currency is compared as written, so "aud" does not match "AUD".
    deposit(0, 100, entry.ownerID, "aud", "Other currency text");
    std::vector<std::string> offered;
    for (const Transaction& t : IncomeEditorModel::depositCandidates(data, entry)) offered.push_back(t.merchant);
    EXPECT_EQ(offered, (std::vector<std::string>{"Seven days", "Seven days before"}));

    // The deposit's own currency, whatever the profile's.
    Transaction usd;
    usd.source.date = Calendar::date(2025, 7, 16);
    usd.source.amount = 123450;
    usd.merchant = "Acme";
    usd.currency = "USD";
    EXPECT_EQ(IncomeEditorModel::depositLabel(usd), "2025-07-16 · Acme · " + Money::currency(123450, "USD"));

    // The keys differ in case on purpose. std::map orders them by byte, with the capital P of "Pay
    // date" ahead of the lower-case keys, and the expected rows follow that order with every word
    // of the title capitalised.
    entry.extractionSources = std::map<std::string, std::string>{
        {"gross pay", "Gross pay 10.00"}, {"Pay date", "Pay date: 1/7/2025"}, {"ytd gross", "YTD gross 99.00"},
        {"payg", "PAYG 1.00"}};
    std::vector<std::string> titles;
    for (const auto& row : IncomeEditorModel::sourceRows(entry)) titles.push_back(row.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Pay Date", "Gross Pay", "Payg", "Ytd Gross"}));
    entry.extractionSources.reset();
    EXPECT_TRUE(IncomeEditorModel::sourceRows(entry).empty());
}

TEST(IncomeEditorModel, ConfirmationChecksRunInOrderAndARemovedRecordIsNotAddedAgain) {
    AppData data;
    const UUID owner = UUID::random();
    // A deposit of 2,050.00 that the record "linked" already holds. The cases below use it both
    // for a wrong amount and for a link that is taken.
    Transaction paid;
    paid.source.date = Calendar::date(2025, 7, 15);
    paid.source.amount = 205000;
    paid.ownerID = owner;
    paid.currency = "AUD";
    data.transactions.push_back(paid);
    IncomeRecord linked = incomeRecord(owner, paid.source.date, 0, "Extracted");
    linked.transactionID = paid.id;
    data.editWorkflow().income.push_back(linked);

    IncomeRecord entry = incomeRecord(owner, paid.source.date, 0, "Extracted");
    entry.employer = "Acme";
    // Valid texts that every case copies and then spoils. The third is the net pay, written with a
    // grouping comma; it parses to 205000 cents and so equals the deposit. The last four are
    // empty, which is allowed for year-to-date amounts and period dates.
    IncomeEditorModel::Texts ok{"2500", "450", "2,050.00", "0", "0", "0", "", "", "", ""};
    struct Case {
        const char* name;
        std::function<void(IncomeEditorModel::Texts&, IncomeRecord&)> change;
        std::string message;
    };
    // Several cases break two rules at once, and the message shows which check runs first:
    // unreadable amounts, then negative ones, then the deposit's amount, then its link. For
    // example, a net of 2049.99 against the taken deposit reports the amount, not the link. An
    // empty withheld text is refused and not read as zero. A record with a receipt needs both
    // period dates.
    const std::vector<Case> cases{
        {"gross text before a negative net", [](auto& t, auto&) { t.gross = "abc"; t.net = "-1"; },
         "Invalid monetary value: abc"},
        {"empty withheld", [](auto& t, auto&) { t.withheld = ""; }, "Invalid monetary value: "},
        {"negative allowance before a bad period", [](auto& t, auto&) { t.allowances = "-5"; t.periodEnd = "x"; },
         "Amounts must be non-negative."},
        {"deposit one cent more", [&](auto& t, auto& e) { t.net = "2049.99"; e.transactionID = paid.id; },
         "Matched deposit must equal verified net pay."},
        {"deposit gone", [](auto&, auto& e) { e.transactionID = UUID::random(); },
         "Matched deposit must equal verified net pay."},
        {"deposit of another record", [&](auto&, auto& e) { e.transactionID = paid.id; },
         "This deposit is already linked to another income record."},
        {"spaces as a period", [](auto& t, auto&) { t.periodStart = " "; }, "Enter valid pay-period dates."},
        {"no such day", [](auto& t, auto&) { t.periodEnd = "31/02/2025"; }, "Enter valid pay-period dates."},
        {"period of a payslip", [](auto& t, auto& e) { t.periodStart = "01/07/2025"; e.receiptID = UUID::random(); },
         "Verify both pay-period dates before confirming this payslip."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IncomeEditorModel::Texts typed = ok;
        IncomeRecord working = entry;
        c.change(typed, working);
        try {
            // The last argument decides what happens to a record the data does not hold: with
            // false, as here, it may be new and goes on to the checks; with true it is refused as
            // removed.
            IncomeEditorModel::confirm(working, typed, data, false);
            // Reached when nothing was thrown. Without this line a confirmation that wrongly
            // succeeds would pass the test unnoticed.
            ADD_FAILURE() << "confirmed";
        } catch (const AppError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }

    IncomeRecord working = entry;
    IncomeEditorModel::Texts typed = ok;
    // Year-to-date amounts may be negative, unlike the allowance of -5 refused above. The other
    // year-to-date text stays empty and must leave its value unset, not zero.
    typed.ytdGross = "-5";
    // One period date alone is enough here because the record has no receipt; the end date stays
    // unset.
    typed.periodStart = "01/07/2025";
    IncomeEditorModel::confirm(working, typed, data, false);
    EXPECT_EQ(working.state, "Confirmed");
    EXPECT_EQ(working.net, 205000);
    EXPECT_EQ(working.ytdGross, -500);
    EXPECT_EQ(working.ytdWithheld, std::nullopt);
    EXPECT_EQ(working.periodStart, Calendar::date(2025, 7, 1));
    EXPECT_EQ(working.periodEnd, std::nullopt);
    // Its own link passes for the record that holds it.
    IncomeRecord again = linked;
    // The copy shares its id with the record in the data, so the deposit link found there is its
    // own and does not count as taken. The net still has to equal the 2,050.00 deposited.
    IncomeEditorModel::Texts paidTexts = ok;
    paidTexts.net = "2050";
    EXPECT_NO_THROW(IncomeEditorModel::confirm(again, paidTexts, data, true));

    // Removed (by undo or "Remove") while the editor was open: refused, never re-created.
    IncomeRecord removed = incomeRecord(owner, paid.source.date, 0, "Extracted");
    try {
        IncomeEditorModel::confirm(removed, ok, data, true);
        ADD_FAILURE() << "confirmed";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), IncomeEditorModel::removedRefusal);
    }

    WorkflowData workflow = data.workflowOrDefault();
    workflow.income.push_back(entry);
    again.notes = "corrected";
    // save matches by id. The corrected copy replaces the first record in its place, while
    // "removed" has an id the list does not know and is appended third. Holding back a removed
    // record is therefore the job of confirm, which has to run before save.
    IncomeEditorModel::save(workflow, again);
    IncomeEditorModel::save(workflow, removed);
    ASSERT_EQ(workflow.income.size(), 3u);
    EXPECT_EQ(workflow.income[0].notes, "corrected");
    EXPECT_EQ(workflow.income[2].id, removed.id);
}

// ---- Widgets -----------------------------------------------------------------------------------

struct IncomeLibrary : ScratchLibrary {
    // Stands in for the file panels. The Store and the test share it, so a test can queue answers
    // and then read which panels were asked for.
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    OwnerEntity alex;
    QWidget window;

    IncomeLibrary() {
        store->setPanels(panels);
        alex.name = "Alex";
        // EXPECT and not ASSERT, because the fatal form contains a return statement that a
        // constructor does not accept.
        EXPECT_TRUE(store->changeWorkflow("Seed", [&](WorkflowData& w) { w.owners.push_back(alex); }));
    }
    // The view has the window as its Qt parent but belongs to the returned pointer. Keep that
    // pointer in a variable declared after the library, so that the view goes first; a window
    // destroyed earlier would delete its child and the pointer would delete it a second time.
    std::unique_ptr<IncomeView> view(WorkspaceDefinition scope = yearScope()) {
        auto made = std::make_unique<IncomeView>(host.environment, std::move(scope), &window);
        // A child widget counts as visible just when its ancestors are shown too, so the window
        // has to be shown for isVisible to hold in the tests.
        window.show();
        made->show();
        return made;
    }
};

std::filesystem::path payslip(const char* name) { return std::filesystem::path(WEXLET_PAYSLIP_FIXTURES) / name; }

TEST(IncomeView, WithoutOwnersOnlyTheUnownedRecordsAreListedAndNothingCanBeAdded) {
    ScratchLibrary library;
    ASSERT_TRUE(library.store->changeWorkflow("Seed", [](WorkflowData& w) {
        w.income.push_back(incomeRecord(std::nullopt, Calendar::date(2025, 8, 1), 100, "Confirmed"));
    }));
    IncomeView view(library.host.environment, yearScope());
    view.show();
    EXPECT_EQ(view.ownerPicker()->count(), 1);
    EXPECT_EQ(view.ownerPicker()->currentText(), "Choose person");
    EXPECT_FALSE(view.addButton()->isEnabled());
    EXPECT_FALSE(view.importButton()->isEnabled());
    EXPECT_EQ(view.listModel()->rowCount(), 1);
    EXPECT_EQ(view.listModel()->index(0, IncomeListModel::gross).data().toString(), qs("Gross " + aud(100)));
    // Acknowledging normally opens the comparison. Without an owner the comparison stays hidden,
    // and so do both explanations for its absence. isVisibleTo asks about the widget's state
    // relative to the view, whether or not the view itself is on screen.
    view.acknowledgedSwitch()->setChecked(true);
    EXPECT_FALSE(view.comparisonBlock()->isVisibleTo(&view));
    EXPECT_FALSE(view.unavailableLabel()->isVisibleTo(&view));
    EXPECT_FALSE(view.fullYearLabel()->isVisibleTo(&view));
}

TEST(IncomeView, TheGatedComparisonShowsItsWholeTexts) {
    IncomeLibrary library;
    UserSetup setup = library.store->setup();
    setup.annualIncome = 5000000;
    ASSERT_TRUE(library.store->saveSetup(setup));
    auto view = library.view();
    EXPECT_EQ(view->ownerID(), library.alex.id);
    EXPECT_EQ(view->grossField()->text(), "50000.00");
    EXPECT_FALSE(view->comparisonBlock()->isVisibleTo(view.get()));
    // Switching payslips off makes the typed gross count. The comparison also waits for the
    // acknowledgement two lines below, which is why it is still hidden before that.
    view->payslipsSwitch()->setChecked(false);
    view->withheldField()->setText("5000");
    view->acknowledgedSwitch()->setChecked(true);
    ASSERT_TRUE(view->comparisonBlock()->isVisibleTo(view.get()));
    const auto texts = view->comparisonTexts();
    // There are no claims, so both sides of the comparison are at 50,000.00 and 30%. Tax on that
    // is 5,788.00, which less the 5,000.00 withheld leaves a shortfall of 788.00.
    for (const std::string& expected :
         {std::string("Marginal bracket: 30% before → 30% after deductions"),
          std::string("Your taxable income remains in the same marginal bracket."),
          "Taxable income is " + aud(5000000 - 4500000) +
              " above the next lower bracket boundary. This is a comparison, not a suggestion to incur more expenses.",
          "Tax withheld / paid: " + aud(500000), "Base-tax-only shortfall: " + aud(578800 - 500000),
          std::string("Tax brackets for 2025–26")}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
    const QLabel* current = view->findChild<QLabel*>("currentBand");
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->isVisibleTo(view.get()));  // collapsed at first
    view->bandsToggle()->click();
    EXPECT_TRUE(current->isVisibleTo(view.get()));
    // The rates stand in one column, the "Current" row's as well, and the mark shows whole.
    view->resize(960 - 200, 650);
    // Lets the new size reach the layout before positions are measured.
    QCoreApplication::processEvents();
    // Collects the right edge of each rate label in the view's coordinates. A set keeps equal
    // values once, so a size of one means the labels line up.
    std::set<int> rateRights;
    for (const QLabel* rate : view->findChildren<QLabel*>(QStringLiteral("bandRate")))
        rateRights.insert(rate->mapTo(view.get(), QPoint(rate->width(), 0)).x());
    EXPECT_EQ(rateRights.size(), 1u);
    EXPECT_GE(current->width(), current->fontMetrics().horizontalAdvance(current->text()));

    // Typing does not total the claims again.
    const std::size_t runs = view->cache().deductionRuns();
    QTest::keyClicks(view->grossField(), "1");
    EXPECT_EQ(view->cache().deductionRuns(), runs);

    // Shown again, the screen starts from the library's first owner and the profile's income.
    view->setOwner(std::nullopt);
    view->hide();
    view->show();
    EXPECT_EQ(view->ownerID(), library.alex.id);
    EXPECT_EQ(view->grossField()->text(), "50000.00");

    // A profile elsewhere: a full UK year, but no comparison.
    setup.country = Country::uk;
    ASSERT_TRUE(library.store->saveSetup(setup));
    auto uk = library.view(yearScope("2025-04-06", "2026-04-05"));
    uk->acknowledgedSwitch()->setChecked(true);
    EXPECT_FALSE(uk->fullYearLabel()->isVisibleTo(uk.get()));
    EXPECT_TRUE(uk->unavailableLabel()->isVisibleTo(uk.get()));
    EXPECT_FALSE(uk->comparisonBlock()->isVisibleTo(uk.get()));
}

TEST(IncomeView, AddIncomeConfirmsThroughTheEditorAndRemoveTakesTheRecordAway) {
    IncomeLibrary library;
    Store& store = *library.store;
    auto view = library.view();
    view->addIncome();
    IncomeEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // Confirming is locked until the user states that the figures were verified. With no payslip
    // behind the record there is also no source panel and no original to open.
    EXPECT_FALSE(editor->confirmButton()->isEnabled());
    EXPECT_EQ(editor->sourcePanel(), nullptr);
    EXPECT_FALSE(editor->openOriginalButton()->isVisibleTo(editor));
    editor->verifiedSwitch()->setChecked(true);
    EXPECT_TRUE(editor->confirmButton()->isEnabled());

    // A refused confirmation stays open with its sentence and the user's input.
    editor->payDatePicker()->setDate(QDate(2025, 8, 14));
    // The date set in the picker is followed by Return to commit it, and the entry is checked
    // after that.
    QTest::keyClick(editor->payDatePicker(), Qt::Key_Return);
    EXPECT_EQ(editor->entry().date, Calendar::date(2025, 8, 14));
    editor->netField()->setText("-1");
    QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->failureLine()->text(), "Amounts must be non-negative.");
    EXPECT_EQ(editor->netField()->text(), "-1");

    // An unrelated sentence still waiting in the Store does not keep the sheet open.
    store.setError("An earlier failure.");
    QTest::keyClicks(editor->employerField(), "Acme");
    editor->netField()->setText("1,000.00");
    ASSERT_TRUE(editor->confirm());
    // The view lets go of the editor once events have run, not necessarily when confirm returns.
    // The editor pointer must not be used after this point.
    EXPECT_TRUE(testing::processUntil([&] { return view->editor() == nullptr; }));
    EXPECT_EQ(store.notice(), "Confirm income");
    ASSERT_EQ(store.data().workflowOrDefault().income.size(), 1u);
    // A copy, not a reference: the record is removed from the Store further down, and its id and
    // contents are still needed then.
    const IncomeRecord stored = store.data().workflowOrDefault().income[0];
    EXPECT_EQ(stored.state, "Confirmed");
    EXPECT_EQ(stored.employer, "Acme");
    EXPECT_EQ(stored.net, 100000);
    EXPECT_EQ(view->listModel()->rowCount(), 1);
    EXPECT_EQ(view->listModel()->index(0, IncomeListModel::state).data().toString(), "Confirmed");

    // Removed while its editor is open: refused with a sentence, not re-created.
    view->edit(stored);
    IncomeEditor* reopened = view->editor();
    ASSERT_NE(reopened, nullptr);
    view->remove(stored.id);
    EXPECT_EQ(store.notice(), "Remove income record");
    EXPECT_EQ(view->listModel()->rowCount(), 0);
    reopened->verifiedSwitch()->setChecked(true);
    EXPECT_FALSE(reopened->confirm());
    EXPECT_EQ(reopened->failureLine()->text().toStdString(), IncomeEditorModel::removedRefusal);
    EXPECT_TRUE(store.data().workflowOrDefault().income.empty());
}

// "Add income" starts at the user's local calendar day: at 08:30 on a Sydney morning the UTC
// day is still the day before. The pay date shows in the profile's date form, with a four-digit
// year, and the field is wide enough to show it whole.
TEST(IncomeView, ANewRecordIsPaidOnTheLocalDayShownInTheProfilesDateForm) {
    const testing::TimeZone sydney("Australia/Sydney");
    struct Case {
        const char* form;
        const char* shown;
    };
    // 5 March is chosen because day and month differ and are both below 13, so a swapped order
    // shows as another valid date: 05/03 against 03/05.
    for (const Case& c : {Case{"dd/MM/yyyy", "05/03/2026"}, Case{"MM/dd/yyyy", "03/05/2026"},
                          Case{"yyyy-MM-dd", "2026-03-05"}}) {
        SCOPED_TRACE(c.form);
        IncomeLibrary library;
        UserSetup setup = library.store->setup();
        setup.dateFormat = c.form;
        ASSERT_TRUE(library.store->saveSetup(setup));
        auto view = library.view();
        // Replaces the view's clock, and has to be set before addIncome, which takes the pay date
        // from it. Sydney is eleven hours ahead of UTC in March, so 21:30 on the 4th is 08:30 on
        // the 5th.
        view->now = [] { return Calendar::date(2026, 3, 4, 21, 30); };  // 08:30 AEDT on 5 March
        view->addIncome();
        IncomeEditor* editor = view->editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->entry().date, Calendar::date(2026, 3, 5));
        DayPicker* payDate = editor->payDatePicker();
        EXPECT_EQ(payDate->date(), QDate(2026, 3, 5));
        EXPECT_EQ(payDate->text().toStdString(), c.shown);
        EXPECT_GE(payDate->width(), payDate->fontMetrics().horizontalAdvance(payDate->text()));
        editor->close();
    }
}

// Every date field shows a four-digit year: the profile's forms as they are, any other form
// as the day, month and year fields it names.
TEST(CalendarDays, DisplayFormsKeepTheProfilesOrderWithAFourDigitYear) {
    struct Case {
        const char* profile;
        const char* shown;
    };
    // A two-digit year is widened while order, separators and single-letter fields stay: "d/M/yy"
    // becomes "d/M/yyyy". A form that is empty, lacks the year or uses names of days and months
    // falls back to yyyy-MM-dd.
    const Case cases[] = {{"dd/MM/yyyy", "dd/MM/yyyy"}, {"MM/dd/yyyy", "MM/dd/yyyy"}, {"yyyy-MM-dd", "yyyy-MM-dd"},
                          {"d/M/yy", "d/M/yyyy"},       {"dd.MM.yy", "dd.MM.yyyy"},   {"", "yyyy-MM-dd"},
                          {"dd/MM", "yyyy-MM-dd"},      {"EEE d MMM yyyy", "yyyy-MM-dd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(CalendarDays::displayForm(c.profile).toStdString(), c.shown);
    }
    DayPicker plain;
    EXPECT_NE(plain.displayFormat().count(QStringLiteral("yyyy")), 0);
}

// The test checks both files against the same gross, net and period start, so a file added here
// has to show those figures too; just the employer can vary.
struct ImportCase {
    const char* file;
    const char* employer;
};

TEST(PayslipImport, APdfOrAnImageBecomesOnePayslipReceiptAndOneExtractedRecordInTwoSteps) {
    for (const ImportCase& c : {ImportCase{"payslip.pdf", "Acme Pty Ltd"}, ImportCase{"payslip.png", "Acme Pty Ltd"}}) {
        SCOPED_TRACE(c.file);
        IncomeLibrary library;
        Store& store = *library.store;
        auto view = library.view();
        // Another long operation holds busy meanwhile: the import must not clear it.
        store.holdBusy();
        const std::size_t undo = store.undoCount();
        // The answer is queued before the import starts, so it is there when the panel asks for
        // it.
        library.panels->fileAnswers.push_back({payslip(c.file)});
        view->importPayslip();
        ASSERT_EQ(library.panels->filePanels.size(), 1u);
        EXPECT_EQ(library.panels->filePanels[0].types, (std::vector<ContentType>{ContentType::pdf, ContentType::image}));
        EXPECT_FALSE(library.panels->filePanels[0].multiple);
        // The import goes on after importPayslip returns, and the opened editor is the sign that
        // it has finished. If the wait runs out, the Store's error is printed to show why.
        ASSERT_TRUE(testing::processUntil([&] { return view->editor() != nullptr; }, 60000)) << store.error().value_or("");
        EXPECT_TRUE(store.busy());
        store.releaseBusy();
        EXPECT_FALSE(store.busy());

        ASSERT_EQ(store.data().receipts.size(), 1u);
        const Receipt& receipt = store.data().receipts[0];
        EXPECT_EQ(receipt.documentType, "Payslip");
        EXPECT_EQ(receipt.ownerID, library.alex.id);
        const auto& income = store.data().workflowOrDefault().income;
        ASSERT_EQ(income.size(), 1u);
        EXPECT_EQ(income[0].state, "Extracted");
        EXPECT_EQ(income[0].receiptID, receipt.id);
        // Attaching the receipt and extracting the record are separate undo steps, so the user can
        // take back the record and keep the document.
        EXPECT_EQ(store.undoCount(), undo + 2);
        EXPECT_EQ(store.notice(), "Extract payslip for verification");

        IncomeEditor* editor = view->editor();
        // The editor holds the stored record by its id, so confirming updates it in place. That is
        // why the list still has one row at the end.
        EXPECT_EQ(editor->entry().id, income[0].id);
        EXPECT_EQ(editor->employerField()->text(), c.employer);
        EXPECT_EQ(editor->grossField()->text(), "2500.00");
        EXPECT_EQ(editor->netField()->text(), "2050.00");
        EXPECT_EQ(editor->periodStartField()->text(), "2025-07-01");
        EXPECT_NE(editor->sourcePanel(), nullptr);
        EXPECT_TRUE(editor->openOriginalButton()->isVisibleTo(editor));
        editor->verifiedSwitch()->setChecked(true);
        ASSERT_TRUE(editor->confirm()) << editor->failureLine()->text().toStdString();
        EXPECT_EQ(view->listModel()->rowCount(), 1);
        EXPECT_EQ(view->listModel()->index(0, IncomeListModel::state).data().toString(), "Confirmed");
        EXPECT_EQ(view->listModel()->index(0, IncomeListModel::employer).data().toString(), c.employer);
    }
}

TEST(PayslipImport, ACancelledPanelOrAFailedAttachmentAddsNothing) {
    IncomeLibrary library;
    Store& store = *library.store;
    auto view = library.view();
    // An empty answer stands for a cancelled panel. The second import names a file that does not
    // exist, which is what leaves an error in the Store.
    library.panels->fileAnswers.push_back({});
    view->importPayslip();
    library.panels->fileAnswers.push_back({library.scratch.path() / "missing.pdf"});
    view->importPayslip();
    // The condition never holds, so this simply runs events for a while. An editor or record that
    // arrived late would then be caught by the checks below.
    testing::processUntil([&] { return false; }, 100);
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_FALSE(store.busy());
    EXPECT_TRUE(store.data().receipts.empty());
    EXPECT_TRUE(store.data().workflowOrDefault().income.empty());
    EXPECT_TRUE(store.error().has_value());
}

TEST(PayslipImport, ARecordWithoutAPayDateTakesTheReceiptsDate) {
    Receipt receipt;
    receipt.date = Calendar::date(2025, 3, 3);
    // The Windows line ending matters: the employer must come out as "Acme" with no carriage
    // return attached. The text has no pay date, so the record takes the receipt's date of 3 March
    // until a line with one is added below.
    receipt.text = "Employer: Acme\r\nGross pay 100.00";
    const UUID owner = UUID::random();
    const IncomeRecord record = PayslipImport::record(receipt, owner, "NZD");
    EXPECT_EQ(record.employer, "Acme");
    EXPECT_EQ(record.date, receipt.date);
    EXPECT_EQ(record.receiptID, receipt.id);
    EXPECT_EQ(record.currency, "NZD");
    receipt.text += "\nPay date: 15/07/2025";
    EXPECT_EQ(PayslipImport::record(receipt, owner, "NZD").date, Calendar::date(2025, 7, 15));
    const Receipt marked = PayslipImport::marked(receipt, owner);
    EXPECT_EQ(marked.documentType, "Payslip");
    EXPECT_EQ(marked.ownerID, owner);
}

TEST(IncomeEditor, OpenOriginalGoesThroughTheCheckedOpener) {
    IncomeLibrary library;
    Store& store = *library.store;
    Receipt good, hostile;
    good.filename = "payslip.pdf";
    good.storedPath = store.storeOriginal("%PDF-1.4\n", "payslip.pdf", good.id, "Receipts/2025-07");
    // A stored path that climbs out of the library folder. It is written straight into the
    // receipt, while the good one comes from storeOriginal.
    hostile.storedPath = "../../outside.desktop";
    ASSERT_TRUE(store.perform("Seed", [&](AppData& d) {
        d.receipts.push_back(good);
        d.receipts.push_back(hostile);
    }));
    IncomeRecord entry = incomeRecord(library.alex.id, Calendar::date(2025, 7, 15), 0, "Extracted");
    entry.receiptID = good.id;
    IncomeEditor opened(library.host.environment, entry, &library.window);
    opened.openOriginal();
    // The test desktop records the files it is asked to open. The count of one is the baseline for
    // the refused case, where it must not grow.
    ASSERT_EQ(library.desktop.files.size(), 1u);
    EXPECT_EQ(library.desktop.files[0], store.root() / good.storedPath);

    entry.receiptID = hostile.id;
    IncomeEditor refused(library.host.environment, entry, &library.window);
    refused.openOriginal();
    EXPECT_EQ(library.desktop.files.size(), 1u);
    // The expected sentence comes from OriginalFiles::show itself, called with an opener that does
    // nothing. The test then proves that the editor passes the refusal on, whatever its wording.
    const auto sentence = OriginalFiles::show(store.root(), hostile.storedPath, [](const std::filesystem::path&) {});
    ASSERT_TRUE(sentence);
    EXPECT_EQ(refused.failureLine()->text().toStdString(), *sentence);

    // An id that no receipt has. The editor still opens, but hides the button because there is no
    // document to show.
    entry.receiptID = UUID::random();
    IncomeEditor gone(library.host.environment, entry, &library.window);
    EXPECT_FALSE(gone.openOriginalButton()->isVisibleTo(&gone));
}

}  // namespace
}  // namespace wexlet
