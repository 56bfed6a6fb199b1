/*
 * Covers the checks that tell a user what is still open before a tax or BAS pack is made, and the
 * search terms that help to find expenses. PreparationReadiness returns messages, with an empty
 * list meaning ready; EvidenceReview answers yes or no for one transaction; ExpenseCandidates maps
 * an area name to terms. Most tests start from a row or profile that passes and change one thing,
 * so a failing case points at a single rule.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/exports/EvidenceReview.hpp"
#include "LorrimaxCore/exports/ExpenseCandidates.hpp"
#include "LorrimaxCore/exports/PreparationReadiness.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::row;

namespace {

const std::string unsupported =
    "Unsupported BAS profile: figures are a draft only. This build supports GST-registered quarterly cash-basis "
    "Simpler BAS.";

// Registration is the one setting that has to be changed: the "ready" case shows that the other
// defaults already describe a supported profile.
BusinessProfile supported() {
    BusinessProfile b;
    b.registered = true;
    return b;
}

// The baseline without BAS exceptions. Cases that need an exception copy it and undo one field.
Transaction cleanSale() {
    Transaction t = row(11000, day(2024, 8, 1), TransactionKind::sale);
    t.gst = GSTTreatment::gst;
    t.gstConfirmed = true;
    return t;
}

}  // namespace

TEST(PreparationReadiness, TaxListsEachMessageOnceInCodePointOrder) {
    EXPECT_EQ(PreparationReadiness::tax({}), (std::vector<std::string>{"No transactions in the selected scope"}));

    Transaction untagged = row(-1000, day(2024, 8, 1), TransactionKind::purchase, {});
    untagged.ownerID = UUID::random();
    untagged.financialSourceID = UUID::random();
    Transaction alsoUntagged = untagged;
    // A new ID makes this a second transaction with the same gaps, so the six messages below prove
    // that repeats are merged across rows and not just within one.
    alsoUntagged.id = UUID::random();
    const auto messages = PreparationReadiness::tax(RecordList<Transaction>{untagged, alsoUntagged});
    EXPECT_EQ(messages, (std::vector<std::string>{"Asset treatment needs review", "Choose a tag",
                                                  "Evidence status needs review", "Missing evidence",
                                                  "Tax treatment needs confirmation", "Work allocation needs review"}));

    Transaction ready = row(-1000, day(2024, 8, 1));
    ready.ownerID = UUID::random();
    ready.financialSourceID = UUID::random();
    // Together with the receipt and the confirmed status, these flags settle the points listed for
    // the untagged rows above.
    ready.allocationChecked = ready.assetChecked = ready.evidenceChecked = true;
    ready.receiptIDs = {UUID::random()};
    ready.tax = TaxStatus::confirmed;
    EXPECT_TRUE(PreparationReadiness::tax(RecordList<Transaction>{ready}).empty());
}

TEST(PreparationReadiness, BasProfileAndRows) {
    struct Case {
        const char* name;
        BusinessProfile business;
        RecordList<Transaction> rows;
        std::vector<std::string> expected;
    };
    BusinessProfile unregistered = supported();
    unregistered.registered = false;
    BusinessProfile lowerBasis = supported();
    // Profile texts are compared exactly: neither a different case nor a trailing blank is
    // forgiven.
    lowerBasis.basis = "cash";
    BusinessProfile trailingBlank = supported();
    trailingBlank.frequency = "Quarterly ";
    BusinessProfile accrual = supported();
    accrual.basis = "Accrual";

    // Breaks several rules at once, to show that the message counts transactions and not
    // exceptions: with two more faulty rows and a clean one, the result is 3.
    Transaction fourExceptions = row(500, day(2024, 8, 1), TransactionKind::purchase, {});
    fourExceptions.gst = GSTTreatment::gst;
    Transaction oneException = cleanSale();
    oneException.gstConfirmed = false;
    Transaction another = oneException;
    another.id = UUID::random();

    // The first case expects two messages, so an unsupported profile doesn't cut the row checks
    // short, and the profile message comes first.
    const Case cases[] = {
        {"unregistered and empty", unregistered, {}, {unsupported, "No transactions in scope."}},
        {"basis in lower case", lowerBasis, RecordList<Transaction>{cleanSale()}, {unsupported}},
        {"frequency with a trailing blank", trailingBlank, RecordList<Transaction>{cleanSale()}, {unsupported}},
        {"accrual basis", accrual, RecordList<Transaction>{cleanSale()}, {unsupported}},
        {"ready", supported(), RecordList<Transaction>{cleanSale()}, {}},
        {"one row with an exception keeps the plural wording",
         supported(),
         RecordList<Transaction>{cleanSale(), oneException},
         {"1 transactions have unresolved BAS exceptions."}},
        {"three rows, one with four exceptions",
         supported(),
         RecordList<Transaction>{fourExceptions, oneException, another, cleanSale()},
         {"3 transactions have unresolved BAS exceptions."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreparationReadiness::bas(c.rows, c.business), c.expected);
    }
}

TEST(EvidenceReview, NeedsEvidence) {
    auto expense = [](TaxStatus tax, std::vector<std::string> tags) {
        Transaction t = row(-2500, day(2024, 8, 1), TransactionKind::purchase, std::move(tags));
        t.tax = tax;
        return t;
    };
    Transaction withReceipt = expense(TaxStatus::potential, {});
    withReceipt.receiptIDs = {UUID::random()};
    Transaction excluded = expense(TaxStatus::potential, {});
    excluded.excluded = true;
    Transaction refund = expense(TaxStatus::potential, {});
    // The kind stays purchase and just the sign changes, so it is the positive amount that makes
    // this a refund needing no evidence.
    refund.source.amount = 2500;

    struct Case {
        const char* name;
        Transaction t;
        std::string businessTag;
        bool expected;
    };
    // The rules interact. A personal or excluded status wins over a Tax tag, while potential and
    // accountant need evidence without any tag. For the other statuses a tag decides: it must
    // equal Tax or the business tag as a whole word, ignoring case. An empty business tag matches
    // nothing, so the same assessed row gives true with "business" and false without it.
    const Case cases[] = {
        {"private expense tagged Tax", expense(TaxStatus::personal, {"Tax"}), "", false},
        {"excluded status tagged Tax", expense(TaxStatus::excluded, {"Tax"}), "", false},
        {"unreviewed tagged tax in lower case", expense(TaxStatus::unreviewed, {"tax"}), "", true},
        {"assessed tagged Business, business tag lower case", expense(TaxStatus::assessed, {"Business"}), "business",
         true},
        {"assessed tagged Business, no business tag", expense(TaxStatus::assessed, {"Business"}), "", false},
        {"a tag that only begins with Tax", expense(TaxStatus::unreviewed, {"Taxes"}), "", false},
        {"review later without a tag", expense(TaxStatus::later, {}), "", false},
        {"potential without a tag", expense(TaxStatus::potential, {}), "", true},
        {"needs accountant", expense(TaxStatus::accountant, {}), "", true},
        {"a linked receipt counts as evidence", withReceipt, "", false},
        {"excluded row", excluded, "", false},
        {"refund", refund, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvidenceReview::needsEvidence(c.t, c.businessTag), c.expected);
    }
}

TEST(ExpenseCandidates, TermsByExactAreaName) {
    EXPECT_EQ(ExpenseCandidates::terms("Tax affairs"), (std::vector<std::string>{"accountant", "tax agent", "tax return"}));
    EXPECT_EQ(ExpenseCandidates::terms("Computers & technology"),
              (std::vector<std::string>{"computer", "laptop", "apple", "software", "adobe", "officeworks"}));
    EXPECT_EQ(ExpenseCandidates::terms("Car expenses"),
              (std::vector<std::string>{"fuel", "petrol", "ampol", "shell", "parking", "toll"}));
    // The lookup is case-sensitive and doesn't fail on unknown names: a lower-case area, an area
    // without an entry and an empty name get the same default terms.
    for (const char* other : {"working from home", "Other work expenses", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(ExpenseCandidates::terms(other), (std::vector<std::string>{"work", "office"}));
    }
}
