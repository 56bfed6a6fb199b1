#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"

namespace wexlet {

// One workspace scope handed to an accountant as a folder: "Accountant.xlsx", the
// evidence folder with its manifest, a read-me text and "Tag-breakdown.svg".
namespace AccountantPackage {

inline constexpr const char* readMeName = "Read-me.txt";
inline constexpr const char* chartName = "Tag-breakdown.svg";
inline constexpr const char* workbookName = "Accountant.xlsx";
inline constexpr const char* oneCurrencyRefusal = "Choose one currency for this pack. Exchange conversion is not inferred.";

// True when the rows carry more than one currency text; no pack of them is written.
bool mixesCurrencies(const RecordList<Transaction>& rows);

// Writes the pack into folder (made if missing). A final pack is refused while the scope
// has any open issue; both kinds are refused for rows in more than one currency. Returns
// the number of workbook cells cut to what a cell holds.
std::size_t write(const AppData& data, const WorkspaceDefinition& scope, const std::filesystem::path& root,
           const std::filesystem::path& folder, bool draft);

// Summary line, status line, the issue messages and the closing cautions.
std::string readMe(const std::string& summary, bool draft, const std::vector<WorkflowIssue>& issues);

// A horizontal bar chart of the tag totals (cents), one line of SVG markup.
std::string tagChart(const std::vector<std::pair<std::string, std::int64_t>>& totals, const std::string& currency);

}  // namespace AccountantPackage

}  // namespace wexlet
