#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/ClassificationRecords.hpp"
#include "LorrimaxCore/formats/ColumnMapping.hpp"
#include "LorrimaxCore/model/HistoryRecords.hpp"
#include "LorrimaxCore/model/Receipt.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/TaxRecords.hpp"
#include "LorrimaxCore/model/TaxTools.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

// The whole library as one value. Copies are cheap: every record list shares its
// records with the source until one is written.
struct AppData {
    static constexpr std::int64_t currentSchemaVersion = 3;

    std::optional<UUID> companionLibraryID;
    std::optional<std::vector<UUID>> companionDeletedIDs;
    std::int64_t schemaVersion = currentSchemaVersion;
    RecordList<Transaction> transactions;
    RecordList<Tag> tags;
    RecordList<Merchant> merchants;
    RecordList<ImportBatch> batches;
    RecordList<Receipt> receipts;
    RecordList<Rule> rules;
    RecordList<AuditEvent> audit;
    RecordList<BASPeriod> periods;
    RecordList<TaxToolRecord> tools;
    RecordList<Asset> assets;
    TaxProfile profile;
    BusinessProfile business;
    RecordList<SavedFilter> filters;
    std::map<std::string, ColumnMapping> templates;
    std::optional<RecordList<WorkspaceDefinition>> workspaces;
    std::optional<WorkflowData> workflow;

    // The workflow section, or the default one when the library has none.
    const WorkflowData& workflowOrDefault() const;
    // The workflow section for writing; a library without one starts from the default.
    WorkflowData& editWorkflow();
};

template <>
struct Fields<AppData> {
    using T = AppData;
    static constexpr auto list = std::make_tuple(
        field("companionLibraryID", &T::companionLibraryID), field("companionDeletedIDs", &T::companionDeletedIDs),
        field("schemaVersion", &T::schemaVersion), field("transactions", &T::transactions), field("tags", &T::tags),
        field("merchants", &T::merchants), field("batches", &T::batches), field("receipts", &T::receipts),
        field("rules", &T::rules), field("audit", &T::audit), field("periods", &T::periods), field("tools", &T::tools),
        field("assets", &T::assets), field("profile", &T::profile), field("business", &T::business),
        field("filters", &T::filters), field("templates", &T::templates), field("workspaces", &T::workspaces),
        field("workflow", &T::workflow));
};
WEXLET_COMPILED_CODEC(AppData)


}  // namespace wexlet
