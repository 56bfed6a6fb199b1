/*
 * Checks how payslip text becomes an income record, and when such a record may be confirmed.
 * Extraction reads the text line by line, fills the fields it recognises, keeps the source line
 * behind each one and adds a warning for a missing employer, period or pay date. Validation then
 * takes a record and the stored ones and throws the sentence of the first check that fails. The
 * tables compare whole source maps and whole warning lists, so an unexpected extra entry fails
 * just as a missing one does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/planning/PayslipParser.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;

namespace {

// These texts are compared in full, so a change of wording in the parser has to be made here too.
const std::string notice =
    "OCR suggestions only. Verify every field and pay period against the original. YTD values are not added to "
    "period totals.";
const std::string employerWarning = "Employer not identified: enter the employer from the original, not the document title.";
const std::string periodWarning = "Pay period not identified: enter both dates from the original.";
const std::string payDateWarning = "Pay date not identified: verify it against the original.";

Date day(int y, int m, int d) { return Calendar::date(y, m, d); }

using Sources = std::map<std::string, std::string>;

}  // namespace

// ---- Extraction ----

TEST(PayslipExtraction, TextWithoutValuesGivesAnEmptySuggestionWithThreeWarnings) {
    const UUID owner = UUID::random();
    // Nothing at all, line breaks alone, and words without a known label must all give the same
    // empty suggestion, not an error.
    for (const char* text : {"", "\n\n", "Payslip\r\nThank you"}) {
        SCOPED_TRACE(text);
        // A record always has a date, so without a pay date it falls back to the moment of
        // extraction. That moment can't be known exactly, so it's bracketed between two clock
        // readings.
        const Date before = Date::now();
        const IncomeRecord record = PayslipParser::extract(text, owner, "NZD");
        const Date after = Date::now();
        EXPECT_EQ(record.ownerID, owner);
        EXPECT_EQ(record.receiptID, std::nullopt);
        EXPECT_EQ(record.employer, "");
        EXPECT_GE(record.date, before);
        EXPECT_LE(record.date, after);
        EXPECT_EQ(record.periodStart, std::nullopt);
        EXPECT_EQ(record.periodEnd, std::nullopt);
        // The map is optional in the record. Comparing it with an empty map also requires it to be
        // set, since an unset optional would not be equal.
        EXPECT_EQ(record.extractionSources, Sources{});
        // The order is part of the expectation: employer, period, pay date.
        EXPECT_EQ(record.extractionWarnings, (std::vector<std::string>{employerWarning, periodWarning, payDateWarning}));
        EXPECT_EQ(std::vector<std::int64_t>({record.gross, record.net, record.withholding, record.pension,
                                             record.allowances, record.deductions}),
                  std::vector<std::int64_t>(6, 0));
        // Year-to-date amounts stay unset when not found, unlike the period amounts above, which
        // become 0.
        EXPECT_EQ(record.ytdGross, std::nullopt);
        EXPECT_EQ(record.ytdWithheld, std::nullopt);
        EXPECT_EQ(record.state, "Extracted");
        EXPECT_EQ(record.transactionID, std::nullopt);
        EXPECT_EQ(record.currency, "NZD");
        EXPECT_EQ(record.notes, notice);
    }
    EXPECT_EQ(PayslipParser::extract("", std::nullopt, "AUD").ownerID, std::nullopt);
    // Extracting the same text twice gives two records with different ids, so a repeated import
    // isn't taken for the same record.
    EXPECT_NE(PayslipParser::extract("", std::nullopt, "AUD").id, PayslipParser::extract("", std::nullopt, "AUD").id);
}

TEST(PayslipExtraction, EmployerComesFromTheFirstEmployerLine) {
    struct Case {
        const char* text;
        const char* employer;
        // Unset means no source line was recorded at all, which differs from a recorded line that
        // held no name.
        std::optional<std::string> sourceLine;
    };
    // A label needs a separator to count: "Employer Acme" gives neither name nor source, while
    // "Employer:" gives an empty name but still records its line. The label must also open the
    // line, apart from leading spaces and tabs, so "My employer: Acme" is passed over. Labels
    // match in either case, and the source keeps the line as written, trimmed at both ends.
    const Case cases[] = {
        {"Employer: Acme Pty Ltd", "Acme Pty Ltd", "Employer: Acme Pty Ltd"},
        // The first colon or hyphen ends the label.
        {"Company - North: Bay", "North: Bay", "Company - North: Bay"},
        {"Employer Acme", "", std::nullopt},
        {"Employer:", "", "Employer:"},
        {"My employer: Acme", "", std::nullopt},
        {"EMPLOYER NAME:\tAcme Pty Ltd \t", "Acme Pty Ltd", "EMPLOYER NAME:\tAcme Pty Ltd"},
        {"company name -Bay Co", "Bay Co", "company name -Bay Co"},
        {" \tEmployer: Acme", "Acme", "Employer: Acme"},
        {"Payslip\nEmployer: First\nEmployer: Second", "First", "Employer: First"},
        // Only the first employer line counts, even when nothing follows its separator.
        {"Employer:\nCompany: Acme", "", "Employer:"},
        // Every line break ends a line: the employer never carries a carriage return.
        {"Employer: Acme\r\nNet pay 1.00", "Acme", "Employer: Acme"},
        {"Employer: Acme\rNet pay 1.00", "Acme", "Employer: Acme"},
        {"Employer: Acme\xE2\x80\xA8Net pay 1.00", "Acme", "Employer: Acme"},
        {"Employer: Acme\xC2\x85Net pay 1.00", "Acme", "Employer: Acme"},
        {"Employer: Acme\x0BNet pay 1.00", "Acme", "Employer: Acme"},
        // Other white space stays part of the text.
        {"Employer: Acme\xC2\xA0", "Acme\xC2\xA0", "Employer: Acme\xC2\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const IncomeRecord record = PayslipParser::extract(c.text, std::nullopt, "AUD");
        EXPECT_EQ(record.employer, c.employer);
        const auto& sources = *record.extractionSources;
        // Wraps the lookup in an optional, so a missing entry can be compared with the expected
        // unset value and at() is never called on an absent key.
        EXPECT_EQ(sources.count("Employer") ? std::optional(sources.at("Employer")) : std::nullopt, c.sourceLine);
        const auto& warnings = *record.extractionWarnings;
        // The employer warning comes first whenever it is present, so looking at the front is
        // enough. It must appear exactly when the name is empty, even if a source line was
        // recorded.
        EXPECT_EQ(!warnings.empty() && warnings.front() == employerWarning, std::string(c.employer).empty());
    }
}

TEST(PayslipExtraction, AmountsComeFromTheFirstLabelledLineWithAnAmount) {
    using Field = std::function<std::optional<std::int64_t>(const IncomeRecord&)>;
    // Each reader returns an optional, so the plain amounts and the optional year-to-date ones fit
    // one table. This keeps "not found" (unset) apart from 0 for the latter.
    const std::map<std::string, Field> fields{
        {"gross", [](const IncomeRecord& r) { return std::optional(r.gross); }},
        {"net", [](const IncomeRecord& r) { return std::optional(r.net); }},
        {"withholding", [](const IncomeRecord& r) { return std::optional(r.withholding); }},
        {"pension", [](const IncomeRecord& r) { return std::optional(r.pension); }},
        {"allowances", [](const IncomeRecord& r) { return std::optional(r.allowances); }},
        {"deductions", [](const IncomeRecord& r) { return std::optional(r.deductions); }},
        {"ytdGross", [](const IncomeRecord& r) { return r.ytdGross; }},
        {"ytdWithheld", [](const IncomeRecord& r) { return r.ytdWithheld; }},
    };
    struct Case {
        const char* text;
        const char* field;
        std::optional<std::int64_t> cents;
        // The keys are fixed names for the amount, not the label found on the line: "Take home
        // $2,100.00 AUD" is filed under "net pay" and "Income tax 500.00" under "payg".
        Sources sources;
    };
    // Expected values are cents, so $3,040.00 is 304000. A label and its amount must share a line:
    // "Gross pay" with 3,040.00 on the next line leaves 0 and records no source.
    const Case cases[] = {
        // The last amount on the line.
        {"Gross pay 76.00 hrs $3,040.00", "gross", 304000, {{"gross pay", "Gross pay 76.00 hrs $3,040.00"}}},
        // Year-to-date lines feed only the year-to-date amounts.
        {"YTD gross pay 45,600.00", "gross", 0, {{"ytd gross", "YTD gross pay 45,600.00"}}},
        {"YTD gross pay 45,600.00", "ytdGross", 4560000, {{"ytd gross", "YTD gross pay 45,600.00"}}},
        {"Gross pay year to date 9.00\nGross pay 3.00", "gross", 300, {{"gross pay", "Gross pay 3.00"}}},
        {"Gross pay YTD 9.00", "ytdGross", std::nullopt, {}},
        {"PAYG YTD 1.00\nYear to date tax 9,000.00", "withholding", 0, {{"ytd tax", "Year to date tax 9,000.00"}}},
        {"PAYG YTD 1.00\nYear to date tax 9,000.00", "ytdWithheld", 900000, {{"ytd tax", "Year to date tax 9,000.00"}}},
        // Signs stay; parentheses are not part of the amount.
        {"Net pay -$12.50", "net", -1250, {{"net pay", "Net pay -$12.50"}}},
        {"Net pay +5.00", "net", 500, {{"net pay", "Net pay +5.00"}}},
        {"PAYG withholding (610.00)", "withholding", 61000, {{"payg", "PAYG withholding (610.00)"}}},
        // One decimal is no amount, and neither is one Money.parse refuses: the next line is tried.
        {"Gross pay 3040.5\nGross earnings 3,000.00", "gross", 300000, {{"gross pay", "Gross earnings 3,000.00"}}},
        {"Gross pay 1,000,000,000,000.00\nGross pay 5.00", "gross", 500, {{"gross pay", "Gross pay 5.00"}}},
        {"Gross pay\n3,040.00", "gross", 0, {}},
        // The first line with a value wins, whichever label it carries.
        {"Gross earnings 1.00\nGross pay 2.00", "gross", 100, {{"gross pay", "Gross earnings 1.00"}}},
        {"Take home $2,100.00 AUD", "net", 210000, {{"net pay", "Take home $2,100.00 AUD"}}},
        {"Income tax 500.00", "withholding", 50000, {{"payg", "Income tax 500.00"}}},
        {"Tax withheld 1.00\nPAYG 2.00", "withholding", 100, {{"payg", "Tax withheld 1.00"}}},
        {"Pension 1.00", "pension", 100, {{"superannuation", "Pension 1.00"}}},
        {"Superannuation guarantee 300.00", "pension", 30000, {{"superannuation", "Superannuation guarantee 300.00"}}},
        {"Allowances 50.00", "allowances", 5000, {{"allowances", "Allowances 50.00"}}},
        {"  Deductions\t20.00  ", "deductions", 2000, {{"deductions", "Deductions\t20.00"}}},
        {"YTD tax 7.00", "ytdWithheld", 700, {{"ytd tax", "YTD tax 7.00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const IncomeRecord record = PayslipParser::extract(c.text, std::nullopt, "AUD");
        EXPECT_EQ(fields.at(c.field)(record), c.cents) << c.field;
        // Checking the whole map also shows that a year-to-date line didn't feed a period amount
        // as well, and that a skipped line left no trace.
        EXPECT_EQ(record.extractionSources, c.sources);
    }
}

// Dates follow the opposite rule to amounts and employer: here the last matching line wins, not
// the first.
TEST(PayslipExtraction, DatesAndPeriodComeFromTheirLabelledLines) {
    struct Case {
        const char* text;
        std::optional<Date> date, start, end;
        Sources sources;
    };
    // Numeric dates are read day first, and the two-digit year in 16/7/25 means 2025. In "1 to 14
    // July 2025" both days take the one month and year that follow. A few literals are split after
    // \x93 because a hex escape takes in the hex digits that follow it, so an adjoining "14" would
    // become part of the escape.
    const Case cases[] = {
        {"Period: 01/07/2025 - 14/07/2025", std::nullopt, day(2025, 7, 1), day(2025, 7, 14),
         {{"Pay period", "Period: 01/07/2025 - 14/07/2025"}}},
        {"Period 1 to 14 July 2025", std::nullopt, day(2025, 7, 1), day(2025, 7, 14),
         {{"Pay period", "Period 1 to 14 July 2025"}}},
        {"Period: 1\xE2\x80\x93" "14 Jul 2025", std::nullopt, day(2025, 7, 1), day(2025, 7, 14),
         {{"Pay period", "Period: 1\xE2\x80\x93" "14 Jul 2025"}}},
        {"PAY PERIOD 1 TO 14 JULY 2025", std::nullopt, day(2025, 7, 1), day(2025, 7, 14),
         {{"Pay period", "PAY PERIOD 1 TO 14 JULY 2025"}}},
        // A day range whose day does not read clears that end of the period.
        {"Period end 14/07/2025\nPeriod 1 to 40 July 2025", std::nullopt, day(2025, 7, 1), std::nullopt,
         {{"Period end", "Period end 14/07/2025"}, {"Pay period", "Period 1 to 40 July 2025"}}},
        // Three dates: neither the two-date test nor a day range holds.
        {"Period 01/07/2025 to 14/07/2025, paid 16/07/2025", std::nullopt, std::nullopt, std::nullopt, {}},
        // A later line replaces what an earlier one wrote, and its source line.
        {"Payment date 16/07/2025\nPay date 17/07/2025", day(2025, 7, 17), std::nullopt, std::nullopt,
         {{"Pay date", "Pay date 17/07/2025"}}},
        {"Period: 01/07/2025 - 14/07/2025\nPeriod: 15/07/2025 - 28/07/2025", std::nullopt, day(2025, 7, 15),
         day(2025, 7, 28), {{"Pay period", "Period: 15/07/2025 - 28/07/2025"}}},
        {"Pay date: 16/07/2025 17/07/2025", day(2025, 7, 16), std::nullopt, std::nullopt,
         {{"Pay date", "Pay date: 16/07/2025 17/07/2025"}}},
        {"Payment date 2025-07-16", day(2025, 7, 16), std::nullopt, std::nullopt,
         {{"Pay date", "Payment date 2025-07-16"}}},
        {"Pay date 16 July 2025", day(2025, 7, 16), std::nullopt, std::nullopt, {{"Pay date", "Pay date 16 July 2025"}}},
        {"Pay date 16/7/25", day(2025, 7, 16), std::nullopt, std::nullopt, {{"Pay date", "Pay date 16/7/25"}}},
        // Texts Day.parse refuses are not dates.
        {"Pay date 31/02/2025", std::nullopt, std::nullopt, std::nullopt, {}},
        {"Period start 01/07/2025", std::nullopt, day(2025, 7, 1), std::nullopt,
         {{"Period start", "Period start 01/07/2025"}}},
        {"Period start 01/07/2025\nPeriod end 14/07/2025", std::nullopt, day(2025, 7, 1), day(2025, 7, 14),
         {{"Period start", "Period start 01/07/2025"}, {"Period end", "Period end 14/07/2025"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Date before = Date::now();
        const IncomeRecord record = PayslipParser::extract(c.text, std::nullopt, "AUD");
        if (c.date) {
            EXPECT_EQ(record.date, *c.date);
        } else {
            // Without a recognised pay date the record carries the time of extraction, so only a
            // lower bound can be checked.
            EXPECT_GE(record.date, before);
        }
        EXPECT_EQ(record.periodStart, c.start);
        EXPECT_EQ(record.periodEnd, c.end);
        EXPECT_EQ(record.extractionSources, c.sources);
        // None of these texts names an employer, so that warning is expected in all rows and
        // stands first.
        std::vector<std::string> warnings{employerWarning};
        // One missing end is enough for the period warning: "Period start 01/07/2025" alone sets
        // the start and still warns.
        if (!c.start || !c.end) warnings.push_back(periodWarning);
        if (!c.date) warnings.push_back(payDateWarning);
        EXPECT_EQ(record.extractionWarnings, warnings);
    }
}

TEST(PayslipExtraction, ReadsAWholePayslip) {
    // The lines end in carriage return and line feed, so this also covers source lines being
    // stored without the carriage return.
    const char* text =
        "PAYSLIP\r\n"
        "Employer: Acme Pty Ltd\r\n"
        "Employee: Sam Lee\r\n"
        "Pay period: 01/07/2025 - 14/07/2025\r\n"
        "Payment date: 16/07/2025\r\n"
        "Gross pay 76.00 hrs $3,040.00\r\n"
        "PAYG withholding (610.00)\r\n"
        "Superannuation 349.60\r\n"
        "Net pay $2,430.00\r\n"
        "YTD gross 6,080.00   YTD tax 1,220.00\r\n";
    const UUID owner = UUID::random();
    const IncomeRecord record = PayslipParser::extract(text, owner, "AUD");
    EXPECT_EQ(record.employer, "Acme Pty Ltd");
    EXPECT_EQ(record.date, day(2025, 7, 16));
    EXPECT_EQ(record.periodStart, day(2025, 7, 1));
    EXPECT_EQ(record.periodEnd, day(2025, 7, 14));
    EXPECT_EQ(record.gross, 304000);
    EXPECT_EQ(record.withholding, 61000);
    EXPECT_EQ(record.pension, 34960);
    EXPECT_EQ(record.net, 243000);
    // No line carries these two labels, so the amounts stay 0 and no source or warning is recorded
    // for them.
    EXPECT_EQ(record.allowances, 0);
    EXPECT_EQ(record.deductions, 0);
    // Both year-to-date amounts stand on one line: each takes that line's last amount.
    EXPECT_EQ(record.ytdGross, 122000);
    EXPECT_EQ(record.ytdWithheld, 122000);
    // The employer, both ends of the period and the pay date were found, and missing amounts raise
    // no warning, so the list is empty.
    EXPECT_EQ(record.extractionWarnings, std::vector<std::string>{});
    EXPECT_EQ(record.extractionSources, (Sources{
                                            {"Employer", "Employer: Acme Pty Ltd"},
                                            {"Pay period", "Pay period: 01/07/2025 - 14/07/2025"},
                                            {"Pay date", "Payment date: 16/07/2025"},
                                            {"gross pay", "Gross pay 76.00 hrs $3,040.00"},
                                            {"payg", "PAYG withholding (610.00)"},
                                            {"superannuation", "Superannuation 349.60"},
                                            {"net pay", "Net pay $2,430.00"},
                                            {"ytd gross", "YTD gross 6,080.00   YTD tax 1,220.00"},
                                            {"ytd tax", "YTD gross 6,080.00   YTD tax 1,220.00"},
                                        }));
}

// Text recognition can return a whole document as one line; reading it stays linear.
TEST(PayslipExtraction, ALineOfTwoHundredKilobytesIsReadPromptly) {
    // Long enough that quadratic work shows: 200,000 squared is 40 billion steps.
    const std::size_t size = 200'000;
    struct Case {
        std::string text;
        // A function per row, because each text is built to strain a different field.
        std::function<void(const IncomeRecord&)> check;
    };
    std::string repeated;
    while (repeated.size() < size) repeated += "Gross pay 3,040.00 Net pay 2,100.00 Period 1 to 14 July 2025 ";
    // Each text has a long run that looks like the start of an amount, a date or a day range and
    // then fails to become one. The run must be given up without being searched again from each of
    // its characters, and a valid value after it must still be found: 200,000 ones without
    // decimals are no amount, so 3,040.00 is the gross.
    const Case cases[] = {
        {"Gross pay " + std::string(size, '1') + " 3,040.00", [](const IncomeRecord& r) { EXPECT_EQ(r.gross, 304000); }},
        {"Gross pay " + std::string(size / 2, '1') + std::string(size / 2, ',') + " 7.00",
         [](const IncomeRecord& r) { EXPECT_EQ(r.gross, 700); }},
        {"Net pay +$" + std::string(size, '9') + " -1.25", [](const IncomeRecord& r) { EXPECT_EQ(r.net, -125); }},
        {"Period 1" + std::string(size, ' ') + "x 1 to 14 July 2025",
         [](const IncomeRecord& r) {
             // The first 1 is followed by spaces and an x, so it begins no range. The period comes
             // from the "1 to 14 July 2025" after it.
             EXPECT_EQ(r.periodStart, day(2025, 7, 1));
             EXPECT_EQ(r.periodEnd, day(2025, 7, 14));
         }},
        {"Period 1 -" + std::string(size, '\t') + "14" + std::string(size, ' ') + "x",
         [](const IncomeRecord& r) { EXPECT_EQ(r.periodStart, std::nullopt); }},
        {"Employer: " + std::string(size, 'A'), [&](const IncomeRecord& r) { EXPECT_EQ(r.employer, std::string(size, 'A')); }},
        {"Pay date " + std::string(size, '1') + " 16 July 2025 " + std::string(size, 'a'),
         [](const IncomeRecord& r) { EXPECT_EQ(r.date, day(2025, 7, 16)); }},
        {repeated,
         [](const IncomeRecord& r) {
             EXPECT_EQ(r.gross, 210000);  // the line's last amount
             // Many dates on the line, so the period is its first day range.
             EXPECT_EQ(r.periodStart, day(2025, 7, 1));
             EXPECT_EQ(r.periodEnd, day(2025, 7, 14));
         }},
    };
    for (const auto& c : cases) {
        // Shows just the start of the text, as a failure would otherwise print all 200,000
        // characters.
        SCOPED_TRACE(c.text.substr(0, 24));
        // A steady clock can't jump when the system time is adjusted, which would spoil the
        // measured time.
        const auto start = std::chrono::steady_clock::now();
        const IncomeRecord record = PayslipParser::extract(c.text, std::nullopt, "AUD");
        // Taken before the check runs, so that only the extraction is timed.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        c.check(record);
        // Milliseconds in practice; a search restarting at every character would take minutes.
        EXPECT_LT(elapsed, std::chrono::seconds(20));
    }
}

// ---- Confirmation checks ----

namespace {

// The stored side of the comparisons: a complete, confirmed record for 1 to 14 July 2025 that the
// rows below are set against. The employer is in lower case on purpose, since the new records use
// capitals.
IncomeRecord confirmedRecord(std::optional<UUID> owner) {
    IncomeRecord r;
    r.ownerID = owner;
    r.employer = "acme";
    r.date = day(2025, 7, 16);
    r.periodStart = day(2025, 7, 1);
    r.periodEnd = day(2025, 7, 14);
    r.gross = 304000;
    r.net = 243000;
    r.state = "Confirmed";
    r.currency = "AUD";
    return r;
}

// An empty string means the record was accepted, otherwise it's the sentence thrown. Exceptions
// other than AppError pass through and fail the test.
std::string refusal(const IncomeRecord& record, const RecordList<IncomeRecord>& existing) {
    try {
        PayslipParser::validate(record, existing);
    } catch (const AppError& e) {
        return e.what();
    }
    return "";
}

// The sentences stand in the order of the checks: period order, employer, payslip period, then
// counting twice.
const std::string orderMessage = "Pay period start must be before its end.";
const std::string employerMessage = "Enter the verified employer or income source.";
const std::string payslipPeriodMessage = "Verify both pay-period dates before confirming this payslip.";
const std::string twiceMessage =
    "This income overlaps a confirmed record from the same employer. Edit the existing record for a correction "
    "instead of counting it twice.";

}  // namespace

// Each row edits one new record and names the single sentence expected. Rows that break two rules
// pin the order of the checks, because only the first failure is reported.
TEST(PayslipChecks, RefuseTheFirstFailingCheckWithItsSentence) {
    const UUID owner = UUID::random();
    const IncomeRecord stored = confirmedRecord(owner);
    // Copies keep the id of the stored record, so these variants differ from it only in the fields
    // changed here.
    IncomeRecord storedWithoutPeriod = stored;
    storedWithoutPeriod.periodStart = storedWithoutPeriod.periodEnd = std::nullopt;
    IncomeRecord storedExtracted = stored;
    storedExtracted.state = "Extracted";

    struct Case {
        const char* name;
        std::function<void(IncomeRecord&)> edit;
        std::vector<IncomeRecord> existing;
        std::string message;
    };
    // Returns an edit that sets the period to two days of July 2025. It captures by value because
    // the edit runs after this call has ended, when references to the two parameters would dangle.
    auto period = [](int startDay, int endDay) {
        return [=](IncomeRecord& r) {
            r.periodStart = day(2025, 7, startDay);
            r.periodEnd = day(2025, 7, endDay);
        };
    };
    // The stored period is 1 to 14 July. Both ends belong to it, so 14 to 28 shares the 14th and
    // clashes, while 15 to 28 does not. A linked receipt is what makes the period compulsory;
    // without one a missing end passes. In the last row the extracted record is ignored and the
    // one without a period differs in net, so the refusal must come from the third: the search
    // can't stop at the first harmless record.
    const Case cases[] = {
        {"a new record of its own", [](IncomeRecord&) {}, {}, ""},
        {"start after end", period(14, 1), {}, orderMessage},
        {"start after end, linked", [&](IncomeRecord& r) { period(14, 1)(r); r.receiptID = UUID::random(); }, {}, orderMessage},
        {"start after end before an empty employer", [&](IncomeRecord& r) { period(14, 1)(r); r.employer = ""; }, {}, orderMessage},
        {"one-day period", period(5, 5), {}, ""},
        {"employer of spaces", [](IncomeRecord& r) { r.employer = "  \t "; }, {}, employerMessage},
        {"empty employer before the payslip period",
         [](IncomeRecord& r) { r.employer = ""; r.receiptID = UUID::random(); r.periodEnd = std::nullopt; }, {}, employerMessage},
        {"payslip with only a start", [](IncomeRecord& r) { r.receiptID = UUID::random(); r.periodEnd = std::nullopt; }, {},
         payslipPeriodMessage},
        {"payslip without a period", [](IncomeRecord& r) { r.receiptID = UUID::random(); r.periodStart = r.periodEnd = std::nullopt; },
         {}, payslipPeriodMessage},
        {"income without an original needs no period", [](IncomeRecord& r) { r.periodEnd = std::nullopt; }, {}, ""},
        // Counted twice: periods as closed ranges.
        {"shares one day", period(14, 28), {stored}, twiceMessage},
        {"the day after", period(15, 28), {stored}, ""},
        {"inside", period(3, 4), {stored}, twiceMessage},
        {"ends on its first day", [](IncomeRecord& r) { r.periodStart = day(2025, 6, 17); r.periodEnd = day(2025, 7, 1); },
         {stored}, twiceMessage},
        {"the day before", [](IncomeRecord& r) { r.periodStart = day(2025, 6, 17); r.periodEnd = day(2025, 6, 30); }, {stored}, ""},
        // Employers compare ignoring case, untrimmed.
        {"employer in capitals", [&](IncomeRecord& r) { period(14, 28)(r); r.employer = "ACME"; }, {stored}, twiceMessage},
        {"employer with a trailing space", [&](IncomeRecord& r) { period(14, 28)(r); r.employer = "ACME "; }, {stored}, ""},
        {"other employer", [&](IncomeRecord& r) { period(14, 28)(r); r.employer = "Bayside"; }, {stored}, ""},
        {"other owner", [&](IncomeRecord& r) { period(14, 28)(r); r.ownerID = UUID::random(); }, {stored}, ""},
        {"no owner beside an owner", [&](IncomeRecord& r) { period(14, 28)(r); r.ownerID = std::nullopt; }, {stored}, ""},
        {"other currency text", [&](IncomeRecord& r) { period(14, 28)(r); r.currency = "aud"; }, {stored}, ""},
        {"beside an extracted record", period(14, 28), {storedExtracted}, ""},
        {"editing itself", [&](IncomeRecord& r) { r.id = stored.id; }, {stored}, ""},
        // Without full periods, the same date and amounts clash.
        {"stored without a period, same date and amounts", period(20, 28), {storedWithoutPeriod}, twiceMessage},
        {"stored without a period, other net", [&](IncomeRecord& r) { period(20, 28)(r); r.net = 1; }, {storedWithoutPeriod}, ""},
        {"stored without a period, other gross", [&](IncomeRecord& r) { r.gross = 1; }, {storedWithoutPeriod}, ""},
        {"stored without a period, other date", [&](IncomeRecord& r) { r.date = r.date.adding(1); }, {storedWithoutPeriod}, ""},
        {"new without a period, same date and amounts", [](IncomeRecord& r) { r.periodStart = r.periodEnd = std::nullopt; },
         {stored}, twiceMessage},
        {"a later record clashes", [&](IncomeRecord& r) { period(2, 3)(r); r.net = 1; },
         {storedExtracted, storedWithoutPeriod, stored}, twiceMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before its edit the new record matches the stored one in owner, currency, period, date
        // and amounts. A row with a stored record would therefore clash by default, and an
        // accepted row shows that its one difference is enough.
        IncomeRecord record = confirmedRecord(owner);
        // A record with its own id isn't an edit of the stored one. This has to come before the
        // row's edit, because "editing itself" puts the stored id back to show that a record
        // doesn't clash with itself.
        record.id = UUID::random();
        // Differs from the stored "acme" only in case, so all expected clashes depend on names
        // being compared without regard to case.
        record.employer = "ACME";
        // The new record isn't confirmed yet. It's the state of the stored record that decides
        // whether it counts, as the row beside an extracted record shows.
        record.state = "Extracted";
        record.date = day(2025, 7, 16);
        c.edit(record);
        // Kept to show that validation only judges: the employer isn't trimmed or its case
        // changed, whether the record is accepted or refused.
        const IncomeRecord before = record;
        EXPECT_EQ(refusal(record, RecordList<IncomeRecord>(c.existing)), c.message);
        EXPECT_EQ(record, before);
    }
}

// Two unset owners compare as equal, so the overlap is refused. An unset owner beside a set one
// counts as different, which the table above covers.
TEST(PayslipChecks, TwoMissingOwnersAreTheSameOwner) {
    IncomeRecord record = confirmedRecord(std::nullopt);
    // Without an id of its own the record could be taken for an edit of the stored one and be
    // accepted for the wrong reason.
    record.id = UUID::random();
    EXPECT_EQ(refusal(record, {confirmedRecord(std::nullopt)}), twiceMessage);
}
