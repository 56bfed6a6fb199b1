// The desktop side of the companion exchange through the Store, against the files the phone's
// vault writes and reads: the snapshot with its identity step, and the receipts handoff with
// its originals checked and stored in one step.
#include <map>

#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"
#include "WexletCompanion/CompanionVault.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

const char* const failedVerification = "An existing receipt original failed verification. Nothing was imported.";

class CompanionExchange : public OperationsTest {
protected:
    TemporaryFolder phoneFolder, outside;
    CompanionVault vault{phoneFolder.path()};
    Transaction officeworks = transaction("OFFICEWORKS 0421", -3000, Calendar::date(2025, 3, 3));
    const std::string original = "%PDF-1.7 Officeworks tax invoice";

    void SetUp() override {
        OperationsTest::SetUp();
        officeworks.currency = "AUD";
        Rule rule;
        rule.addTags = "gst-free";
        change([&](AppData& d) {
            d.transactions.push_back(officeworks);
            d.tags.push_back(Tag{UUID::random(), "Office supplies", "", "", false, 9});
        });
        // A spelling that tag normalisation would change, kept as written.
        ASSERT_TRUE(store->perform("Add rule", std::nullopt, false, false, [&](AppData& d) { d.rules.push_back(rule); }));
        vault.open();
    }

    fs::path snapshotFile() const { return outside / "wexlet-Mac-library.wexlet"; }

    // The desktop writes its snapshot and the phone takes it, as the user carries the file.
    void connectPhone() {
        ASSERT_TRUE(store->exportCompanionSnapshot(snapshotFile())) << store->error().value_or("");
        vault.connect(CompanionHandoff::read(snapshotFile()));
    }

    MobileReceipt onPhone(const UUID& id) const {
        for (const MobileReceipt& r : vault.current().receipts)
            if (r.id == id) return r;
        ADD_FAILURE() << "no receipt " << id.text();
        return {};
    }

    // A receipt captured, read and checked on the phone.
    UUID checkedReceipt(const std::string& bytes, const std::vector<std::string>& tags,
                        std::optional<UUID> transaction = std::nullopt) {
        const UUID id = vault.capture(bytes, "IMG_0042.PDF");
        vault.extraction(id, "Officeworks", std::string("2025-03-03"), 3000, 273, "", "TAX INVOICE", std::nullopt);
        MobileReceipt receipt = onPhone(id);
        receipt.tags = tags;
        receipt.transactionID = transaction;
        vault.save(receipt, true);
        return id;
    }

    // A later edit on the phone, a newer revision of the receipt.
    void editOnPhone(const UUID& id, const std::string& notes) {
        MobileReceipt receipt = onPhone(id);
        receipt.notes = notes;
        vault.save(receipt, true);
    }

    // The receipts handoff file the phone writes, as the desktop reads it.
    CompanionHandoff handoff(const std::set<UUID>& ids) {
        vault.prepareHandoff(ids, phoneFolder / "receipts.wexlet");
        return CompanionHandoff::read(phoneFolder / "receipts.wexlet");
    }

    // Every file and link below a folder with its bytes (a link: its target).
    static std::map<std::string, std::string> files(const fs::path& folder) {
        std::map<std::string, std::string> found;
        if (!fs::exists(fs::symlink_status(folder))) return found;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = fs::relative(it->path(), folder).string();
            if (it->is_symlink())
                found[name] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                found[name] = readFile(it->path());
        }
        return found;
    }
};

TEST_F(CompanionExchange, TheSnapshotGivesTheLibraryItsIdentityOnlyOnce) {
    ASSERT_FALSE(store->data().companionLibraryID);
    const auto steps = store->undoCount();
    connectPhone();
    ASSERT_TRUE(store->data().companionLibraryID);
    const UUID identity = *store->data().companionLibraryID;
    EXPECT_EQ(store->undoCount(), steps + 1);
    EXPECT_EQ(store->notice(), "Create iPhone library identity");
    EXPECT_EQ(store->data().audit.back().action, "Create iPhone library identity");
    ASSERT_TRUE(vault.current().snapshot);
    EXPECT_EQ(vault.current().snapshot->id, identity);
    EXPECT_EQ(vault.current().snapshot->transactions.size(), 1u);
    EXPECT_EQ(vault.current().snapshot->transactions[0].id, officeworks.id);

    // A second export keeps the identity and makes no step.
    store->setNotice("Earlier notice");
    fs::remove(snapshotFile());
    connectPhone();
    EXPECT_EQ(store->data().companionLibraryID, identity);
    EXPECT_EQ(store->undoCount(), steps + 1);
    EXPECT_EQ(store->notice(), "Earlier notice");

    // The snapshot holds every transaction, owner and source: its file is the user's alone.
    EXPECT_EQ(fs::status(snapshotFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A file that cannot be written is a failure with its sentence.
    EXPECT_FALSE(store->exportCompanionSnapshot(outside / "missing folder" / "wexlet-Mac-library.wexlet"));
    EXPECT_EQ(store->error(), "The snapshot could not be saved there: No such file or directory.");
    EXPECT_FALSE(store->exportCompanionSnapshot(outside.path()));
    EXPECT_EQ(store->error(), "The snapshot could not be saved there: Is a directory.");
}

TEST_F(CompanionExchange, ARefusedIdentityStepWritesNoSnapshot) {
    sql("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    sql("CREATE TRIGGER fuller BEFORE UPDATE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    EXPECT_FALSE(store->exportCompanionSnapshot(snapshotFile()));
    EXPECT_FALSE(store->data().companionLibraryID);
    EXPECT_FALSE(fs::exists(snapshotFile()));
    ASSERT_TRUE(store->error());
}

TEST_F(CompanionExchange, CheckedReceiptsArriveInOneStepWithTheirOriginals) {
    connectPhone();
    // The phone offers the library's spellings: "gst-free" is known only from a rule.
    const UUID id = checkedReceipt(original, {"office SUPPLIES", "GST-FREE"}, officeworks.id);
    const CompanionHandoff sent = handoff({id});
    const auto steps = store->undoCount();
    store->setError("An earlier sentence.");
    ASSERT_TRUE(store->importCompanionHandoff(sent)) << store->error().value_or("");
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->undoCount(), steps + 1);
    EXPECT_EQ(store->notice(), "Import iPhone receipt handoff");
    EXPECT_EQ(store->data().audit.back().action, "Import iPhone receipt handoff");
    ASSERT_EQ(store->data().receipts.size(), 1u);
    const Receipt& imported = store->data().receipts[0];
    EXPECT_EQ(imported.storedPath, "Receipts/Companion/" + id.text() + ".pdf");
    EXPECT_EQ(files(root() / "Receipts"), (std::map<std::string, std::string>{{"Companion/" + id.text() + ".pdf", original}}));
    EXPECT_EQ(imported.transactionID, officeworks.id);
    EXPECT_EQ(store->data().transactions[0].receiptIDs, std::vector<UUID>{id});
    // Tag names stay as the exchange spelt them; respelling "gst-free" would count as an edit
    // on this side and the phone would never see the receipt received.
    EXPECT_EQ(imported.tags, (std::vector<std::string>{"gst-free", "Office supplies"}));
    EXPECT_EQ(imported.companionBaseline, CompanionBridge::fingerprint(imported));
    fs::remove(snapshotFile());
    connectPhone();
    EXPECT_EQ(onPhone(id).handoffStatus(), "Received by Mac");

    // The same file again finds its original verified and changes no record.
    const std::string library = withoutAudit(store->data());
    ASSERT_TRUE(store->importCompanionHandoff(sent)) << store->error().value_or("");
    EXPECT_EQ(withoutAudit(store->data()), library);

    // A newer revision whose original went missing here puts it back at the receipt's path.
    fs::remove(root() / imported.storedPath);
    editOnPhone(id, "Printer toner");
    ASSERT_TRUE(store->importCompanionHandoff(handoff({id}))) << store->error().value_or("");
    EXPECT_EQ(store->data().receipts[0].notes, "Printer toner");
    EXPECT_EQ(files(root() / "Receipts"), (std::map<std::string, std::string>{{"Companion/" + id.text() + ".pdf", original}}));
}

TEST_F(CompanionExchange, AnUndoneHandoffImportsAgainAndOnlyTheUsersDeletionCounts) {
    connectPhone();
    const UUID id = checkedReceipt(original, {}, officeworks.id);
    const CompanionHandoff sent = handoff({id});
    ASSERT_TRUE(store->importCompanionHandoff(sent)) << store->error().value_or("");
    const auto stored = files(root() / "Receipts");
    ASSERT_EQ(stored.size(), 1u);

    // Undo puts the library back as it was, the list of deleted phone receipts included.
    ASSERT_TRUE(store->undo()) << store->error().value_or("");
    EXPECT_TRUE(store->data().receipts.empty());
    EXPECT_TRUE(store->data().transactions[0].receiptIDs.empty());
    EXPECT_FALSE(store->data().companionDeletedIDs);
    store = reopen(store);
    store->setPanels(panels);
    EXPECT_FALSE(store->data().companionDeletedIDs);

    // The same handoff comes in again, over the original the undone step left behind.
    ASSERT_TRUE(store->importCompanionHandoff(sent)) << store->error().value_or("");
    ASSERT_EQ(store->data().receipts.size(), 1u);
    EXPECT_EQ(store->data().transactions[0].receiptIDs, std::vector<UUID>{id});
    EXPECT_EQ(files(root() / "Receipts"), stored);

    // Deleting the receipt here is the user's own deletion: the phone may not bring it back.
    change([&](AppData& d) { d.receipts.erase_if([&](const Receipt& r) { return r.id == id; }); });
    EXPECT_EQ(store->data().companionDeletedIDs, std::vector<UUID>{id});
    store->setError(std::nullopt);
    EXPECT_FALSE(store->importCompanionHandoff(sent));
    EXPECT_EQ(store->error(), "A receipt in this handoff was deleted on this computer. It will not be recreated automatically.");
    // ... until that deletion is undone too.
    ASSERT_TRUE(store->undo()) << store->error().value_or("");
    EXPECT_FALSE(store->data().companionDeletedIDs);
    ASSERT_EQ(store->data().receipts.size(), 1u);
}

TEST_F(CompanionExchange, AnUntrustworthyOriginalRefusesTheWholeHandoff) {
    connectPhone();
    const UUID id = checkedReceipt(original, {});
    const std::string name = id.text() + ".pdf";
    writeFile(outside / "elsewhere" / name, original);
    const CompanionHandoff receipts = handoff({id});
    const CompanionHandoff snapshot = CompanionHandoff::read(snapshotFile());

    struct Case {
        const char* name;
        std::function<void()> prepare;
        const CompanionHandoff& handoff;
        std::string sentence;
    };
    const Case cases[] = {
        {"a desktop snapshot", [] {}, snapshot, "Choose a receipt handoff from the iPhone, not a library snapshot from this computer."},
        {"different bytes at the receipt's path",
         [&] { writeFile(root() / "Receipts" / "Companion" / name, "%PDF-1.7 another invoice"); }, receipts,
         failedVerification},
        {"a link at the receipt's path",
         [&] {
             fs::create_directories(root() / "Receipts" / "Companion");
             fs::create_symlink(outside / "elsewhere" / name, root() / "Receipts" / "Companion" / name);
         },
         receipts, failedVerification},
        {"a linked companion folder",
         [&] {
             fs::create_directories(root() / "Receipts");
             fs::create_symlink(outside / "elsewhere", root() / "Receipts" / "Companion");
         },
         receipts, failedVerification},
        {"a folder at the receipt's path", [&] { fs::create_directories(root() / "Receipts" / "Companion" / name); },
         receipts, failedVerification},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root() / "Receipts");
        c.prepare();
        const auto libraryFiles = files(root() / "Receipts");
        const auto outsideFiles = files(outside.path());
        const std::string library = encodeJsonText(store->data());
        const auto steps = store->undoCount();
        store->setError(std::nullopt);
        EXPECT_FALSE(store->importCompanionHandoff(c.handoff));
        EXPECT_EQ(store->error(), c.sentence);
        EXPECT_EQ(encodeJsonText(store->data()), library);
        EXPECT_EQ(store->undoCount(), steps);
        EXPECT_EQ(files(root() / "Receipts"), libraryFiles);
        EXPECT_EQ(files(outside.path()), outsideFiles);
    }
}

TEST_F(CompanionExchange, AMissingOriginalIsWrittenOnlyAtItsReceiptsOwnPath) {
    connectPhone();
    const UUID first = checkedReceipt(original, {});
    const UUID second = checkedReceipt("%PDF-1.7 second invoice", {});
    ASSERT_TRUE(store->importCompanionHandoff(handoff({first, second}))) << store->error().value_or("");
    // The desktop copy of the first receipt records another folder, its baseline kept in step
    // with it, and its original is gone.
    const std::string moved = "Receipts/2025-03/" + first.text() + ".pdf";
    change([&](AppData& d) {
        d.receipts.modify_if([&](const Receipt& r) { return r.id == first; }, [&](Receipt& r) {
            r.storedPath = moved;
            r.companionBaseline = CompanionBridge::fingerprint(r);
        });
    });
    fs::remove(root() / "Receipts" / "Companion" / (first.text() + ".pdf"));
    fs::remove(root() / "Receipts" / "Companion" / (second.text() + ".pdf"));
    editOnPhone(first, "Moved on the desktop");
    editOnPhone(second, "Second edit");

    const std::string library = encodeJsonText(store->data());
    EXPECT_FALSE(store->importCompanionHandoff(handoff({first, second})));
    EXPECT_EQ(store->error(),
              "A receipt original would not be stored at the place its receipt records. Nothing was imported.");
    EXPECT_EQ(encodeJsonText(store->data()), library);
    // Not even the other receipt's original, which did belong in the companion folder.
    EXPECT_EQ(files(root() / "Receipts"), (std::map<std::string, std::string>{}));
}

}  // namespace
