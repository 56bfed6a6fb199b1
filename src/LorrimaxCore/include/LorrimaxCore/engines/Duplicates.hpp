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

    // Room for `rows` rows without growing.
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
    struct DayIndex;
    struct Bucket {
        std::uint32_t first = none;
        std::uint32_t last = none;
        std::uint32_t count = 0;
        // Built once a bucket grows large (many rows of one amount), so a row is scored
        // only against rows near its own date.
        std::shared_ptr<DayIndex> days;
    };
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    void indexByDay(Bucket& bucket, std::uint32_t position);
    std::uint32_t searchLarge(const Bucket& bucket, const Transaction& row) const;

    // Buckets by a hash of the key fields. Rows that only share a hash can never pass
    // the score's gates, so sharing a bucket changes no answer.
    std::unordered_map<std::uint64_t, Bucket> buckets_;
    std::vector<Entry> entries_;
};

}  // namespace wexlet
