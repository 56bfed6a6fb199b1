#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// One spelling per tag: names compare by their tag key and the spelling already in
// the library wins.
namespace TagNaming {

// Respells, in the changed library, new tag records and every tag list or rule text the
// change touched; leaves a change that renames a tag record as it is. Throws AppError
// "That tag already exists. Use the existing tag instead." when the change adds a
// second tag record of one tag key.
void normalizeChanges(AppData& data, const AppData& previous);

// The typed comma-separated text with each piece respelt against the existing names.
std::string entries(std::string_view text, const std::vector<std::string>& existing);

}  // namespace TagNaming

}  // namespace wexlet
