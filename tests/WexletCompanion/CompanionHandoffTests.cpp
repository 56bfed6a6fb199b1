/*
 * Checks how a CompanionHandoff is built, validated, written to a file and read back. The helpers
 * build one valid handoff of each kind, and most refusals are provoked by altering such a handoff,
 * its JSON text or its file, then comparing the exact sentence. Two exceptions are kept apart:
 * CompanionError carries a sentence for the user, DecodingError means the bytes could not be
 * decoded. Tests with files work in a TemporaryFolder of their own, so they share nothing on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestFiles.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Errors.hpp"

using namespace wexlet;
using wexlet::testfiles::TemporaryFolder;

namespace {

// Fixed rather than random, so that the written JSON can be compared with a literal text.
const UUID macLibrary = *UUID::parse("11111111-1111-4111-8111-111111111111");

// Valid in every point the cases below break: the hash is taken from the same bytes, the receipt
// is checked, the revision is above 0 and the file name ends in pdf. Whoever changes the original
// afterwards must renew the hash too, or the checksum decides the outcome.
ReceiptAttachment attachment(const std::string& merchant, const std::string& original) {
    MobileReceipt receipt("Receipt.pdf", CompanionValue::hash(original), "AUD");
    receipt.merchant = merchant;
    receipt.day = "2025-03-04";
    receipt.amount = -2500;
    receipt.review = ReceiptReview::checked;
    receipt.revision = 2;
    return {receipt, BinaryData(original)};
}

// The first original is 13 bytes long, one more than a multiple of 3, so its Base64 text ends in
// "==". The reading test needs that padding to set unused bits; the second original, with 12
// bytes, has none.
CompanionHandoff receiptsHandoff() {
    return CompanionHandoff(macLibrary, {attachment("Officeworks", "%PDF-1.4 one!"), attachment("Bunnings", "%PDF-1.4 two")});
}

// The second amount is the largest one accepted; the table below adds 1 to it and expects a
// refusal. Transaction, owner and source ids are random, so two calls give different snapshots,
// while the library id stays the same.
CompanionHandoff libraryHandoff() {
    LibrarySnapshot snapshot(macLibrary, "wexlet Mac library",
                             {{UUID::random(), "BP", "BP CONNECT", "2025-01-02", -5000, "AUD", {}, std::nullopt,
                               std::nullopt, false, {}},
                              {UUID::random(), "Acme", "SALARY", "2025-01-03", 99'999'999'999'999, "AUD", {},
                               std::nullopt, std::nullopt, false, {}}},
                             {"Fuel"}, {{UUID::random(), "Sam"}}, {{UUID::random(), "Card"}}, {});
    return CompanionHandoff(snapshot);
}

// Gives the sentence of the refusal, or an empty text when the handoff is accepted. Any other
// exception passes through and fails the test. Without an expected id, the handoff may belong to
// any library.
std::string refusal(const CompanionHandoff& handoff, std::optional<UUID> expected = std::nullopt) {
    try {
        handoff.validated(expected);
        return "";
    } catch (const CompanionError& error) {
        return error.what();
    }
}

}  // namespace

TEST(CompanionHandoff, InitialisersMakeTheTwoKinds) {
    const CompanionHandoff library = libraryHandoff();
    EXPECT_EQ(library.schema, 1);
    EXPECT_EQ(library.kind, "library");
    EXPECT_EQ(library.libraryID, macLibrary);
    EXPECT_TRUE(library.snapshot && library.receipts.empty());
    const CompanionHandoff receipts = receiptsHandoff();
    EXPECT_EQ(receipts.kind, "receipts");
    EXPECT_FALSE(receipts.snapshot);
    EXPECT_EQ(refusal(library), "");
    EXPECT_EQ(refusal(receipts, macLibrary), "");
}

// Each case starts from a valid handoff, applies one change and names the sentence to expect.
// Cases with several faults fix the order of the checks: the first has a wrong schema, kind,
// library and receipt list, and the schema must answer.
TEST(CompanionHandoff, ValidationRefusesAtTheFirstFailedTest) {
    const std::string newer = "This handoff needs a newer version of wexlet. Your files have not been changed.";
    const std::string otherLibrary = "This file belongs to a different wexlet library. It has not been merged.";
    const std::string badSnapshot = "The library snapshot is invalid.";
    const std::string badReceipts = "Invalid receipt handoff.";
    const std::string badAttachment = "A receipt attachment is invalid or its checksum does not match.";
    using Change = void (*)(CompanionHandoff&);
    struct Case {
        const char* name;
        bool library;
        // A plain function pointer, so the lambdas in the table cannot capture anything and have
        // to work on the handoff they are given.
        Change change;
        std::optional<UUID> expected;
        std::string message;
    };
    const std::optional<UUID> none;
    const std::optional<UUID> other = UUID::random();
    // An empty message means accepted. Such cases mark where a rule ends: ids must be unique
    // within the owners but may recur between owners and sources, and the ending of a file name
    // may be in capitals.
    const Case cases[] = {
        {"schema 2 with everything else wrong", false,
         [](CompanionHandoff& h) { h.schema = 2; h.kind = "x"; h.receipts.clear(); }, other, newer},
        {"schema 0", true, [](CompanionHandoff& h) { h.schema = 0; }, none, newer},
        {"another Mac library", false, [](CompanionHandoff&) {}, other, otherLibrary},
        {"another Mac library read alone", false, [](CompanionHandoff&) {}, none, ""},
        {"capitalised kind", false, [](CompanionHandoff& h) { h.kind = "Receipts"; }, none, "Unsupported handoff type."},
        {"library with receipts", true,
         [](CompanionHandoff& h) { h.receipts = receiptsHandoff().receipts; }, none, badSnapshot},
        {"library without snapshot", true, [](CompanionHandoff& h) { h.snapshot.reset(); }, none, badSnapshot},
        {"snapshot of another id", true, [](CompanionHandoff& h) { h.snapshot->id = UUID::random(); }, none, badSnapshot},
        {"impossible transaction day", true,
         [](CompanionHandoff& h) { h.snapshot->transactions[1].day = "2025-02-30"; }, none, badSnapshot},
        {"transaction amount too large", true,
         [](CompanionHandoff& h) { h.snapshot->transactions[1].amount = 100'000'000'000'000; }, none, badSnapshot},
        {"repeated transaction", true,
         [](CompanionHandoff& h) { h.snapshot->transactions[1].id = h.snapshot->transactions[0].id; }, none,
         badSnapshot},
        {"repeated owner", true,
         [](CompanionHandoff& h) { h.snapshot->owners.push_back(h.snapshot->owners[0]); }, none, badSnapshot},
        {"owner and source sharing an id", true,
         [](CompanionHandoff& h) { h.snapshot->sources[0].id = h.snapshot->owners[0].id; }, none, ""},
        {"receipts with a snapshot", false,
         [](CompanionHandoff& h) { h.snapshot = libraryHandoff().snapshot; }, none, badReceipts},
        {"no attachments", false, [](CompanionHandoff& h) { h.receipts.clear(); }, none, badReceipts},
        {"same receipt twice", false,
         [](CompanionHandoff& h) { h.receipts[1].receipt.id = h.receipts[0].receipt.id; }, none, badReceipts},
        {"draft receipt", false,
         [](CompanionHandoff& h) { h.receipts[1].receipt.review = ReceiptReview::draft; }, none, badAttachment},
        {"revision 0", false, [](CompanionHandoff& h) { h.receipts[1].receipt.revision = 0; }, none, badAttachment},
        {"empty original", false,
         [](CompanionHandoff& h) {
             h.receipts[1].original = BinaryData();
             // The hash is made to fit the empty original, so the refusal comes from the emptiness
             // and not from the checksum.
             h.receipts[1].receipt.hash = CompanionValue::hash("");
         },
         none, badAttachment},
        {"upper-case hash", false,
         [](CompanionHandoff& h) {
             // The digits keep their value and change only their case, so this shows that the hash
             // is compared as lower-case text.
             for (auto& c : h.receipts[1].receipt.hash) c = static_cast<char>(std::toupper(c));
         },
         none, badAttachment},
        {"altered original", false, [](CompanionHandoff& h) { h.receipts[1].original.data += "!"; }, none,
         badAttachment},
        {"gif file", false, [](CompanionHandoff& h) { h.receipts[1].receipt.filename = "Receipt.gif"; }, none,
         badAttachment},
        {"upper-case JPG file", false, [](CompanionHandoff& h) { h.receipts[1].receipt.filename = "Receipt.JPG"; },
         none, ""},
        {"blank merchant before an attachment test", false,
         [](CompanionHandoff& h) {
             // Two faults in one receipt: the merchant sentence must win over the draft state,
             // which would give the attachment sentence.
             h.receipts[0].receipt.merchant = "  ";
             h.receipts[0].receipt.review = ReceiptReview::draft;
         },
         none, "Check the merchant name first."},
        {"first failing attachment decides", false,
         [](CompanionHandoff& h) {
             // The faults now lie in different receipts. The altered original of the first is
             // reported before the blank merchant of the second, so one attachment is checked
             // completely before the next.
             h.receipts[0].original.data += "!";
             h.receipts[1].receipt.merchant = "";
         },
         none, badAttachment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for every case, so no change carries over into the next one.
        CompanionHandoff handoff = c.library ? libraryHandoff() : receiptsHandoff();
        c.change(handoff);
        EXPECT_EQ(refusal(handoff, c.expected), c.message);
    }
}

// Exactly 50,000,000 bytes pass and one more is refused. The content is plain letters under a pdf
// name, so acceptance here does not depend on what the bytes look like.
TEST(CompanionHandoff, OriginalSizeLimitIsFiftyMillionBytes) {
    CompanionHandoff handoff = receiptsHandoff();
    std::string original(50'000'000, 'x');
    handoff.receipts[0].receipt.hash = CompanionValue::hash(original);
    handoff.receipts[0].original = BinaryData(original);
    EXPECT_EQ(refusal(handoff), "");
    original.push_back('x');
    // Renewed along with the original; with the old hash the same sentence would appear for the
    // checksum and the size limit would go untested.
    handoff.receipts[0].receipt.hash = CompanionValue::hash(original);
    handoff.receipts[0].original = BinaryData(std::move(original));
    EXPECT_EQ(refusal(handoff), "A receipt attachment is invalid or its checksum does not match.");
}

// The JSON is examined before the file is read back, because a mistake made alike in writing and
// reading would cancel out in a round trip.
TEST(CompanionHandoff, WrittenFileReadsBackWithItsOriginals) {
    TemporaryFolder folder;
    const CompanionHandoff handoff = receiptsHandoff();
    handoff.write(folder / "receipts.wexlet");
    const Json json = parseJson(testfiles::readFile(folder / "receipts.wexlet"));
    EXPECT_EQ(json["schema"], 1);
    EXPECT_EQ(json["kind"], "receipts");
    EXPECT_EQ(json["libraryID"], "11111111-1111-4111-8111-111111111111");
    // An absent snapshot leaves its key out altogether instead of writing null.
    EXPECT_FALSE(json.contains("snapshot"));
    EXPECT_EQ(json["receipts"][0]["original"], "JVBERi0xLjQgb25lIQ==");

    const CompanionHandoff read = CompanionHandoff::read(folder / "receipts.wexlet");
    // Stops the test here if the count differs, since the loop indexes both lists up to 2.
    ASSERT_EQ(read.receipts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.receipts[i].receipt, handoff.receipts[i].receipt);
        EXPECT_EQ(read.receipts[i].original, handoff.receipts[i].original);
    }

    // A library handoff keeps "receipts" as an empty list.
    const CompanionHandoff library = libraryHandoff();
    library.write(folder / "library.wexlet");
    EXPECT_EQ(parseJson(testfiles::readFile(folder / "library.wexlet"))["receipts"], Json::array());
    EXPECT_EQ(CompanionHandoff::read(folder / "library.wexlet").snapshot, library.snapshot);
}

TEST(CompanionHandoff, ReadingRefusesUntrustedBytes) {
    TemporaryFolder folder;
    receiptsHandoff().write(folder / "good.wexlet");
    const std::string good = testfiles::readFile(folder / "good.wexlet");
    // Puts the text in a file and tells the three outcomes apart: "read", the sentence of a
    // CompanionError, or "decoding".
    auto readText = [&](const std::string& text) -> std::string {
        testfiles::writeFile(folder / "bad.wexlet", text);
        try {
            CompanionHandoff::read(folder / "bad.wexlet");
            return "read";
        } catch (const CompanionError& error) {
            return error.what();
        } catch (const DecodingError&) {
            return "decoding";
        }
    };
    // Changes the first occurrence in a copy of the good text. If the text is not found, the
    // expectation fails and replace throws for the position npos, so a case cannot pass on an
    // unaltered file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    EXPECT_EQ(readText(good), "read");
    EXPECT_EQ(readText(replaced("JVBERi0xLjQgb25lIQ==", "JVBERi0xLjQg\\nb25lIQ==")), "decoding");  // a line break
    EXPECT_EQ(readText(replaced("JVBERi0xLjQgb25lIQ==", "JVBERi0xLjQgb25lIR==")), "decoding");  // unused bits set
    // This is proper Base64 whose last byte is a double quote instead of "!", so decoding succeeds
    // and the checksum has to catch it.
    EXPECT_EQ(readText(replaced("JVBERi0xLjQgb25lIQ==", "JVBERi0xLjQgb25lIg==")),
              "A receipt attachment is invalid or its checksum does not match.");
    EXPECT_EQ(readText(replaced("\"checked\"", "\"Checked\"")), "decoding");
    // The search text has no blank after the colon, so it rests on the compact form in which write
    // puts its JSON.
    EXPECT_EQ(readText(replaced("\"schema\":1", "\"schema\":2")),
              "This handoff needs a newer version of wexlet. Your files have not been changed.");
    // Without its closing brace the document is incomplete; the next case has one character too
    // many after it.
    EXPECT_EQ(readText(good.substr(0, good.size() - 1)), "decoding");
    EXPECT_EQ(readText(good + "x"), "decoding");
}

TEST(CompanionHandoff, ReadingChecksTheRecordedSizeBeforeReading) {
    TemporaryFolder folder;
    const std::string tooLarge = "Handoff files must be smaller than 200 MB. Send fewer receipts at a time.";
    auto readSized = [&](std::uintmax_t size) -> std::string {
        const auto file = folder / ("sized-" + std::to_string(size));
        // resize_file needs an existing file, so an empty one is made first; growing it fills it
        // with zero bytes, which are no JSON.
        testfiles::writeFile(file, "");
        std::filesystem::resize_file(file, size);  // sparse: nothing is written
        try {
            CompanionHandoff::read(file);
            return "read";
        } catch (const CompanionError& error) {
            return error.what();
        } catch (const DecodingError&) {
            return "decoding";
        }
    };
    // The limit itself is still allowed: 200,000,001 bytes are refused with the size sentence,
    // while 200,000,000 get as far as the decoder.
    EXPECT_EQ(readSized(200'000'001), tooLarge);
    EXPECT_EQ(readSized(200'000'000), "decoding");  // accepted by size, then decoded
}

// The words after the colon are the system's own text for the error, so a missing file, a folder
// and a locked file each give their reason. The empty file has its own sentence and does not end
// as a decoding error.
TEST(CompanionHandoff, AnEmptyOrUnreadableFileIsToldWhatItIs) {
    TemporaryFolder folder;
    testfiles::writeFile(folder / "empty.wexlet", "");
    testfiles::writeFile(folder / "locked.wexlet", "{}");
    std::filesystem::permissions(folder / "locked.wexlet", std::filesystem::perms::none);
    const bool lockedIsUnreadable = ::access((folder / "locked.wexlet").c_str(), R_OK) != 0;  // not so for root
    struct Case {
        std::filesystem::path file;
        std::string sentence;
    };
    std::vector<Case> cases{
        {folder / "empty.wexlet", "This handoff file is empty. Prepare the handoff again and send the new file."},
        {folder / "missing.wexlet", "This handoff file could not be read: No such file or directory."},
        {folder.path(), "This handoff file could not be read: Is a directory."},
    };
    // Added only where the lock really holds; a process that may read the file regardless would
    // get its "{}" and a different outcome.
    if (lockedIsUnreadable) cases.push_back({folder / "locked.wexlet", "This handoff file could not be read: Permission denied."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            CompanionHandoff::read(c.file);
            // Records a failure without leaving the loop, so the remaining files are still tried.
            ADD_FAILURE() << "read";
        } catch (const CompanionError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence);
        }
    }
    std::filesystem::permissions(folder / "locked.wexlet", std::filesystem::perms::owner_all);
}

TEST(CompanionHandoff, WrittenFilesAreTheOwnersAlone) {
    TemporaryFolder folder;
    const auto file = folder / "wexlet-Mac-library.wexlet";
    const mode_t mask = ::umask(0);  // the mode must not rest on the process's mask
    receiptsHandoff().write(file);
    ::umask(mask);
    // Compares all nine permission bits, so a right for group or others fails the test just as a
    // missing owner right does.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A draft receipt makes the handoff invalid, and write must refuse it before it touches the file
// already there.
TEST(CompanionHandoff, RefusedWriteLeavesTheEarlierFile) {
    TemporaryFolder folder;
    const auto file = folder / "receipts.wexlet";
    testfiles::writeFile(file, "earlier");
    CompanionHandoff invalid = receiptsHandoff();
    invalid.receipts[0].receipt.review = ReceiptReview::draft;
    EXPECT_THROW(invalid.write(file), CompanionError);
    EXPECT_EQ(testfiles::readFile(file), "earlier");
    // The earlier file is the sole entry, so the refused write left no second file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// This limit counts the encoded JSON, not the originals: Base64 turns 3 bytes into 4 characters,
// so three originals of about 50 MB each come close to 200 MB although each one is within its own
// limit.
TEST(CompanionHandoff, WriteRefusesAnEncodingOverTwoHundredMillionBytes) {
    TemporaryFolder folder;
    const auto file = folder / "receipts.wexlet";
    testfiles::writeFile(file, "earlier");
    // Three originals of just under 50 MB each, then a merchant name that brings the
    // encoded file to exactly one byte over the limit.
    const std::string original(49'999'000, 'r');
    std::vector<ReceiptAttachment> attachments;
    for (int i = 0; i < 3; ++i) attachments.push_back(attachment("Shop", original));
    CompanionHandoff handoff(macLibrary, std::move(attachments));
    // Encoding this small copy measures everything except the originals without building the full
    // text first. Its hashes no longer fit, which does not matter because it is never validated or
    // written.
    CompanionHandoff small = handoff;
    for (auto& a : small.receipts) a.original = BinaryData("rrr");
    // Each group of 3 bytes, the last one possibly incomplete, becomes 4 characters: (49,999,000 +
    // 2) / 3 = 16,666,334 groups, or 66,665,336 characters, and 199,996,008 for all three. That
    // leaves 3,993 for the rest of the JSON and the padding.
    const std::size_t encodedOriginals = 3 * ((original.size() + 2) / 3 * 4);
    // Each "rrr" was encoded as 4 characters, which are taken off again.
    const std::size_t rest = encodeJsonText(small).size() - 3 * 4;
    // The subtraction below is unsigned; if the sum were already above the target, it would wrap
    // round to an enormous length.
    ASSERT_LT(rest + encodedOriginals, 200'000'001u);
    // The letter p needs no escape in JSON, so each one lengthens the file by exactly one byte.
    handoff.receipts[0].receipt.merchant += std::string(200'000'001 - rest - encodedOriginals, 'p');
    ASSERT_EQ(encodeJsonText(handoff).size(), 200'000'001u);
    try {
        handoff.write(file);
        ADD_FAILURE() << "written";
    } catch (const CompanionError& error) {
        EXPECT_EQ(std::string(error.what()), "Select fewer receipts; this handoff exceeds 200 MB.");
    }
    // The size is refused before the target is replaced, so the earlier content and the single
    // folder entry must both remain.
    EXPECT_EQ(testfiles::readFile(file), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}
