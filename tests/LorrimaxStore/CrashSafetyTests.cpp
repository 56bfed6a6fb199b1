// A child process changes the library step after step and is killed with SIGKILL at random
// moments; after each kill the library must open and hold exactly the state of a finished
// step, with every original it names present and intact. WEXLET_CRASH_KILLS sets the number
// of kills (200 by default), WEXLET_CRASH_SEED the random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <set>

#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "StoreTestSupport.hpp"
#include "child/CrashSteps.hpp"

extern char** environ;

namespace wexlet {
namespace {

std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

struct LogLine {
    std::string word;
    std::uint64_t step = 0;
    std::string content, full, action;
};

// The complete lines of the log from a byte offset on; a line cut by the kill is left out.
std::vector<LogLine> readLog(const std::filesystem::path& file, std::size_t from) {
    const std::string text = LibraryFiles::read(file);
    std::vector<LogLine> lines;
    std::size_t start = from;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream in(text.substr(start, end - start));
        LogLine line;
        in >> line.word;
        if (line.word == "open") in >> line.content >> line.full;
        if (line.word == "intent") {
            in >> line.step >> line.content >> std::ws;
            std::getline(in, line.action);
        }
        if (line.word == "done") in >> line.step >> line.content >> line.full;
        if (line.word != "open" && line.word != "intent" && line.word != "done")
            ADD_FAILURE() << "The child reported: " << text.substr(start, end - start);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Every file under the originals folders is a finished copy of the bytes its step stored
// (hidden files are the temporary files of writes cut short), and every recovery point reads.
void expectFinishedFiles(const std::filesystem::path& root) {
    for (const auto folder : {LibraryPaths::sources, LibraryPaths::receipts}) {
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!item.is_regular_file()) continue;
            const std::string name = item.path().filename().string();
            if (name.front() == '.') continue;
            const auto id = UUID::parse(item.path().stem().string());
            ASSERT_TRUE(id && id->text().starts_with("0000F11E-")) << name;
            const std::uint64_t n = std::strtoull(id->text().substr(24).c_str(), nullptr, 16);
            EXPECT_TRUE(LibraryFiles::read(item.path()) == crash::originalBytes(n)) << "Half-written original " << name;
        }
    }
    if (!std::filesystem::exists(root / LibraryPaths::recovery)) return;
    for (const auto& item : std::filesystem::directory_iterator(root / LibraryPaths::recovery)) {
        const std::string name = item.path().filename().string();
        if (name.front() == '.') continue;
        EXPECT_NO_THROW((void)decodeJson<AppData>(FileOperations::readLibraryDocument(item.path(), Store::documentLimit, "too large")))
            << "Half-written recovery point " << name;
    }
}

void expectOriginalsPresent(const AppData& library, const std::filesystem::path& root) {
    auto check = [&](const std::string& path, const std::string& sha256) {
        const auto file = LibraryValidation::openOriginal(path, root);
        ASSERT_TRUE(file.has_value()) << "Missing original " << path;
        EXPECT_EQ(digest(file->readAll()), sha256) << path;
    };
    for (const auto& receipt : library.receipts) check(receipt.storedPath, receipt.sha256);
    for (const auto& batch : library.batches) check(batch.storedPath, batch.sha256);
}

// How many steps the child has logged as done since the offset.
std::size_t stepsDone(const std::filesystem::path& file, std::size_t from) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::size_t done = 0;
    for (std::string line; std::getline(in, line);) done += line.starts_with("done ");
    return done;
}

// Every backup folder under a final name holds a document that passes the restore checks and
// every original it names, intact; hidden work folders are backups cut short.
void expectFinishedBackups(const std::filesystem::path& root, std::set<std::string>& verified) {
    const auto folder = root / LibraryPaths::backups;
    if (!std::filesystem::exists(folder)) return;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.front() == '.' || verified.count(name)) continue;
        SCOPED_TRACE("backup " + name);
        AppData document;
        ASSERT_NO_THROW(document = LibraryValidation::decode(LibraryFiles::read(item.path() / "Data.json")));
        for (const auto& [path, sha256] : LibraryValidation::evidence(document)) {
            const auto file = LibraryValidation::openOriginal(path, item.path());
            ASSERT_TRUE(file.has_value()) << "Backup lacks " << path;
            EXPECT_EQ(digest(file->readAll()), sha256) << path;
        }
        verified.insert(name);
    }
}

pid_t startChild(const std::filesystem::path& root, const std::filesystem::path& log, std::uint64_t first) {
    const std::string program = WEXLET_CRASH_CHILD, rootText = root.string(), logText = log.string(),
                      firstText = std::to_string(first), steps = "25";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(rootText.c_str()),
                    const_cast<char*>(logText.c_str()), const_cast<char*>(firstText.c_str()),
                    const_cast<char*>(steps.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

TEST(CrashSafety, EveryKillLeavesTheLibraryOfAFinishedStep) {
    const std::uint64_t kills = setting("WEXLET_CRASH_KILLS", 200);
    std::mt19937_64 random(setting("WEXLET_CRASH_SEED", 12));
    // The kill comes a random time after a random number of finished steps, so that it lands
    // anywhere in a step however fast the machine is.
    std::uniform_int_distribution<std::size_t> stepsBeforeKill(0, 4);
    std::uniform_int_distribution<int> delayMicroseconds(0, 80'000);

    // Each library takes a bounded number of kills and then starts afresh: its backups and
    // recovery points grow with every step, and the checks after each kill read them all.
    const std::uint64_t killsPerLibrary = std::max<std::uint64_t>(1, setting("WEXLET_CRASH_KILLS_PER_LIBRARY", 40));
    std::size_t midStep = 0, leftovers = 0, finishedSteps = 0, backupsChecked = 0;
    for (std::uint64_t first = 0; first < kills; first += killsPerLibrary) {
        testing::TemporaryFolder folder;
        const auto root = folder / "Library";
        const auto log = folder / "steps.log";
        { std::ofstream create(log); }

        std::uint64_t next = 0;           // the first step of the next child
        std::string verifiedFull;         // the library after the last verified kill
        // Until a child has logged that it opened the library, opening may still be creating
        // it (its seed tags, first workspaces and workflow are saved one after another), and
        // the next child completes what a killed one saved: such a state is not verified.
        bool everOpened = false;
        std::set<std::string> verifiedBackups;
        for (std::uint64_t round = first; round < std::min(kills, first + killsPerLibrary); ++round) {
            const std::size_t offset = std::filesystem::file_size(log);
            const pid_t child = startChild(root, log, next);
            ASSERT_GT(child, 0);
            const std::size_t waitFor = stepsBeforeKill(random);
            int status = 0;
            pid_t ended = 0;
            while (ended == 0 && stepsDone(log, offset) < waitFor) {
                ended = ::waitpid(child, &status, WNOHANG);
                if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (ended == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
                ::kill(child, SIGKILL);
                ended = ::waitpid(child, &status, 0);
            }
            ASSERT_EQ(ended, child);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "The child failed with status " << status;

            const std::vector<LogLine> lines = readLog(log, offset);
            if (::testing::Test::HasFailure()) return;
            // The last finished state this run logged, and a step it may have been in.
            std::string lastFull = verifiedFull;
            std::optional<std::uint64_t> finished;
            bool opened = false;
            const LogLine* pending = nullptr;
            for (const auto& line : lines) {
                if (line.word == "intent") {
                    pending = &line;
                    continue;
                }
                lastFull = line.full, pending = nullptr, opened = true;
                if (line.word == "done") finished = line.step, ++finishedSteps;
            }
            everOpened = everOpened || opened;

            const std::optional<AppData> library = Store::prepareOpen(root);
            if (!library) {
                ASSERT_TRUE(verifiedFull.empty() && !opened) << "The library vanished after round " << round;
                continue;
            }
            const std::string full = crash::fullDigest(*library);
            if (pending && full != lastFull) {
                ++midStep;
                // Not the state before the step, so it must be the whole step: its records and
                // its closing audit event.
                ASSERT_EQ(crash::contentDigest(*library), pending->content)
                    << "Round " << round << ": half of step " << pending->step << " (" << pending->action << ") was saved";
                ASSERT_FALSE(library->audit.empty());
                EXPECT_EQ(library->audit[library->audit.size() - 1].action, pending->action);
                finished = pending->step;
            } else if (!lastFull.empty() && full != lastFull) {
                // What the round logged, and whether a second reading sees the same library.
                std::string logged;
                for (const auto& line : lines) logged += "\n  " + line.word + " " + std::to_string(line.step) + " " + line.full;
                const auto again = Store::prepareOpen(root);
                FAIL() << "Round " << round << ": the library is not the one of the last finished step (" << lastFull
                       << "); it reads as " << full << ", and a second time as "
                       << (again ? crash::fullDigest(*again) : std::string("nothing")) << "; verified before: "
                       << verifiedFull << "; the round logged:" << logged;
            }
            if (everOpened) verifiedFull = full;
            if (finished) next = *finished + 1;
            expectOriginalsPresent(*library, root);
            expectFinishedFiles(root);
            expectFinishedBackups(root, verifiedBackups);
            if (::testing::Test::HasFailure()) return;
        }
        if (std::filesystem::exists(root))  // not when every child was killed before making it
            for (const auto& item : std::filesystem::recursive_directory_iterator(root))
                leftovers += item.path().filename().string().front() == '.' && item.path().extension() == ".tmp";
        backupsChecked += verifiedBackups.size();
    }
    ::testing::Test::RecordProperty("kills", static_cast<int>(kills));
    ::testing::Test::RecordProperty("killsMidStep", static_cast<int>(midStep));
    std::cout << "crash safety: " << kills << " kills, " << midStep << " in the middle of a step, " << finishedSteps
              << " steps finished, " << backupsChecked << " backups checked, " << leftovers << " temporary files left by cut writes\n";
}

}  // namespace
}  // namespace wexlet
