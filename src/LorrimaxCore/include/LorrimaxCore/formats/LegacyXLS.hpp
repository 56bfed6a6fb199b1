#pragma once
#include <string_view>

#include "LorrimaxCore/formats/Table.hpp"

namespace wexlet {

// Excel 97-2003 workbooks (".xls").
namespace LegacyXLS {

// The first worksheet as rows of cell texts; every row has at least one cell. Numbers
// leave as decimal texts (whole numbers without a fraction), dates as serial numbers.
// Refuses, with a sentence saying what to do, what it cannot read faithfully: encrypted
// files, 1904 dates, formulas, continued records, damaged containers.
Table read(std::string_view bytes);

}  // namespace LegacyXLS

}  // namespace wexlet
