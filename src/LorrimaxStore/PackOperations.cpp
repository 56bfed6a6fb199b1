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

// Eight characters of a random UUID end each folder name, so repeated exports into one chosen
// folder do not meet under the same name.
std::string shortID() { return UUID::random().text().substr(0, 8); }

// One shared tag is enough. An empty `tags` set matches no row, so it selects nothing rather than
// everything.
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
        // The constructor throws on a range it does not accept; the pack then gets no tax-tool
        // records instead of failing.
        range.emplace(definition.from, definition.to);
    } catch (const std::exception&) {
        return kept;
    }
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Date date = tools[i].date;
        if (range->start && date < *range->start) continue;
        // The end is moved on by one day of seconds and then excluded: with an end of 30 June
        // 00:00, a record of 30 June 15:00 stays and one of 1 July 00:00 goes. A missing start or
        // end leaves that side open.
        if (range->end && !(date < range->end->adding(86'400))) continue;
        kept.push_back(tools.pointer(i));
    }
    return kept;
}

// Whether the text says passed or DRAFT depends on `issues` alone; the rows only supply the count
// and the net total.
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

namespace {

// What one pack holds, worked out from one copy of the library before anything is asked.
struct PackPlan {
    std::int64_t year = 0;
    // Present for a BAS pack. It takes precedence over `definition`, which planPack then clears.
    std::optional<std::int64_t> quarter;
    std::optional<std::string> workspace;
    // When absent, the workspace name serves as the only tag; a set that is present but empty
    // selects no rows.
    std::optional<std::set<std::string>> includedTags;
    std::optional<WorkspaceDefinition> definition;
    RecordList<Transaction> rows;
    std::vector<std::string> readiness;
    // Set only when a definition chose the rows. writePack dereferences `definition` whenever this
    // is set, so the two must stay together.
    std::optional<RecordList<Transaction>> prepared;
    std::string scope;
    std::string readinessFile;
};

// Fills the plan's rows, checks and texts; `record` is the quarter's stored record for a BAS
// pack. Throws AppError.
void planPack(const AppData& library, const BASPeriod& record, PackPlan& plan) {
    // The rows come from the first source that applies: the quarter, then the definition, then the
    // tags within the financial year.
    if (plan.quarter) {
        // Without this, writePack would still take the workbook's workspace name and tags from the
        // definition, although the quarter chose the rows.
        plan.definition.reset();
        plan.rows = BASService::rows(library, plan.year, *plan.quarter);
        // A locked quarter is exported as it was locked.
        if (record.locked) plan.rows = record.snapshotRows;
        // A business profile stored with the quarter is checked in preference to the current one,
        // which steps in only when none was stored.
        plan.readiness = PreparationReadiness::bas(plan.rows, record.businessProfileSnapshot.value_or(library.business));
        plan.scope = library.business.workspace + " · FY " + std::to_string(plan.year) + " · Q" + std::to_string(*plan.quarter);
    } else {
        if (plan.definition) {
            plan.rows = plan.definition->rows(library, false);
            plan.prepared = plan.rows;
            plan.scope = plan.definition->summary();
        } else {
            const std::string tag = plan.workspace.value_or("Tax");
            // With workspace "Rental" and no included tags, the rows are those tagged "Rental".
            // With included tags, the workspace no longer selects rows and only names the scope.
            const std::set<std::string> tags = plan.includedTags.value_or(std::set<std::string>{tag});
            const DayRange range = Day::range(plan.year);
            for (std::size_t i = 0; i < library.transactions.size(); ++i) {
                const Transaction& row = library.transactions[i];
                if (!row.excluded && hasAnyTag(row, tags) && range.contains(row.source.date))
                    plan.rows.push_back(library.transactions.pointer(i));
            }
            // Newest first; being stable, the sort leaves rows of the same date in library order.
            plan.rows.stable_sort([](const Transaction& a, const Transaction& b) { return a.source.date > b.source.date; });
            plan.scope = tag + " · FY " + std::to_string(plan.year) + " · Full year";
        }
        plan.readiness = PreparationReadiness::tax(plan.rows);
    }
    // Its totals are checked here, before anything is asked or written.
    plan.readinessFile = readinessText(plan.scope, plan.rows, plan.readiness);
}

// Writes the pack into a new folder inside `chosen`; returns the workbook's cut cells.
std::size_t writePack(const AppData& library, const PackPlan& plan, const std::filesystem::path& root,
                      const std::filesystem::path& chosen) {
    // Quarter 2 gives a folder starting "wexlet-BAS-Q2-", any other pack one starting
    // "wexlet-Tax-".
    const std::string label = plan.quarter ? quarterLabel + std::to_string(*plan.quarter) : std::string("Tax");
    const std::filesystem::path folder = chosen / ("wexlet-" + label + "-" + shortID());
    LibraryFiles::createFolders(folder);

    // A copy that the branches below may narrow for the workbook. The library itself stays whole,
    // because the evidence step further down is given all of it.
    AppData pack = library;
    if (plan.prepared) {
        pack.transactions = *plan.prepared;
        std::unordered_set<UUID> ids;
        for (const Transaction& row : *plan.prepared) ids.insert(row.id);
        // An asset stays only if it is tied to one of the prepared transactions; one with no
        // transaction is dropped.
        pack.assets.erase_if([&](const Asset& a) { return !a.transactionID || ids.count(*a.transactionID) == 0; });
        // Tax-tool records are opt-in: a definition that leaves the setting unset counts as no.
        pack.tools = plan.definition->includeTaxTools.value_or(false) ? toolsInRange(library.tools, *plan.definition)
                                                                       : RecordList<TaxToolRecord>{};
    } else if (plan.workspace && !plan.quarter) {
        // A quarter skips this even when a workspace was named, so its workbook step receives the
        // whole library copy.
        pack = WorkspacePreparation::scopedData(library, *plan.workspace, plan.includedTags);
    }

    const std::string taxWorkspace = plan.definition ? plan.definition->name : plan.workspace.value_or("Tax");
    const std::optional<std::set<std::string>> tags =
        plan.definition ? std::optional<std::set<std::string>>(
                              std::set<std::string>(plan.definition->tags.begin(), plan.definition->tags.end()))
                        : plan.includedTags;
    const std::size_t cutCells = ExportService::pack(pack, plan.year, plan.quarter, folder / "Preparation.xlsx",
                                                     taxWorkspace, tags, plan.prepared, plan.scope);

    // Evidence that no row of the plan need refer to: files of tax-tool records and asset
    // receipts. It stays empty for a quarter. Records kept for a definition have already been
    // filtered by its dates, so the year is tested only when there is no definition.
    std::unordered_set<UUID> extra;
    if (!plan.quarter) {
        for (const TaxToolRecord& tool : pack.tools)
            if (plan.definition || tool.year == plan.year) extra.insert(tool.evidenceIDs.begin(), tool.evidenceIDs.end());
        for (const Asset& asset : pack.assets)
            if (asset.receiptID) extra.insert(*asset.receiptID);
    }
    EvidencePack::write(library, plan.rows, root, folder, extra);
    LibraryFiles::writeAtomically(folder / "Readiness.txt", plan.readinessFile);
    return cutCells;
}

// Shared by the direct and the background export, so both report success in the same words.
std::string packNotice(std::size_t cutCells) {
    return "Preparation pack and evidence exported" + Workbook::cutCellsNotice(cutCells);
}

}  // namespace

// Works in two ways. Without `done`, everything happens within this call and the result says
// whether the pack was written. With `done`, the call returns true once the work is handed over,
// and the outcome goes to `done`. Failures reach setError either way, while a cancelled export
// reports false without an error.
bool Store::exportPack(std::int64_t year, std::optional<std::int64_t> quarter, std::optional<std::string> workspace,
                       std::optional<std::set<std::string>> includedTags, std::optional<WorkspaceDefinition> definition,
                       Done done) {
    auto plan = std::make_shared<PackPlan>();
    plan->year = year;
    plan->quarter = quarter;
    plan->workspace = std::move(workspace);
    plan->includedTags = std::move(includedTags);
    plan->definition = std::move(definition);
    // The active workspace steps in only when the caller named no quarter, definition or
    // workspace.
    if (!quarter && !plan->definition && !plan->workspace) plan->definition = activeWorkspace();
    // Read here, so the executor job works on a copy of its own; for a tax pack the blank record
    // is never looked at.
    const BASPeriod record = quarter ? period(year, *quarter) : BASPeriod();

    if (!done) {
        try {
            planPack(data_, record, *plan);
        } catch (const std::exception& error) {
            setError(error.what());
            return false;
        }
        if (!confirmExport(plan->rows, plan->scope, plan->readiness, std::nullopt)) return false;
        const auto chosen = panels_->chooseFolder(FolderPanel{packPrompt, "", true});
        if (!chosen) return false;
        try {
            // writePack runs before the notice is set, so a failed write leaves only the error.
            setNotice(packNotice(writePack(data_, *plan, root_, *chosen)));
        } catch (const std::exception& error) {
            setError(error.what());
            return false;
        }
        return true;
    }

    // The rows are worked out and the pack written on the executor, from one copy of the
    // library; the confirmation and the folder are asked for here in between.
    auto library = std::make_shared<const AppData>(data_);
    // Holds no ownership of the store; the callbacks test it before they touch any member through
    // `this`.
    const std::weak_ptr<void> alive = lifetime_;
    // Busy is released before `done` runs, so the caller's follow-up is not held up by this
    // export's own hold.
    const auto finish = [this, done](std::optional<std::string> failure) {
        if (failure) setError(std::move(failure));
        releaseBusy();
        done(!failure);
    };
    // Held across both executor jobs and the questions between them. Each way out must release it
    // exactly once: through `finish`, or directly on cancelling.
    holdBusy();
    executor_->run<bool>(
        [library, plan, record] {
            // The job fills the shared plan, and the callback reads it only after the job has
            // ended, so the two do not touch it at once.
            planPack(*library, record, *plan);
            return true;
        },
        [this, alive, library, plan, finish, done](Executor::Outcome<bool>& planned) {
            // Must come first, since everything after it uses the store. If the store has gone,
            // `done` is not called either.
            if (alive.expired()) return;
            if (planned.failed()) return finish(planned.message());
            std::optional<std::filesystem::path> chosen;
            // `chosen` stays empty both when the confirmation is refused and when no folder is
            // picked, so one cancel path serves both.
            if (confirmExport(plan->rows, plan->scope, plan->readiness, std::nullopt))
                chosen = panels_->chooseFolder(FolderPanel{packPrompt, "", true});
            if (!chosen) {
                // Cancelled: nothing written, nothing to report.
                releaseBusy();
                return done(false);
            }
            // The job takes copies of the root and folder and shares the library copy and plan, so
            // it needs nothing from the store while writing.
            executor_->run<std::size_t>([library, plan, root = root_, folder = *chosen] { return writePack(*library, *plan, root, folder); },
                                        [this, alive, finish](Executor::Outcome<std::size_t>& written) {
                                            if (alive.expired()) return;
                                            if (written.failed()) return finish(written.message());
                                            setNotice(packNotice(written.value()));
                                            finish(std::nullopt);
                                        });
        });
    return true;
}

// The rows worked out here serve the checks and the confirmation only; the writer is given the
// definition and a library copy instead. Every refusal comes before the first question.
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
    // Equal messages fold into one line: three issues reading "No receipt" become "3 × No
    // receipt".
    for (const auto& [message, count] : counts) lines.push_back(std::to_string(count) + " × " + message);

    if (!confirmExport(rows, definition.summary(), lines, draft)) return;
    const auto chosen = panels_->chooseFolder(FolderPanel{accountantPrompt, "", true});
    if (!chosen) return;

    // Value copies: changes made while the pack is written do not reach it.
    AppData library = data_;
    // A draft carries the word in its folder name, as in "Accountant-Draft-" plus the short ID.
    // Only the path is formed here, and the writer receives it.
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
            // Reached after success and failure alike, matching the single hold taken before the
            // job started.
            releaseBusy();
        });
}

}  // namespace wexlet
