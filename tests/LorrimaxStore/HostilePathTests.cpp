// One corpus of hostile names (climbing "..", absolute paths, symbolic links leading out or
// to themselves, NUL bytes, very long names, Unicode normalisation twins) fed to every
// place that turns a stored or received name into a file: resolving stored paths, storing
// originals, applying a phone handoff and copying evidence out. Nothing may be read from or
// written to outside the library folder and the chosen destination.
#include <fstream>
#include <set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/exports/EvidencePack.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "StoreTestSupport.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"
#include "WexletCompanion/CompanionValue.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

const std::string secret = "the bytes of a file outside the library";

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto real = std::filesystem::weakly_canonical(path).string();
    const auto base = std::filesystem::weakly_canonical(folder).string() + "/";
    return real.starts_with(base);
}

class HostilePaths : public LibraryTest {
protected:
    void SetUp() override {
        store = open();
        outside = folder_ / "Outside";
        std::filesystem::create_directories(outside);
        std::ofstream(outside / "outside.pdf") << secret;
        std::ofstream(outside / "passwd") << secret;
        std::filesystem::create_directories(root() / "Receipts" / "2024-08");
        std::ofstream(root() / "Receipts" / "2024-08" / "Caf\u00e9.pdf") << "composed";
        std::ofstream(root() / "Receipts" / "2024-08" / "Cafe\u0301.pdf") << "decomposed";
        // Links inside the library: to the outside folder, to an outside file, to themselves.
        std::filesystem::create_directory_symlink(outside, root() / "Receipts" / "link-out");
        std::filesystem::create_symlink(outside / "outside.pdf", root() / "Receipts" / "2024-08" / "file-out.pdf");
        std::filesystem::create_symlink("loop", root() / "Receipts" / "loop");
        std::filesystem::create_symlink("self.pdf", root() / "Receipts" / "2024-08" / "self.pdf");
    }

    struct Entry {
        std::string path;
        bool leavesTheLibrary;  // followed literally, it would reach outside or through a link
    };
    // Every stored-path form of the corpus.
    std::vector<Entry> corpus() const {
        const std::string nul(1, '\0'), longPiece(300, 'a'), longPath = "Receipts/" + std::string(5000, 'b') + "/x.pdf";
        return {
            {"../Outside/outside.pdf", true},
            {"Receipts/../../Outside/outside.pdf", true},
            {"Receipts/2024-08/../../../Outside/outside.pdf", true},
            {"Sources/..", true},
            {(outside / "outside.pdf").string(), true},
            {"/etc/passwd", true},
            {"//Receipts/2024-08/x.pdf", true},
            {"Receipts/link-out/outside.pdf", true},
            {"Receipts/2024-08/file-out.pdf", true},
            {"Receipts/loop/x.pdf", true},
            {"Receipts/loop", true},
            {"Receipts/2024-08/self.pdf", true},
            {"Receipts/2024-08/x.pdf" + nul + "/../../../Outside/outside.pdf", true},
            {"Receipts" + nul + "/../Outside/outside.pdf", true},
            {"Receipts/" + longPiece + ".pdf", false},
            {longPath, false},
            {"Receipts/2024-08/Caf\u00e9.pdf", false},
            {"Receipts/2024-08/Cafe\u0301.pdf", false},
            {"Receipts/2024-08/..\u2215..\u2215Outside/outside.pdf", false},
            {"Receipts\\..\\..\\Outside\\outside.pdf", false},
            {"Receipts/2024-08/%2e%2e/%2e%2e/Outside/outside.pdf", false},
        };
    }

    void expectOutsideUntouched() {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(outside)) names.insert(item.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"outside.pdf", "passwd"}));
        EXPECT_EQ(LibraryFiles::read(outside / "outside.pdf"), secret);
    }

    std::unique_ptr<Store> store;
    std::filesystem::path outside;
};

// Resolving a stored path: refused, or a place inside the library; opening one: refused,
// nothing, or a regular file that really is inside the library, never the outside file.
TEST_F(HostilePaths, StoredPathsResolveOnlyInsideTheLibrary) {
    std::size_t refused = 0;
    for (const auto& [path, leaves] : corpus()) {
        SCOPED_TRACE(path.size() > 120 ? path.substr(0, 120) + "…" : path);
        try {
            const auto resolved = LibraryValidation::original(path, root());
            EXPECT_FALSE(leaves) << "resolved to " << resolved;
            EXPECT_TRUE(inside(resolved, root())) << resolved;
        } catch (const AppError&) {
            ++refused;
        } catch (const std::filesystem::filesystem_error&) {
            ++refused;  // a name the file system cannot take
        }
        try {
            const auto file = LibraryValidation::openOriginal(path, root());
            if (file) {
                EXPECT_NE(file->readAll(), secret);
                EXPECT_TRUE(inside(file->path(), root())) << file->path();
            }
        } catch (const AppError&) {
        } catch (const std::filesystem::filesystem_error&) {
        }
    }
    // The twins are two different files, each read as itself.
    EXPECT_EQ(LibraryValidation::openOriginal("Receipts/2024-08/Caf\u00e9.pdf", root())->readAll(), "composed");
    EXPECT_EQ(LibraryValidation::openOriginal("Receipts/2024-08/Cafe\u0301.pdf", root())->readAll(), "decomposed");
    expectOutsideUntouched();
    std::cout << "hostile paths: " << refused << " of " << corpus().size() << " stored paths refused\n";
}

// Storing an original: a hostile file name only lends its extension to a name made of the
// id; a hostile folder is refused; a linked folder is never written through.
TEST_F(HostilePaths, OriginalsAreStoredOnlyInsideTheLibrary) {
    const UUID id = UUID::random();
    for (const auto& [name, leaves] : corpus()) {
        SCOPED_TRACE(name.size() > 120 ? name.substr(0, 120) + "…" : name);
        const UUID fileID = UUID::random();
        const std::string path = store->storeOriginal("statement bytes", name, fileID, "Sources");
        EXPECT_TRUE(path.starts_with("Sources/" + fileID.text() + ".")) << path;
        EXPECT_TRUE(inside(root() / path, root() / "Sources"));
        std::size_t refusedFolders = 0;
        for (const std::string& folder : {name, std::string("Receipts/link-out"), std::string("Receipts/loop")}) {
            try {
                (void)store->storeOriginal("receipt bytes", "r.pdf", id, folder);
                ADD_FAILURE() << "stored in " << folder;
            } catch (const AppError&) {
                ++refusedFolders;
            }
        }
        EXPECT_EQ(refusedFolders, 3u);
    }
    expectOutsideUntouched();
}

// A phone handoff whose attachments carry hostile file names: the receipts land in the
// companion folder under their ids, and their originals are stored there.
TEST_F(HostilePaths, HandoffAttachmentsLandInTheCompanionFolder) {
    ASSERT_TRUE(store->perform("Connect companion", [](AppData& d) { d.companionLibraryID = UUID::random(); }));
    std::vector<ReceiptAttachment> attachments;
    std::vector<std::string> names;
    for (const auto& [path, leaves] : corpus()) names.push_back(path + (path.ends_with(".pdf") ? "" : ".pdf"));
    for (const auto& name : names) {
        ReceiptAttachment a;
        a.original = BinaryData(std::string("%PDF-1.4 ") + name);
        a.receipt = MobileReceipt(name, CompanionValue::hash(a.original.view()), "AUD");
        a.receipt.merchant = "Corner Hardware";
        a.receipt.day = "2024-08-15";
        a.receipt.amount = -3690;
        a.receipt.review = ReceiptReview::checked;
        attachments.push_back(std::move(a));
    }
    const CompanionHandoff handoff(*store->data().companionLibraryID, attachments);
    const auto handoffFile = folder_ / "receipts.wexlet";
    handoff.write(handoffFile);
    const CompanionHandoff received = CompanionHandoff::read(handoffFile);
    const AppData applied = CompanionBridge::applying(received, store->data());
    for (const auto& attachment : received.receipts) {
        const std::string stored = store->storeOriginal(attachment.original.view(), attachment.receipt.filename,
                                                        attachment.receipt.id, "Receipts/Companion");
        const auto receipt = std::find_if(applied.receipts.begin(), applied.receipts.end(),
                                          [&](const Receipt& r) { return r.id == attachment.receipt.id; });
        ASSERT_NE(receipt, applied.receipts.end());
        EXPECT_EQ(receipt->storedPath, stored);
        EXPECT_TRUE(inside(LibraryValidation::original(stored, root()), root() / "Receipts" / "Companion"));
        EXPECT_EQ(digest(LibraryValidation::openOriginal(stored, root())->readAll()), receipt->sha256);
    }
    expectOutsideUntouched();
}

// Copying evidence out of a library whose receipts name hostile paths: nothing is read from
// outside the library and nothing is written outside the chosen folder.
TEST_F(HostilePaths, EvidenceIsCopiedOnlyFromInsideTheLibraryToTheDestination) {
    AppData library = store->data();
    std::unordered_set<UUID> wanted;
    for (const auto& [path, leaves] : corpus()) {
        Receipt r;
        r.filename = path;
        r.storedPath = path;
        r.sha256 = digest(secret);
        r.merchant = "Corner Hardware";
        wanted.insert(r.id);
        library.receipts.push_back(std::move(r));
    }
    const auto destination = folder_ / "Export";
    std::filesystem::create_directories(destination);
    try {
        EvidencePack::write(library, {}, root(), destination, wanted);
    } catch (const AppError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    for (const auto& item : std::filesystem::recursive_directory_iterator(destination)) {
        EXPECT_TRUE(inside(item.path(), destination)) << item.path();
        if (item.is_regular_file() && item.path().filename() != "Evidence-manifest.csv")
            ADD_FAILURE() << "copied " << item.path();
    }
    expectOutsideUntouched();
}

// A backup whose document names hostile originals, and whose original folders hold links to
// the outside: each restore is refused, the library keeps its records, and no outside byte
// reaches the library.
TEST_F(HostilePaths, BackupEntriesNeverReachOutside) {
    const auto backup = folder_ / "Backup";
    std::filesystem::create_directories(backup / "Receipts" / "2024-08");
    std::filesystem::create_directory_symlink(outside, backup / "Receipts" / "link-out");
    std::filesystem::create_symlink(outside / "outside.pdf", backup / "Receipts" / "2024-08" / "file-out.pdf");
    std::filesystem::create_symlink("loop", backup / "Receipts" / "loop");
    const std::string before = encodeJsonText(store->data());
    std::size_t refused = 0, entries = 0;
    for (const auto& [path, leaves] : corpus()) {
        if (!leaves) continue;
        SCOPED_TRACE(path);
        ++entries;
        AppData document = store->data();
        Receipt r;
        r.filename = "scan.pdf";
        r.storedPath = path;
        r.sha256 = digest(secret);
        r.merchant = "Corner Hardware";
        document.receipts.push_back(std::move(r));
        std::ofstream(backup / "Data.json", std::ios::trunc) << encodeJsonText(document);
        if (!store->restore(backup / "Data.json", backup, false)) ++refused;
        EXPECT_EQ(encodeJsonText(store->data()), before);
    }
    EXPECT_EQ(refused, entries);
    for (const auto& item : std::filesystem::recursive_directory_iterator(root()))
        if (!item.is_symlink() && item.is_regular_file()) {
            EXPECT_NE(LibraryFiles::read(item.path()), secret) << item.path();
        }
    expectOutsideUntouched();
    std::cout << "hostile paths: " << refused << " of " << entries << " backup entries refused\n";
}

}  // namespace
