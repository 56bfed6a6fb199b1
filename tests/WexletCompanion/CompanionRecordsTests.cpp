/*
 * Pins down the rules a MobileReceipt carries by itself and the JSON form in which receipts and
 * library snapshots are stored. Most receipt tests start from checkedReceipt(), a receipt that
 * passes validateChecked(), and change a field or two to see the effect. Revision numbers drive
 * the handoff status, and the id with the file extension gives the storage key. The JSON test goes
 * both ways, so a renamed field or enumeration text shows up as a failure.
 */
#include <gtest/gtest.h>

#include "WexletCompanion/CompanionRecords.hpp"
#include "WexletCompanion/Errors.hpp"

using namespace wexlet;

namespace {

// Has to stay valid as it stands, because the cases below blame a refusal on their own change
// alone.
MobileReceipt checkedReceipt() {
    MobileReceipt receipt("Scan.JPG", std::string(64, 'a'), "AUD");
    receipt.merchant = "Officeworks";
    receipt.day = "2025-02-03";
    receipt.amount = 4599;
    receipt.gst = 418;
    receipt.review = ReceiptReview::checked;
    return receipt;
}

// Turns the outcome into text, with an empty result for a receipt that was accepted. An exception
// of another type is not caught here and fails the test.
std::string refusal(const MobileReceipt& receipt) {
    try {
        receipt.validateChecked();
        return "";
    } catch (const CompanionError& error) {
        return error.what();
    }
}

}  // namespace

TEST(MobileReceipt, NewCaptureIsADraftAtRevisionOne) {
    const MobileReceipt receipt("Scan.pdf", "abc", "NZD");
    // Built from the same arguments as the first receipt, to show that the id doesn't depend on
    // the file name or hash.
    const MobileReceipt other("Scan.pdf", "abc", "NZD");
    EXPECT_NE(receipt.id, other.id);
    EXPECT_EQ(receipt.filename, "Scan.pdf");
    EXPECT_EQ(receipt.currency, "NZD");
    EXPECT_EQ(receipt.review, ReceiptReview::draft);
    EXPECT_EQ(receipt.capture, CaptureState::pendingOCR);
    EXPECT_EQ(receipt.revision, 1);
    EXPECT_TRUE(receipt.merchant.empty() && receipt.tags.empty() && receipt.rejectedMatches.empty());
    EXPECT_FALSE(receipt.day || receipt.amount || receipt.gst || receipt.transactionID || receipt.exportedRevision ||
                 receipt.acknowledgedRevision || receipt.issue);
    // Both times must be equal on a new receipt, so two separate clock readings in the constructor
    // could break this.
    EXPECT_EQ(receipt.modifiedAt, receipt.createdAt);
}

TEST(MobileReceipt, ValidateCheckedStopsAtTheFirstBrokenRule) {
    const std::string merchant = "Check the merchant name first.";
    const std::string day = "Enter the receipt date as YYYY-MM-DD.";
    const std::string amount = "Enter a valid receipt total. An unreadable amount is not zero.";
    const std::string currency = "Choose a supported currency.";
    const std::string gst = "Check the GST amount against the receipt total.";
    struct Case {
        const char* name;
        void (*change)(MobileReceipt&);
        std::string message;
    };
    // The limits apply to the size of the amount in both directions, and a missing GST is
    // accepted. INT64_MIN has no positive counterpart in 64 bits, so the range must be checked
    // without simply negating the value. GST is compared with the amount without its sign: for
    // -500, 500 passes and 501 is refused. The zero amount sets GST to 0 as well, since the 418
    // from checkedReceipt() would exceed it.
    const Case cases[] = {
        {"valid", [](MobileReceipt&) {}, ""},
        {"blank merchant", [](MobileReceipt& r) { r.merchant = " \n\t "; }, merchant},
        {"blank merchant before a bad day", [](MobileReceipt& r) { r.merchant = ""; r.day = "x"; }, merchant},
        {"no day", [](MobileReceipt& r) { r.day.reset(); }, day},
        {"unpadded day", [](MobileReceipt& r) { r.day = "2025-2-3"; }, day},
        {"impossible day", [](MobileReceipt& r) { r.day = "2025-02-30"; }, day},
        {"no amount", [](MobileReceipt& r) { r.amount.reset(); }, amount},
        {"largest amount", [](MobileReceipt& r) { r.amount = 99'999'999'999'999; r.gst.reset(); }, ""},
        {"smallest amount", [](MobileReceipt& r) { r.amount = -99'999'999'999'999; r.gst.reset(); }, ""},
        {"amount too large", [](MobileReceipt& r) { r.amount = 100'000'000'000'000; }, amount},
        {"amount too small", [](MobileReceipt& r) { r.amount = INT64_MIN; }, amount},
        {"zero amount", [](MobileReceipt& r) { r.amount = 0; r.gst = 0; }, ""},
        {"lower-case currency", [](MobileReceipt& r) { r.currency = "aud"; }, currency},
        {"unsupported currency", [](MobileReceipt& r) { r.currency = "JPY"; }, currency},
        {"refund with GST", [](MobileReceipt& r) { r.amount = -500; r.gst = 45; }, ""},
        {"negative GST", [](MobileReceipt& r) { r.gst = -1; }, gst},
        {"GST equal to the total", [](MobileReceipt& r) { r.amount = -500; r.gst = 500; }, ""},
        {"GST above the total", [](MobileReceipt& r) { r.amount = -500; r.gst = 501; }, gst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh receipt for each case keeps one change from leaking into the next.
        MobileReceipt receipt = checkedReceipt();
        c.change(receipt);
        EXPECT_EQ(refusal(receipt), c.message);
    }
}

TEST(MobileReceipt, HandoffStatusComparesTheRevisions) {
    struct Case {
        std::int64_t revision;
        std::optional<std::int64_t> exported, acknowledged;
        const char* status;
    };
    // The acknowledgement counts first, and only if it equals the current revision; the export is
    // looked at after that. Revision 3 with 2 exported and 2 acknowledged is therefore back to
    // being saved on the phone, because the later edit has gone nowhere yet. An acknowledgement is
    // enough without a recorded export.
    const Case cases[] = {
        {3, 2, 2, "Saved on this iPhone"},
        {2, 2, 1, "File prepared · delivery unconfirmed"},
        {2, std::nullopt, 2, "Received by Mac"},
        {2, 1, 2, "Received by Mac"},
        {1, std::nullopt, std::nullopt, "Saved on this iPhone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        MobileReceipt receipt = checkedReceipt();
        receipt.revision = c.revision;
        receipt.exportedRevision = c.exported;
        receipt.acknowledgedRevision = c.acknowledged;
        EXPECT_EQ(receipt.handoffStatus(), c.status);
    }
}

TEST(MobileReceipt, FileKeyIsTheIdAndTheLowerCasedExtension) {
    MobileReceipt receipt = checkedReceipt();
    // Parsed from lower case, while the expected keys hold the id in upper case.
    receipt.id = *UUID::parse("6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f");
    struct Case {
        const char* filename;
        const char* key;
    };
    // Only the extension of the last path component reaches the key, so "../../etc/passwd.png"
    // can't lead out of the storage folder. The dot in "folder.d" belongs to a folder and the one
    // in ".hidden" starts the name, so neither gives an extension. The key then still ends in a
    // dot.
    const Case cases[] = {
        {"Scan.JPG", "6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F.jpg"},
        {"receipt", "6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F."},
        {"archive.tar.PDF", "6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F.pdf"},
        {"../../etc/passwd.png", "6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F.png"},
        {"folder.d/name", "6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F."},
        {".hidden", "6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        receipt.filename = c.filename;
        EXPECT_EQ(receipt.fileKey(), c.key);
    }
}

TEST(CompanionRecords, JsonFormUsesTheFieldNamesAndExactEnumerationTexts) {
    MobileReceipt receipt = checkedReceipt();
    // The fractions of a second must survive the text form, because the decoded receipt is
    // compared as a whole below.
    receipt.createdAt = Date{761234567.123456};
    receipt.modifiedAt = Date{761234999.5};
    const Json json = encodeJson(receipt);
    EXPECT_EQ(json["review"], "checked");
    EXPECT_EQ(json["capture"], "pendingOCR");
    EXPECT_FALSE(json.contains("transactionID"));
    // An unset optional field is left out instead of written as null, so this count changes
    // whenever a field is added or checkedReceipt() sets another one.
    EXPECT_EQ(json.size(), 19u);  // 25 fields, six optional ones absent
    EXPECT_EQ(decodeJson<MobileReceipt>(json.dump()), receipt);

    // Enumeration texts are matched exactly, so a different letter case is refused just like an
    // unknown word.
    for (const char* review : {"Checked", "CHECKED", "done"}) {
        Json changed = json;
        changed["review"] = review;
        SCOPED_TRACE(review);
        EXPECT_THROW(decodeJson<MobileReceipt>(changed.dump()), DecodingError);
    }
    Json missing = json;
    // The revision is not optional, so its absence must be an error instead of falling back to a
    // default.
    missing.erase("revision");
    EXPECT_THROW(decodeJson<MobileReceipt>(missing.dump()), DecodingError);

    LibrarySnapshot snapshot(UUID::random(), "wexlet Mac library",
                             {{UUID::random(), "BP", "BP CONNECT", "2025-01-02", -5000, "AUD", {"Fuel"}, std::nullopt,
                               UUID::random(), true, {receipt.id}}},
                             {"Fuel"}, {{UUID::random(), "Sam"}}, {}, {{receipt.id.text(), 3}});
    const std::string text = encodeJsonText(snapshot);
    EXPECT_EQ(decodeJson<LibrarySnapshot>(text), snapshot);
    // The map becomes a JSON object keyed by the id text, so a receipt's revision can be looked up
    // directly.
    EXPECT_EQ(encodeJson(snapshot)["receiptRevisions"][receipt.id.text()], 3);
}
