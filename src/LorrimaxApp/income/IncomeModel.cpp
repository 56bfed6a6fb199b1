/*
 * Supplies the rules behind the income screen, the payslip import and the income editor, without
 * any widgets. IncomeModel selects records by owner, currency and period, adds up the claimable
 * deductions and compares tax before and after them; its Cache keeps the list and the sum until
 * their key changes. PayslipImport turns a receipt into an income record. IncomeEditorModel
 * formats a record as text, and confirm() parses and checks that text before save() writes the
 * record into the workflow. Amounts are whole cents, and refusals travel as AppError.
 */
#include <algorithm>
#include <cmath>

#include "income/IncomeView.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/planning/PayslipParser.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace IncomeModel {

// The workspace's own currency wins; the setup's is the fallback.
std::string currency(const WorkspaceDefinition& scope, const UserSetup& setup) {
    return scope.currency ? *scope.currency : setup.currency;
}

// Prefers the first owner the workspace is limited to, then the first owner in the library, and
// gives none when there are no owners at all.
std::optional<UUID> initialOwner(const WorkspaceDefinition& scope, const WorkflowData& workflow) {
    if (scope.ownerIDs && !scope.ownerIDs->empty()) return scope.ownerIDs->front();
    if (!workflow.owners.empty()) return workflow.owners.front().id;
    return std::nullopt;
}

std::string initialGross(const UserSetup& setup) { return Money::plain(setup.annualIncome); }

// Picks the records of exactly this owner and currency within the workspace's period, newest
// first. Without an owner, only records that have none match. A period that does not validate
// gives an empty list instead of an error.
std::vector<IncomeRecord> listed(const WorkflowData& workflow, const WorkspaceDefinition& scope,
                                 const std::optional<UUID>& owner, const std::string& currency) {
    std::optional<ValidatedDateRange> period;
    try {
        period.emplace(scope.from, scope.to);
    } catch (const AppError&) {
        return {};
    }
    std::vector<IncomeRecord> shown;
    for (const IncomeRecord& record : workflow.income) {
        if (record.ownerID != owner || record.currency != currency) continue;
        if (period->start && record.date < *period->start) continue;
        // The end day is included by testing against the following midnight: with an end of 30
        // June, a record dated 30 June passes and one dated 1 July does not. A missing start or
        // end leaves that side open.
        if (period->end && !(record.date < period->end->adding(86400))) continue;
        shown.push_back(record);
    }
    // The stable sort keeps records of the same date in their stored order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const IncomeRecord& a, const IncomeRecord& b) { return b.date < a.date; });
    return shown;
}

// True when the workspace covers exactly one tax year. The jurisdiction's range ends before its
// end date, while the workspace names its last day, hence the step back of 86400 seconds: a range
// from 1 July up to the next 1 July matches 1 July to 30 June.
bool fullYear(const WorkspaceDefinition& scope, Country country) {
    const auto start = Day::parse(scope.from);
    const auto end = Day::parse(scope.to);
    if (!start || !end) return false;
    const LocalJurisdiction jurisdiction(country);
    const DayRange range = jurisdiction.range(jurisdiction.year(*start));
    return *start == range.start && *end == range.end.adding(-86400);
}

// Takes the tax year in which the workspace's period starts, or today's when the start is not a
// readable date.
std::int64_t year(const WorkspaceDefinition& scope, Country country, Date today) {
    return LocalJurisdiction(country).year(Day::parse(scope.from).value_or(today));
}

// Sums the potential claims of the owner's rows in the workspace. A row counts only when its tax
// status is confirmed, all three checks are ticked, it has a receipt and it is not a capital item.
std::int64_t deductions(const AppData& data, const WorkspaceDefinition& scope, const std::optional<UUID>& owner,
                        const std::string& currency) {
    std::int64_t total = 0;
    for (const Transaction& t : scope.rows(data, false)) {
        if (t.ownerID != owner || t.tax != TaxStatus::confirmed) continue;
        // Income is in one currency; claims in another are not comparable with it.
        if (t.currency != currency) continue;
        // A check that was never answered counts as not done.
        if (!t.allocationChecked.value_or(false) || !t.assetChecked.value_or(false) ||
            !t.evidenceChecked.value_or(false))
            continue;
        if (t.receiptIDs.empty() || t.kind == TransactionKind::capital) continue;
        total = Cents::add(total, t.potentialClaim());
    }
    return total;
}

namespace {

// Returns the first band whose upper limit is not below the amount, so limits are inclusive: with
// limits 100 and 200, an amount of 100 falls in the first band and 101 in the second. The bands
// must be in ascending order and not empty, which comparison() tests beforehand.
const IncomeTaxBand& bandOf(const std::vector<IncomeTaxBand>& bands, std::int64_t amount) {
    for (const IncomeTaxBand& band : bands)
        if (!band.upper || *band.upper >= amount) return band;
    return bands.back();
}

}  // namespace

// Works out the tax with and without deductions, either from the confirmed payslips or from the
// typed amounts. It gives no result for negative input, a year without bands or an AppError along
// the way, so a caller has a single case to handle.
std::optional<IncomeTaxComparison> comparison(const std::vector<IncomeRecord>& listed, const ComparisonInput& input) {
    try {
        std::int64_t gross = 0, withheld = 0;
        if (input.usePayslips) {
            for (const IncomeRecord& record : listed) {
                if (record.state != "Confirmed") continue;
                gross = Cents::add(gross, record.gross);
                withheld = Cents::add(withheld, record.withholding);
            }
        } else {
            // A typed amount that does not parse counts as zero, so the comparison can still be
            // shown while the user is typing.
            const auto typed = [](const std::string& text) {
                try {
                    return Money::parse(text);
                } catch (const AppError&) {
                    return std::int64_t{0};
                }
            };
            gross = typed(input.gross);
            withheld = typed(input.withheld);
        }
        if (gross < 0 || input.deductions < 0 || withheld < 0) return std::nullopt;
        const LocalJurisdiction jurisdiction(input.country);
        IncomeTaxComparison c;
        c.bands = jurisdiction.taxBands(input.year);
        if (c.bands.empty()) return std::nullopt;
        c.before = jurisdiction.incomeTax(gross, 0, input.year);
        c.after = jurisdiction.incomeTax(gross, input.deductions, input.year);
        c.gross = gross;
        c.withheld = withheld;
        // Deductions cannot push taxable income below zero: with a gross of 5,000 and deductions
        // of 8,000, taxable is 0 and the deductions shown are 5,000.
        c.taxable = std::max<std::int64_t>(gross - input.deductions, 0);
        c.deductions = std::min(input.deductions, gross);
        c.beforeBand = bandOf(c.bands, c.gross);
        c.afterBand = bandOf(c.bands, c.taxable);
        // The differences the screen shows must exist too.
        Cents::subtract(c.before, c.after);
        // The results are dropped on purpose; the calls matter for the AppError they raise.
        // balanceLine() later does the same subtraction and negation in plain arithmetic.
        Cents::negate(Cents::subtract(c.after, c.withheld));
        return c;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::string bracketHeadline(const IncomeTaxComparison& c) {
    return "Marginal bracket: " + std::to_string(c.beforeBand.rate) + "% before → " + std::to_string(c.afterBand.rate) +
           "% after deductions";
}

// Only a strictly lower rate counts as a move; equal rates give the second sentence.
std::string bracketSentence(const IncomeTaxComparison& c) {
    return c.afterBand.rate < c.beforeBand.rate
               ? "Your confirmed deductions move your taxable income into a lower marginal bracket."
               : "Your taxable income remains in the same marginal bracket.";
}

// The distance is measured from the lower limit of the band after deductions: taxable 50,000 in a
// band starting at 45,000 gives 5,000.
std::string boundaryCaption(const IncomeTaxComparison& c, const std::string& currency) {
    if (c.afterBand.rate == 0) return "Taxable income is within the tax-free threshold.";
    return "Taxable income is " + Money::currency(c.taxable - c.afterBand.lower, currency) +
           " above the next lower bracket boundary. This is a comparison, not a suggestion to incur more expenses.";
}

// Compares the tax after deductions with what was withheld. Tax of 9,000 against 10,000 withheld
// gives -1,000, shown as 1,000 above base tax; an exact match is shown as a shortfall of zero.
std::string balanceLine(const IncomeTaxComparison& c, const std::string& currency) {
    const std::int64_t difference = c.after - c.withheld;
    if (difference < 0) return "Withholding above base tax: " + Money::currency(-difference, currency);
    return "Base-tax-only shortfall: " + Money::currency(difference, currency);
}

std::string bandsTitle(std::int64_t year) {
    return "Tax brackets for " + LocalYears::yearLabel(Country::australia, year);
}

// The band starting at zero reads "Up to", a middle band "Over ... to ..." and a band without an
// upper limit just "Over".
std::string bandLabel(const IncomeTaxBand& band, const std::string& currency) {
    if (band.lower == 0 && band.upper) return "Up to " + Money::currency(*band.upper, currency);
    std::string label = "Over " + Money::currency(band.lower, currency);
    if (band.upper) label += " to " + Money::currency(*band.upper, currency);
    return label;
}

// Only builds the record; it joins the library when IncomeEditorModel::save() writes it.
IncomeRecord newRecord(const std::optional<UUID>& owner, const std::string& currency, Date today) {
    IncomeRecord record;
    record.ownerID = owner;
    record.date = today;
    record.state = "Confirmed";
    record.currency = currency;
    return record;
}

// Data and scope are not compared, only the key, so the key has to differ whenever either changes
// in a way that affects the list. The returned reference shows new content after a call with
// another key.
const std::vector<IncomeRecord>& Cache::listed(const AppData& data, const WorkspaceDefinition& scope, const Key& key) {
    if (listedKey_ != key) {
        listed_ = IncomeModel::listed(data.workflowOrDefault(), scope, key.owner, key.currency);
        listedKey_ = key;
    }
    return listed_;
}

// Has its own key, so asking for the list does not trigger this sum. The key is stored after a
// failure as well: the empty result is kept and the failing sum is not repeated for the same key.
std::optional<std::int64_t> Cache::deductions(const AppData& data, const WorkspaceDefinition& scope, const Key& key) {
    if (deductionsKey_ != key) {
        ++deductionRuns_;
        try {
            deductions_ = IncomeModel::deductions(data, scope, key.owner, key.currency);
        } catch (const AppError&) {
            deductions_.reset();
        }
        deductionsKey_ = key;
    }
    return deductions_;
}

}  // namespace IncomeModel

namespace PayslipImport {

// Works on a copy; the receipt passed in stays unchanged.
Receipt marked(const Receipt& receipt, const std::optional<UUID>& owner) {
    Receipt copy = receipt;
    copy.documentType = "Payslip";
    copy.ownerID = owner;
    return copy;
}

IncomeRecord record(const Receipt& receipt, const std::optional<UUID>& owner, const std::string& currency) {
    IncomeRecord record = PayslipParser::extract(receipt.text, owner, currency);
    record.receiptID = receipt.id;
    // Without a source line for the pay date, the receipt's own date is used.
    if (!record.extractionSources || !record.extractionSources->contains("Pay date")) record.date = receipt.date;
    return record;
}

}  // namespace PayslipImport

namespace IncomeEditorModel {

// Formats the record for the editor's fields. Missing year-to-date amounts and period dates become
// empty text, which confirm() reads back as missing, so an absent amount does not turn into zero.
Texts texts(const IncomeRecord& entry) {
    const auto optional = [](const std::optional<std::int64_t>& cents) {
        return cents ? Money::plain(*cents) : std::string();
    };
    const auto day = [](const std::optional<Date>& date) { return date ? Day::text(*date) : std::string(); };
    return {Money::plain(entry.gross),      Money::plain(entry.withholding), Money::plain(entry.net),
            Money::plain(entry.pension),    Money::plain(entry.allowances),  Money::plain(entry.deductions),
            optional(entry.ytdGross),       optional(entry.ytdWithheld),     day(entry.periodStart),
            day(entry.periodEnd)};
}

// Offers incoming amounts of the same owner and currency dated within 604800 seconds, or seven
// days, of the pay date on either side. For a pay date of 15 July that is 8 to 22 July. The amount
// need not equal net pay here; confirm() checks that.
std::vector<Transaction> depositCandidates(const AppData& data, const IncomeRecord& entry) {
    std::vector<Transaction> found;
    for (const Transaction& t : data.transactions) {
        if (t.ownerID != entry.ownerID || t.source.amount <= 0 || t.currency != entry.currency) continue;
        if (std::fabs(t.source.date.seconds - entry.date.seconds) > 604800) continue;
        found.push_back(t);
    }
    return found;
}

std::string depositLabel(const Transaction& deposit) {
    return Day::text(deposit.source.date) + " · " + deposit.merchant + " · " +
           Money::currency(deposit.source.amount, deposit.currency);
}

std::vector<SourceRow> sourceRows(const IncomeRecord& entry) {
    std::vector<SourceRow> rows;
    if (!entry.extractionSources) return rows;
    // A map of byte strings: UTF-8 byte order is code-point order.
    for (const auto& [key, line] : *entry.extractionSources) rows.push_back({Text::capitalizeWords(key), line});
    return rows;
}

// index_if gives a negative index when no record matches.
bool listedIn(const AppData& data, const UUID& id) {
    return data.workflowOrDefault().income.index_if([&](const IncomeRecord& r) { return r.id == id; }) >= 0;
}

// Turns the typed text into values on the entry and throws AppError at the first broken rule.
// Fields are assigned as they are parsed, so after a throw the entry may be partly updated; the
// library data is only read.
void confirm(IncomeRecord& entry, const Texts& typed, const AppData& data, bool wasListed) {
    if (wasListed && !listedIn(data, entry.id)) throw AppError::message(removedRefusal);
    entry.gross = Money::parse(typed.gross);
    entry.withholding = Money::parse(typed.withheld);
    entry.net = Money::parse(typed.net);
    entry.pension = Money::parse(typed.pension);
    entry.allowances = Money::parse(typed.allowances);
    entry.deductions = Money::parse(typed.deductions);
    entry.ytdGross = typed.ytdGross.empty() ? std::nullopt : std::optional(Money::parse(typed.ytdGross));
    entry.ytdWithheld = typed.ytdTax.empty() ? std::nullopt : std::optional(Money::parse(typed.ytdTax));
    for (std::int64_t amount : {entry.gross, entry.withholding, entry.net, entry.pension, entry.allowances, entry.deductions})
        if (amount < 0) throw AppError::message("Amounts must be non-negative.");
    const WorkflowData& workflow = data.workflowOrDefault();
    if (entry.transactionID) {
        // The deposit must equal net pay to the cent: 2,450.00 against a deposit of 2,449.99 is
        // refused. A link whose transaction is gone is refused with the same message.
        const auto at = data.transactions.index_if([&](const Transaction& t) { return t.id == *entry.transactionID; });
        if (at < 0 || data.transactions[static_cast<std::size_t>(at)].source.amount != entry.net)
            throw AppError::message("Matched deposit must equal verified net pay.");
        // One deposit can back only one income record. The entry's own id is skipped so that a
        // stored record can be confirmed again with its link.
        for (const IncomeRecord& other : workflow.income)
            if (other.id != entry.id && other.transactionID == entry.transactionID)
                throw AppError::message("This deposit is already linked to another income record.");
    }
    entry.periodStart = Day::parse(typed.periodStart);
    entry.periodEnd = Day::parse(typed.periodEnd);
    // Parsing gives no date both for empty and for unreadable text, so the text itself decides:
    // empty is allowed, unreadable is refused.
    if ((!typed.periodStart.empty() && !entry.periodStart) || (!typed.periodEnd.empty() && !entry.periodEnd))
        throw AppError::message("Enter valid pay-period dates.");
    // Runs after all fields are set, because it judges the finished entry alongside the stored
    // records. The state changes only once it has passed.
    PayslipParser::validate(entry, workflow.income);
    entry.state = "Confirmed";
}

// Replaces the record with the same id in its place, or appends it when there is none. The check
// for a record removed in the meantime belongs to confirm(), which has to run first.
void save(WorkflowData& workflow, const IncomeRecord& record) {
    const auto at = workflow.income.index_if([&](const IncomeRecord& r) { return r.id == record.id; });
    if (at >= 0)
        workflow.income.set(static_cast<std::size_t>(at), record);
    else
        workflow.income.push_back(record);
}

}  // namespace IncomeEditorModel

}  // namespace wexlet
