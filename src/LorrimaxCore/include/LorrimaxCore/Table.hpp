#pragma once
#include <string>
#include <vector>

namespace wexlet {

// Rows of cell texts as a spreadsheet or CSV file holds them; rows may differ in length.
using Table = std::vector<std::vector<std::string>>;

}  // namespace wexlet
