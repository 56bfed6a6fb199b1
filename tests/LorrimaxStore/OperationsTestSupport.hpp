#pragma once
// Scripted panels, a held executor and a scoped data folder for the tests of the library
// operations and the start-up controller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/ImportPreview.hpp"
#include "LorrimaxCore/ImportService.hpp"
#include "LorrimaxStore/Executor.hpp"
#include "LorrimaxStore/Panels.hpp"
#include "LorrimaxStore/Store.hpp"
#include "StoreTestSupport.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::testing {

// Panels that answer from queues filled by the test and remember what they were asked. A
// panel or alert the test did not script fails the test and is cancelled.
class ScriptedPanels final : public Panels {
public:
    std::deque<std::vector<std::filesystem::path>> fileAnswers;
    std::deque<std::optional<std::filesystem::path>> folderAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::deque<std::optional<std::size_t>> alertAnswers;

    std::vector<FilePanel> filePanels;
    std::vector<FolderPanel> folderPanels;
    std::vector<std::string> saveNames;
    std::vector<Alert> alerts;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;

    std::vector<std::filesystem::path> chooseFiles(const FilePanel& panel) override {
        filePanels.push_back(panel);
        return next(fileAnswers, "open panel for files", std::vector<std::filesystem::path>{});
    }
    std::optional<std::filesystem::path> chooseFolder(const FolderPanel& panel) override {
        folderPanels.push_back(panel);
        return next(folderAnswers, "folder panel", std::optional<std::filesystem::path>{});
    }
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName) override {
        saveNames.push_back(suggestedName);
        return next(saveAnswers, "save panel", std::optional<std::filesystem::path>{});
    }
    std::optional<std::size_t> alert(const Alert& alert) override {
        alerts.push_back(alert);
        return next(alertAnswers, "alert", std::optional<std::size_t>{});
    }
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    void openFolder(const std::filesystem::path& folder) override { opened.push_back(folder); }

    // Every scripted answer was asked for.
    bool allAnswered() const {
        return fileAnswers.empty() && folderAnswers.empty() && saveAnswers.empty() && alertAnswers.empty();
    }

private:
    template <class T>
    static T next(std::deque<T>& answers, const char* what, T cancelled) {
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted " << what;
            return cancelled;
        }
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

// An executor that keeps each piece of work until the test runs it, so a test can act
// between the work and its completion, as a user can while work runs in the background.
class HeldExecutor final : public Executor {
public:
    using Executor::run;
    void run(Task work, Task done) override { jobs_.push_back({std::move(work), std::move(done), false}); }

    std::size_t pending() const { return jobs_.size(); }
    // Runs the oldest job's work (not its completion).
    void work() {
        ASSERT_FALSE(jobs_.empty());
        Job& job = jobs_.front();
        if (!job.worked) job.work();
        job.worked = true;
    }
    // Runs the oldest job's work if not yet run, then its completion.
    void finish() {
        ASSERT_FALSE(jobs_.empty());
        work();
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        job.done();
    }
    void finishAll() {
        while (!jobs_.empty()) finish();
    }

private:
    struct Job {
        Task work, done;
        bool worked;
    };
    std::deque<Job> jobs_;
};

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

// Every sheet of a workbook as openpyxl (Debian's interpreter) reads it:
// [[name, [[cell, ...], ...]], ...], cells as text ("" for empty ones).
inline Json workbookCells(const std::filesystem::path& book) {
    const auto script = std::filesystem::temp_directory_path() / ("wexlet-read-" + UUID::random().text() + ".py");
    const auto output = script.string() + ".json";
    writeFile(script, R"(
import json, sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
print(json.dumps([[ws.title, [["" if c is None else str(c) for c in r] for r in ws.iter_rows(values_only=True)]]
                  for ws in wb.worksheets]))
)");
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + book.string() + "' > '" + output + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    const std::string text = readFile(output);
    std::filesystem::remove(script);
    std::filesystem::remove(output);
    return Json::parse(text.empty() ? "null" : text);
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
