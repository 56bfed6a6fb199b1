// Preparation packs (personal tax and BAS quarter) and the accountant pack, each written into
// a new folder the user picks. Exports never change the library.
#include <map>
#include <unordered_set>

#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/CurrencyTotals.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/exports/EvidencePack.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"
#include "LorrimaxCore/exports/PreparationReadiness.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

// The quarter label of a BAS pack folder, followed by the quarter number.
constexpr const char* quarterLabel = "BAS-Q";
constexpr const char* packPrompt = "Export pack here";
constexpr const char* accountantPrompt = "Export accountant pack";

std::string shortID() { return UUID::random().text().substr(0, 8); }

bool hasAnyTag(const Transaction& row, const std::set<std::string>& tags) {
    for (const std::string& tag : row.tags)
        if (tags.count(tag) > 0) return true;
    return false;
}

// Tax-tool records dated inside the definition's period (the end day counts whole).
RecordList<TaxToolRecord> toolsInRange(const RecordList<TaxToolRecord>& tools, const WorkspaceDefinition& definition) {
    RecordList<TaxToolRecord> kept;
    std::optional<ValidatedDateRange> range;
    try {
        range.emplace(definition.from, definition.to);
    } catch (const std::exception&) {
        return kept;
    }
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Date date = tools[i].date;
        if (range->start && date < *range->start) continue;
        if (range->end && !(date < range->end->adding(86'400))) continue;
        kept.push_back(tools.pointer(i));
    }
    return kept;
}

std::string readinessText(const std::string& scope, const RecordList<Transaction>& rows, const std::vector<std::string>& issues) {
    const auto totals = CurrencyTotals::byCurrency(rows, "AUD");
    std::string text = "Scope: " + scope + "\nTransactions: " + std::to_string(rows.size()) +
                       "\nNet total: " + CurrencyTotals::amounts(totals, &CurrencyTotals::Totals::net) + "\n\n";
    if (issues.empty()) return text + "Preparation checks passed; professional eligibility/reconciliation review remains required.";
    text += "DRAFT — outstanding checks:";
    for (const std::string& issue : issues) text += "\n" + issue;
    return text;
}

}  // namespace

bool Store::exportPack(std::int64_t year, std::optional<std::int64_t> quarter, std::optional<std::string> workspace,
                       std::optional<std::set<std::string>> includedTags, std::optional<WorkspaceDefinition> definition) {
    RecordList<Transaction> rows;
    std::vector<std::string> readiness;
    std::optional<RecordList<Transaction>> prepared;
    std::string scope;
    std::string readinessFile;
    try {
        if (quarter) {
            definition.reset();
            rows = BASService::rows(data_, year, *quarter);
            const BASPeriod record = period(year, *quarter);
            // A locked quarter is exported as it was locked.
            if (record.locked) rows = record.snapshotRows;
            readiness = PreparationReadiness::bas(rows, record.businessProfileSnapshot.value_or(data_.business));
            scope = data_.business.workspace + " · FY " + std::to_string(year) + " · Q" + std::to_string(*quarter);
        } else {
            if (!definition && !workspace) definition = activeWorkspace();
            if (definition) {
                rows = definition->rows(data_, false);
                prepared = rows;
                scope = definition->summary();
            } else {
                const std::string tag = workspace.value_or("Tax");
                const std::set<std::string> tags = includedTags.value_or(std::set<std::string>{tag});
                const DayRange range = Day::range(year);
                for (std::size_t i = 0; i < data_.transactions.size(); ++i) {
                    const Transaction& row = data_.transactions[i];
                    if (!row.excluded && hasAnyTag(row, tags) && range.contains(row.source.date))
                        rows.push_back(data_.transactions.pointer(i));
                }
                rows.stable_sort([](const Transaction& a, const Transaction& b) { return a.source.date > b.source.date; });
                scope = tag + " · FY " + std::to_string(year) + " · Full year";
            }
            readiness = PreparationReadiness::tax(rows);
        }
        // Its totals are checked here, before anything is asked or written.
        readinessFile = readinessText(scope, rows, readiness);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }

    if (!confirmExport(rows, scope, readiness, std::nullopt)) return false;
    const auto chosen = panels_->chooseFolder(FolderPanel{packPrompt, "", true});
    if (!chosen) return false;

    std::size_t cutCells = 0;
    try {
        const std::string label = quarter ? quarterLabel + std::to_string(*quarter) : std::string("Tax");
        const std::filesystem::path folder = *chosen / ("wexlet-" + label + "-" + shortID());
        LibraryFiles::createFolders(folder);

        AppData pack = data_;
        if (prepared) {
            pack.transactions = *prepared;
            std::unordered_set<UUID> ids;
            for (const Transaction& row : *prepared) ids.insert(row.id);
            pack.assets.erase_if([&](const Asset& a) { return !a.transactionID || ids.count(*a.transactionID) == 0; });
            pack.tools = definition->includeTaxTools.value_or(false) ? toolsInRange(data_.tools, *definition)
                                                                      : RecordList<TaxToolRecord>{};
        } else if (workspace && !quarter) {
            pack = WorkspacePreparation::scopedData(data_, *workspace, includedTags);
        }

        const std::string taxWorkspace = definition ? definition->name : workspace.value_or("Tax");
        const std::optional<std::set<std::string>> tags =
            definition ? std::optional<std::set<std::string>>(std::set<std::string>(definition->tags.begin(), definition->tags.end()))
                       : includedTags;
        cutCells = ExportService::pack(pack, year, quarter, folder / "Preparation.xlsx", taxWorkspace, tags, prepared, scope);

        std::unordered_set<UUID> extra;
        if (!quarter) {
            for (const TaxToolRecord& tool : pack.tools)
                if (definition || tool.year == year) extra.insert(tool.evidenceIDs.begin(), tool.evidenceIDs.end());
            for (const Asset& asset : pack.assets)
                if (asset.receiptID) extra.insert(*asset.receiptID);
        }
        EvidencePack::write(data_, rows, root_, folder, extra);
        LibraryFiles::writeAtomically(folder / "Readiness.txt", readinessFile);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    setNotice("Preparation pack and evidence exported" + Workbook::cutCellsNotice(cutCells));
    return true;
}

void Store::exportAccountant(const WorkspaceDefinition& definition, bool draft) {
    const RecordList<Transaction> rows = definition.rows(data_, false);
    const auto issues = WorkflowProgress::evaluate(rows, setup().country, definition.isTaxScope()).issues;
    if (!draft && !issues.empty()) {
        setError("Resolve outstanding checks first, or export an explicitly labelled draft.");
        return;
    }
    // The writer refuses mixed currencies too, but only after the user has confirmed and
    // chosen a folder; asking for both first would be for nothing.
    if (AccountantPackage::mixesCurrencies(rows)) {
        setError(AccountantPackage::oneCurrencyRefusal);
        return;
    }
    std::map<std::string, std::size_t> counts;  // byte order of UTF-8 is code-point order
    for (const WorkflowIssue& issue : issues) ++counts[issue.message];
    std::vector<std::string> lines;
    for (const auto& [message, count] : counts) lines.push_back(std::to_string(count) + " × " + message);

    if (!confirmExport(rows, definition.summary(), lines, draft)) return;
    const auto chosen = panels_->chooseFolder(FolderPanel{accountantPrompt, "", true});
    if (!chosen) return;

    // Value copies: changes made while the pack is written do not reach it.
    AppData library = data_;
    const std::filesystem::path folder = *chosen / (std::string("Accountant-") + (draft ? "Draft-" : "") + shortID());
    holdBusy();
    const std::weak_ptr<void> alive = lifetime_;
    executor_->run<std::size_t>(
        [library = std::move(library), definition, root = root_, folder, draft] {
            return AccountantPackage::write(library, definition, root, folder, draft);
        },
        [this, alive](Executor::Outcome<std::size_t>& outcome) {
            if (alive.expired()) return;
            if (outcome.failed())
                setError(outcome.message());
            else
                setNotice("Accountant pack saved: workbook, evidence, issues and chart" + Workbook::cutCellsNotice(outcome.value()));
            releaseBusy();
        });
}

}  // namespace wexlet
