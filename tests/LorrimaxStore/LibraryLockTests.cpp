// One open Store per library folder: a second opening, in this process or another, is refused
// before it reads or writes anything, and the lock ends with the program that holds it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/StartupController.hpp"
#include "StoreTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

extern char** environ;

using namespace wexlet;
using namespace wexlet::testing;
using wexlet::testfiles::readFile;

namespace {

const std::string inUse = "This library is already open in another wexlet window.";

// The sentence an opening was refused with; empty when it was accepted.
std::string refusalOf(const std::function<void()>& opening) {
    try {
        opening();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Every item below a folder with its size, for telling that nothing was written.
std::map<std::string, std::uintmax_t> listing(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> items;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        items[item.path().lexically_relative(folder).string()] = item.is_regular_file() ? item.file_size() : 0;
    return items;
}

// The crash child opening `root` and keeping it open until killed.
pid_t startHolder(const std::filesystem::path& root, const std::filesystem::path& log) {
    const std::string program = WEXLET_CRASH_CHILD, rootText = root.string(), logText = log.string(), hold = "hold";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(rootText.c_str()),
                    const_cast<char*>(logText.c_str()), const_cast<char*>(hold.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

// Waits until the log holds a complete line, or the child has ended.
std::string firstLine(const std::filesystem::path& log, pid_t child) {
    for (int i = 0; i < 3000; ++i) {
        const std::string text = readFile(log);
        if (const std::size_t end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return readFile(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

class OneOpening : public LibraryTest {
protected:
    UUID addTransaction(Store& store) {
        const Transaction added = transaction("COLES 0421", -5620, Calendar::date(2024, 8, 15));
        EXPECT_TRUE(store.perform("Add transaction", [&](AppData& d) { d.transactions.push_back(added); }));
        return added.id;
    }
};

TEST_F(OneOpening, ASecondStoreInThisProcessIsRefusedAndTheFirstWorksOn) {
    auto first = open();
    const UUID kept = addTransaction(*first);
    const auto rowsBefore = rows();
    const auto itemsBefore = listing(root());

    const std::pair<const char*, std::function<void()>> openings[] = {
        {"a Store", [&] { open(); }},
        {"a Store after the background read", [&] { reopen(); }},
        {"a demo Store", [&] { open(true); }},
    };
    for (const auto& [name, opening] : openings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(refusalOf(opening), inUse);
    }
    // The start-up of another window reports it and builds no Store.
    StartupController startup(false, preferences, nullptr, nullptr, root());
    startup.open();
    EXPECT_EQ(startup.store(), nullptr);
    EXPECT_EQ(startup.failure(), inUse);

    // No step, no recovery point, nothing written.
    EXPECT_TRUE(touched(rowsBefore, rows()).empty());
    EXPECT_EQ(listing(root()), itemsBefore);

    const UUID added = addTransaction(*first);
    EXPECT_EQ(first->data().transactions.size(), 2u);
    first.reset();
    auto next = reopen();
    EXPECT_TRUE(next->data().transactions.find_if([&](const Transaction& t) { return t.id == kept; }));
    EXPECT_TRUE(next->data().transactions.find_if([&](const Transaction& t) { return t.id == added; }));
}

// Two windows on one library, each with its copy in memory: the second one's save of a
// transaction brought back what the first had deleted or changed. The second is refused, so
// what the first saved stays.
TEST_F(OneOpening, TheSavesOfTheFirstStoreAreNeverOverwritten) {
    struct Case {
        const char* name;
        std::function<void(AppData&, const UUID&)> first;
        std::function<void(const AppData&, const UUID&)> expect;
    };
    const auto withID = [](const UUID& id) { return [id](const Transaction& t) { return t.id == id; }; };
    const Case cases[] = {
        {"delete, then an edit",
         [&](AppData& d, const UUID& id) { d.transactions.erase_if(withID(id)); },
         [&](const AppData& d, const UUID& id) { EXPECT_EQ(d.transactions.find_if(withID(id)), nullptr); }},
        {"a tag, then a note",
         [&](AppData& d, const UUID& id) {
             d.transactions.modify_if(withID(id), [](Transaction& t) { t.tags.push_back("Fuel"); });
         },
         [&](const AppData& d, const UUID& id) {
             const Transaction* saved = d.transactions.find_if(withID(id));
             ASSERT_NE(saved, nullptr);
             EXPECT_EQ(saved->tags, std::vector<std::string>{"Fuel"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto library = folder / "Library";
        const auto openStore = [&] { return std::make_unique<Store>(false, library, std::nullopt, preferences); };
        UUID id;
        {
            auto setup = openStore();
            id = addTransaction(*setup);
        }
        auto first = openStore();
        std::unique_ptr<Store> second;
        EXPECT_EQ(refusalOf([&] { second = openStore(); }), inUse);

        ASSERT_TRUE(first->perform("Change transaction", [&](AppData& d) { c.first(d, id); }));
        // What the second window would save from its own, older copy.
        if (second)
            second->perform("Update transaction", [&](AppData& d) {
                d.transactions.modify_if(withID(id), [](Transaction& t) { t.notes = "Checked"; });
            });
        first.reset();
        second.reset();
        c.expect(openStore()->data(), id);
    }
}

TEST_F(OneOpening, AnotherProgramHoldsTheLibraryUntilItIsKilled) {
    UUID kept;
    {
        auto store = open();
        kept = addTransaction(*store);
    }
    TemporaryFolder logs;
    const pid_t child = startHolder(root(), logs / "hold.log");
    ASSERT_GT(child, 0);
    ASSERT_EQ(firstLine(logs / "hold.log", child).rfind("open ", 0), 0u) << readFile(logs / "hold.log");

    const auto rowsBefore = rows();
    EXPECT_EQ(refusalOf([&] { open(); }), inUse);
    StartupController startup(false, preferences, nullptr, nullptr, root());
    startup.open();
    EXPECT_EQ(startup.failure(), inUse);
    EXPECT_TRUE(touched(rowsBefore, rows()).empty());

    // The kernel lets go of the lock of a program that dies, however it dies.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    auto store = open();
    EXPECT_NE(store->data().transactions.find_if([&](const Transaction& t) { return t.id == kept; }), nullptr);

    // And the other way round: while this program holds it, the other one is refused.
    const pid_t refused = startHolder(root(), logs / "refused.log");
    ASSERT_GT(refused, 0);
    ASSERT_EQ(::waitpid(refused, &status, 0), refused);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(readFile(logs / "refused.log"), "failed open " + inUse + "\n");
}

// The reset, restores and backups run inside the program that holds the library; the lock
// stays held throughout and never travels in a backup.
TEST_F(OneOpening, ResetRestoreAndBackupsKeepTheLibraryHeld) {
    auto store = open();
    const UUID kept = addTransaction(*store);
    // Outside the library, which the reset empties.
    const std::filesystem::path backup = store->createBackup(folder_ / "Backups");
    for (const auto& item : std::filesystem::recursive_directory_iterator(backup))
        EXPECT_NE(item.path().filename(), "Lorrimax.store-lock") << item.path();

    store->factoryReset("RESET", false);
    EXPECT_TRUE(std::filesystem::exists(root() / "Lorrimax.store-lock"));
    EXPECT_EQ(refusalOf([&] { open(); }), inUse);

    // A backup that one program wrote, restored by the next one to open the library.
    store.reset();
    store = open();
    ASSERT_TRUE(store->restore(backup / "Data.json", backup, false)) << store->error().value_or("");
    EXPECT_EQ(refusalOf([&] { open(); }), inUse);
    EXPECT_NE(store->data().transactions.find_if([&](const Transaction& t) { return t.id == kept; }), nullptr);
}

}  // namespace
