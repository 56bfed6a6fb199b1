/*
 * Checks how a computer's library and a phone exchange data through CompanionBridge: snapshot()
 * goes out to the phone, applying() merges the receipts that come back, and locked() and
 * fingerprint() supply the facts both depend on. The tests start from library(), a fixed set of
 * transactions, quarters, tags and owners, and feed it handoffs built by phoneReceipt() and
 * handoff(). Fingerprints tie the two directions together: an import stores one as the receipt's
 * baseline, and later snapshots and imports compare against it to tell whether the receipt was
 * edited since. Refusals go through refusal(), which returns the message and also checks that the
 * library it was given did not change.
 */
#include <gtest/gtest.h>

#include <functional>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Errors.hpp"

using namespace wexlet;

namespace {

// The text must be a well-formed UUID, because the parse result is dereferenced without a check.
UUID id(const char* text) { return *UUID::parse(text); }

// Fixed ids let a test name a record of library() directly. Cases that need an id the library does
// not hold use UUID::random() instead.
const UUID macLibrary = id("AAAAAAAA-0000-4000-8000-000000000001");
const UUID ownerSam = id("AAAAAAAA-0000-4000-8000-0000000000A1");
const UUID ownerArchived = id("AAAAAAAA-0000-4000-8000-0000000000A2");
const UUID cardSource = id("AAAAAAAA-0000-4000-8000-0000000000B1");
const UUID t1 = id("10000000-0000-4000-8000-000000000001");        // AUD, open
const UUID t2 = id("10000000-0000-4000-8000-000000000002");        // AUD, open
const UUID tExcluded = id("10000000-0000-4000-8000-000000000003");
const UUID tNZD = id("10000000-0000-4000-8000-000000000004");
const UUID tRecorded = id("10000000-0000-4000-8000-000000000005");  // in a locked quarter's rows
const UUID tJune = id("10000000-0000-4000-8000-000000000006");      // Business, 30 June 2025
const UUID tJuly = id("10000000-0000-4000-8000-000000000007");      // Business, 1 July 2025
const UUID tLowerCase = id("10000000-0000-4000-8000-000000000008"); // business, June 2025
const UUID tOpenQuarter = id("10000000-0000-4000-8000-000000000009");  // Business, in an unlocked quarter

// Builds an ordinary 25.00 debit. The description and merchant come from the end of the
// 36-character id, so t1 gives "EFTPOS 000001" and "Merchant 01", and a failed comparison shows
// which transaction it was.
Transaction transaction(const UUID& tid, Date date, std::vector<std::string> tags, std::string currency = "AUD") {
    Transaction t;
    t.id = tid;
    t.source.fileID = id("20000000-0000-4000-8000-000000000001");
    t.source.batchID = id("30000000-0000-4000-8000-000000000001");
    t.source.filename = "March.csv";
    t.source.date = date;
    t.source.description = "EFTPOS " + tid.text().substr(30);
    t.source.amount = -2500;
    t.source.account = "Everyday";
    t.merchant = "Merchant " + tid.text().substr(34);
    t.currency = std::move(currency);
    t.tags = std::move(tags);
    // The fraction .125 is exact in binary, so a change in this time after saving and reading is a
    // real loss and not rounding.
    t.modifiedAt = Date{760'000'000.125};
    return t;
}

// The order of the transactions matters: tests reach t1 as index 0, and the snapshot test counts
// positions after the excluded row at index 2 has dropped out. Add new rows at the end, or those
// indexes shift.
AppData library() {
    AppData data;
    data.companionLibraryID = macLibrary;
    Transaction excluded = transaction(tExcluded, Calendar::date(2025, 3, 4), {});
    excluded.excluded = true;
    // Dated August 2024 and tagged Personal, this row has neither the date nor the tag that would
    // lock it. Its copy in the locked quarter's snapshotRows below is the sole reason it counts as
    // locked.
    Transaction recorded = transaction(tRecorded, Calendar::date(2024, 8, 1), {"Personal"});
    data.transactions = {transaction(t1, Calendar::date(2025, 3, 4), {"Tax"}),
                         transaction(t2, Calendar::date(2025, 3, 5), {}),
                         excluded,
                         transaction(tNZD, Calendar::date(2025, 3, 4), {}, "NZD"),
                         recorded,
                         transaction(tJune, Calendar::date(2025, 6, 30, 23, 59, 59), {"Fuel", "Business"}),
                         transaction(tJuly, Calendar::date(2025, 7, 1), {"Business"}),
                         transaction(tLowerCase, Calendar::date(2025, 6, 1), {"business"}),
                         transaction(tOpenQuarter, Calendar::date(2025, 3, 1), {"Business"})};
    // The year is the one in which the July to June financial year starts, so year 2024 with
    // quarter 4 covers April to June 2025. That puts tJune, on 30 June 2025, inside and tJuly, one
    // day later, outside.
    BASPeriod lockedQuarter;
    lockedQuarter.year = 2024;
    lockedQuarter.quarter = 4;
    lockedQuarter.locked = true;
    lockedQuarter.snapshotRows = {recorded};
    // Quarter 3 of 2024 covers January to March 2025. It records t2 and its dates take in
    // tOpenQuarter, but it is not locked, so neither of them may be reported as locked.
    BASPeriod openQuarter;
    openQuarter.year = 2024;
    openQuarter.quarter = 3;
    openQuarter.snapshotRows = {transaction(t2, Calendar::date(2025, 3, 5), {})};
    data.periods = {openQuarter, lockedQuarter};
    // Two records spell the same tag differently. The last number is the order, so "TAX" with 1
    // comes before "Tax" with 2 although it stands second here, and it is the spelling that
    // snapshots and imports must use.
    data.tags = {{UUID::random(), "Tax", "green", "", false, 2}, {UUID::random(), "TAX", "red", "", false, 1}};
    WorkflowData& workflow = data.editWorkflow();
    // The second owner is archived. Snapshots still list it and imports still accept it, which the
    // tests below rely on.
    workflow.owners = {{ownerSam, "Sam", "Person", false}, {ownerArchived, "Old Co", "Business", true}};
    FinancialSource card;
    card.id = cardSource;
    card.ownerID = ownerSam;
    card.name = "Visa 1234";
    workflow.sources = {card};
    return data;
}

// The hash is taken from the original's text, so the same text has to be passed to handoff() or
// the attachment check refuses the file. Two calls must give receipts with different ids, which
// the duplicate-original case depends on. The upper-case .JPG lets the import test see that the
// stored path gets a lower-case extension.
MobileReceipt phoneReceipt(const std::string& original, const std::string& merchant = "Officeworks") {
    MobileReceipt r("Scan " + merchant + ".JPG", CompanionValue::hash(original), "AUD");
    r.merchant = merchant;
    r.day = "2025-03-04";
    r.amount = -2500;
    r.gst = 227;
    r.abn = "12 345 678 901";
    r.invoice = "INV-7";
    r.text = "TAX INVOICE";
    r.notes = "Printer paper";
    r.review = ReceiptReview::checked;
    r.capture = CaptureState::extracted;
    r.revision = 2;
    r.exportedRevision = 2;
    r.issue = "ignored on the Mac";
    r.createdAt = Date{762'000'000.987654};
    r.modifiedAt = Date{762'000'100.5};
    return r;
}

// Pairs each receipt with the bytes of its original and checks nothing itself. A test can
// therefore build a handoff with a wrong checksum or library id and have the refusal come from
// applying().
CompanionHandoff handoff(std::vector<std::pair<MobileReceipt, std::string>> receipts, UUID library = macLibrary) {
    std::vector<ReceiptAttachment> attachments;
    for (auto& [receipt, original] : receipts) attachments.push_back({receipt, BinaryData(original)});
    return CompanionHandoff(library, std::move(attachments));
}

// Looks the receipt up by id because an import can move it within the list. The reference points
// into the given library, so that library must outlive it.
const Receipt& receiptOf(const AppData& data, const UUID& rid) {
    const Receipt* found = data.receipts.find_if([&](const Receipt& r) { return r.id == rid; });
    if (!found) throw std::runtime_error("no such receipt");
    return *found;
}

// The id must exist in the library, since the search result is dereferenced unchecked. Like
// receiptOf(), it returns a reference into the library.
const Transaction& transactionOf(const AppData& data, const UUID& tid) {
    return *data.transactions.find_if([&](const Transaction& t) { return t.id == tid; });
}

// Returns the text of the error, or an empty string when the handoff was accepted, so comparing
// with the expected message also catches a refusal that did not happen. Either of the two error
// types counts; another exception escapes and fails the test.
std::string refusal(const CompanionHandoff& h, const AppData& data) {
    const std::string before = encodeJsonText(data);
    std::string message;
    try {
        CompanionBridge::applying(h, data);
    } catch (const AppError& error) {
        message = error.what();
    } catch (const CompanionError& error) {
        message = error.what();
    }
    // Reached with or without an error. Comparing the encoded text covers the whole library, so a
    // half-finished merge that leaked into the argument would show here.
    EXPECT_EQ(encodeJsonText(data), before) << "the given library changed";
    return message;
}

}  // namespace

// ---- snapshot, locked, fingerprint -----------------------------------------------------

TEST(CompanionBridge, SnapshotNeedsACompanionIdentity) {
    AppData empty;
    try {
        CompanionBridge::snapshot(empty);
        // Without this line the test would pass when no exception is thrown, because the check of
        // the message sits in the handler.
        ADD_FAILURE() << "made a snapshot";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "Create a companion library identity first.");
    }
}

TEST(CompanionBridge, SnapshotCarriesWhatThePhoneNeeds) {
    AppData data = library();
    data.transactions.edit(0).ownerID = ownerSam;
    data.transactions.edit(0).financialSourceID = cardSource;
    data.transactions.edit(0).receiptIDs = {id("60000000-0000-4000-8000-000000000001")};
    Rule rule;
    // The rule's tags are one comma-separated text with stray spaces and two spellings of one
    // word. The expected list has a single trimmed "Apple", while "zebra crossing" keeps its small
    // z.
    rule.addTags = "zebra crossing, apple ,Apple";
    data.rules = {rule};
    Receipt macReceipt;
    macReceipt.tags = {"Éclair", "Fuel"};
    data.receipts = {macReceipt};

    const Date before = Date::now();
    const LibrarySnapshot snapshot = CompanionBridge::snapshot(data);
    EXPECT_EQ(snapshot.id, macLibrary);
    EXPECT_EQ(snapshot.name, "wexlet Mac library");
    EXPECT_GE(snapshot.generatedAt, before);
    // An assertion that stops the test, because the lines below index into the list. Nine
    // transactions less the excluded one leave eight.
    ASSERT_EQ(snapshot.transactions.size(), data.transactions.size() - 1);  // not the excluded one
    const CompanionTransaction& first = snapshot.transactions[0];
    EXPECT_EQ(first, (CompanionTransaction{t1, data.transactions[0].merchant, data.transactions[0].source.description,
                                           "2025-03-04", -2500, "AUD", {"Tax"}, ownerSam, cardSource, false,
                                           {id("60000000-0000-4000-8000-000000000001")}}));
    for (const auto& t : snapshot.transactions) EXPECT_NE(t.id, tExcluded);
    // Index 4 is tJune: with the excluded row gone the order is t1, t2, tNZD, tRecorded, tJune.
    // Its time is 23:59:59, so a conversion to a zone ahead of UTC would move it to 1 July and
    // into another quarter.
    EXPECT_EQ(snapshot.transactions[4].day, "2025-06-30");  // the UTC day, whatever the local zone
    // Tag records first (by order), then uses; one spelling per folded name; code-point order.
    EXPECT_EQ(snapshot.tags, (std::vector<std::string>{"Apple", "Business", "Fuel", "Personal", "TAX", "zebra crossing",
                                                       "Éclair"}));
    // The expected order is the library's own, and the archived owner is included, so receipts
    // that name it can still be matched on the phone.
    EXPECT_EQ(snapshot.owners, (std::vector<CompanionPerson>{{ownerSam, "Sam"}, {ownerArchived, "Old Co"}}));
    EXPECT_EQ(snapshot.sources, (std::vector<CompanionPerson>{{cardSource, "Visa 1234"}}));
    // The receipt added above has no companion revision, so it must not be offered to the phone as
    // an imported one.
    EXPECT_TRUE(snapshot.receiptRevisions.empty());
    EXPECT_NO_THROW(CompanionHandoff(snapshot).validated(macLibrary));

    // The workflow is optional. Without it the owner and source lists are empty and the snapshot
    // is still made.
    data.workflow.reset();
    const LibrarySnapshot bare = CompanionBridge::snapshot(data);
    EXPECT_TRUE(bare.owners.empty() && bare.sources.empty());

    // With every transaction excluded the snapshot has no rows, and it must still pass the
    // validation that a receiver applies.
    data.transactions.modify_if([](const Transaction&) { return true; }, [](Transaction& t) { t.excluded = true; });
    const LibrarySnapshot none = CompanionBridge::snapshot(data);
    EXPECT_TRUE(none.transactions.empty());
    EXPECT_NO_THROW(CompanionHandoff(none).validated(macLibrary));
}

TEST(CompanionBridge, LockedFollowsRecordedRowsThenBusinessTagAndQuarter) {
    const AppData data = library();
    struct Case {
        const char* name;
        UUID transaction;
        bool locked;
    };
    // Two separate rules lock a transaction: being recorded in a locked quarter, whatever its tag
    // or date, or carrying the exact tag "Business" with a date in a locked quarter. Each false
    // row misses one part: the date, the tag's capital letter, or the lock itself. An unknown id
    // is not locked and raises no error.
    const Case cases[] = {
        {"recorded in a locked quarter without the business tag", tRecorded, true},
        {"Business, 30 June 2025 (Q4 FY2024)", tJune, true},
        {"Business, 1 July 2025", tJuly, false},
        {"business in lower case", tLowerCase, false},
        {"recorded in an unlocked quarter", t2, false},
        {"Business in a quarter that is not locked", tOpenQuarter, false},
        {"unknown id", UUID::random(), false},
    };
    const LibrarySnapshot snapshot = CompanionBridge::snapshot(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompanionBridge::locked(c.transaction, data), c.locked);
        // The flag sent to the phone has to agree with locked(). The unknown id matches no row
        // here, so for that case this loop checks nothing.
        for (const auto& t : snapshot.transactions)
            if (t.id == c.transaction) {
                EXPECT_EQ(t.locked, c.locked);
            }
    }
    // A recorded row counts even when the transaction is gone from the library.
    AppData removed = data;
    removed.transactions.erase_if([](const Transaction& t) { return t.id == tRecorded; });
    EXPECT_TRUE(CompanionBridge::locked(tRecorded, removed));
}

TEST(CompanionBridge, FingerprintSurvivesEveryRoundTripOfTheLibrary) {
    AppData data = library();
    Receipt receipt;
    receipt.companionRevision = 2;
    receipt.companionCurrency = "AUD";
    receipt.filename = "Scan.jpg";
    // Quotes, a slash, accented letters, a dash and a tab are characters that JSON writers may
    // escape differently. The fingerprint must come out the same after they have been written and
    // read.
    receipt.merchant = "Café \"Bleu\" / Ünïcode \u2014 tab\there";
    receipt.date = Calendar::date(2025, 3, 4);
    receipt.createdAt = Date::now();  // a fraction of a second
    receipt.gst = 227;
    receipt.tags = {"Tax"};
    receipt.transactionID = t1;
    // Set after the other fields, because the fingerprint covers them; a field changed after this
    // point would make the receipt look edited.
    receipt.companionBaseline = CompanionBridge::fingerprint(receipt);
    data.receipts = {receipt};

    const std::string original = *receipt.companionBaseline;
    EXPECT_EQ(original.size(), 64u);
    EXPECT_EQ(original.find_first_not_of("0123456789abcdef"), std::string::npos);
    AppData current = data;
    std::string text = encodeJsonText(current);
    // Each trip starts from the text of the one before, so a small drift, such as a date losing
    // digits, would show as a difference in the text or the fingerprint.
    for (int trip = 0; trip < 3; ++trip) {
        SCOPED_TRACE(trip);
        current = decodeJson<AppData>(std::string_view(text));
        EXPECT_EQ(CompanionBridge::fingerprint(current.receipts[0]), original);
        const std::string again = encodeJsonText(current);
        EXPECT_EQ(again, text);
        text = again;
    }
    // The same record written by another writer (keys in another order, dates in
    // exponent form) gives the same fingerprint.
    Json reordered = Json::object();
    const Json written = encodeJson(receipt);
    for (auto it = written.rbegin(); it != written.rend(); ++it) reordered[it.key()] = it.value();
    std::string otherWriter = reordered.dump();
    // The receipt's date is midnight, a whole number of seconds, so the cast drops nothing. The
    // opening quote in the search text keeps it from matching the end of a longer key.
    const std::string date = "\"date\":" + std::to_string(static_cast<long long>(receipt.date.seconds));
    ASSERT_NE(otherWriter.find(date), std::string::npos);
    char exponent[40];
    // Twelve decimals in exponent form give 13 significant digits, more than a whole second count
    // of this size needs, so the value is unchanged and its spelling alone differs.
    std::snprintf(exponent, sizeof exponent, "\"date\":%.12e", receipt.date.seconds);
    otherWriter.replace(otherWriter.find(date), date.size(), exponent);
    EXPECT_EQ(CompanionBridge::fingerprint(decodeJson<Receipt>(otherWriter)), original);
    EXPECT_EQ(CompanionBridge::snapshot(current).receiptRevisions.at(receipt.id.text()), 2);

    // The baseline itself does not count; every other field does.
    Receipt changed = receipt;
    changed.companionBaseline = "something else";
    EXPECT_EQ(CompanionBridge::fingerprint(changed), original);
    changed.companionBaseline.reset();
    EXPECT_EQ(CompanionBridge::fingerprint(changed), original);
    changed.id = UUID::random();
    EXPECT_NE(CompanionBridge::fingerprint(changed), original);
    changed = receipt;
    changed.companionCurrency = "NZD";
    EXPECT_NE(CompanionBridge::fingerprint(changed), original);
    changed = receipt;
    // One microsecond is enough to change the fingerprint, so times must be stored at least that
    // precisely or an untouched receipt would later be taken for an edited one.
    changed.createdAt = changed.createdAt.adding(1e-6);
    EXPECT_NE(CompanionBridge::fingerprint(changed), original);
}

TEST(CompanionBridge, SnapshotListsOnlyPhoneReceiptsUnchangedSinceImport) {
    AppData data = library();
    Receipt untouched;
    untouched.companionRevision = 3;
    untouched.companionBaseline = CompanionBridge::fingerprint(untouched);
    Receipt edited;
    edited.companionRevision = 2;
    // The baseline is taken before the note changes, which is how an edit after import looks. The
    // next two receipts each lack one half of the pair, baseline or revision, and are left out of
    // the snapshot too.
    edited.companionBaseline = CompanionBridge::fingerprint(edited);
    edited.notes = "changed on the Mac";
    Receipt withoutBaseline;
    withoutBaseline.companionRevision = 1;
    Receipt macOnly;
    macOnly.companionBaseline = CompanionBridge::fingerprint(macOnly);
    data.receipts = {untouched, edited, withoutBaseline, macOnly};
    EXPECT_EQ(CompanionBridge::snapshot(data).receiptRevisions,
              (std::map<std::string, std::int64_t>{{untouched.id.text(), 3}}));
}

// ---- applying a receipts handoff ------------------------------------------------------

TEST(CompanionBridge, ImportBuildsTheReceiptFromThePhoneRecord) {
    const AppData data = library();
    MobileReceipt phone = phoneReceipt("%PDF office");
    phone.tags = {" office supplies ", "tax", "tax"};
    // Using the archived owner shows that an owner needs to exist, not to be active, for the
    // import to accept it.
    phone.ownerID = ownerArchived;
    phone.sourceID = cardSource;
    phone.transactionID = t1;
    phone.rejectedMatches = {t2};
    const AppData result = CompanionBridge::applying(handoff({{phone, "%PDF office"}}), data);

    ASSERT_EQ(result.receipts.size(), 1u);
    const Receipt& r = result.receipts[0];
    EXPECT_EQ(r.companionRevision, 2);
    EXPECT_EQ(r.companionCurrency, "AUD");
    EXPECT_EQ(r.id, phone.id);
    EXPECT_EQ(r.filename, phone.filename);
    EXPECT_EQ(r.storedPath, "Receipts/Companion/" + phone.id.text() + ".jpg");
    EXPECT_EQ(r.sha256, phone.hash);
    EXPECT_EQ(r.merchant, "Officeworks");
    EXPECT_EQ(r.date, Calendar::date(2025, 3, 4));
    EXPECT_EQ(r.amount, -2500);
    EXPECT_EQ(r.gst, 227);
    EXPECT_EQ(r.abn, phone.abn);
    EXPECT_EQ(r.invoice, "INV-7");
    EXPECT_EQ(r.text, "TAX INVOICE");
    EXPECT_EQ(r.notes, "Printer paper");
    // " office supplies " is new to the library, so it is trimmed and gets a capital first letter.
    // "tax" takes the library's "TAX", and the repeated tag stays repeated.
    EXPECT_EQ(r.tags, (std::vector<std::string>{"Office supplies", "TAX", "TAX"}));  // the library's spelling
    EXPECT_TRUE(r.category.empty() && r.allocations.empty());
    EXPECT_EQ(r.transactionID, t1);
    EXPECT_EQ(r.rejectedMatches, std::vector<UUID>{t2});
    EXPECT_EQ(r.confidence, "Details checked on iPhone");
    EXPECT_FALSE(r.documentType);
    EXPECT_EQ(r.ownerID, ownerArchived);
    EXPECT_EQ(r.financialSourceID, cardSource);
    EXPECT_EQ(r.createdAt, phone.createdAt);
    // The stored baseline must equal the fingerprint of the finished receipt. If it were computed
    // before the last field was set, the next import would refuse the receipt as edited.
    EXPECT_EQ(r.companionBaseline, CompanionBridge::fingerprint(r));

    EXPECT_EQ(transactionOf(result, t1).receiptIDs, std::vector<UUID>{phone.id});
    EXPECT_TRUE(transactionOf(data, t1).receiptIDs.empty());  // the given library is untouched
    // Nothing else about the transaction changes, its modification time included.
    Transaction expected = transactionOf(data, t1);
    expected.receiptIDs = {phone.id};
    EXPECT_TRUE(valuesEqual(transactionOf(result, t1), expected));
    EXPECT_EQ(result.transactions.size(), data.transactions.size());
    // Starts at 1 because index 0 is t1, the one transaction the match was allowed to change.
    for (std::size_t i = 1; i < result.transactions.size(); ++i)
        EXPECT_TRUE(result.transactions.sameRecord(i, data.transactions, i));
}

TEST(CompanionBridge, TagsIntroducedByAnEarlierAttachmentAreReused) {
    AppData data = library();
    MobileReceipt first = phoneReceipt("%PDF first");
    first.tags = {"office supplies"};
    MobileReceipt second = phoneReceipt("%PDF second", "Bunnings");
    second.tags = {"OFFICE SUPPLIES ", "hardware"};
    // Attachments are handled in order: the first brings in "Office supplies", and the second's
    // "OFFICE SUPPLIES " then takes that spelling instead of adding its own.
    AppData result = CompanionBridge::applying(handoff({{first, "%PDF first"}, {second, "%PDF second"}}), data);
    EXPECT_EQ(receiptOf(result, first.id).tags, std::vector<std::string>{"Office supplies"});
    EXPECT_EQ(receiptOf(result, second.id).tags, (std::vector<std::string>{"Office supplies", "Hardware"}));

    // A library spelling wins over the phone's, wherever it was used first.
    Receipt macReceipt;
    macReceipt.tags = {"OFFICE supplies"};
    data.receipts = {macReceipt};
    // Applied to data and not to the earlier result, so the spelling from the first import is not
    // in play and the receipt added here decides.
    result = CompanionBridge::applying(handoff({{first, "%PDF first"}}), data);
    EXPECT_EQ(receiptOf(result, first.id).tags, std::vector<std::string>{"OFFICE supplies"});
    Rule rule;
    rule.addTags = "Office Supplies";
    // The receipts are emptied so that the rule is the one place left in the library with this
    // tag.
    data.receipts = {};
    data.rules = {rule};
    result = CompanionBridge::applying(handoff({{first, "%PDF first"}}), data);
    EXPECT_EQ(receiptOf(result, first.id).tags, std::vector<std::string>{"Office Supplies"});
}

TEST(CompanionBridge, TheSameHandoffTwiceGivesAnIdenticalLibrary) {
    MobileReceipt phone = phoneReceipt("%PDF twice");
    phone.transactionID = t1;
    // The handoff is built once and reused, because building the second receipt again would give
    // it another id and turn the repeat into a duplicate original.
    const CompanionHandoff h = handoff({{phone, "%PDF twice"}, {phoneReceipt("%PDF other", "Bunnings"), "%PDF other"}});
    const AppData once = CompanionBridge::applying(h, library());
    const AppData twice = CompanionBridge::applying(h, once);
    EXPECT_EQ(encodeJsonText(twice), encodeJsonText(once));
    // Also after the library was saved and read back.
    const AppData reread = decodeJson<AppData>(encodeJsonText(once));
    // Reading back must reproduce the fingerprints exactly, or this import would be refused as an
    // edit on the computer.
    EXPECT_EQ(encodeJsonText(CompanionBridge::applying(h, reread)), encodeJsonText(once));
}

TEST(CompanionBridge, ANewerRevisionReplacesTheReceiptAndMovesItsMatch) {
    MobileReceipt phone = phoneReceipt("%PDF revised");
    phone.transactionID = t1;
    MobileReceipt other = phoneReceipt("%PDF other", "Bunnings");
    AppData data = CompanionBridge::applying(handoff({{phone, "%PDF revised"}, {other, "%PDF other"}}), library());
    // A copy, not a reference, because the baseline in data is replaced two lines below.
    const Receipt before = receiptOf(data, phone.id);
    data.receipts.edit(0).storedPath = "Receipts/Companion/kept-path.jpg";
    // The path change would otherwise count as an edit and the revision would be refused. Renewing
    // the baseline makes the receipt look as if it had been imported with that path.
    data.receipts.edit(0).companionBaseline = CompanionBridge::fingerprint(data.receipts[0]);

    MobileReceipt revised = phone;
    revised.revision = 3;
    revised.notes = "Moved to the right transaction";
    revised.transactionID = t2;
    const AppData result = CompanionBridge::applying(handoff({{revised, "%PDF revised"}}), data);
    ASSERT_EQ(result.receipts.size(), 2u);
    EXPECT_EQ(result.receipts[1].id, phone.id);  // moved to the end
    EXPECT_EQ(result.receipts[1].storedPath, "Receipts/Companion/kept-path.jpg");
    EXPECT_EQ(result.receipts[1].companionRevision, 3);
    EXPECT_EQ(result.receipts[1].notes, "Moved to the right transaction");
    EXPECT_NE(result.receipts[1].companionBaseline, before.companionBaseline);
    EXPECT_EQ(result.receipts[1].companionBaseline, CompanionBridge::fingerprint(result.receipts[1]));
    EXPECT_TRUE(transactionOf(result, t1).receiptIDs.empty());
    EXPECT_EQ(transactionOf(result, t2).receiptIDs, std::vector<UUID>{phone.id});

    // Unmatched on the phone: listed by no transaction.
    MobileReceipt unmatched = revised;
    unmatched.revision = 4;
    unmatched.transactionID.reset();
    const AppData cleared = CompanionBridge::applying(handoff({{unmatched, "%PDF revised"}}), result);
    for (const auto& t : cleared.transactions) EXPECT_TRUE(t.receiptIDs.empty());

    MobileReceipt older = phone;
    older.revision = 1;
    // Compared with data, which holds revision 2, so revision 1 is refused rather than skipped.
    EXPECT_EQ(refusal(handoff({{older, "%PDF revised"}}), data),
              "This receipt file contains an older revision. Export a new handoff from the iPhone.");
}

TEST(CompanionBridge, ARefusedHandoffChangesNothing) {
    const AppData base = library();
    MobileReceipt imported = phoneReceipt("%PDF imported", "Officeworks");
    imported.transactionID = t1;
    AppData withImport = CompanionBridge::applying(handoff({{imported, "%PDF imported"}}), base);

    MobileReceipt fresh = phoneReceipt("%PDF fresh", "JB Hi-Fi");
    struct Case {
        const char* name;
        // Each case bends one good starting point through up to three handles: the library, the
        // receipts of the handoff and the library id the handoff claims.
        std::function<void(AppData&, std::vector<std::pair<MobileReceipt, std::string>>&, UUID&)> change;
        std::string message;
    };
    const auto matchesOn = [&](UUID target) {
        // The target is captured by value because the returned function runs later, after
        // matchesOn() has ended.
        return [target](AppData&, std::vector<std::pair<MobileReceipt, std::string>>& r, UUID&) {
            r[0].first.transactionID = target;
        };
    };
    const std::string matchRefused =
        "A matched transaction is missing, excluded, locked or has another currency. Refresh the snapshot and check "
        "the match.";
    const Case cases[] = {
        {"no companion identity",
         [](AppData& d, auto& r, UUID&) {
             d.companionLibraryID.reset();
             r.clear();  // refused before the file's own checks
         },
         "Export this computer's library snapshot to your iPhone first."},
        {"another Mac library", [](AppData&, auto&, UUID& library) { library = UUID::random(); },
         "This file belongs to a different wexlet library. It has not been merged."},
        {"an attachment check", [](AppData&, auto& r, UUID&) { r[0].second += "!"; },
         "A receipt attachment is invalid or its checksum does not match."},
        {"deleted on the Mac",
         [&](AppData& d, auto&, UUID&) { d.companionDeletedIDs = std::vector<UUID>{fresh.id}; },
         "A receipt in this handoff was deleted on this computer. It will not be recreated automatically."},
        {"original already stored under another id",
         [&](AppData& d, auto&, UUID&) {
             Receipt existing;
             existing.sha256 = fresh.hash;
             d.receipts.push_back(existing);
         },
         "The original for JB Hi-Fi already exists with another ID. Resolve this duplicate on this computer; nothing was "
         "imported."},
        {"the same original twice in one handoff",
         [&](AppData&, auto& r, UUID&) {
             // The twin has its own id but the same bytes. The library holds no such receipt
             // beforehand, so the check must also see receipts taken from the same handoff; the
             // message names the twin, the second of the two.
             MobileReceipt twin = phoneReceipt("%PDF fresh", "Twin");
             r.push_back({twin, "%PDF fresh"});
         },
         "The original for Twin already exists with another ID. Resolve this duplicate on this computer; nothing was "
         "imported."},
        {"same id, another original",
         [&](AppData& d, auto&, UUID&) {
             Receipt existing;
             existing.id = fresh.id;
             existing.sha256 = std::string(64, '0');
             // The revision marks the record as coming from the phone, so the differing hash is
             // the one cause of the conflict. The next case turns this round: equal hash, no
             // revision.
             existing.companionRevision = 1;
             d.receipts.push_back(existing);
         },
         "Receipt identity conflict. No records were imported."},
        {"same id on a receipt added on the Mac",
         [&](AppData& d, auto&, UUID&) {
             Receipt existing;
             existing.id = fresh.id;
             existing.sha256 = fresh.hash;
             d.receipts.push_back(existing);
         },
         "Receipt identity conflict. No records were imported."},
        {"owner no longer on the Mac", [](AppData&, auto& r, UUID&) { r[0].first.ownerID = UUID::random(); },
         "The receipt owner no longer exists. Refresh the iPhone's snapshot of this computer's library."},
        {"owner in a library without workflow",
         [](AppData& d, auto& r, UUID&) {
             d.workflow.reset();
             r[0].first.ownerID = ownerSam;
         },
         "The receipt owner no longer exists. Refresh the iPhone's snapshot of this computer's library."},
        {"source no longer on the Mac", [](AppData&, auto& r, UUID&) { r[0].first.sourceID = ownerSam; },
         "The receipt source no longer exists. Refresh the iPhone's snapshot of this computer's library."},
        {"matched to an excluded transaction", matchesOn(tExcluded), matchRefused},
        {"matched to a locked transaction", matchesOn(tJune), matchRefused},
        {"matched to a recorded row", matchesOn(tRecorded), matchRefused},
        {"matched to a deleted transaction", matchesOn(UUID::random()), matchRefused},
        {"matched to an AUD transaction in NZD",
         [](AppData&, auto& r, UUID&) { r[0].first.currency = "NZD"; r[0].first.transactionID = t1; }, matchRefused},
        {"a good receipt after a refused one",
         [&](AppData&, auto& r, UUID&) {
             // The good receipt goes first and passes, then the second is refused. The import is
             // all or nothing, so the first must not remain either.
             r.insert(r.begin(), {phoneReceipt("%PDF good", "Good"), "%PDF good"});
             r[1].first.ownerID = UUID::random();
         },
         "The receipt owner no longer exists. Refresh the iPhone's snapshot of this computer's library."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Library, receipts and id are made anew for each case, so one case's change cannot reach
        // the next.
        AppData data = base;
        std::vector<std::pair<MobileReceipt, std::string>> receipts{{fresh, "%PDF fresh"}};
        UUID libraryID = macLibrary;
        c.change(data, receipts, libraryID);
        EXPECT_EQ(refusal(handoff(receipts, libraryID), data), c.message);
    }

    // A snapshot that this computer wrote is not a receipts handoff.
    EXPECT_EQ(refusal(CompanionHandoff(CompanionBridge::snapshot(base)), base),
              "Choose a receipt handoff from the iPhone, not a library snapshot from this computer.");

    // Receipts already imported: edited on the Mac, or moved off a quarter locked since.
    const std::string editedOnMac =
        "Officeworks was edited on this computer. No records were overwritten. Reconcile the receipt on this computer "
        "before sending more changes.";
    AppData edited = withImport;
    edited.receipts.edit(0).notes = "Changed on the Mac";
    EXPECT_EQ(refusal(handoff({{imported, "%PDF imported"}}), edited), editedOnMac);  // even the same revision
    AppData unlinked = withImport;
    // Removing the match by hand counts as an edit as well, since the fingerprint includes the
    // linked transaction.
    unlinked.receipts.edit(0).transactionID.reset();
    MobileReceipt newer = imported;
    newer.revision = 3;
    EXPECT_EQ(refusal(handoff({{newer, "%PDF imported"}}), unlinked), editedOnMac);
    AppData lockedSince = withImport;
    BASPeriod quarter;
    quarter.year = 2024;
    quarter.quarter = 3;
    quarter.locked = true;
    // t1 is tagged "Tax", not "Business", so being recorded in this locked quarter is what locks
    // it. The lock does not alter the receipt, so the refusal is about the lock and not about an
    // edit.
    quarter.snapshotRows = {transactionOf(withImport, t1)};
    lockedSince.periods.push_back(quarter);
    EXPECT_EQ(refusal(handoff({{newer, "%PDF imported"}}), lockedSince),
              "A receipt is linked to a locked BAS record. Nothing was changed.");
}

TEST(CompanionBridge, AnUnchangedReceiptIsSkippedBeforeTheLaterChecks) {
    MobileReceipt phone = phoneReceipt("%PDF owned");
    phone.ownerID = ownerSam;
    phone.transactionID = t1;
    const AppData imported = CompanionBridge::applying(handoff({{phone, "%PDF owned"}}), library());
    AppData ownerGone = imported;
    // The missing owner and the excluded transaction would each refuse a new receipt. Neither
    // change touches the receipt itself, so its fingerprint still matches, and with the revision
    // also equal it is skipped before those checks.
    ownerGone.editWorkflow().owners.erase_if([](const OwnerEntity& o) { return o.id == ownerSam; });
    ownerGone.transactions.edit(0).excluded = true;
    const AppData result = CompanionBridge::applying(handoff({{phone, "%PDF owned"}}), ownerGone);
    EXPECT_EQ(encodeJsonText(result), encodeJsonText(ownerGone));
}
