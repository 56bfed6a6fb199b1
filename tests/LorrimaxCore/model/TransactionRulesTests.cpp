/*
 * Checks the money rules of a transaction: its GST share, the claim it could support, the claim it
 * does support, and the sentence given when its fields don't hold together. Amounts are whole
 * cents, and spending is negative. Each test starts from a small valid transaction built by the
 * helpers, changes only the fields under test and compares exact cents or exact text. The user
 * locale is shared by the whole process, so the tests that compare sentences containing money set
 * it first.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

// The kind defaults to purchase because a bare transaction starts as unknown; everything else
// keeps its default, so a test shows only what it changes.
Transaction make(std::int64_t amount, TransactionKind kind = TransactionKind::purchase) {
    Transaction t;
    t.source.amount = amount;
    t.currency = "AUD";
    t.kind = kind;
    return t;
}

Allocation line(std::int64_t amount, std::int64_t workPercent) {
    Allocation a;
    a.amount = amount;
    a.workPercent = workPercent;
    return a;
}

// Turns the outcome of validate into text: an empty string means accepted. Only AppError is
// caught, so an exception of another type fails the test instead of passing for a refusal.
std::string refusal(const Transaction& t) {
    try {
        t.validate();
        return "";
    } catch (const AppError& e) {
        return e.what();
    }
}

}  // namespace

TEST(TransactionRules, NewTransactionDefaults) {
    const Transaction t;
    EXPECT_EQ(t.workPercent, 100);
    EXPECT_EQ(t.businessPercent, 100);
    EXPECT_EQ(t.atoCategory, "Other work-related expenses");
    EXPECT_EQ(t.tax, TaxStatus::unreviewed);
    EXPECT_EQ(t.gst, GSTTreatment::review);
    EXPECT_EQ(t.kind, TransactionKind::unknown);
    // Two default transactions must not share an id, so the id is made per object and isn't a
    // fixed default.
    EXPECT_NE(Transaction().id, t.id);
}

TEST(TransactionRules, GstValue) {
    // An empty actual means the GST is worked out from the amount; a present one, even 0, takes
    // its place.
    auto gst = [](std::int64_t amount, GSTTreatment treatment, std::optional<std::int64_t> actual) {
        Transaction t = make(amount);
        t.gst = treatment;
        t.actualGST = actual;
        return t.gstValue();
    };
    EXPECT_EQ(gst(-11000, GSTTreatment::gst, std::nullopt), 1000);
    // One eleventh of the total, rounded to the nearest cent: 10000 / 11 = 909.09, so 909. The
    // sign of the amount plays no part, as the 11000 and -11000 rows show.
    EXPECT_EQ(gst(-10000, GSTTreatment::gst, std::nullopt), 909);
    EXPECT_EQ(gst(11000, GSTTreatment::gst, std::nullopt), 1000);
    EXPECT_EQ(gst(-5500, GSTTreatment::gst, std::nullopt), 500);
    EXPECT_EQ(gst(-1650, GSTTreatment::gst, std::nullopt), 150);  // 150.0 exactly
    EXPECT_EQ(gst(-1655, GSTTreatment::gst, std::nullopt), 150);  // 150.45 rounds down
    EXPECT_EQ(gst(-1661, GSTTreatment::gst, std::nullopt), 151);  // 151.0
    EXPECT_EQ(gst(-1666, GSTTreatment::gst, std::nullopt), 151);  // 151.45
    EXPECT_EQ(gst(-1672, GSTTreatment::gst, std::nullopt), 152);
    EXPECT_EQ(gst(-5, GSTTreatment::gst, std::nullopt), 0);      // 0.45
    EXPECT_EQ(gst(-6, GSTTreatment::gst, std::nullopt), 1);      // 0.545...
    // A GST-free treatment wins over an entered amount, while an entered 0 under the gst treatment
    // wins over the calculated 909.
    EXPECT_EQ(gst(-10000, GSTTreatment::free, 500), 0);
    EXPECT_EQ(gst(-10000, GSTTreatment::gst, 0), 0);
}

TEST(TransactionRules, PotentialClaim) {
    struct Case {
        const char* name;
        std::int64_t amount;
        TransactionKind kind;
        TaxStatus tax;
        bool excluded;
        std::int64_t work;
        std::int64_t reimbursement;
        std::vector<Allocation> lines;
        std::int64_t expected;
    };
    using K = TransactionKind;
    using S = TaxStatus;
    // The work share is taken first and the reimbursement comes off after: 20000 at 50% is 10000,
    // less 3000 leaves 7000, and a reimbursement of 15000 stops at 0. With allocation lines the
    // transaction's own percentage is ignored: 6000 + 2000 = 8000 despite a work share of 0. Each
    // line rounds by itself, so two halves of a cent give 1 + 1 = 2, where rounding their sum
    // would give 1.
    const Case cases[] = {
        {"half with reimbursement", -20000, K::purchase, S::unreviewed, false, 50, 3000, {}, 7000},
        {"reimbursed beyond the claim", -20000, K::purchase, S::unreviewed, false, 50, 15000, {}, 0},
        {"sale", -20000, K::sale, S::unreviewed, false, 100, 0, {}, 0},
        {"sales refund", -20000, K::salesRefund, S::unreviewed, false, 100, 0, {}, 0},
        {"transfer", -20000, K::transfer, S::unreviewed, false, 100, 0, {}, 0},
        {"money in", 20000, K::purchase, S::unreviewed, false, 100, 0, {}, 0},
        {"private", -20000, K::purchase, S::personal, false, 100, 0, {}, 0},
        {"excluded status", -20000, K::purchase, S::excluded, false, 100, 0, {}, 0},
        {"excluded flag", -20000, K::purchase, S::confirmed, true, 100, 0, {}, 0},
        {"mixed counts", -20000, K::purchase, S::mixed, false, 100, 0, {}, 20000},
        {"needs evidence counts", -20000, K::unknown, S::evidence, false, 100, 0, {}, 20000},
        {"split ignores own share", -10000, K::purchase, S::unreviewed, false, 0, 0, {line(6000, 100), line(4000, 50)}, 8000},
        {"split lines round alone", -2, K::purchase, S::unreviewed, false, 50, 0, {line(1, 50), line(1, 50)}, 2},
        {"half cent away from zero", -333, K::purchase, S::unreviewed, false, 50, 0, {}, 167},
        {"capital purchase", -100000, K::capital, S::confirmed, false, 100, 0, {}, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction t = make(c.amount, c.kind);
        t.tax = c.tax;
        t.excluded = c.excluded;
        t.workPercent = c.work;
        t.reimbursement = c.reimbursement;
        t.allocations = c.lines;
        EXPECT_EQ(t.potentialClaim(), c.expected);
    }
}

// Starts from a transaction that passes all the conditions, then breaks one per copy, so each zero
// can have only one cause.
TEST(TransactionRules, ConfirmedClaimNeedsEveryCheck) {
    Transaction t = make(-10000);
    t.tax = TaxStatus::confirmed;
    t.allocationChecked = true;
    t.assetChecked = true;
    t.evidenceChecked = true;
    t.receiptIDs = {UUID::random()};
    EXPECT_EQ(t.confirmedClaim(), 10000);

    Transaction noEvidenceFlag = t;
    // The flag is optional, and unset must count the same as not checked.
    noEvidenceFlag.evidenceChecked.reset();
    EXPECT_EQ(noEvidenceFlag.confirmedClaim(), 0);
    Transaction noReceipt = t;
    noReceipt.receiptIDs.clear();
    EXPECT_EQ(noReceipt.confirmedClaim(), 0);
    Transaction potential = t;
    potential.tax = TaxStatus::potential;
    EXPECT_EQ(potential.confirmedClaim(), 0);
    Transaction capital = t;
    capital.kind = TransactionKind::capital;
    // A capital purchase keeps its potential claim of 10000 but confirms nothing, even with the
    // asset check ticked.
    EXPECT_EQ(capital.confirmedClaim(), 0);
    EXPECT_EQ(capital.potentialClaim(), 10000);
}

TEST(TransactionRules, ValidateGivesTheFirstFailedSentence) {
    // The allocation sentence contains a formatted amount, so its text depends on this locale.
    Text::setCurrentLocale("en_AU");
    const std::string percentages = "Percentages must be 0–100 and reimbursement must be within the expense.";
    const std::string gst = "GST must be between zero and the transaction total.";
    const std::string lines = "Allocation lines must total exactly $1,234.50.";
    struct Case {
        const char* name;
        void (*change)(Transaction&);
        std::string expected;
    };
    // All rows start from an expense of 123450 cents, and both limits are inclusive: 123450 passes
    // and 123451 is refused. The negative line row still adds up to the total, 128450 - 5000 =
    // 123450, so it's refused for the line's sign and not for the sum. The line at 120 likewise
    // matches the total and fails on its percentage alone.
    const Case cases[] = {
        {"valid", [](Transaction&) {}, ""},
        {"work 101", [](Transaction& t) { t.workPercent = 101; }, percentages},
        {"work -1", [](Transaction& t) { t.workPercent = -1; }, percentages},
        {"business 101", [](Transaction& t) { t.businessPercent = 101; }, percentages},
        {"reimbursement -1", [](Transaction& t) { t.reimbursement = -1; }, percentages},
        {"reimbursement whole", [](Transaction& t) { t.reimbursement = 123450; }, ""},
        {"reimbursement a cent more", [](Transaction& t) { t.reimbursement = 123451; }, percentages},
        {"gst -1", [](Transaction& t) { t.actualGST = -1; }, gst},
        {"gst whole", [](Transaction& t) { t.actualGST = 123450; }, ""},
        {"gst a cent more", [](Transaction& t) { t.actualGST = 123451; }, gst},
        {"lines exact", [](Transaction& t) { t.allocations = {line(100000, 100), line(23450, 50)}; }, ""},
        {"lines a cent short", [](Transaction& t) { t.allocations = {line(100000, 100), line(23449, 50)}; }, lines},
        {"lines a cent over", [](Transaction& t) { t.allocations = {line(100000, 100), line(23451, 50)}; }, lines},
        {"negative line", [](Transaction& t) { t.allocations = {line(128450, 100), line(-5000, 100)}; }, lines},
        {"line at 120", [](Transaction& t) { t.allocations = {line(123450, 120)}; }, lines},
        {"percentage reported first",
         [](Transaction& t) {
             // Breaks two rules at once, to pin that percentages are checked before allocation
             // lines.
             t.workPercent = 200;
             t.allocations = {line(1, 100)};
         },
         percentages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction t = make(-123450);
        c.change(t);
        EXPECT_EQ(refusal(t), c.expected);
    }
    EXPECT_EQ(refusal(make(0)), "");
}

TEST(TransactionRules, LowestAmountStaysDefined) {
    // INT64_MIN has no positive counterpart in 64 bits, so plain negation would overflow. The
    // magnitude is expected to stop at INT64_MAX, and both the GST and the claim follow from that
    // value.
    Transaction t = make(INT64_MIN);
    t.gst = GSTTreatment::gst;
    EXPECT_EQ(t.gstValue(), Money::mulDivRounded(INT64_MAX, 1, 11));
    EXPECT_EQ(t.potentialClaim(), INT64_MAX);
    EXPECT_EQ(refusal(t), "");
}

TEST(TransactionRules, AllocationSentenceFollowsTheUserLocale) {
    Text::setCurrentLocale("en_US");
    Transaction t = make(-123450);
    t.allocations = {line(1, 100)};
    EXPECT_EQ(refusal(t), "Allocation lines must total exactly A$1,234.50.");
    // Puts the shared locale back to en_AU, so tests that run later in this process don't inherit
    // en_US.
    Text::setCurrentLocale("en_AU");
}
