#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// Proposed tags for a group of rows, with how sure the proposal is and why.
struct MerchantSuggestion {
    std::vector<std::string> tags;
    std::string confidence;
    std::string reason;
    friend bool operator==(const MerchantSuggestion&, const MerchantSuggestion&) = default;
};

// The built-in merchant knowledge and the tag proposals drawn from it or from history.
namespace MerchantIntelligence {

// The ten built-in catalogue entries, in the order they are searched.
const std::vector<MerchantKnowledge>& bundled();

// The first entry of the country, catalogue entries first (each hiding the built-in
// entry of its id), whose alias is the upper-cased text or begins it followed by a
// space, "*" or ".".
std::optional<MerchantKnowledge> lookup(std::string_view text, Country country,
                                        const RecordList<MerchantKnowledge>& catalogue);

// From the owner's consistent past tags for the first row's merchant, else from the
// merchant knowledge of the first row's bank description.
MerchantSuggestion suggestion(const RecordList<Transaction>& rows, const RecordList<Transaction>& history,
                              const WorkflowData& workflow);

}  // namespace MerchantIntelligence

}  // namespace wexlet
