/*
 * Checks which transactions are proposed for a receipt and in what order. Amount, distance in days
 * and merchant add up to a score, while owner, source, earlier rejections and exclusion decide
 * whether a row is considered at all. The first test varies one row against a fixed receipt; the
 * second ranks several rows together.
 */
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/ReceiptMatcher.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

// The date is fixed at 15 August, so a case's day minus 15 is its distance from the receipt.
Receipt receiptOf(std::int64_t cents, const char* merchant = "WOOLWORTHS 3341") {
    Receipt r;
    r.amount = cents;
    r.merchant = merchant;
    r.date = Calendar::date(2024, 8, 15);
    return r;
}

}  // namespace

TEST(ReceiptMatcher, ScoresAmountDateAndMerchant) {
    struct Case {
        const char* name;
        int day;
        std::int64_t amount;
        const char* merchant;
        int score;  // 0: not proposed
    };
    // An equal amount gives 60 and the same merchant 25. The date adds 15 on the same day, 10 at
    // one or two days, 5 at four or seven, and at eight the row is dropped. Seven days with the
    // same merchant makes 60 + 5 + 25 = 90.
    const Case cases[] = {
        {"purchase, same day, same merchant", 15, -4500, "Woolworths", 100},
        {"refund of the amount", 15, 4500, "Woolworths", 100},
        {"merchant in another case", 14, -4500, "WOOLWORTHS", 95},
        {"two days apart, same merchant", 13, -4500, "Woolworths", 95},
        {"same day, other merchant", 15, -4500, "Coles", 75},
        {"four days", 19, -4500, "Coles", 65},
        {"seven days, same merchant", 22, -4500, "Woolworths", 90},
        {"eight days", 23, -4500, "Woolworths", 0},
        {"amount a cent off", 15, -4501, "Woolworths", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = ReceiptMatcher::candidates(receiptOf(4500), RecordList<Transaction>{row(2024, 8, c.day, c.amount, c.merchant)});
        if (c.score == 0) {
            EXPECT_TRUE(found.empty());
        } else {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].score, c.score);
        }
    }
    // Equal amounts are not enough: a receipt of zero or less gets no candidates.
    EXPECT_TRUE(ReceiptMatcher::candidates(receiptOf(0), RecordList<Transaction>{row(2024, 8, 15, 0, "Woolworths")}).empty());
    EXPECT_TRUE(ReceiptMatcher::candidates(receiptOf(-4500), RecordList<Transaction>{row(2024, 8, 15, -4500)}).empty());
}

TEST(ReceiptMatcher, OwnersSourcesRejectionsAndOrder) {
    const UUID owner = UUID::random(), source = UUID::random();
    Transaction mine = row(2024, 8, 15, -4500, "Shop");
    mine.ownerID = owner;
    mine.financialSourceID = source;
    Transaction nobodys = row(2024, 8, 15, -4500, "Shop");
    Transaction theirs = row(2024, 8, 15, -4500, "Shop");
    theirs.ownerID = UUID::random();
    Transaction rejected = row(2024, 8, 15, -4500, "Shop");
    // Same day and same merchant would score 100 and lead the list, so its absence shows that
    // exclusion comes before the score.
    Transaction excluded = row(2024, 8, 15, -4500, "Woolworths");
    excluded.excluded = true;
    Transaction best = row(2024, 8, 16, -4500, "Woolworths");
    const RecordList<Transaction> rows{mine, nobodys, theirs, rejected, excluded, best};

    Receipt open = receiptOf(4500);
    open.rejectedMatches = {rejected.id};
    const auto all = ReceiptMatcher::candidates(open, rows);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].transaction->id, best.id);  // 10 + 60 + 25
    EXPECT_EQ(all[1].transaction->id, mine.id);  // 75, in the order given
    EXPECT_EQ(all[2].transaction->id, nobodys.id);
    EXPECT_EQ(all[3].transaction->id, theirs.id);

    Receipt owned = open;
    owned.ownerID = owner;
    // A receipt with an owner accepts that owner's rows only, so the ownerless row drops out as
    // well.
    const auto ownedFound = ReceiptMatcher::candidates(owned, rows);
    ASSERT_EQ(ownedFound.size(), 1u);
    EXPECT_EQ(ownedFound[0].transaction->id, mine.id);
    Receipt sourced = open;
    sourced.financialSourceID = UUID::random();
    EXPECT_TRUE(ReceiptMatcher::candidates(sourced, rows).empty());
}
