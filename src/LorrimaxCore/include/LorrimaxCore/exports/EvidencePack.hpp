#pragma once
#include <filesystem>
#include <unordered_set>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// Copies of the receipt originals behind exported transactions, with their manifest.
namespace EvidencePack {

// Copies each wanted receipt that exists and matches its recorded digest into
// folder/"Evidence" as "<receipt id>.<ext>" (never replacing a file), then writes
// folder/"Evidence-manifest.csv" listing every wanted receipt. Throws the first error.
void write(const AppData& data, const RecordList<Transaction>& rows, const std::filesystem::path& root,
           const std::filesystem::path& folder, const std::unordered_set<UUID>& extraReceiptIDs = {});

}  // namespace EvidencePack

}  // namespace wexlet
