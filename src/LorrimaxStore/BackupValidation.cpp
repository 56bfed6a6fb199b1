// The checks of a library document before it may replace or start a library.
#include "LorrimaxStore/BackupValidation.hpp"

#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"

namespace wexlet {

namespace {

const char* const unsupportedVersion = "Unsupported backup version. Update wexlet before restoring.";
const char* const duplicateIDs = "Backup contains duplicate record identifiers.";
const char* const sourceWithoutOwner = "A financial source has no owner.";
const char* const missingOwner = "A transaction refers to a missing owner.";
const char* const ownerAndSourceDisagree = "A transaction's owner and financial source disagree.";
const char* const conflictingIDs = "Backup contains conflicting record identifiers.";

// Looks within one list only; two lists that share an id pass here and are caught by
// requireUnused.
template <class T>
void requireUniqueIDs(const RecordList<T>& list) {
    std::unordered_set<UUID> seen;
    seen.reserve(list.size());
    for (const T& record : list)
        if (!seen.insert(record.id).second) throw AppError(duplicateIDs);
}

// The caller passes the same set for list after list, so an id stays taken once any earlier list
// has used it.
template <class T>
void requireUnused(const RecordList<T>& list, std::unordered_set<UUID>& used) {
    for (const T& record : list)
        if (!used.insert(record.id).second) throw AppError(conflictingIDs);
}

// Gives each tag a workspace of its own that spans the current financial year. When Day::fy gives
// 2024, the range runs from 2024-07-01 to 2025-06-30.
RecordList<WorkspaceDefinition> workspacesFromTags(const RecordList<Tag>& tags) {
    const int year = Day::fy(Date::now());
    RecordList<WorkspaceDefinition> workspaces;
    for (const Tag& tag : tags) {
        WorkspaceDefinition workspace;
        workspace.name = tag.name;
        workspace.tags = {tag.name};
        workspace.from = std::to_string(year) + "-07-01";
        workspace.to = std::to_string(year + 1) + "-06-30";
        workspace.includeTaxTools = false;
        workspaces.push_back(std::move(workspace));
    }
    return workspaces;
}

}  // namespace

namespace LibraryValidation {

// Returns a library only when it passes every check, and otherwise throws at the first failure.
// createBackup runs its own written document through here, so a rule added here also decides
// whether a backup can be made.
AppData decode(std::string_view bytes) {
    AppData library = decodeJson<AppData>(bytes);

    // Older versions from 1 up are accepted and marked as current at the end; a version above the
    // current one is refused before its records are looked at.
    if (library.schemaVersion < 1 || library.schemaVersion > AppData::currentSchemaVersion)
        throw AppError(unsupportedVersion);

    requireUniqueIDs(library.transactions);
    requireUniqueIDs(library.receipts);
    requireUniqueIDs(library.tags);
    requireUniqueIDs(library.batches);
    requireUniqueIDs(library.rules);
    requireUniqueIDs(library.assets);
    requireUniqueIDs(library.periods);
    requireUniqueIDs(library.tools);
    requireUniqueIDs(library.merchants);
    requireUniqueIDs(library.filters);
    requireUniqueIDs(library.audit);
    if (library.workspaces) requireUniqueIDs(*library.workspaces);
    // The workflow lists are checked for repeats within themselves only; they take no part in the
    // comparison across lists further down.
    const WorkflowData& workflow = library.workflowOrDefault();
    requireUniqueIDs(workflow.owners);
    requireUniqueIDs(workflow.sources);
    requireUniqueIDs(workflow.income);
    requireUniqueIDs(workflow.mappings);
    requireUniqueIDs(workflow.budgets);
    requireUniqueIDs(workflow.reserves);

    std::unordered_set<UUID> owners;
    for (const OwnerEntity& owner : workflow.owners) owners.insert(owner.id);
    // Holds pointers into the library's own source records, so the workflow section must not be
    // changed while this map is in use.
    std::unordered_map<UUID, const FinancialSource*> sources;
    for (const FinancialSource& source : workflow.sources) {
        if (!owners.count(source.ownerID)) throw AppError(sourceWithoutOwner);
        sources.emplace(source.id, &source);
    }

    for (const Transaction& transaction : library.transactions) {
        if (transaction.ownerID && !owners.count(*transaction.ownerID)) throw AppError(missingOwner);
        if (transaction.financialSourceID) {
            const auto source = sources.find(*transaction.financialSourceID);
            // A transaction that names a source must also name an owner, and the same one as the
            // source. With a source owned by A, a transaction owned by B, or by nobody, is
            // refused; one with an owner and no source passes.
            if (source == sources.end() || !transaction.ownerID || source->second->ownerID != *transaction.ownerID)
                throw AppError(ownerAndSourceDisagree);
        }
    }

    // Each list is already known to be free of repeats, so a failed insert from here on means that
    // two different lists share an id. The reserved size is only a capacity hint.
    std::unordered_set<UUID> used;
    used.reserve(library.transactions.size() + library.audit.size() + library.receipts.size());
    requireUnused(library.transactions, used);
    requireUnused(library.receipts, used);
    requireUnused(library.tags, used);
    requireUnused(library.batches, used);
    requireUnused(library.rules, used);
    requireUnused(library.assets, used);
    requireUnused(library.periods, used);
    requireUnused(library.tools, used);
    requireUnused(library.merchants, used);
    requireUnused(library.filters, used);
    requireUnused(library.audit, used);

    for (const Transaction& transaction : library.transactions) transaction.validate();
    if (library.workspaces)
        for (const WorkspaceDefinition& workspace : *library.workspaces) ValidatedDateRange(workspace.from, workspace.to);

    // Only a document without any workspace list gets workspaces made from its tags; a list that
    // is present but empty stays empty.
    if (!library.workspaces) library.workspaces = workspacesFromTags(library.tags);
    // Set last, because the version check above needs the number that the document came with.
    library.schemaVersion = AppData::currentSchemaVersion;
    return library;
}

// Lists batches first, then receipts, as pairs of stored path and recorded hash. A path named by
// two records appears twice, so callers that count files must allow for that.
std::vector<EvidenceItem> evidence(const AppData& library) {
    std::vector<EvidenceItem> items;
    items.reserve(library.batches.size() + library.receipts.size());
    for (const ImportBatch& batch : library.batches) items.emplace_back(batch.storedPath, batch.sha256);
    for (const Receipt& receipt : library.receipts) items.emplace_back(receipt.storedPath, receipt.sha256);
    return items;
}

}  // namespace LibraryValidation

}  // namespace wexlet
