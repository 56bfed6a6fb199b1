#pragma once
#include <array>
#include <set>
#include <string>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// The numbered four-step guide of each page: its step titles and which steps the library
// already satisfies. Pages are named by their visible titles.
namespace GuideSteps {

// The four step titles of a page (exact comparison; unknown pages share the last list).
const std::array<std::string, 4>& titles(const std::string& page);

// The step indexes (from 0) the library satisfies. Only "Dashboard", "Receipts" and
// "Settings" have rules; every other page gets none.
std::set<int> completed(const std::string& page, const AppData& data);

}  // namespace GuideSteps

}  // namespace wexlet
