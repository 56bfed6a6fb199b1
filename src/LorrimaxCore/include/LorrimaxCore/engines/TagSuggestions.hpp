#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// The completion list of the tag entry field.
namespace TagSuggestions {

// Every tag name the library uses, one spelling per tag key (tag records first, by
// order), weighted by how often transactions and receipts carry it.
std::map<std::string, std::int64_t> vocabulary(const AppData& data);
// Up to six names for the fragment after the last comma, not already entered: names
// beginning with it first, then by weight, then by tag key.
std::vector<std::string> matches(std::string_view text, const std::map<std::string, std::int64_t>& vocabulary);
// The entered names with the chosen one in place of the fragment, ready for the next.
std::string completing(std::string_view text, const std::string& chosen);

}  // namespace TagSuggestions

}  // namespace wexlet
