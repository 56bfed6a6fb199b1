#pragma once
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// Tag names in the user's arrangement: pinned first, then by order, then as the
// platform sorts names.
namespace TagOrdering {
std::vector<std::string> names(const AppData& data);
}

}  // namespace wexlet
