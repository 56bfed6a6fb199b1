/*
 * Writes an accountant pack for one workspace into a folder: a workbook, the evidence, a readme
 * and a tag chart. write selects the rows, refuses mixed currencies and, unless a draft is wanted,
 * open preparation checks. One pass over the rows then gives the totals and the tag index that the
 * summary, the tag sheets and the chart share. The sheets are assembled in memory before the
 * folder is created, and the income, tools and assets chosen for them also decide which further
 * receipts go to the evidence step.
 */
#include "LorrimaxCore/exports/AccountantPackage.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/formats/CellText.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/exports/EvidencePack.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::AccountantPackage {

namespace {

constexpr const char* unresolvedSheet = "Unresolved";
constexpr double secondsPerDay = 86400;

using Sheets = std::vector<Workbook::Sheet>;

// A tag's sheet: its position, a blank and the first 24 characters of its letters,
// digits, blanks and tabs, cut to the 31 UTF-16 units a sheet name holds, so the name is
// always a valid sheet name, unique by its position.
std::string tagSheetName(std::size_t position, const std::string& tag) {
    std::string kept;
    for (char32_t c : Text::codePoints(tag)) {
        // Line breaks, including the Unicode line and paragraph separators, are removed, while
        // other blanks stay. "Home/Office" at position 2 becomes "2 HomeOffice".
        const bool lineBreak = c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (Text::isAlphanumeric(c) || (Text::isWhiteSpace(c) && !lineBreak)) Text::appendUTF8(kept, c);
    }
    const std::string prefix = std::to_string(position) + " ";
    std::string letters;
    const auto characters = Text::graphemes(kept);
    // Counting graphemes means a letter and its combining marks use up one of the 24.
    for (std::size_t i = 0; i < characters.size() && i < 24; ++i) letters += characters[i];
    // The prefix is digits and a blank, each one UTF-16 unit, so its byte length can be subtracted
    // from the unit limit. Position 12 takes 3 units and leaves 28.
    return prefix + Workbook::cutToUnits(letters, Workbook::sheetNameUnits - prefix.size());
}

// Distinct tags in plain text order; the bytes decide between canonically equal names.
bool tagOrder(const std::string& a, const std::string& b) {
    // The names arrive in the iteration order of a hash map. Without the byte comparison, names
    // that compare equal here could swap places, and with them their sheet numbers.
    const int c = Text::plainCompare(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Resolves owner and source ids to names. find returns a pointer into the map, or null both for a
// missing id and for an unknown one. Transaction tables show either case as "Unassigned", while
// the Income sheet calls find directly and leaves the cell blank.
struct Names {
    std::unordered_map<UUID, std::string> owners;
    std::unordered_map<UUID, std::string> sources;

    static const std::string* find(const std::unordered_map<UUID, std::string>& map, const std::optional<UUID>& id) {
        if (!id) return nullptr;
        const auto it = map.find(*id);
        return it == map.end() ? nullptr : &it->second;
    }
    std::string ownerOrUnassigned(const std::optional<UUID>& id) const {
        const std::string* name = find(owners, id);
        return name ? *name : "Unassigned";
    }
    std::string sourceOrUnassigned(const std::optional<UUID>& id) const {
        const std::string* name = find(sources, id);
        return name ? *name : "Unassigned";
    }
};

// The 27 export columns followed by the owner's and the financial source's names.
class TransactionTable {
public:
    // Keeps a reference to names, which must outlive the table and be filled before rows are made.
    explicit TransactionTable(const Names& names) : names_(names) {
        header_ = ExportService::fields;
        header_.push_back("Owner");
        header_.push_back("Financial source");
    }

    // The cells must follow header_ column by column, so a column added to one has to be added to
    // the other at the same place.
    std::vector<std::string> row(const Transaction& t) const {
        std::vector<std::string> cells = ExportService::values(t);
        cells.push_back(names_.ownerOrUnassigned(t.ownerID));
        cells.push_back(names_.sourceOrUnassigned(t.financialSourceID));
        return cells;
    }

    template <class Predicate>
    Table of(const RecordList<Transaction>& rows, Predicate predicate) const {
        // The header is the first row of the table, so a predicate that matches nothing still
        // gives a sheet with its headings.
        Table out{header_};
        for (const Transaction& t : rows)
            if (predicate(t)) out.push_back(row(t));
        return out;
    }

    // The indices must come from this same list of rows. The extra place reserved is for the
    // header.
    Table of(const RecordList<Transaction>& rows, const std::vector<std::size_t>& indices) const {
        Table out{header_};
        out.reserve(indices.size() + 1);
        for (std::size_t i : indices) out.push_back(row(rows[i]));
        return out;
    }

private:
    const Names& names_;
    std::vector<std::string> header_;
};

// The scope's period, applied to income and tool entries. A missing bound leaves that side open.
struct DayBounds {
    std::optional<Date> start;
    std::optional<Date> end;
    // Not before the start day, and anywhere in the end day.
    bool contains(Date date) const {
        if (start && date < *start) return false;
        // The last day is treated as in WorkspaceDefinition::rows, so income and tools end at the
        // same moment as the transactions.
        if (end && !(date < end->adding(secondsPerDay))) return false;
        return true;
    }
};

// total must not be zero. The caller deals with that first, showing 0 when there are no rows and
// 100 when there are no expenses.
std::string percentOf(std::size_t count, std::size_t total) {
    // Integer arithmetic, truncated: 29 of 100 is 29 and 1 of 3 is 33.
    return std::to_string(static_cast<std::uint64_t>(count) * 100 / static_cast<std::uint64_t>(total));
}

// A missing amount gives an empty cell, which keeps it apart from a recorded zero.
std::string optionalMoney(const std::optional<std::int64_t>& cents) { return cents ? Money::plain(*cents) : std::string(); }

}  // namespace

// Comparing with the first row is enough to find a difference. On an empty list the loop body does
// not run, so front() is not reached and the answer is false.
bool mixesCurrencies(const RecordList<Transaction>& rows) {
    for (const Transaction& t : rows)
        if (t.currency != rows.front().currency) return true;
    return false;
}

// Throws for mixed currencies, for open checks when draft is false and for an invalid period, in
// each case before the folder is created. The returned number is the one Workbook::write reports.
std::size_t write(const AppData& data, const WorkspaceDefinition& scope, const std::filesystem::path& root,
           const std::filesystem::path& folder, bool draft) {
    // With false, rows that have no tags stay out of the pack.
    const RecordList<Transaction> rows = scope.rows(data, false);
    if (mixesCurrencies(rows)) throw AppError::message(oneCurrencyRefusal);

    const WorkflowData& workflow = data.workflowOrDefault();
    const WorkflowProgress progress = WorkflowProgress::evaluate(rows, workflow.setup.country, scope.isTaxScope());
    // Warnings stop a final pack just as blocking issues do, since the whole issue list must be
    // empty. A draft goes ahead and lists them.
    if (!draft && !progress.issues.empty())
        throw AppError::message("Resolve all outstanding preparation checks before creating an accountant-ready pack.");

    // The rows are known to share one currency by now, so the first speaks for all. Without rows,
    // the currency of the setup is used.
    const std::string currency = rows.empty() ? workflow.setup.currency : rows[0].currency.str();
    // scope.rows answers an invalid period with no rows; this constructor throws instead, so such
    // a scope does not end as an empty pack.
    const ValidatedDateRange range(scope.from, scope.to);
    const DayBounds bounds{range.start, range.end};

    // Owners, income and names.
    std::unordered_set<UUID> owners;
    // Owners named by the scope take precedence. Otherwise the owners found on the selected rows
    // are used, and if there are none, no income is included.
    if (scope.ownerIDs && !scope.ownerIDs->empty()) {
        owners.insert(scope.ownerIDs->begin(), scope.ownerIDs->end());
    } else {
        for (const Transaction& t : rows)
            if (t.ownerID) owners.insert(*t.ownerID);
    }
    std::vector<const IncomeRecord*> income;
    for (const IncomeRecord& record : workflow.income) {
        // Income enters the totals and the Income sheet only if it is confirmed, in the pack's
        // currency, dated within the period and assigned to one of the owners above.
        if (record.state != "Confirmed" || record.currency != currency) continue;
        if (!record.ownerID || !owners.contains(*record.ownerID) || !bounds.contains(record.date)) continue;
        income.push_back(&record);
    }
    Names names;
    // If an id occurs twice, the first entry supplies the name.
    for (const OwnerEntity& owner : workflow.owners) names.owners.try_emplace(owner.id, owner.name);
    for (const FinancialSource& source : workflow.sources) names.sources.try_emplace(source.id, source.name);
    const TransactionTable transactions(names);

    // Totals and the tag index, in one pass over the rows.
    std::int64_t gross = 0, withheld = 0, potential = 0, confirmed = 0;
    for (const IncomeRecord* record : income) {
        gross = Cents::add(gross, record->gross);
        withheld = Cents::add(withheld, record->withholding);
    }
    std::size_t expenses = 0, expensesWithEvidence = 0;
    // Positions in rows are stored instead of copies. They are turned into table rows further
    // down, so rows must stay unchanged until then.
    std::unordered_map<std::string, std::vector<std::size_t>> rowsByTag;
    std::unordered_map<std::string, std::int64_t> totalByTag;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Transaction& t = rows[i];
        const std::int64_t claim = t.potentialClaim();
        potential = Cents::add(potential, claim);
        confirmed = Cents::add(confirmed, t.confirmedClaim());
        if (t.source.amount < 0) {
            ++expenses;
            // Feeds the evidence percentage, which looks at negative amounts only: 6 of 8 expenses
            // with a receipt give 75.
            if (!t.receiptIDs.empty()) ++expensesWithEvidence;
        }
        for (std::size_t k = 0; k < t.tags.size(); ++k) {
            const std::string& tag = t.tags[k];
            // A tag written twice on a row lists and counts the row once.
            if (std::find(t.tags.begin(), t.tags.begin() + static_cast<std::ptrdiff_t>(k), tag) !=
                t.tags.begin() + static_cast<std::ptrdiff_t>(k))
                continue;
            rowsByTag[tag].push_back(i);
            auto& total = totalByTag[tag];
            // Each distinct tag of the row receives the full claim. A claim of 5000 on a row
            // tagged A and B adds 5000 to both tags but only once to potential, so the tag totals
            // may add up to more than the overall figure.
            total = Cents::add(total, claim);
        }
    }
    std::vector<std::string> tags;
    tags.reserve(rowsByTag.size());
    for (const auto& [tag, indices] : rowsByTag) tags.push_back(tag);
    std::sort(tags.begin(), tags.end(), tagOrder);

    // An issue without a transaction id still counts in the summary and appears on the Issues
    // sheet, but it cannot put a row on the unresolved sheet.
    std::unordered_set<UUID> named;
    for (const auto& issue : progress.issues)
        if (issue.transactionID) named.insert(*issue.transactionID);

    Sheets sheets;
    const std::size_t blocking = progress.blocking().size();
    const std::size_t warnings = progress.issues.size() - blocking;
    sheets.push_back(
        {"Summary",
         {{"Accountant preparation", draft ? "DRAFT" : "Preparation checks complete"},
          {"Scope", scope.summary()},
          {"Country", std::string(enumText(workflow.setup.country))},
          {"Currency", currency},
          {"Transactions", std::to_string(rows.size())},
          {"Completion percent", rows.empty() ? "0" : percentOf(progress.complete(), rows.size())},
          {"Blocking checks", std::to_string(blocking)},
          {"Warnings", std::to_string(warnings)},
          {"Confirmed gross income", Money::plain(gross)},
          {"Confirmed tax withheld", Money::plain(withheld)},
          {"Potential work-related amount", Money::plain(potential)},
          {"Confirmed transaction claims", Money::plain(confirmed)},
          {"Evidence percent (expenses)", expenses == 0 ? "100" : percentOf(expensesWithEvidence, expenses)},
          {"Notice",
           "Preparation checks are not a certification of tax eligibility. Tools/assets remain separate to avoid double "
           "counting."}}});
    auto every = [](const Transaction&) { return true; };
    sheets.push_back({"All Transactions", transactions.of(rows, every)});
    // A confirmed claim above zero is what counts as reviewed here; the sign of the amount is not
    // tested.
    sheets.push_back({"Reviewed expenses", transactions.of(rows, [](const Transaction& t) { return t.confirmedClaim() > 0; })});
    sheets.push_back({"Refunds and adjustments", transactions.of(rows, [](const Transaction& t) {
                          return t.kind == TransactionKind::salesRefund || t.kind == TransactionKind::purchaseRefund ||
                                 t.kind == TransactionKind::adjustment;
                      })});
    sheets.push_back({unresolvedSheet, transactions.of(rows, [&](const Transaction& t) { return named.contains(t.id); })});

    Table incomeSheet{{"Owner", "Employer", "Date", "Gross", "Withheld", "Net", "Pension", "Allowances", "Deductions",
                       "YTD gross reference", "YTD tax reference", "Receipt ID", "Bank match"}};
    for (const IncomeRecord* r : income) {
        const std::string* owner = Names::find(names.owners, r->ownerID);
        incomeSheet.push_back({owner ? *owner : std::string(), r->employer, CellText::day(r->date), Money::plain(r->gross),
                               Money::plain(r->withholding), Money::plain(r->net), Money::plain(r->pension),
                               Money::plain(r->allowances), Money::plain(r->deductions), optionalMoney(r->ytdGross),
                               optionalMoney(r->ytdWithheld), CellText::id(r->receiptID), CellText::id(r->transactionID)});
    }
    sheets.push_back({"Income", std::move(incomeSheet)});

    Table issues{{"Transaction ID", "Severity", "Issue"}};
    // Lists blocking issues and warnings together, in the order the evaluation gave them.
    for (const auto& issue : progress.issues)
        issues.push_back({CellText::id(issue.transactionID), issue.blocking ? "Blocking" : "Warning", issue.message});
    sheets.push_back({"Issues", std::move(issues)});
    // These are the expenses that keep the evidence percentage below 100.
    sheets.push_back({"Missing Evidence", transactions.of(rows, [](const Transaction& t) {
                          return t.source.amount < 0 && t.receiptIDs.empty();
                      })});
    sheets.push_back(
        {"Needs Accountant", transactions.of(rows, [](const Transaction& t) { return t.tax == TaxStatus::accountant; })});

    std::vector<std::pair<std::string, std::int64_t>> totals;
    totals.reserve(tags.size());
    Table breakdown{{"Tag", "Potential work-related amount", "Note"}};
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string& tag = tags[i];
        // Numbering starts at 1 and follows the sorted tags. Both maps were filled from the same
        // tags, so these lookups find existing entries and insert nothing.
        sheets.push_back({tagSheetName(i + 1, tag), transactions.of(rows, rowsByTag[tag])});
        totals.emplace_back(tag, totalByTag[tag]);
        breakdown.push_back({tag, Money::plain(totalByTag[tag]), "Tags may overlap; do not sum as a claim"});
    }
    sheets.push_back({"Tag breakdown", std::move(breakdown)});

    std::unordered_set<UUID> rowIDs;
    for (const Transaction& t : rows) rowIDs.insert(t.id);
    std::vector<const Asset*> assets;
    Table assetSheet{{"Name", "Cost", "Work %", "Treatment", "Method", "Notes"}};
    for (const Asset& asset : data.assets) {
        // Only assets tied to a selected transaction are listed; one without a transaction id is
        // left out. The pointers kept here are used again for the receipts.
        if (!asset.transactionID || !rowIDs.contains(*asset.transactionID)) continue;
        assets.push_back(&asset);
        assetSheet.push_back({asset.name, Money::plain(asset.cost), std::to_string(asset.workPercent), asset.treatment,
                              asset.method, asset.notes});
    }
    sheets.push_back({"Assets", std::move(assetSheet)});

    std::vector<const TaxToolRecord*> tools;
    // An unset flag counts as no. The tool sheets are then still written, but with their headings
    // only.
    if (scope.includeTaxTools.value_or(false))
        for (const TaxToolRecord& entry : data.tools)
            if (bounds.contains(entry.date)) tools.push_back(&entry);
    for (const char* tool : {"WFH", "Car"}) {
        Table sheet{{"Date", "Description", "Method", "Units", "Rate", "Estimate", "Notes"}};
        for (const TaxToolRecord* entry : tools) {
            // Each sheet takes its own kind of entry, while tools stays whole for collecting
            // evidence further down.
            if (entry->tool != tool) continue;
            sheet.push_back({CellText::day(entry->date), entry->label, entry->method, CellText::decimal(entry->units),
                             CellText::decimal(entry->rate), Money::plain(entry->estimate()), entry->notes});
        }
        sheets.push_back({tool, std::move(sheet)});
    }

    const std::unordered_set<std::string> tagSet(tags.begin(), tags.end());
    Table mappings{{"Tag", "Functional category", "Authority category", "Country", "Effective year", "Source"}};
    for (const CategoryMapping& m : workflow.mappings) {
        // A mapping needs the setup's country and a tag that occurs on the selected rows. The year
        // is shown but does not filter.
        if (m.country != workflow.setup.country || !tagSet.contains(m.tag)) continue;
        mappings.push_back({m.tag, m.functional, m.taxCategory, std::string(enumText(m.country)), std::to_string(m.year),
                            m.source});
    }
    sheets.push_back({"Category mapping", std::move(mappings)});

    Table history{{"Date", "Record", "Action", "Before", "After"}};
    for (const AuditEvent& event : data.audit) {
        // rowIDs holds transaction ids only, so the history covers events recorded against the
        // selected transactions.
        if (!event.entityID || !rowIDs.contains(*event.entityID)) continue;
        history.push_back({CellText::instant(event.date), event.entityID->text(), event.action, event.before, event.after});
    }
    sheets.push_back({"History", std::move(history)});

    // Every transaction and receipt of the scope: readable by the owner alone, as the library is.
    FileWrite::ownerOnlyFolders(folder);
    const std::size_t cutCells = Workbook::write(sheets, folder / workbookName);
    // The folder is owner-only from its creation, so the workbook was never open to others.
    std::filesystem::permissions(folder / workbookName, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Receipts attached to income, tools and assets need not belong to a selected row, so they are
    // passed on separately. The set keeps a receipt shared by several records from being passed
    // twice.
    std::unordered_set<UUID> extraReceipts;
    for (const IncomeRecord* r : income)
        if (r->receiptID) extraReceipts.insert(*r->receiptID);
    for (const TaxToolRecord* entry : tools) extraReceipts.insert(entry->evidenceIDs.begin(), entry->evidenceIDs.end());
    for (const Asset* asset : assets)
        if (asset->receiptID) extraReceipts.insert(*asset->receiptID);
    EvidencePack::write(data, rows, root, folder, extraReceipts);

    writeFileAtomically(folder / readMeName, readMe(scope.summary(), draft, progress.issues), FileAccess::ownerOnly);
    // totals follows the sorted tags, so the bars appear in the same order as the tag sheets.
    writeFileAtomically(folder / chartName, tagChart(totals, currency), FileAccess::ownerOnly);
    return cutCells;
}

}  // namespace wexlet::AccountantPackage
