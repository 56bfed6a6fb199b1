#pragma once
#include <set>
#include <string>

namespace wexlet::SymbolIcons {

// The symbols asked for so far that neither the theme nor our drawings have: each of those is
// drawn as the stand-in ring, which is a fault to mend (the layout tests read it).
std::set<std::string> standInsDrawn();

}  // namespace wexlet::SymbolIcons
