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
//
// A record's event holds its whole JSON before and after, except a changed BAS quarter's:
// its `before` and `after` are JSON objects of the changed fields alone, each with its value
// on that side (null for an absent one), and its snapshot rows, when they changed, as
// {"changedRows":[ids of the rows that side holds and the other lacks or holds otherwise],
// "count":rows}. So an edit of a locked quarter's lodgment details stays a few hundred bytes
// however large its snapshot.
void appendAuditEvents(const AppData& previous, AppData& changed, const std::string& action,
                       const std::optional<UUID>& entity, const Pairing<Transaction>& transactions,
                       StepEncodings& encodings);

}  // namespace wexlet
