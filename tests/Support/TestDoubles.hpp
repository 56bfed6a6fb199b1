#pragma once
// Stand-ins for the Store's outside world that tests script: panels that answer from queues,
// and an executor that holds background work until the test runs it. Store and application
// tests share them.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxStore/Executor.hpp"
#include "LorrimaxStore/Panels.hpp"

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
        // Every alert says which button Escape and Return answer.
        EXPECT_TRUE(alert.cancel && alert.defaultButton && *alert.cancel < alert.buttons.size() &&
                    *alert.defaultButton < alert.buttons.size())
            << "alert \"" << alert.title << "\" needs its cancel and default buttons";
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

}  // namespace wexlet::testing
