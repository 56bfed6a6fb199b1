/*
 * Builds two kinds of multi-sheet workbook: a personal tax pack for a financial year and a BAS
 * pack for one quarter. pack() picks the kind by whether a quarter is given. Each builder settles
 * its rows first, then fills a summary, then gathers the ids of what it covers so that the audit
 * history can be narrowed to them. Sheets appear in the order they are pushed, and Workbook::write
 * runs once at the end.
 */
#include <algorithm>
#include <unordered_set>

#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/formats/CellText.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"

namespace wexlet::ExportService {

namespace {

// The names and labels whose wording is ours; they are part of the file format.
constexpr const char* packRowsSheet = "Tax Transactions";
constexpr const char* taxAffairsSheet = "Tax affairs";  // also the category text its rows carry
constexpr const char* basSummarySheet = "BAS Summary";
constexpr const char* adjustmentsSheet = "Adjustments";
constexpr const char* exceptionsSheet = "Exceptions";
constexpr const char* scopeLabel = "Scope";
constexpr const char* countLabel = "Transactions";
constexpr const char* netTotalLabel = "Net total";
constexpr const char* workspaceLabel = "Tax workspace";

using Sheets = std::vector<Workbook::Sheet>;
using IDSet = std::unordered_set<UUID>;

// Passing fields itself selects all columns in order, which lets table() move each row whole.
Table transactionSheet(const RecordList<Transaction>& rows) { return table(rows, fields); }

template <class Predicate>
Table transactionSheet(const RecordList<Transaction>& rows, Predicate predicate) {
    return transactionSheet(rows.filtered(predicate));
}

// Income and zero amounts are never reported as lacking a receipt.
bool missingEvidence(const Transaction& t) { return t.receiptIDs.empty() && t.source.amount < 0; }

// The year is the one the span starts in: 2024 gives "2024–2025".
std::string yearSpan(std::int64_t year) { return std::to_string(year) + "–" + std::to_string(year + 1); }

// Transaction and receipt ids share one set, because auditSheet() looks up an event's entity
// without asking what type it is.
void addRowAndReceipts(IDSet& related, const RecordList<Transaction>& rows) {
    for (const Transaction& t : rows) {
        related.insert(t.id);
        related.insert(t.receiptIDs.begin(), t.receiptIDs.end());
    }
}

Table auditSheet(const AppData& data, const IDSet& related) {
    Table sheet{{"Date", "Action", "Entity", "Before", "After"}};
    for (const AuditEvent& event : data.audit) {
        // Events without an entity are left out; that test must come first, as the lookup
        // dereferences the optional.
        if (!event.entityID || !related.contains(*event.entityID)) continue;
        sheet.push_back({CellText::instant(event.date), event.action, event.entityID->text(), event.before, event.after});
    }
    return sheet;
}

// With everyYear set, the year argument has no effect and just the tool name decides.
Table toolSheet(const AppData& data, const std::string& tool, bool everyYear, std::int64_t year) {
    Table sheet{{"Date", "Description", "Method", "Units", "Rate", "Work %", "Estimate", "Notes"}};
    for (const TaxToolRecord& entry : data.tools) {
        if (entry.tool != tool || (!everyYear && entry.year != year)) continue;
        sheet.push_back({CellText::day(entry.date), entry.label, entry.method, CellText::decimal(entry.units),
                         CellText::decimal(entry.rate), std::to_string(entry.workPercent), Money::plain(entry.estimate()),
                         entry.notes});
    }
    return sheet;
}

// Works in two modes. Without preparedRows, the pack selects its own rows by year, tag and
// exclusion; with them, the caller's list is taken as it stands, and the year no longer limits
// assets, tools or left-out rows. The year still appears in the summary as a reference.
std::size_t personalPack(const AppData& data, std::int64_t year, const std::filesystem::path& to, const std::string& taxWorkspace,
                  const std::optional<std::set<std::string>>& includedTags,
                  const std::optional<RecordList<Transaction>>& preparedRows,
                  const std::optional<std::string>& scopeDescription) {
    // No tag set means the workspace tag alone. A set that is present but empty matches no row.
    const std::set<std::string> scopeTags = includedTags ? *includedTags : std::set<std::string>{taxWorkspace};
    const DayRange financialYear = Day::range(year);
    const bool prepared = preparedRows.has_value();
    auto carriesScopeTag = [&](const Transaction& t) {
        // One shared tag is enough, and it must match exactly.
        return std::any_of(t.tags.begin(), t.tags.end(), [&](const std::string& tag) { return scopeTags.contains(tag); });
    };
    auto inYear = [&](Date date) { return financialYear.contains(date); };

    const RecordList<Transaction> packRows =
        prepared ? *preparedRows : data.transactions.filtered([&](const Transaction& t) {
            return inYear(t.source.date) && carriesScopeTag(t) && !t.excluded;
        });

    std::int64_t net = 0, confirmed = 0, potential = 0;
    for (const Transaction& t : packRows) {
        // The net is signed: +5000 and -12000 give -7000. The two claim totals are kept apart from
        // it.
        net = Cents::add(net, t.source.amount);
        confirmed = Cents::add(confirmed, t.confirmedClaim());
        potential = Cents::add(potential, t.potentialClaim());
    }
    // The set is ordered, so the list reads the same whatever order the tags were chosen in.
    std::string tagList;
    for (const auto& tag : scopeTags) tagList += (tagList.empty() ? "" : ", ") + tag;

    Table summary{{"Tax preparation", "Value"},
                  {scopeLabel, scopeDescription ? *scopeDescription : "Full financial year"},
                  {countLabel, std::to_string(packRows.size())},
                  {netTotalLabel, Money::plain(net)},
                  {workspaceLabel, taxWorkspace},
                  {"Included tags (any match)", tagList},
                  {"Reference financial year (scope above determines rows)", yearSpan(year)},
                  {"Confirmed transaction claims", Money::plain(confirmed)},
                  {"Potential transaction claims", Money::plain(potential)},
                  {"Important", "Tools and assets are separate review figures; check overlapping expenses before claiming."}};

    Table assets{{"Name", "Date", "Cost", "Work %", "Treatment", "Notes"}};
    // Has to be complete before auditSheet() runs: pack rows, their receipts, assets and tool
    // records all go in first.
    IDSet related;
    addRowAndReceipts(related, packRows);
    for (const Asset& asset : data.assets) {
        // Prepared rows may reach beyond the year, so assets of every date are then listed.
        if (!prepared && !inYear(asset.date)) continue;
        assets.push_back({asset.name, CellText::day(asset.date), Money::plain(asset.cost), std::to_string(asset.workPercent),
                          asset.treatment, asset.notes});
        related.insert(asset.id);
    }
    for (const TaxToolRecord& entry : data.tools)
        if (prepared || entry.year == year) related.insert(entry.id);

    // Taken from the whole library, because the pack's own selection has already dropped excluded
    // rows. A row with personal or excluded tax status but no excluded flag can be in both lists.
    // The tag test holds in both modes.
    const RecordList<Transaction> leftOut = data.transactions.filtered([&](const Transaction& t) {
        return (prepared || inYear(t.source.date)) && carriesScopeTag(t) &&
               (t.excluded || t.tax == TaxStatus::excluded || t.tax == TaxStatus::personal);
    });

    Sheets sheets;
    // The finished tables are moved into the sheets and must not be read afterwards.
    sheets.push_back({"Summary", std::move(summary)});
    sheets.push_back({packRowsSheet, transactionSheet(packRows)});
    // Work expenses are money out with a work share; income rows carry the default share too.
    sheets.push_back({"Work Expenses", transactionSheet(packRows, [](const Transaction& t) {
                          return t.source.amount < 0 && t.workPercent > 0;
                      })});
    sheets.push_back({"WFH", toolSheet(data, "WFH", prepared, year)});
    sheets.push_back({"Car", toolSheet(data, "Car", prepared, year)});
    sheets.push_back({"Assets", std::move(assets)});
    sheets.push_back({"Donations", transactionSheet(packRows, [](const Transaction& t) { return t.atoCategory == "Donations"; })});
    sheets.push_back({taxAffairsSheet,
                      transactionSheet(packRows, [](const Transaction& t) { return t.atoCategory == taxAffairsSheet; })});
    sheets.push_back({"Needs Accountant",
                      transactionSheet(packRows, [](const Transaction& t) { return t.tax == TaxStatus::accountant; })});
    sheets.push_back({"Excluded", transactionSheet(leftOut)});
    sheets.push_back({"Missing Evidence", transactionSheet(packRows, missingEvidence)});
    // A row that stands just on the Excluded sheet brings no history with it, since its id was not
    // gathered.
    sheets.push_back({"Audit History", auditSheet(data, related)});
    return Workbook::write(sheets, to);
}

// A locked quarter is shown from its stored snapshot and an open one from the current
// transactions. Each choice below repeats that rule, so the sheets of a locked quarter keep the
// rows it was locked with.
std::size_t quarterPack(const AppData& data, std::int64_t year, std::int64_t quarter, const std::filesystem::path& to) {
    using K = TransactionKind;
    // Needed for a locked quarter too, as the list its snapshot is compared with.
    const RecordList<Transaction> quarterRows = BASService::rows(data, year, quarter);
    const std::string& workspace = data.business.workspace;
    auto isThisQuarter = [&](const BASPeriod& p) { return p.year == year && p.quarter == quarter && p.business == workspace; };
    // Null when the quarter has no period yet; each later use tests for that before reading
    // through it.
    const BASPeriod* period = data.periods.find_if(isThisQuarter);
    const bool locked = period && period->locked;

    const RecordList<Transaction> listed = locked ? period->snapshotRows : quarterRows;
    // A lock without stored figures falls back to figures from the current rows, and in the same
    // way the profile below falls back to the current business.
    const BASFigures figures = locked && period->snapshot ? *period->snapshot : BASService::figures(quarterRows);
    const BusinessProfile& business =
        locked && period->businessProfileSnapshot ? *period->businessProfileSnapshot : data.business;
    // False for an open quarter as well, since BASService::changed looks at locked periods alone.
    const bool changed = period && BASService::changed(*period, quarterRows);

    // Net GST is 1A less 1B, so 5000 and 1200 give 3800; it turns negative when credits exceed the
    // GST on sales.
    Table summary{{"wexlet BAS preparation — not lodged", "Value"},
                  {"Business", business.name},
                  {"Year / quarter", yearSpan(year) + " Q" + std::to_string(quarter)},
                  {"Accounting basis", business.basis},
                  {"Locked snapshot", CellText::flag(locked)},
                  {"Changed since lock", CellText::flag(changed)},
                  {"G1 Total sales", Money::plain(figures.sales)},
                  {"1A GST on sales", Money::plain(figures.gstSales)},
                  {"1B GST on purchases", Money::plain(figures.gstPurchases)},
                  {"Estimated net GST", Money::plain(Cents::subtract(figures.gstSales, figures.gstPurchases))},
                  {"Scope", "Cash bank transactions; review exclusions and adjustments"}};

    Table exceptions{{"Transaction ID", "Merchant", "Exceptions"}};
    for (const Transaction& t : listed) {
        const auto texts = BASService::exceptions(t);
        // Rows without exceptions get no line, so an empty sheet below the heading means none were
        // found.
        if (texts.empty()) continue;
        std::string joined;
        for (const auto& text : texts) joined += (joined.empty() ? "" : "; ") + text;
        exceptions.push_back({t.id.text(), t.merchant, joined});
    }

    IDSet related;
    addRowAndReceipts(related, listed);
    // Takes in every period that matches, while find_if above supplied a single one.
    for (const BASPeriod& p : data.periods)
        if (isThisQuarter(p)) related.insert(p.id);

    auto ofKinds = [&](std::initializer_list<K> kinds) {
        // Capturing kinds copies a view of the braced list, not its elements. That works because
        // the filtering is finished before the ofKinds call, and with it the list, ends.
        return transactionSheet(listed, [kinds](const Transaction& t) {
            return std::find(kinds.begin(), kinds.end(), t.kind) != kinds.end();
        });
    };
    Sheets sheets;
    sheets.push_back({basSummarySheet, std::move(summary)});
    // The kind sheets overlap on purpose of lookup: a sales refund is on this sheet, the next one
    // and Refunds, so row counts or amounts must not be summed across sheets.
    sheets.push_back({"G1 Sales", ofKinds({K::sale, K::salesRefund})});
    sheets.push_back({"GST on Sales", ofKinds({K::sale, K::salesRefund})});
    sheets.push_back({"GST on Purchases", ofKinds({K::purchase, K::capital, K::purchaseRefund})});
    sheets.push_back({"Sales", ofKinds({K::sale})});
    sheets.push_back({"Purchases", ofKinds({K::purchase})});
    sheets.push_back({"Capital Purchases", ofKinds({K::capital})});
    sheets.push_back({"Refunds", ofKinds({K::salesRefund, K::purchaseRefund})});
    // Listed for the accountant, though figures() leaves this kind out of the totals.
    sheets.push_back({adjustmentsSheet, ofKinds({K::adjustment})});
    sheets.push_back({exceptionsSheet, std::move(exceptions)});
    sheets.push_back({"All Transactions", transactionSheet(listed)});
    sheets.push_back({"Missing Evidence", transactionSheet(listed, missingEvidence)});
    sheets.push_back({"Audit History", auditSheet(data, related)});
    return Workbook::write(sheets, to);
}

}  // namespace

// When a quarter is given, the workspace, tags, prepared rows and scope text are ignored; the BAS
// pack uses data.business.workspace instead. The return value is that of Workbook::write in both
// cases.
std::size_t pack(const AppData& data, std::int64_t year, std::optional<std::int64_t> quarter, const std::filesystem::path& to,
          const std::string& taxWorkspace, const std::optional<std::set<std::string>>& includedTags,
          const std::optional<RecordList<Transaction>>& preparedRows, const std::optional<std::string>& scopeDescription) {
    if (quarter) return quarterPack(data, year, *quarter, to);
    return personalPack(data, year, to, taxWorkspace, includedTags, preparedRows, scopeDescription);
}

}  // namespace wexlet::ExportService
