/*
 * Checks the text report that infers, per account, which dates the imported statements cover.
 * Batches are grouped by account and ordered by start date, and each is compared with the latest
 * end seen so far to add an overlap or gap line just before its own line. Expected reports are
 * compared whole, so line order, the en dash and the middle dot are all part of the contract.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/exports/Coverage.hpp"

using namespace wexlet;
using exports_test::day;

namespace {

// Heads the report in every case below, including those with no usable batch.
const std::string caution = "Coverage is inferred from transaction dates, not proof of complete statements.";

// Both dates must be present for the batch to be reported; with either one absent it is left out
// without a message.
ImportBatch batch(const char* account, std::optional<Date> start, std::optional<Date> end, const char* filename) {
    ImportBatch b;
    b.account = account;
    b.start = start;
    b.end = end;
    b.filename = filename;
    return b;
}

}  // namespace

TEST(Coverage, ReportLines) {
    struct Case {
        const char* name;
        std::vector<ImportBatch> batches;
        std::vector<std::string> expected;
    };
    // After an end of 31 July, a start on 1 August is contiguous, a start on 31 July overlaps at
    // that day, and a start on 2 August leaves a gap from 1 to 1 August, both ends inclusive. In
    // the long-statement case the August file ends before the quarter file does, so the gap is
    // measured from 30 September and gives 1 to 4 October; measuring from the previous batch would
    // wrongly begin it on 1 September. Accounts sort by character code, which puts "Visa" before
    // "cheque".
    const Case cases[] = {
        {"no batches", {}, {caution}},
        {"only batches without a span",
         {batch("Cheque", std::nullopt, day(2024, 7, 31), "a.csv"), batch("Cheque", day(2024, 7, 1), std::nullopt, "b.csv")},
         {caution}},
        {"one statement",
         {batch("Cheque", day(2024, 7, 1), day(2024, 7, 31), "july.csv")},
         {caution, "Cheque: 2024-07-01 – 2024-07-31 · july.csv"}},
        {"statements that meet",
         {batch("Cheque", day(2024, 8, 1), day(2024, 8, 31), "aug.csv"),
          batch("Cheque", day(2024, 7, 1), day(2024, 7, 31), "july.csv")},
         {caution, "Cheque: 2024-07-01 – 2024-07-31 · july.csv", "Cheque: 2024-08-01 – 2024-08-31 · aug.csv"}},
        {"a start on the last end overlaps",
         {batch("Cheque", day(2024, 7, 1), day(2024, 7, 31), "july.csv"),
          batch("Cheque", day(2024, 7, 31), day(2024, 8, 31), "aug.csv")},
         {caution, "Cheque: 2024-07-01 – 2024-07-31 · july.csv", "Cheque: overlap at 2024-07-31",
          "Cheque: 2024-07-31 – 2024-08-31 · aug.csv"}},
        {"one missing day is a gap",
         {batch("Cheque", day(2024, 7, 1), day(2024, 7, 31), "july.csv"),
          batch("Cheque", day(2024, 8, 2), day(2024, 8, 31), "aug.csv")},
         {caution, "Cheque: 2024-07-01 – 2024-07-31 · july.csv", "Cheque: possible gap 2024-08-01 – 2024-08-01",
          "Cheque: 2024-08-02 – 2024-08-31 · aug.csv"}},
        {"a long statement covers the next; the gap counts from the latest end",
         {batch("Cheque", day(2024, 7, 1), day(2024, 9, 30), "q1.csv"),
          batch("Cheque", day(2024, 8, 1), day(2024, 8, 31), "aug.csv"),
          batch("Cheque", day(2024, 10, 5), day(2024, 10, 31), "oct.csv")},
         {caution, "Cheque: 2024-07-01 – 2024-09-30 · q1.csv", "Cheque: overlap at 2024-08-01",
          "Cheque: 2024-08-01 – 2024-08-31 · aug.csv", "Cheque: possible gap 2024-10-01 – 2024-10-04",
          "Cheque: 2024-10-05 – 2024-10-31 · oct.csv"}},
        {"accounts in text order, case-sensitive, empty first",
         {batch("cheque", day(2024, 7, 1), day(2024, 7, 2), "c.csv"), batch("Visa", day(2024, 7, 1), day(2024, 7, 2), "v.csv"),
          batch("Cheque", day(2024, 7, 1), day(2024, 7, 2), "C.csv"), batch("", day(2024, 7, 1), day(2024, 7, 2), "e.csv")},
         {caution, ": 2024-07-01 – 2024-07-02 · e.csv", "Cheque: 2024-07-01 – 2024-07-02 · C.csv",
          "Visa: 2024-07-01 – 2024-07-02 · v.csv", "cheque: 2024-07-01 – 2024-07-02 · c.csv"}},
        {"equal starts keep input order; identical spans overlap",
         {batch("Visa", day(2024, 7, 1), day(2024, 7, 31), "same.csv"),
          batch("Visa", day(2024, 7, 1), day(2024, 7, 31), "same.csv")},
         {caution, "Visa: 2024-07-01 – 2024-07-31 · same.csv", "Visa: overlap at 2024-07-01",
          "Visa: 2024-07-01 – 2024-07-31 · same.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Coverage::report(RecordList<ImportBatch>(c.batches)), c.expected);
    }
}

// A start of 23:30 on 30 June would print as 1 July in a time zone ahead of UTC, so formatting in
// local time would make the report depend on the machine.
TEST(Coverage, DatesAreUtcDaysWhateverTheTimeOfDay) {
    const auto lines = Coverage::report(RecordList<ImportBatch>{
        batch("Cheque", Calendar::date(2024, 6, 30, 23, 30), Calendar::date(2024, 7, 31, 23, 59, 59), "a.csv")});
    // The caution comes first, so the last line is the statement's own.
    EXPECT_EQ(lines.back(), "Cheque: 2024-06-30 – 2024-07-31 · a.csv");
}
