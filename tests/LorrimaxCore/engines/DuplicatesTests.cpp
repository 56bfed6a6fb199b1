#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/Duplicates.hpp"

using namespace wexlet;
using wexlet::testing::row;

TEST(Duplicates, ScoreGatesAndPoints) {
    const UUID owner = UUID::random();
    struct Case {
        const char* name;
        void (*change)(Transaction&);
        int score;
    };
    const Case cases[] = {
        {"identical", [](Transaction&) {}, 100},
        {"owner on one side only", [](Transaction& t) { t.ownerID = UUID::random(); }, 0},
        {"other source", [](Transaction& t) { t.financialSourceID = UUID::random(); }, 0},
        {"other currency", [](Transaction& t) { t.currency = "aud"; }, 0},
        {"other account", [](Transaction& t) { t.source.account = "Everyday "; }, 0},
        {"refund of the amount", [](Transaction& t) { t.source.amount = 1250; }, 0},
        {"four days later, same description", [](Transaction& t) { t.source.date = Calendar::date(2024, 8, 19); }, 0},
        {"three days later, same description", [](Transaction& t) { t.source.date = Calendar::date(2024, 8, 18); }, 80},
        {"three days earlier, same merchant",
         [](Transaction& t) {
             t.source.date = Calendar::date(2024, 8, 12);
             t.source.description = "OTHER";
         },
         70},
        {"three days, nothing else in common",
         [](Transaction& t) {
             t.source.date = Calendar::date(2024, 8, 18);
             t.source.description = "OTHER";
             t.merchant = "Other";
         },
         50},
        {"description differs only in case", [](Transaction& t) { t.source.description = "shop 123"; }, 100},
        {"merchant differs only in case, other description",
         [](Transaction& t) {
             t.source.description = "OTHER";
             t.merchant = "SHOP";
         },
         70},
        {"same day, nothing else in common",
         [](Transaction& t) {
             t.source.description = "OTHER";
             t.merchant = "Other";
         },
         70},
        {"same day, later in the day", [](Transaction& t) { t.source.date = t.source.date.adding(86399); }, 100},
        {"date not a number", [](Transaction& t) { t.source.date.seconds = std::nan(""); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction a = row(2024, 8, 15, -1250);
        Transaction b = a;
        b.id = UUID::random();
        c.change(b);
        EXPECT_EQ(Duplicates::score(a, b), c.score);
        EXPECT_EQ(Duplicates::score(b, a), c.score);
    }
    Transaction a = row(2024, 8, 15, -1250);
    a.ownerID = owner;
    Transaction b = a;
    EXPECT_EQ(Duplicates::score(a, b), 100);
}

TEST(DuplicateIndex, KeysSeparateOwnersSourcesAccountsAndSigns) {
    Transaction noOwner = row(2024, 8, 15, -1250);
    Transaction withOwner = noOwner;
    withOwner.ownerID = UUID::parse("0A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_EQ(DuplicateIndex::key(noOwner), "|Everyday|AUD|-1250");
    EXPECT_EQ(DuplicateIndex::key(withOwner), "0A1B2C3D-0000-4000-8000-000000000001|Everyday|AUD|-1250");
    Transaction withSource = noOwner;
    withSource.financialSourceID = UUID::parse("0a1b2c3d-0000-4000-8000-0000000000ff");
    EXPECT_EQ(DuplicateIndex::key(withSource), "|0A1B2C3D-0000-4000-8000-0000000000FF|AUD|-1250");
    Transaction otherCurrency = noOwner;
    otherCurrency.currency = "NZD";
    EXPECT_NE(DuplicateIndex::key(otherCurrency), DuplicateIndex::key(noOwner));
    Transaction refund = noOwner;
    refund.source.amount = 1250;
    EXPECT_EQ(DuplicateIndex::key(refund), "|Everyday|AUD|1250");

    const DuplicateIndex index(RecordList<Transaction>{withOwner, otherCurrency, refund});
    EXPECT_EQ(index.candidate(noOwner), nullptr);

    // Work split by the key's hash keeps every row of one key together: equal keys hash
    // alike, however the key came about (a source's text and an account of that text).
    Transaction sameKey = row(2023, 1, 2, -1250);
    sameKey.source.description = "ANOTHER SHOP";
    Transaction accountLikeSource = noOwner;
    accountLikeSource.source.account = "0A1B2C3D-0000-4000-8000-0000000000FF";
    const std::pair<const Transaction*, const Transaction*> alike[] = {{&noOwner, &sameKey}, {&withSource, &accountLikeSource}};
    for (const auto& [a, b] : alike) {
        ASSERT_EQ(DuplicateIndex::key(*a), DuplicateIndex::key(*b));
        EXPECT_EQ(DuplicateIndex::keyBytesHash(*a), DuplicateIndex::keyBytesHash(*b)) << DuplicateIndex::key(*a);
    }
    const Transaction* different[] = {&noOwner, &withOwner, &withSource, &otherCurrency, &refund};
    for (const Transaction* a : different)
        for (const Transaction* b : different)
            if (a != b) {
                EXPECT_NE(DuplicateIndex::keyBytesHash(*a), DuplicateIndex::keyBytesHash(*b)) << DuplicateIndex::key(*a);
            }
}

TEST(DuplicateIndex, CandidateIsTheFirstQualifyingRowInInsertionOrder) {
    Transaction first = row(2024, 8, 13, -1250, "Other");
    first.source.description = "OTHER";  // two days away, nothing in common: 50
    Transaction weak = row(2024, 8, 13, -1250, "Shop");
    weak.source.description = "DIFFERENT";  // two days away, same merchant: 70
    Transaction strong = row(2024, 8, 15, -1250);  // same line: 100
    const Transaction probe = row(2024, 8, 15, -1250);

    const DuplicateIndex index(RecordList<Transaction>{first, weak, strong});
    ASSERT_NE(index.candidate(probe), nullptr);
    EXPECT_EQ(index.candidate(probe)->id, weak.id);

    DuplicateIndex empty{RecordList<Transaction>{}};
    EXPECT_EQ(empty.candidate(probe), nullptr);
    empty.insert(probe);
    ASSERT_NE(empty.candidate(probe), nullptr);
    EXPECT_EQ(empty.candidate(probe)->id, probe.id);
}

namespace {

// The index answers as a full scan of `rows` in order would: the first scoring 70 or more.
// Counts the probes that found one in `found`.
void expectFullScanAnswer(const DuplicateIndex& index, const RecordList<Transaction>& rows, const Transaction& probe, int& found) {
    const Transaction* expected = nullptr;
    for (const auto& t : rows)
        if (Duplicates::score(probe, t) >= 70) {
            expected = &t;
            break;
        }
    const auto answer = index.candidate(probe);
    if (!expected) {
        EXPECT_EQ(answer, nullptr);
        return;
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->id, expected->id);
    ++found;
}

}  // namespace

TEST(DuplicateIndex, SmallBucketsAnswerAsAFullScanWould) {
    // A few rows of one amount around the edge of three whole days, one with a date that is
    // no number: each probe's answer is the first row in order that scores 70.
    constexpr double day = 86400;
    const Date base = Calendar::date(2024, 8, 15);
    const double offsets[] = {-4 * day - 1, -4 * day, 4 * day, 4 * day - 0.5, -3 * day - 86399.5, 3 * day, 0.25, NAN, 1e300};
    std::vector<Transaction> rows;
    for (const double offset : offsets) {
        Transaction t = row(2024, 8, 15, -4321, "Bakery");
        t.source.date = Date{base.seconds + offset};
        t.source.description = "BAKERY " + std::to_string(rows.size());  // never the probe's
        rows.push_back(t);
    }
    int found = 0;
    for (std::size_t from = 0; from < rows.size(); ++from) {
        // The index of the rows from `from` on, probed at several times of the base day and
        // beside it, by the same merchant and by another.
        const RecordList<Transaction> tail(std::vector<Transaction>(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end()));
        const DuplicateIndex index(tail);
        for (const double at : {0.0, 0.5, -day, 86399.0, std::nan("")})
            for (const char* merchant : {"Bakery", "Florist"}) {
                Transaction probe = row(2024, 8, 15, -4321, merchant);
                probe.source.date = Date{base.seconds + at};
                SCOPED_TRACE(std::to_string(from) + " " + std::to_string(at) + " " + merchant);
                expectFullScanAnswer(index, tail, probe, found);
            }
    }
    EXPECT_GT(found, 20);
}

TEST(DuplicateIndex, LargeBucketsAnswerAsAFullScanWould) {
    // Many rows of one amount (a monthly fee) go through the day index; the answer must
    // still be the earliest inserted qualifying row.
    std::vector<Transaction> rows;
    for (int i = 0; i < 400; ++i) {
        Transaction t = row(2020 + i / 365 % 5, 1 + i % 12, 1 + i % 28, -999, "Fee");
        t.source.description = (i % 2 ? "CAFÉ FEE " : "café fee ") + std::to_string(i % 7);
        rows.push_back(t);
    }
    const RecordList<Transaction> list(rows);
    const DuplicateIndex index(list);
    int found = 0;
    for (int i = 0; i < 400; i += 13) {
        Transaction probe = row(2020 + i / 365 % 5, 1 + i % 12, 1 + (i * 7) % 28, -999, i % 2 ? "Fee" : "Other");
        probe.source.description = (i % 3 ? "Café Fee " : "FEE ") + std::to_string(i % 5);
        SCOPED_TRACE(i);
        expectFullScanAnswer(index, list, probe, found);
    }
    EXPECT_GT(found, 5);
}

TEST(DuplicateIndex, ManyBucketsAndACopyAnswerAsAFullScanWould) {
    // Enough keys and days that the index's tables grow several times while rows are added
    // one at a time, most buckets past the size where rows are also listed by day. A copy
    // then takes rows of its own: neither index answers with the other's rows.
    std::vector<Transaction> rows;
    for (int i = 0; i < 3000; ++i) {
        Transaction t = row(2022 + i % 2, 1 + i * 7 % 12, 1 + i * 11 % 28, -100 - i % 150, i % 3 ? "Fee" : "Shop");
        t.source.description = "LINE " + std::to_string(i % 9);
        rows.push_back(t);
    }
    const RecordList<Transaction> list(rows);
    DuplicateIndex index;
    for (std::size_t i = 0; i < list.size(); ++i) index.insert(list.pointer(i));

    DuplicateIndex copy = index;
    std::vector<Transaction> more = rows;
    for (int i = 0; i < 400; ++i) {
        Transaction t = row(2021, 1 + i % 12, 1 + i % 28, -100 - i % 150, "Fee");
        t.source.description = "LINE 0";
        more.push_back(t);
    }
    const RecordList<Transaction> moreList(more);
    for (std::size_t i = rows.size(); i < moreList.size(); ++i) copy.insert(moreList.pointer(i));

    int found = 0;
    int foundInCopy = 0;
    for (int i = 0; i < 600; ++i) {
        Transaction probe = row(2021 + i % 3, 1 + i * 5 % 12, 1 + i * 13 % 28, -100 - i * 7 % 160, i % 2 ? "Fee" : "Other");
        probe.source.description = "LINE " + std::to_string(i % 4);
        SCOPED_TRACE(i);
        expectFullScanAnswer(index, list, probe, found);
        expectFullScanAnswer(copy, moreList, probe, foundInCopy);
    }
    EXPECT_GT(found, 40);
    EXPECT_GT(foundInCopy, found);
}
