#pragma once
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// Tag names in the user's arrangement: pinned first, then by order, then as the
// platform sorts names.
namespace TagOrdering {
// The Tag records' names and then the names used only on transactions, arranged.
std::vector<std::string> names(const AppData& data);
// Distinct names (those of the Tag records first, then others in the order first met) arranged
// as names() arranges them, for a caller that has walked the transactions itself.
std::vector<std::string> arranged(const AppData& data, std::vector<std::string> names);
}

}  // namespace wexlet
