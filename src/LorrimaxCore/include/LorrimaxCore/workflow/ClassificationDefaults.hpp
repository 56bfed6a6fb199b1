#pragma once
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// Fills a newly tagged transaction's category, tax category and work share from the
// category mappings, unless the user has already set them.
namespace ClassificationDefaults {
void apply(Transaction& to, const Transaction& previous, const WorkflowData& workflow);
}

}  // namespace wexlet
