/*
 * Reads recognised payslip text into an IncomeRecord for a person to verify, and checks income
 * records for bad fields and double counting. extract fills a new record through a Reader, which
 * searches the text line by line and remembers the line behind each value it finds. Those
 * remembered lines also decide one of the warnings, so they are moved into the record last.
 * validate is a separate step that compares a record with the confirmed ones.
 */
#include "LorrimaxCore/planning/PayslipParser.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"
#include "recognition/TextRules.hpp"

namespace wexlet::PayslipParser {

namespace {

constexpr const char* extractionNotice =
    "OCR suggestions only. Verify every field and pay period against the original. YTD values are not added to "
    "period totals.";

constexpr const char* employerKey = "Employer";
constexpr const char* payDateKey = "Pay date";
constexpr const char* periodStartKey = "Period start";
constexpr const char* periodEndKey = "Period end";
constexpr const char* payPeriodKey = "Pay period";

// The label must open the line and be followed by a colon or hyphen, so a title that merely
// mentions a company does not match. The pattern is compiled on the first call and kept, as are
// the others below.
const icu::RegexPattern& employerPattern() {
    static const auto pattern =
        textrules::compiled(R"(^(employer|employer name|company|company name)\s*[:\-])", UREGEX_CASE_INSENSITIVE);
    return *pattern;
}

// This checks only the shape, such as "2024-07-05", "5/7/2024" or "5 July 2024"; whether it is a
// real date is left to Day::parse.
const icu::RegexPattern& datePattern() {
    static const auto pattern =
        textrules::compiled(R"(\b(?:\d{4}-\d{2}-\d{2}|\d{1,2}/\d{1,2}/\d{2,4}|\d{1,2}\s+[A-Za-z]+\s+\d{4})\b)");
    return *pattern;
}

// The dash class holds a hyphen and an en dash.
const icu::RegexPattern& dayRangePattern() {
    static const auto pattern =
        textrules::compiled("(\\d{1,2})\\s*(?:to|[-\u2013])\\s*(\\d{1,2})\\s+([A-Za-z]+)\\s+(\\d{4})", UREGEX_CASE_INSENSITIVE);
    return *pattern;
}

// Two decimals are required, so whole numbers such as a bare "38" or a year are not taken for
// amounts.
const icu::RegexPattern& moneyPattern() {
    static const auto pattern = textrules::compiled(R"([-+]?\$?\d[\d,]*\.\d{2})");
    return *pattern;
}

// White-space runs as one space: the day-range pattern reads no white space into its groups,
// so its matches stay the same, and a long run of spaces cannot exhaust ICU's backtracking.
const icu::RegexPattern& whiteSpaceRun() {
    static const auto pattern = textrules::compiled(R"(\s+)");
    return *pattern;
}

std::string collapsedWhiteSpace(std::string_view line) {
    const icu::UnicodeString subject = textrules::unicode(line);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(whiteSpaceRun().matcher(subject, status));
    // If ICU fails, the line is used as it stands, so a range may be missed but reading goes on.
    if (U_FAILURE(status) || !matcher) return std::string(line);
    const icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(u' '), status);
    return U_SUCCESS(status) ? textrules::utf8(replaced) : std::string(line);
}

// One amount field: its labels in order, the first being the key its source line is kept under.
struct AmountLabels {
    std::vector<std::string_view> labels;
};

// Labels are written in lower case because they are searched for in the lowered lines.
const AmountLabels grossLabels{{"gross pay", "gross earnings"}};
const AmountLabels netLabels{{"net pay", "net earnings", "take home"}};
const AmountLabels withholdingLabels{{"payg", "tax withheld", "income tax"}};
const AmountLabels pensionLabels{{"superannuation", "pension"}};
const AmountLabels allowanceLabels{{"allowances"}};
const AmountLabels deductionLabels{{"deductions"}};
const AmountLabels ytdGrossLabels{{"ytd gross", "year to date gross"}};
const AmountLabels ytdWithheldLabels{{"ytd tax", "year to date tax"}};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isYearToDate(std::string_view lowered) { return contains(lowered, "ytd") || contains(lowered, "year to date"); }

// Only spaces and tabs: recognised text keeps other characters as they were read.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Holds the lines twice, as read and in lower case, under the same index: labels are sought in the
// lowered copy, while values and sources come from the original. The two lists must stay the same
// length.
class Reader {
public:
    explicit Reader(std::string_view text) {
        for (const std::string_view line : textrules::allLines(text)) {
            const std::string_view trimmed = trimSpacesAndTabs(line);
            lines_.emplace_back(trimmed);
            lowered_.push_back(Text::lower(trimmed));
        }
    }

    void readEmployer(IncomeRecord& record) {
        for (const std::string& line : lines_) {
            if (textrules::matches(employerPattern(), line, true).empty()) continue;
            // The pattern has just matched, so a separator exists and the first one ends the
            // label. A hyphen inside the name survives: "Employer: Smith-Jones" gives
            // "Smith-Jones".
            const auto separator = line.find_first_of(":-");
            record.employer = std::string(trimSpacesAndTabs(std::string_view(line).substr(separator + 1)));
            sources_[employerKey] = line;
            // The first labelled line settles it even when no name follows; the employer then
            // stays empty and extract warns.
            return;
        }
    }

    // Goes through all lines, so a later match replaces an earlier one, unlike the employer and
    // the amounts. A label and its date must share a line.
    void readDates(IncomeRecord& record) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string& line = lines_[i];
            const std::string& lowered = lowered_[i];
            const std::vector<Date> found = dates(line);
            if ((contains(lowered, "pay date") || contains(lowered, "payment date")) && !found.empty()) {
                record.date = found.front();
                sources_[payDateKey] = line;
            }
            if (contains(lowered, "period start") && !found.empty()) {
                record.periodStart = found.front();
                sources_[periodStartKey] = line;
            }
            if (contains(lowered, "period end") && !found.empty()) {
                record.periodEnd = found.front();
                sources_[periodEndKey] = line;
            }
            // This must follow the two tests above. For "Period start 01/07/2024 period end
            // 14/07/2024" they both take the first date, and this puts the second one in as the
            // end.
            if (contains(lowered, "period") && found.size() == 2) {
                record.periodStart = found[0];
                record.periodEnd = found[1];
                sources_[payPeriodKey] = line;
            } else if (contains(lowered, "period")) {
                // In "Pay period 1 - 14 July 2024" only "14 July 2024" looks like a full date, so
                // the line arrives here, and the first day borrows the month and year of the
                // second.
                if (const auto groups = textrules::firstGroups(dayRangePattern(), collapsedWhiteSpace(line))) {
                    const std::string& month = (*groups)[2];
                    const std::string& year = (*groups)[3];
                    record.periodStart = Day::parse((*groups)[0] + " " + month + " " + year);
                    record.periodEnd = Day::parse((*groups)[1] + " " + month + " " + year);
                    sources_[payPeriodKey] = line;
                }
            }
        }
    }

    // The first line with one of the labels and an amount gives the value.
    std::optional<std::int64_t> amount(const AmountLabels& list) {
        bool listIsYearToDate = false;
        for (const std::string_view label : list.labels) listIsYearToDate = listIsYearToDate || isYearToDate(label);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string& lowered = lowered_[i];
            bool labelled = false;
            for (const std::string_view label : list.labels) labelled = labelled || contains(lowered, label);
            if (!labelled) continue;
            // Year-to-date lines never feed the amounts of the period.
            if (isYearToDate(lowered) && !listIsYearToDate) continue;
            // A label without an amount on its own line, such as a heading, does not end the
            // search.
            const auto found = textrules::amountMatches(moneyPattern(), lines_[i]);
            if (found.empty()) continue;
            try {
                // The last amount on the line is taken, since hours and rates tend to stand before
                // the total: "Gross pay 38.00 25.00 950.00" gives 95000.
                const std::int64_t cents = Money::parse(found.back());
                // The key is the first label whichever one matched, so a "take home" line is kept
                // under "net pay".
                sources_[std::string(list.labels.front())] = lines_[i];
                return cents;
            } catch (const AppError&) {
                // An amount with misplaced commas, such as "12,34.00", is refused by Money::parse,
                // and a later line may still supply the value.
                continue;
            }
        }
        return std::nullopt;
    }

    // Empties the reader's map, so hasSource must be asked before this is called.
    std::map<std::string, std::string> sources() && { return std::move(sources_); }
    bool hasSource(const char* key) const { return sources_.count(key) > 0; }

private:
    static std::vector<Date> dates(std::string_view line) {
        std::vector<Date> found;
        // Text that does not parse as a day is dropped, so the count readDates tests covers real
        // dates only.
        for (const std::string& text : textrules::matches(datePattern(), line, false))
            if (const auto day = Day::parse(text)) found.push_back(*day);
        return found;
    }

    std::vector<std::string> lines_;
    std::vector<std::string> lowered_;
    std::map<std::string, std::string> sources_;
};

}  // namespace

IncomeRecord extract(std::string_view text, std::optional<UUID> ownerID, const std::string& currency) {
    IncomeRecord record;
    record.id = UUID::random();
    record.ownerID = ownerID;
    // Today stands in until readDates finds a pay date, so the date itself cannot show whether one
    // was read; the warning below asks for its source line instead.
    record.date = Date::now();
    record.state = "Extracted";
    record.currency = currency;

    Reader reader(text);
    reader.readEmployer(record);
    reader.readDates(record);
    // A period amount that was not found becomes zero, while the year-to-date ones stay empty.
    record.gross = reader.amount(grossLabels).value_or(0);
    record.net = reader.amount(netLabels).value_or(0);
    record.withholding = reader.amount(withholdingLabels).value_or(0);
    record.pension = reader.amount(pensionLabels).value_or(0);
    record.allowances = reader.amount(allowanceLabels).value_or(0);
    record.deductions = reader.amount(deductionLabels).value_or(0);
    record.ytdGross = reader.amount(ytdGrossLabels);
    record.ytdWithheld = reader.amount(ytdWithheldLabels);

    record.notes = extractionNotice;
    std::vector<std::string> warnings;
    if (record.employer.empty())
        warnings.emplace_back("Employer not identified: enter the employer from the original, not the document title.");
    if (!record.periodStart || !record.periodEnd)
        warnings.emplace_back("Pay period not identified: enter both dates from the original.");
    if (!reader.hasSource(payDateKey)) warnings.emplace_back("Pay date not identified: verify it against the original.");
    record.extractionWarnings = std::move(warnings);
    record.extractionSources = std::move(reader).sources();
    return record;
}

void validate(const IncomeRecord& record, const RecordList<IncomeRecord>& existing) {
    // Equal dates pass, so a period may be a single day.
    if (record.periodStart && record.periodEnd && *record.periodStart > *record.periodEnd)
        throw AppError::message("Pay period start must be before its end.");
    if (trimSpacesAndTabs(record.employer).empty())
        throw AppError::message("Enter the verified employer or income source.");
    // Only a record linked to a receipt must have both dates; other income may leave them out.
    if (record.receiptID && (!record.periodStart || !record.periodEnd))
        throw AppError::message("Verify both pay-period dates before confirming this payslip.");

    for (const IncomeRecord& other : existing) {
        // Employers compare as stored, ignoring case only: a trailing space makes another employer.
        if (other.id == record.id || other.state != "Confirmed" || other.ownerID != record.ownerID ||
            other.currency != record.currency || !Text::caseInsensitiveEquals(other.employer, record.employer))
            continue;
        const bool fullPeriods = record.periodStart && record.periodEnd && other.periodStart && other.periodEnd;
        // Periods include both end days: 1 to 14 July clashes with 14 to 27 July but not with 15
        // to 28 July. If either record lacks a date, only the same date, gross and net together
        // count as a duplicate.
        const bool clash = fullPeriods ? *record.periodStart <= *other.periodEnd && *record.periodEnd >= *other.periodStart
                                       : record.date == other.date && record.gross == other.gross && record.net == other.net;
        if (clash)
            throw AppError::message(
                "This income overlaps a confirmed record from the same employer. Edit the existing record for a "
                "correction instead of counting it twice.");
    }
}

}  // namespace wexlet::PayslipParser
