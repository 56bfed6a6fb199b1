#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "LorrimaxCore/model/AppData.hpp"
#include "WexletCompanion/Date.hpp"

namespace wexlet {

// A from/to pair of day texts, checked and read; blank texts are open ends.
struct ValidatedDateRange {
    std::optional<Date> start;
    std::optional<Date> end;  // the last day, included whole

    // Throws AppError "Enter a valid date, such as 15/08/2024 or 2024-08-15." for a text
    // that is not a day (from before to), then "From date must precede To date.".
    ValidatedDateRange(std::string_view from, std::string_view to);
};

namespace WorkspacePreparation {
// A copy of the library holding only the rows that carry one of the included tags (by
// default the workspace tag); outside the "Tax" workspace also without tax-tool records
// and with only the assets of kept rows.
AppData scopedData(const AppData& data, const std::string& workspace,
                   const std::optional<std::set<std::string>>& includedTags = std::nullopt);
}  // namespace WorkspacePreparation

}  // namespace wexlet
