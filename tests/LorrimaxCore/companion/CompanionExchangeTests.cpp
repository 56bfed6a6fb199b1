// The whole exchange across both sides, through the files each side writes.
#include <gtest/gtest.h>

#include "TestFiles.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/CompanionFiles.hpp"
#include "WexletCompanion/CompanionMatching.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/CompanionVault.hpp"

using namespace wexlet;
using wexlet::testfiles::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

AppData macLibrary() {
    AppData data;
    data.companionLibraryID = UUID::random();
    for (int day = 1; day <= 5; ++day) {
        Transaction t;
        t.source.date = Calendar::date(2025, 3, day);
        t.source.description = "OFFICEWORKS 0" + std::to_string(day);
        t.source.amount = -1000 * day;
        t.merchant = "Officeworks";
        t.currency = "AUD";
        data.transactions.push_back(t);
    }
    data.tags = {{UUID::random(), "Office supplies", "", "", false, 0}};
    return data;
}

// What the Mac's companion screen does with a confirmed handoff: apply it to a copy,
// verify or store each original under the library folder, then take the result.
AppData importOnTheMac(const CompanionHandoff& handoff, const AppData& data, const fs::path& libraryFolder) {
    AppData result = CompanionBridge::applying(handoff, data);
    for (const auto& attachment : handoff.receipts) {
        const Receipt* receipt = result.receipts.find_if([&](const Receipt& r) { return r.id == attachment.receipt.id; });
        const fs::path stored = libraryFolder / receipt->storedPath;
        if (fs::exists(stored)) {
            if (CompanionValue::hash(testfiles::readFile(stored)) != receipt->sha256)
                throw AppError("An existing receipt original failed verification. Nothing was imported.");
            continue;
        }
        fs::create_directories(stored.parent_path());
        CompanionFiles::writeAtomically(stored, attachment.original.view());
    }
    return result;
}

MobileReceipt onPhone(const CompanionVault& vault, const UUID& id) {
    for (const auto& r : vault.current().receipts)
        if (r.id == id) return r;
    throw std::runtime_error("no such receipt");
}

}  // namespace

TEST(CompanionExchange, ReceiptsTravelToTheMacAndTheirDeliveryComesBack) {
    TemporaryFolder mac, phone;
    AppData library = macLibrary();

    // The Mac writes its snapshot; the phone connects it.
    CompanionHandoff(CompanionBridge::snapshot(library)).write(mac / "wexlet-Mac-library.wexlet");
    CompanionVault vault(phone.path());
    vault.open();
    vault.connect(CompanionHandoff::read(mac / "wexlet-Mac-library.wexlet"));
    EXPECT_EQ(vault.current().snapshot->transactions.size(), 5u);
    EXPECT_EQ(vault.current().tags.back(), "Office supplies");

    // A receipt is captured, read, matched and checked on the phone.
    const std::string original = "%PDF-1.7 Officeworks tax invoice";
    const UUID receiptID = vault.capture(original, "IMG_0042.PDF");
    vault.extraction(receiptID, "Officeworks", std::string("2025-03-03"), 3000, 273, "13 004 394 763", "TAX INVOICE",
                     std::nullopt);
    MobileReceipt receipt = onPhone(vault, receiptID);
    const auto candidates = CompanionMatching::candidates(receipt, vault.current().snapshot->transactions);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates[0].transaction.day, "2025-03-03");
    EXPECT_EQ(candidates[0].score, 30);
    receipt.transactionID = candidates[0].transaction.id;
    receipt.tags = {"office SUPPLIES", "stationery"};
    vault.save(receipt, true);
    EXPECT_EQ(onPhone(vault, receiptID).handoffStatus(), "Saved on this iPhone");

    // The phone writes a receipts handoff; the Mac reads and imports it.
    vault.prepareHandoff({receiptID}, phone / "receipts.wexlet");
    EXPECT_EQ(onPhone(vault, receiptID).handoffStatus(), "File prepared · delivery unconfirmed");
    const CompanionHandoff handoff = CompanionHandoff::read(phone / "receipts.wexlet");
    library = importOnTheMac(handoff, library, mac.path());
    const Receipt& imported = library.receipts[0];
    EXPECT_EQ(imported.storedPath, "Receipts/Companion/" + receiptID.text() + ".pdf");
    EXPECT_EQ(testfiles::readFile(mac / imported.storedPath), original);
    EXPECT_EQ(imported.tags, (std::vector<std::string>{"Office supplies", "Stationery"}));
    EXPECT_EQ(library.transactions[2].receiptIDs, std::vector<UUID>{receiptID});

    // The same handoff again changes nothing; the library survives being saved and read.
    library = decodeJson<AppData>(encodeJsonText(library));
    const std::string afterImport = encodeJsonText(library);
    EXPECT_EQ(encodeJsonText(importOnTheMac(handoff, library, mac.path())), afterImport);

    // The next snapshot acknowledges the revision the Mac holds.
    CompanionHandoff(CompanionBridge::snapshot(library)).write(mac / "wexlet-Mac-library.wexlet");
    vault.connect(CompanionHandoff::read(mac / "wexlet-Mac-library.wexlet"));
    EXPECT_EQ(onPhone(vault, receiptID).acknowledgedRevision, 3);
    EXPECT_EQ(onPhone(vault, receiptID).handoffStatus(), "Received by Mac");

    // A later edit on the phone travels as a newer revision and replaces the Mac copy.
    receipt = onPhone(vault, receiptID);
    receipt.notes = "Printer toner";
    vault.save(receipt, true);
    vault.prepareHandoff({receiptID}, phone / "receipts.wexlet");
    library = importOnTheMac(CompanionHandoff::read(phone / "receipts.wexlet"), library, mac.path());
    EXPECT_EQ(library.receipts[0].notes, "Printer toner");
    EXPECT_EQ(library.receipts[0].companionRevision, 4);
    CompanionHandoff(CompanionBridge::snapshot(library)).write(mac / "wexlet-Mac-library.wexlet");
    vault.connect(CompanionHandoff::read(mac / "wexlet-Mac-library.wexlet"));
    EXPECT_EQ(onPhone(vault, receiptID).handoffStatus(), "Received by Mac");

    // Once the Mac edits its copy, the snapshot stops acknowledging it and a further
    // handoff of the receipt is refused.
    library.receipts.edit(0).category = "Office";
    CompanionHandoff(CompanionBridge::snapshot(library)).write(mac / "wexlet-Mac-library.wexlet");
    vault.connect(CompanionHandoff::read(mac / "wexlet-Mac-library.wexlet"));
    EXPECT_EQ(onPhone(vault, receiptID).acknowledgedRevision, std::nullopt);
    EXPECT_EQ(onPhone(vault, receiptID).handoffStatus(), "File prepared · delivery unconfirmed");
    receipt = onPhone(vault, receiptID);
    vault.save(receipt, true);
    vault.prepareHandoff({receiptID}, phone / "receipts.wexlet");
    try {
        importOnTheMac(CompanionHandoff::read(phone / "receipts.wexlet"), library, mac.path());
        ADD_FAILURE() << "imported over a Mac edit";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(),
                     "Officeworks was edited on this computer. No records were overwritten. Reconcile the receipt "
                     "on this computer before sending more changes.");
    }
}
