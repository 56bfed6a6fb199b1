#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// How likely two statement lines are the same payment.
namespace Duplicates {
// 0 unless owner, source, currency, account and signed amount agree and the dates lie
// within three whole days; then 50, +20 on the same day, +30 for the same bank
// description (ignoring case) or else +20 for the same merchant.
int score(const Transaction& a, const Transaction& b);
}  // namespace Duplicates

// Rows bucketed by owner, source (or account), currency and signed amount, so a new row
// is scored only against rows that could be the same payment.
class DuplicateIndex {
public:
    using Pointer = RecordList<Transaction>::Pointer;
    static constexpr int candidateScore = 70;

    DuplicateIndex() = default;
    explicit DuplicateIndex(const RecordList<Transaction>& rows);

    // The bucket key: owner | source or account | currency | signed cents.
    static std::string key(const Transaction& row);
    // A hash of the bytes of key(row), made without allocating: rows of one key share it, so
    // work split by it keeps each bucket together.
    static std::uint64_t keyBytesHash(const Transaction& row);

    // Room for `rows` rows without growing; the tables of keys and days grow with the keys
    // and days met, which rows often share.
    void reserve(std::size_t rows);
    void insert(const Transaction& row);
    void insert(Pointer row);
    // The first row of the bucket, in insertion order, scoring at least 70; null for none.
    Pointer candidate(const Transaction& row) const;

private:
    struct Entry {
        Pointer row;
        double seconds = 0;
        std::uint32_t next = none;  // the next row of the same bucket, in insertion order
    };
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    // A bucket of rows sharing a hash of the key fields; no first row marks a free slot.
    struct Bucket {
        std::uint64_t hash = 0;
        std::uint32_t first = none;
        std::uint32_t last = none;
        std::uint32_t count = 0;
        // Set once the bucket grows large (many rows of one amount): its rows are then
        // also listed by block of days, so a row is scored only against rows near its date.
        bool byDay = false;
    };
    // A large bucket's row in the list of its block of days, with what a quick test needs
    // inline: no record is read unless the row may qualify.
    struct DayRow {
        std::uint32_t position;
        std::uint32_t merchant;     // short hash of the merchant
        std::uint32_t description;  // short hash of the case-folded bank description
        std::uint32_t next = none;  // the next row of the same list, in insertion order
        double seconds;
    };
    // The rows of one large bucket (told by its first row) in one block of days.
    struct DayList {
        std::int64_t block = 0;
        std::uint32_t bucket = none;
        std::uint32_t first = none;
        std::uint32_t last = none;
    };

    void indexByDay(const Bucket& bucket, std::uint32_t position);
    std::uint32_t searchLarge(const Bucket& bucket, const Transaction& row) const;

    // Buckets by a hash of the key fields, and a large bucket's rows by block of days, each
    // in one open-addressed table (at most three quarters of its slots used, found by
    // linear probing) and every row's place in one vector: a large import indexes its own
    // rows, and a node or a vector per bucket or block would cost more than its rows.
    // Rows that only share a hash can never pass the score's gates, so sharing a bucket
    // changes no answer.
    std::vector<Bucket> buckets_;
    std::size_t bucketCount_ = 0;
    std::vector<DayList> dayLists_;
    std::size_t dayListCount_ = 0;
    std::vector<DayRow> dayRows_;
    std::vector<Entry> entries_;
};

}  // namespace wexlet
