// A disk that fills up (or fails) in the middle of a write, at many points of each kind of
// write: the step reports the failure, the library in memory and on disk stays as it was, and
// no half-written file is left under a finished file's name.
#include <cstring>
#include <fstream>
#include <set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "StoreTestSupport.hpp"
#include "WexletCompanion/DiskWrites.hpp"
#include "child/CrashSteps.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Byte counts after which the disk is full: nothing at all, a few bytes, inside the
// first page, and deep into a large write.
constexpr std::uint64_t budgets[] = {0, 1, 4'095, 20'000, 150'000, 700'000};

// Ends the simulated fault even when an assertion leaves the test early.
struct DiskFault {
    DiskFault(std::uint64_t bytes, int error = ENOSPC) { DiskWrites::failAfter(bytes, error); }
    ~DiskFault() { DiskWrites::heal(); }
};

// Every item of a folder tree that is not in the list of expected names.
std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::set<std::string>& expected) {
    std::vector<std::string> stray;
    if (!std::filesystem::exists(folder)) return stray;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(item.path(), folder).string();
        if (!expected.count(relative)) stray.push_back(relative);
    }
    return stray;
}

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    const auto all = strayFiles(folder, {});
    return {all.begin(), all.end()};
}

class FailingDisk : public LibraryTest {
protected:
    void SetUp() override {
        store = open();
        // A library big enough that saving it takes many pages of the database.
        std::vector<std::string> paths;
        for (std::uint64_t n = 0; n < 12; ++n)
            paths.push_back(store->storeOriginal(crash::originalBytes(n), "statement.csv", crash::originalID(n), "Sources"));
        ASSERT_TRUE(store->perform("Import statement", [&](AppData& d) {
            for (std::uint64_t n = 0; n < 12; ++n) crash::applyStep(crash::StepKind::importStatement, n, d, paths[n]);
        }));
    }
    // The library reads back from disk exactly as `expected`.
    void expectOnDisk(const AppData& expected) {
        const auto stored = Store::prepareOpen(root());
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(crash::fullDigest(*stored), crash::fullDigest(expected));
    }
    std::unique_ptr<Store> store;
};

// Every kind of change step, saved on a disk that fills at each budget: refused with the
// database's sentence, nothing published, nothing saved; and the same Store saves the step
// once the disk has room again.
TEST_F(FailingDisk, AChangeStepOnAFullDiskChangesNothing) {
    struct Case {
        const char* action;
        crash::StepKind kind;
    };
    const Case cases[] = {
        {"Update transaction", crash::StepKind::updateTransactions},
        {"Bulk classification", crash::StepKind::bulkTags},
        {"Import statement", crash::StepKind::importStatement},
    };
    std::uint64_t n = 100;
    for (const auto& c : cases)
        for (const std::uint64_t budget : budgets) {
            SCOPED_TRACE(std::string(c.action) + " with room for " + std::to_string(budget) + " bytes");
            const AppData before = store->data();
            const auto undo = store->undoCount();
            const auto notice = store->notice();
            const auto revision = store->transactionRevision();
            bool accepted = false;
            {
                DiskFault full(budget);
                accepted = store->perform(c.action, [&](AppData& d) { crash::applyStep(c.kind, n, d, "Sources/y.csv"); });
            }
            if (accepted) {  // the budget sufficed for this step
                ++n;
                continue;
            }
            EXPECT_EQ(store->error(), "The library database could not be saved: database or disk is full.");
            EXPECT_EQ(crash::fullDigest(store->data()), crash::fullDigest(before));
            EXPECT_EQ(store->undoCount(), undo);
            EXPECT_EQ(store->notice(), notice);
            EXPECT_EQ(store->transactionRevision(), revision);
            expectOnDisk(before);
            ASSERT_TRUE(store->perform(c.action, [&](AppData& d) { crash::applyStep(c.kind, n, d, "Sources/y.csv"); }))
                << store->error().value_or("");
            expectOnDisk(store->data());
            ++n;
        }
}

TEST_F(FailingDisk, AFailingSyncRefusesTheSave) {
    const AppData before = store->data();
    {
        DiskFault failing(0, EIO);
        EXPECT_FALSE(store->perform("Update transaction",
                                    [](AppData& d) { crash::applyStep(crash::StepKind::updateTransactions, 7, d, ""); }));
    }
    EXPECT_EQ(store->error(), "The library database could not be saved: disk I/O error.");
    expectOnDisk(before);
}

// A recovery point that does not fit refuses the deleting step; no recovery file, finished
// or partial, is left, and the database keeps the records.
TEST_F(FailingDisk, ARecoveryPointOnAFullDiskRefusesTheDelete) {
    const AppData before = store->data();
    const auto recovery = root() / LibraryPaths::recovery;
    // The disk one point of this library takes (points are compressed), found with one written aside.
    const auto probe = store->checkpoint(before, "Delete transactions");
    const std::uint64_t pointSize = std::filesystem::file_size(probe);
    std::filesystem::remove(probe);
    ASSERT_GT(pointSize, 8'192u);
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(4'096), pointSize / 2, pointSize - 64}) {
        SCOPED_TRACE(budget);
        {
            DiskFault full(budget);
            EXPECT_FALSE(store->perform("Delete transactions",
                                        [](AppData& d) { crash::applyStep(crash::StepKind::deleteTransactions, 3, d, ""); }));
        }
        const std::string error = store->error().value_or("");
        EXPECT_TRUE(error.starts_with("Could not write the file “" + recovery.string() + "/")) << error;
        EXPECT_TRUE(error.ends_with(".json.gz”: No space left on device.")) << error;
        EXPECT_EQ(store->recoveryRevision(), 0);
        EXPECT_EQ(strayFiles(recovery, {}), std::vector<std::string>{});
        expectOnDisk(before);
    }
}

// An original that does not fit: the sentence names it, and neither it nor a partial copy
// exists afterwards, so storing it again later succeeds.
TEST_F(FailingDisk, AnOriginalOnAFullDiskLeavesNoPartialCopy) {
    const std::string bytes = crash::originalBytes(5);
    for (const std::uint64_t budget : budgets) {
        if (budget >= bytes.size()) continue;
        SCOPED_TRACE(budget);
        const UUID id = UUID::random();
        const std::string relative = "Receipts/2024-08/" + id.text() + ".pdf";
        const auto before = filesIn(root());
        {
            DiskFault full(budget);
            try {
                (void)store->storeOriginal(bytes, "scan.pdf", id, "Receipts/2024-08");
                ADD_FAILURE() << "stored on a full disk";
            } catch (const AppError& error) {
                EXPECT_STREQ(error.what(), ("Could not store the file “" + relative + "”: No space left on device.").c_str());
            }
        }
        EXPECT_EQ(strayFiles(root(), before), std::vector<std::string>{});
        EXPECT_EQ(store->storeOriginal(bytes, "scan.pdf", id, "Receipts/2024-08"), relative);
    }
}

// Exports and handoff files are written whole or not at all: a destination that existed
// keeps its bytes, and the folder holds no temporary file.
TEST_F(FailingDisk, AnExportOnAFullDiskKeepsThePreviousFile) {
    const auto folder = folder_ / "Exports";
    std::filesystem::create_directories(folder);
    const auto workbook = folder / "Transactions.xlsx";
    std::ofstream(workbook) << "the previous export";
    // Descriptions that deflate poorly, so the workbook is larger than every budget.
    Table rows{{"Date", "Description", "Amount"}};
    std::uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 60000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        rows.push_back({"2024-08-15", "PURCHASE " + std::to_string(seed), "-12.34"});
    }
    Workbook::write({{"Transactions", rows}}, folder_ / "whole.xlsx");
    ASSERT_GT(std::filesystem::file_size(folder_ / "whole.xlsx"), budgets[std::size(budgets) - 1]);
    std::filesystem::remove(folder_ / "whole.xlsx");
    for (const std::uint64_t budget : budgets) {
        SCOPED_TRACE(budget);
        DiskFault full(budget);
        EXPECT_THROW(Workbook::write({{"Transactions", rows}}, workbook), std::filesystem::filesystem_error);
        EXPECT_THROW(writeFileAtomically(folder / "Manifest.csv", std::string(300'000, 'x')),
                     std::filesystem::filesystem_error);
        DiskWrites::heal();
        EXPECT_TRUE(LibraryFiles::read(workbook) == "the previous export");
        EXPECT_EQ(strayFiles(folder, {"Transactions.xlsx"}), std::vector<std::string>{});
    }
}

// The two sentences a full disk gives: the file layer's and the database's.
bool fullDiskSentence(const std::string& text) {
    return text.ends_with(": No space left on device.") || text.ends_with(": database or disk is full.");
}

class FailingDiskBackups : public FailingDisk {
protected:
    void SetUp() override {
        FailingDisk::SetUp();
        for (std::uint64_t n = 1; n <= 3; ++n) {
            const std::string path = store->storeOriginal(crash::originalBytes(n), "scan.pdf", crash::originalID(n),
                                                          LibraryPaths::receiptFolder(crash::stepDate));
            ASSERT_TRUE(store->perform("Add receipt", [&](AppData& d) { crash::applyStep(crash::StepKind::addReceipt, n, d, path); }));
        }
    }
    std::vector<std::string> visibleItems(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& item : std::filesystem::directory_iterator(folder))
            if (item.path().filename().string().front() != '.') names.push_back(item.path().filename().string());
        return names;
    }
};

// A backup that does not fit leaves no backup folder under a final name (and no work folder),
// and the library as it was.
TEST_F(FailingDiskBackups, ABackupOnAFullDiskLeavesNoBackup) {
    const AppData before = store->data();
    const auto destination = folder_ / "Elsewhere";
    std::filesystem::create_directories(destination);
    for (const std::uint64_t budget : budgets) {
        SCOPED_TRACE(budget);
        try {
            DiskFault full(budget);
            const auto made = store->createBackup(destination);
            // The budget sufficed for the whole backup.
            FileOperations::removeTree(made);
            break;
        } catch (const AppError& error) {
            EXPECT_TRUE(fullDiskSentence(error.what())) << error.what();
        }
        EXPECT_EQ(strayFiles(destination, {}), std::vector<std::string>{});
        EXPECT_EQ(crash::fullDigest(store->data()), crash::fullDigest(before));
        expectOnDisk(before);
    }
    // With room again, the backup is made.
    EXPECT_EQ(visibleItems(destination).size(), 0u);
    (void)store->createBackup(destination);
    EXPECT_EQ(visibleItems(destination).size(), 1u);
}

// A restore that does not fit reports the failure and leaves the library and its database as
// they were; with room again the same backup restores.
TEST_F(FailingDiskBackups, ARestoreOnAFullDiskChangesNothing) {
    const auto backup = store->createBackup(folder_ / "Elsewhere");
    const std::string backedUp = crash::contentDigest(store->data());
    ASSERT_TRUE(store->perform("Delete transactions",
                               [](AppData& d) { crash::applyStep(crash::StepKind::deleteTransactions, 1, d, ""); }));
    ASSERT_TRUE(store->perform("Delete receipt", [](AppData& d) { d.receipts = {}; }));
    for (std::uint64_t n = 1; n <= 3; ++n)
        std::filesystem::remove(root() / ("Receipts/2024-08/" + crash::originalID(n).text() + ".pdf"));
    for (const std::uint64_t budget : budgets) {
        SCOPED_TRACE(budget);
        const AppData before = store->data();
        bool restored = false;
        {
            DiskFault full(budget);
            restored = store->restore(backup / "Data.json", backup, false);
        }
        if (restored) break;  // everything fitted
        EXPECT_TRUE(fullDiskSentence(store->error().value_or(""))) << store->error().value_or("");
        EXPECT_EQ(crash::fullDigest(store->data()), crash::fullDigest(before));
        expectOnDisk(before);
    }
    ASSERT_TRUE(store->restore(backup / "Data.json", backup, false) || crash::contentDigest(store->data()) == backedUp)
        << store->error().value_or("");
    EXPECT_EQ(crash::contentDigest(store->data()), backedUp);
    for (const auto& receipt : store->data().receipts)
        EXPECT_EQ(digest(LibraryValidation::openOriginal(receipt.storedPath, root())->readAll()), receipt.sha256);
}

}  // namespace
