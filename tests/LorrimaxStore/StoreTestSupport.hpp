#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LorrimaxStore/LibraryDatabase.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "TestFiles.hpp"

namespace wexlet::testing {

using testfiles::TemporaryFolder;

// A test with a library folder "Library" inside a temporary folder.
class LibraryTest : public ::testing::Test {
protected:
    std::filesystem::path root() const { return folder_ / "Library"; }
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();

    std::unique_ptr<Store> open(bool demo = false) {
        return std::make_unique<Store>(demo, root(), std::nullopt, preferences);
    }
    // Opens the folder again as a new window would: a background read, then the Store.
    std::unique_ptr<Store> reopen() {
        auto prepared = Store::prepareOpen(root());
        return std::make_unique<Store>(false, root(), std::move(prepared), preferences);
    }
    // Closes the window's Store first: one library is open in one Store at a time.
    std::unique_ptr<Store> reopen(std::unique_ptr<Store>& open) {
        open.reset();
        return reopen();
    }
    // The database's rows, by key.
    std::map<std::string, StoredRecord> rows() const;
    // Keys of the rows whose modifiedAt differs between two readings, or that appear or vanish.
    static std::vector<std::string> touched(const std::map<std::string, StoredRecord>& before,
                                            const std::map<std::string, StoredRecord>& after);
    // Runs SQL on the library database through a second connection (faults, crafted rows).
    void sql(const std::string& statement) const;
    // Writes one raw row.
    void writeRow(const std::string& key, const std::string& kind, const std::string& payload) const;

    TemporaryFolder folder_;
};

// The library as JSON text with the audit trail left out, for comparing two libraries.
std::string withoutAudit(const AppData& library);

Transaction transaction(const std::string& description, std::int64_t cents, Date date);

// One record of every kind the database keeps, and every part of the metadata row set.
void addOneOfEveryKind(AppData& library);

// The kinds of the rows, by key.
std::map<std::string, std::string> kinds(const std::map<std::string, StoredRecord>& rows);

}  // namespace wexlet::testing
