#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"
#include "LorrimaxCore/formats/ColumnMapping.hpp"
#include "LorrimaxCore/model/ClassificationRecords.hpp"
#include "LorrimaxCore/model/HistoryRecords.hpp"
#include "LorrimaxCore/model/PlanningRecords.hpp"
#include "LorrimaxCore/model/Receipt.hpp"
#include "LorrimaxCore/model/TaxRecords.hpp"
#include "LorrimaxCore/model/TaxTools.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// The codecs of the library's record kinds, compiled here once (see WEXLET_COMPILED_CODEC).
WEXLET_COMPILED_CODEC_DEFINITION(WorkspaceDefinition)
WEXLET_COMPILED_CODEC_DEFINITION(ColumnMapping)
WEXLET_COMPILED_CODEC_DEFINITION(Tag)
WEXLET_COMPILED_CODEC_DEFINITION(Merchant)
WEXLET_COMPILED_CODEC_DEFINITION(Rule)
WEXLET_COMPILED_CODEC_DEFINITION(SavedFilter)
WEXLET_COMPILED_CODEC_DEFINITION(ImportBatch)
WEXLET_COMPILED_CODEC_DEFINITION(AuditEvent)
WEXLET_COMPILED_CODEC_DEFINITION(IncomeRecord)
WEXLET_COMPILED_CODEC_DEFINITION(BudgetRecord)
WEXLET_COMPILED_CODEC_DEFINITION(ReserveRecord)
WEXLET_COMPILED_CODEC_DEFINITION(Receipt)
WEXLET_COMPILED_CODEC_DEFINITION(TaxProfile)
WEXLET_COMPILED_CODEC_DEFINITION(BusinessProfile)
WEXLET_COMPILED_CODEC_DEFINITION(BASPeriod)
WEXLET_COMPILED_CODEC_DEFINITION(TaxToolRecord)
WEXLET_COMPILED_CODEC_DEFINITION(Asset)
WEXLET_COMPILED_CODEC_DEFINITION(Transaction)
WEXLET_COMPILED_CODEC_DEFINITION(TransactionFilter)
WEXLET_COMPILED_CODEC_DEFINITION(WorkflowData)
WEXLET_COMPILED_CODEC_DEFINITION(AppData)

}  // namespace wexlet
