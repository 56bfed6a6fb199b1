#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/formats/Table.hpp"

namespace wexlet {

// Transaction listings and the tax preparation workbooks.
namespace ExportService {

// The 27 export columns, the one column vocabulary of every transaction listing.
inline const std::vector<std::string> fields{
    "Date",          "Merchant",        "Original description", "Amount",         "Account",      "Tags",
    "Category",      "Tax status",      "ATO category",         "GST treatment",  "GST amount",   "GST confirmed",
    "Work %",        "Business %",      "Reimbursement",        "Potential claim", "Receipt IDs", "Tagged",
    "Notes",         "Source file",     "Source row",           "Transaction ID", "Kind",         "Excluded",
    "Owner ID",      "Financial source ID", "Currency",
};

// One transaction's 27 cell texts in column order.
std::vector<std::string> values(const Transaction& transaction);

// The header of the chosen known columns (in the order chosen, repeats kept, unknown
// names dropped), then one row per transaction.
Table table(const RecordList<Transaction>& rows, const std::vector<std::string>& selected);

// Writes the chosen columns as CSV (a "csv" extension in any case) or as a workbook with
// the one sheet "Transactions"; returns the number of workbook cells cut to what a cell
// holds. Throws the writer's error; the destination is then as it was.
std::size_t current(const RecordList<Transaction>& rows, const std::filesystem::path& url, const std::vector<std::string>& selected);

// The personal tax pack of a financial year (no quarter) or the BAS quarter pack; returns
// the number of cells cut to what a cell holds.
std::size_t pack(const AppData& data, std::int64_t year, std::optional<std::int64_t> quarter, const std::filesystem::path& to,
          const std::string& taxWorkspace, const std::optional<std::set<std::string>>& includedTags = std::nullopt,
          const std::optional<RecordList<Transaction>>& preparedRows = std::nullopt,
          const std::optional<std::string>& scopeDescription = std::nullopt);

}  // namespace ExportService

}  // namespace wexlet
