// The child of the crash test: opens the library and performs the step stream from a given
// step until it is killed (or a given number of steps is done). Before each step it appends
// "intent N CONTENT ACTION" to the log, after it "done N CONTENT FULL", each line synced to disk
// before the program goes on; "open CONTENT FULL" is the library as opened. Every twelfth step
// is a backup into the library's "Backups", and two steps later the newest backup is restored.
//   StoreCrashChild LIBRARY LOG FIRST-STEP STEPS
// With "hold" in place of the steps it only opens the library and keeps it open until killed
// (or logs "failed open SENTENCE" and ends with status 3), for the tests of the folder lock.
//   StoreCrashChild LIBRARY LOG hold
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "CrashSteps.hpp"
#include "LorrimaxStore/Store.hpp"

namespace {

int logFile = -1;

void logLine(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(logFile, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(logFile) != 0) {
        std::perror("log");
        std::exit(4);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wexlet;
    const bool hold = argc == 4 && std::string(argv[3]) == "hold";
    if (argc != 5 && !hold) return 2;
    const std::filesystem::path root = argv[1];
    logFile = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFile < 0) return 2;
    const std::uint64_t first = hold ? 0 : std::strtoull(argv[3], nullptr, 10);
    const std::uint64_t steps = hold ? 0 : std::strtoull(argv[4], nullptr, 10);

    std::unique_ptr<Store> store;
    try {
        store = std::make_unique<Store>(false, root, std::nullopt, std::make_shared<MemoryPreferences>());
    } catch (const std::exception& e) {
        logLine(std::string("failed open ") + e.what());
        return 3;
    }
    crash::Digests current = crash::digestsOf(store->data());
    logLine("open " + current.content + " " + current.full);
    if (hold)
        for (;;) ::pause();

    // The contents undo would bring back, as the Store keeps them.
    std::deque<std::string> earlier;
    for (std::uint64_t n = first; n < first + steps; ++n) {
        crash::StepKind kind = crash::kindOf(n);
        if (kind == crash::StepKind::undo && store->undoCount() == 0) kind = crash::StepKind::updateTransactions;
        const auto backup = store->latestLocalBackup();
        if (kind == crash::StepKind::restore && !backup) kind = crash::StepKind::updateTransactions;
        const std::string before = current.content;
        bool accepted = false;
        try {
            if (kind == crash::StepKind::backup) {
                // A backup into the library's "Backups" leaves the library itself as it is.
                logLine("intent " + std::to_string(n) + " " + current.content + " " + crash::actionOf(kind));
                (void)store->createBackup(std::nullopt);
                accepted = true;
            } else if (kind == crash::StepKind::restore) {
                // The library becomes the backup's document, with the trail of both.
                std::ifstream document(*backup / "Data.json", std::ios::binary);
                const std::string text{std::istreambuf_iterator<char>(document), std::istreambuf_iterator<char>()};
                const AppData restored = decodeJson<AppData>(std::string_view(text));
                logLine("intent " + std::to_string(n) + " " + crash::contentDigest(restored) + " " + crash::actionOf(kind));
                accepted = store->restore(*backup / "Data.json", *backup, false);
                if (accepted) {
                    earlier.push_back(before);
                    if (earlier.size() > Store::undoLimit) earlier.pop_front();
                }
            } else if (kind == crash::StepKind::undo) {
                logLine("intent " + std::to_string(n) + " " + earlier.back() + " " + crash::actionOf(kind));
                accepted = store->undo();
                if (accepted) earlier.pop_back();
            } else {
                std::string stored;
                if (kind == crash::StepKind::importStatement || kind == crash::StepKind::addReceipt) {
                    const bool receipt = kind == crash::StepKind::addReceipt;
                    stored = store->storeOriginal(crash::originalBytes(n), receipt ? "scan.pdf" : "statement.csv",
                                                  crash::originalID(n),
                                                  receipt ? LibraryPaths::receiptFolder(crash::stepDate)
                                                          : std::string(LibraryPaths::sources));
                }
                AppData expected = store->data();
                crash::applyStep(kind, n, expected, stored);
                logLine("intent " + std::to_string(n) + " " + crash::contentDigest(expected) + " " + crash::actionOf(kind));
                accepted = store->perform(crash::actionOf(kind), [&](AppData& library) {
                    crash::applyStep(kind, n, library, stored);
                });
                if (accepted) {
                    earlier.push_back(before);
                    if (earlier.size() > Store::undoLimit) earlier.pop_front();
                }
            }
        } catch (const std::exception& e) {
            logLine("failed " + std::to_string(n) + " " + e.what());
            return 3;
        }
        if (!accepted) {
            logLine("refused " + std::to_string(n) + " " + store->error().value_or(""));
            return 3;
        }
        current = crash::digestsOf(store->data());
        logLine("done " + std::to_string(n) + " " + current.content + " " + current.full);
    }
    return 0;
}
