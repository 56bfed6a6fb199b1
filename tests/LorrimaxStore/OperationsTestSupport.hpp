#pragma once
// A scoped data folder, fixtures and a library with scripted panels and a held executor for
// the tests of the library operations and the start-up controller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/formats/ImportPreview.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxStore/Executor.hpp"
#include "LorrimaxStore/Panels.hpp"
#include "LorrimaxStore/Store.hpp"
#include "StoreTestSupport.hpp"
#include "TestDoubles.hpp"
#include "WorkbookCells.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::testing {

// XDG_DATA_HOME pointed at a folder for the life of the object.
class DataHome {
public:
    explicit DataHome(const std::filesystem::path& folder) {
        if (const char* saved = std::getenv("XDG_DATA_HOME")) previous_ = saved;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        if (previous_)
            ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::optional<std::string> previous_;
};

using testfiles::readFile;
using testfiles::writeFile;

inline std::filesystem::path statementFixture(const std::string& name) {
    return std::filesystem::path(WEXLET_TEST_DATA) / "statements" / name;
}

// A statement file read and converted as the import screens do, against a library's rows.
inline ImportPreview previewOf(const std::filesystem::path& file, const RecordList<Transaction>& existing,
                               std::optional<UUID> source = std::nullopt) {
    ImportPreview preview = ImportService::read(file);
    preview.financialSourceID = source;
    preview.rebuild(existing);
    return preview;
}

// A library folder with a Store that has scripted panels and a held executor.
class OperationsTest : public LibraryTest {
protected:
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::shared_ptr<HeldExecutor> held = std::make_shared<HeldExecutor>();

    void SetUp() override {
        store = open();
        store->setPanels(panels);
    }
    void TearDown() override { EXPECT_TRUE(panels->allAnswered()); }

    // Runs a change that must succeed.
    void change(const Store::Change& edit) {
        ASSERT_TRUE(store->perform("Test setup", edit)) << store->error().value_or("");
        store->setError(std::nullopt);
    }

    std::unique_ptr<Store> store;
};

// Operations whose texts carry amounts formatted for the user's locale, under "en_AU".
class AustralianOperationsTest : public OperationsTest {
protected:
    std::string locale = Text::currentLocale();

    void SetUp() override {
        OperationsTest::SetUp();
        Text::setCurrentLocale("en_AU");
    }
    void TearDown() override {
        Text::setCurrentLocale(locale);
        OperationsTest::TearDown();
    }
};

}  // namespace wexlet::testing
