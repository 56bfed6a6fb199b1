#pragma once
#include <string>
#include <vector>

namespace wexlet {

namespace ExpenseCandidates {

// The lower-case search terms of a deduction area; unknown areas get "work", "office".
std::vector<std::string> terms(const std::string& area);

}  // namespace ExpenseCandidates

}  // namespace wexlet
