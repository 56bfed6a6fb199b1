// The last step of a statement import: originals stored, rows classified, one batch per file
// and account, all saved as one undoable change.
#include <algorithm>
#include <map>
#include <set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/workflow/ClassificationDefaults.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

// Looks the source up by id in the workflow it is given. Null means no source, so callers must
// test the result before using it.
const FinancialSource* findSource(const WorkflowData& workflow, const std::optional<UUID>& id) {
    if (!id) return nullptr;
    return workflow.sources.find_if([&](const FinancialSource& source) { return source.id == *id; });
}

// One batch per account text among the file's converted rows, duplicates included in the
// span; `count` is what is really added.
std::vector<ImportBatch> batchesOf(const ImportPreview& preview, const std::string& storedPath, const std::string& sha256,
                                   const std::map<std::string, std::int64_t>& added, bool includeDuplicates, Date now) {
    // Keyed by account text, so the batches come out sorted by account and not in statement order.
    // A file without converted rows yields no batch.
    std::map<std::string, ImportBatch> byAccount;
    std::map<std::string, std::int64_t> converted;
    for (const Transaction& row : preview.transactions) {
        // Only the first row of an account fills in the file's details; later rows find the same
        // batch and just widen its dates and raise the tally.
        auto [entry, fresh] = byAccount.try_emplace(row.source.account);
        ImportBatch& batch = entry->second;
        if (fresh) {
            batch.filename = preview.url.filename().string();
            batch.fileID = preview.fileID;
            batch.storedPath = storedPath;
            batch.sha256 = sha256;
            batch.account = row.source.account;
            batch.importedAt = now;
        }
        if (!batch.start || row.source.date < *batch.start) batch.start = row.source.date;
        if (!batch.end || row.source.date > *batch.end) batch.end = row.source.date;
        ++converted[row.source.account];
    }
    std::vector<ImportBatch> batches;
    for (auto& [account, batch] : byAccount) {
        const auto found = added.find(account);
        // An account whose rows were all left out is missing from `added`; it still gets its
        // batch, with a count of 0.
        batch.count = found == added.end() ? 0 : found->second;
        batch.warnings = preview.warnings;
        // With 10 converted rows of which 7 were added, the sentence reports 3 skipped.
        if (!includeDuplicates)
            batch.warnings.push_back("Skipped " + std::to_string(converted[account] - batch.count) +
                                     " exact duplicate rows (safe default unless explicitly included).");
        batches.push_back(std::move(batch));
    }
    return batches;
}

// The financial sources the previews name, in their order.
std::vector<UUID> sourcesOf(const std::vector<ImportPreview>& previews) {
    // Ids may repeat here when files share a source; the set of workspaces in `commit` absorbs
    // that.
    std::vector<UUID> ids;
    for (const ImportPreview& preview : previews)
        if (preview.financialSourceID) ids.push_back(*preview.financialSourceID);
    return ids;
}

}  // namespace

// Builds the whole import as one change and hands it to `performNamed`. With `done` the work is
// asynchronous and the outcome arrives there; a refused call reports false both ways and alters
// nothing.
bool Store::commit(const std::vector<ImportPreview>& previews, bool includeDuplicates,
                   const std::unordered_map<UUID, ImportTagChoice>& choices, bool applyAutomaticRules, Done done) {
    if (refuseWhileStepRuns()) {
        if (done) done(false);
        return false;
    }
    setError(std::nullopt);
    // The count is known only once the rows are compared with the library, inside the change.
    auto action = std::make_shared<std::string>();
    // Everything from the comparison to the batches is part of the step: with `done` it all
    // runs on the executor, against the library the step changes.
    const Change change = [this, previews, includeDuplicates, choices, applyAutomaticRules, action](AppData& library) {
        // The previews and choices were captured by value, so they are still there if this runs
        // after `commit` has returned.
        const RecordList<Transaction> rows = ImportReview::rows(previews, library.transactions, includeDuplicates);
        // Holds positions in `rows`, so each file's rows keep their order.
        std::unordered_map<UUID, std::vector<std::size_t>> rowsByFile;
        for (std::size_t i = 0; i < rows.size(); ++i) rowsByFile[rows[i].source.fileID].push_back(i);

        // With automatic rules switched off the list is empty, and a source's default rules do not
        // run either.
        const RecordList<Rule> candidates = applyAutomaticRules ? RuleEngine::ordered(library.rules) : RecordList<Rule>{};
        const WorkflowData& workflow = library.workflowOrDefault();
        const Date now = Date::now();

        // New records are gathered apart and the library's lists are extended only after the loop,
        // so an exception while storing or classifying leaves no half import in them.
        RecordList<Transaction> added;
        std::vector<ImportBatch> batches;
        std::unordered_set<UUID> doneFiles;
        for (const ImportPreview& preview : previews) {
            // Runs for every preview, even one that adds no rows, because its batches need the
            // stored path.
            const std::string storedPath = storeOriginal(*preview.original, preview.url.filename().string(), preview.fileID,
                                                         std::string(LibraryPaths::sources));
            std::map<std::string, std::int64_t> addedPerAccount;
            // Two previews of one file share its rows; they are added once.
            const auto group = rowsByFile.find(preview.fileID);
            if (group != rowsByFile.end() && doneFiles.insert(preview.fileID).second) {
                for (const std::size_t index : group->second) {
                    const Transaction& previous = rows[index];
                    Transaction row = previous;
                    // The library's record keeps its own cells, not the whole statement table.
                    row.source.raw = previous.source.raw.owned();
                    // Looked up before the rules run, so the set of default rules stays fixed for
                    // this row.
                    const FinancialSource* source = findSource(workflow, row.financialSourceID);
                    for (const Rule& rule : candidates) {
                        const bool byDefault = source && std::find(source->defaultRuleIDs.begin(), source->defaultRuleIDs.end(),
                                                                   rule.id) != source->defaultRuleIDs.end();
                        // A rule not marked Automatic still runs when the row's source lists it as
                        // a default. Each rule is matched against the row as earlier rules left
                        // it, so the order of `candidates` matters.
                        if ((rule.mode == "Automatic" || byDefault) && RuleEngine::matches(rule, row)) RuleEngine::apply(rule, row);
                    }
                    // Comes after the rules so that an approved choice replaces the tags they set.
                    // A choice that is not approved is ignored.
                    const auto choice = choices.find(row.id);
                    if (choice != choices.end() && choice->second.approved) {
                        row.tags = csvTags(choice->second.tags);
                        row.reviewed = true;
                    }
                    // Comes last, so it sees the outcome of rules and choice beside `previous`,
                    // the row before either.
                    ClassificationDefaults::apply(row, previous, workflow);
                    // Must precede the move below, which empties the row.
                    ++addedPerAccount[row.source.account];
                    added.push_back(std::move(row));
                }
            }
            for (ImportBatch& batch :
                 batchesOf(preview, storedPath, digest(*preview.original), addedPerAccount, includeDuplicates, now))
                batches.push_back(std::move(batch));
        }

        for (std::size_t i = 0; i < added.size(); ++i) library.transactions.push_back(added.pointer(i));
        for (const ImportBatch& batch : batches) library.batches.push_back(batch);
        // When two previews share a template key, the later one's mapping stays.
        for (const ImportPreview& preview : previews) library.templates[preview.templateKey()] = preview.mapping;
        *action = "Import " + std::to_string(added.size()) + " transactions";
    };

    // Then selects the workspace the files' sources name, when they agree on one.
    auto selectWorkspace = [this, sourceIDs = sourcesOf(previews)](bool imported) {
        if (!imported) return;
        std::set<UUID> workspaces;
        // Read after the change has succeeded, so sources are looked up in the current library.
        const WorkflowData& saved = data_.workflowOrDefault();
        for (const UUID& id : sourceIDs)
            if (const FinancialSource* source = findSource(saved, id))
                if (source->defaultWorkspaceID) workspaces.insert(*source->defaultWorkspaceID);
        // Two files whose sources both default to one workspace select it; two different
        // workspaces, or none, leave the active one alone.
        if (workspaces.size() == 1) setActiveWorkspaceID(*workspaces.begin());
    };
    // Taken before `done` is moved into the callback below, where it could already read as empty.
    const bool async = static_cast<bool>(done);
    // The name travels as a shared pointer because it stays empty until the change fills it in.
    // The workspace is selected before `done` is called, so the caller finds it already switched.
    return performNamed(action, change,
                        [selectWorkspace, done = std::move(done)](bool imported) {
                            selectWorkspace(imported);
                            if (done) done(imported);
                        },
                        async);
}

}  // namespace wexlet
