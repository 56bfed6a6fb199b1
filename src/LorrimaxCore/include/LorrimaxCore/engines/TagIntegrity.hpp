#pragma once
#include <optional>
#include <string>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// A rename, merge or deletion of one tag name through every record that holds tag names.
namespace TagIntegrity {
// Every list of names comes out without repeats and sorted, every comma-separated text
// rewritten; the tag records themselves are left to the caller.
void replace(const std::string& old, const std::optional<std::string>& replacement, AppData& data);
}

}  // namespace wexlet
