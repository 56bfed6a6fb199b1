#pragma once
#include <optional>
#include <string>

#include "ListDiff.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "StepEncodings.hpp"

namespace wexlet {

// Appends the audit events of one change step to changed.audit: added, changed and then
// removed transactions; the other record kinds; the workflow section; the tax and business
// profiles; and the closing event of the step's entity. `transactions` pairs the two
// libraries' transactions by id.
void appendAuditEvents(const AppData& previous, AppData& changed, const std::string& action,
                       const std::optional<UUID>& entity, const Pairing<Transaction>& transactions,
                       StepEncodings& encodings);

}  // namespace wexlet
