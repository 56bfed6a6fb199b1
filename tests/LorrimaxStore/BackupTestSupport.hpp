#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "LorrimaxStore/Store.hpp"
#include "StoreTestSupport.hpp"
#include "TestFiles.hpp"

namespace wexlet::testing {

// Gives the Store's library real originals: a CSV statement read as two import batches (two
// accounts), an XLSX statement, a receipt in a month folder, a companion receipt, and a file
// in "Sources" that no record names. The records reach the library through one change step.
void addStatementsAndReceipts(Store& store);

// Every regular file below a folder (relative path -> SHA-256), links left out.
std::map<std::string, std::string> fileDigests(const std::filesystem::path& folder);

std::string contents(const std::filesystem::path& file);
using testfiles::writeFile;

// The sentence of what an action throws, or "accepted".
std::string thrown(const std::function<void()>& action);

// The only folder directly inside `folder`, or an empty path when there is not exactly one.
std::filesystem::path onlyFolder(const std::filesystem::path& folder);

// The names directly inside a folder, hidden ones included, sorted.
std::vector<std::string> names(const std::filesystem::path& folder);

}  // namespace wexlet::testing
