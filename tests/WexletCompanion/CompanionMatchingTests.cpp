/*
 * Checks how CompanionMatching::candidates proposes transactions for a scanned receipt. The two
 * builders below give a pair that agrees in amount and currency, and the tests then change one
 * side to see whether the proposal survives and how it scores. Amount, currency, lock, owner and
 * source decide whether a transaction is proposed at all, while the merchant and the days apart
 * move its score. The last test covers the order and length of the list.
 */
#include <gtest/gtest.h>

#include "WexletCompanion/CompanionMatching.hpp"

using namespace wexlet;

namespace {

const UUID owner = *UUID::parse("44444444-4444-4444-8444-000000000001");
const UUID otherOwner = *UUID::parse("44444444-4444-4444-8444-000000000002");
const UUID card = *UUID::parse("55555555-5555-4555-8555-000000000001");

// The amount is positive while transaction() defaults to -1250, so even the plain match needs the
// sign to be ignored.
MobileReceipt receipt() {
    MobileReceipt r("r.pdf", std::string(64, 'a'), "AUD");
    r.merchant = "Officeworks";
    r.day = "2025-03-10";
    r.amount = 1250;
    return r;
}

// The braces fill CompanionTransaction by position, so a field added or moved there must be
// followed here. The random id keeps otherwise equal transactions apart.
CompanionTransaction transaction(const char* merchant, const char* day, std::int64_t amount = -1250) {
    return {UUID::random(), merchant, "EFTPOS", day, amount, "AUD", {}, std::nullopt, std::nullopt, false, {}};
}

}  // namespace

TEST(CompanionMatching, ScoresTenPerReasonLessTheDaysApart) {
    struct Case {
        const char* name;
        CompanionTransaction transaction;
        std::optional<std::int64_t> score;  // nothing: not proposed
    };
    // A lambda without captures converts to this function pointer. The transaction is taken by
    // value, so the change is made to a copy.
    auto with = [](CompanionTransaction t, void (*change)(CompanionTransaction&)) {
        change(t);
        return t;
    };
    // Amount and day give ten points each and a similar merchant ten more, less one per day apart.
    // Officeworks on 3 March is seven days from 10 March, so it scores 30 - 7 = 23. A matching
    // merchant can't make up for a wrong amount, currency or day.
    const Case cases[] = {
        {"refund of the same size on the same day", transaction("Coles", "2025-03-10"), 20},
        {"purchase of the same size", transaction("Coles", "2025-03-10", 1250), 20},
        {"merchant containing the receipt's", transaction("OFFICEWORKS 0421 MELB", "2025-03-10"), 30},
        {"merchant contained in the receipt's", transaction("officeworks", "2025-03-10"), 30},
        {"merchant with diacritics", transaction("Officéworks", "2025-03-10"), 30},
        {"seven days later", transaction("Coles", "2025-03-17"), 13},
        {"seven days earlier with a similar merchant", transaction("Officeworks", "2025-03-03"), 23},
        {"eight days away", transaction("Coles", "2025-03-18"), std::nullopt},
        {"another amount", transaction("Officeworks", "2025-03-10", -1251), std::nullopt},
        {"locked", with(transaction("Officeworks", "2025-03-10"), [](CompanionTransaction& t) { t.locked = true; }),
         std::nullopt},
        {"another currency",
         with(transaction("Officeworks", "2025-03-10"), [](CompanionTransaction& t) { t.currency = "NZD"; }),
         std::nullopt},
        {"invalid day", transaction("Officeworks", "2025-02-30"), std::nullopt},
        {"blank merchant", transaction("  ", "2025-03-10"), 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = CompanionMatching::candidates(receipt(), {c.transaction});
        if (!c.score) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].score, *c.score);
        EXPECT_EQ(found[0].transaction, c.transaction);
        std::vector<std::string> reasons{"Same amount and currency", "Within 7 days"};
        // Without a merchant match the score is at most 20, and with one it is at least 30 - 7 =
        // 23, so 20 separates the two.
        if (*c.score > 20) reasons.push_back("Similar merchant");
        EXPECT_EQ(found[0].reasons, reasons);
    }
}

TEST(CompanionMatching, ReceiptsWithoutAmountOrValidDayGetNothing) {
    const std::vector<CompanionTransaction> transactions{transaction("Officeworks", "2025-04-30")};
    MobileReceipt r = receipt();
    r.day = "2025-04-30";
    // Shows that the pair matches first, so the empty results below come from the changed day or
    // amount.
    EXPECT_EQ(CompanionMatching::candidates(r, transactions).size(), 1u);
    for (const char* day : {"2025-04-31", "2025-4-30", ""}) {
        r.day = day;
        EXPECT_TRUE(CompanionMatching::candidates(r, transactions).empty()) << day;
    }
    r.day.reset();
    EXPECT_TRUE(CompanionMatching::candidates(r, transactions).empty());
    r = receipt();
    // The fresh receipt is dated 10 March, too far from 30 April to match, so the day has to be
    // set again.
    r.day = "2025-04-30";
    r.amount.reset();
    EXPECT_TRUE(CompanionMatching::candidates(r, transactions).empty());
    r = receipt();
    // Blank text must not count as contained in the other merchant, so two reasons remain instead
    // of three.
    r.merchant = " ";
    r.day = "2025-04-30";
    EXPECT_EQ(CompanionMatching::candidates(r, transactions)[0].reasons.size(), 2u);
}

TEST(CompanionMatching, RejectedOwnersAndSourcesNarrowTheProposals) {
    CompanionTransaction mine = transaction("Coles", "2025-03-10");
    mine.ownerID = owner;
    mine.sourceID = card;
    CompanionTransaction theirs = mine;
    theirs.id = UUID::random();
    theirs.ownerID = otherOwner;
    CompanionTransaction nobody = transaction("Coles", "2025-03-10");
    // Differs from mine by id alone, so only rejectedMatches can remove it.
    CompanionTransaction rejected = mine;
    rejected.id = UUID::random();
    const std::vector<CompanionTransaction> all{mine, theirs, nobody, rejected};

    MobileReceipt r = receipt();
    r.rejectedMatches = {rejected.id};
    EXPECT_EQ(CompanionMatching::candidates(r, all).size(), 3u);
    r.ownerID = owner;
    auto found = CompanionMatching::candidates(r, all);
    // An owner on the receipt rules out theirs and also nobody, which has no owner.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].transaction.id, mine.id);
    r.ownerID.reset();
    r.sourceID = card;
    found = CompanionMatching::candidates(r, all);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].transaction.id, theirs.id);
}

TEST(CompanionMatching, BestFirstStableAndAtMostTen) {
    std::vector<CompanionTransaction> transactions;
    for (int i = 0; i < 12; ++i) transactions.push_back(transaction("Coles", "2025-03-11"));
    transactions.push_back(transaction("Officeworks", "2025-03-14"));  // 26, placed last
    // Fourteen transactions now compete for ten places. Inserting at the front moves the twelve
    // equal ones to indexes 1 to 12, which lets found[i] be compared with transactions[i] below.
    // The one scoring 15 drops out.
    transactions.insert(transactions.begin(), transaction("Coles", "2025-03-15"));  // 15, placed first
    const auto found = CompanionMatching::candidates(receipt(), transactions);
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found[0].score, 26);
    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_EQ(found[i].score, 19);
        EXPECT_EQ(found[i].transaction.id, transactions[i].id);  // the given order among equals
    }
}
