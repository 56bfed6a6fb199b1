#pragma once
// The library's side of duplicate matching, kept for the library list last looked at. A
// preview is rebuilt against an unchanged library at every change of mapping, owner or
// source, and then reviewed: both reuse the library's buckets and exact lines instead of
// making them again for every library row. Internal to the import formats.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "LorrimaxCore/engines/Duplicates.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet::library_duplicates {

// The value made from the list last asked for, for one variant (a part count). The cache
// holds a copy of that list, so a list that shares its storage has the same records in the
// same order: a written list never shares it.
template <class Value>
class LastList {
public:
    template <class Build>
    std::shared_ptr<const Value> get(const RecordList<Transaction>& list, std::size_t variant, Build build) {
        std::lock_guard lock(mutex_);
        if (value_ && variant_ == variant && list_.sameList(list)) return value_;
        value_.reset();  // the old value's memory is freed before the new one is made
        value_ = std::make_shared<const Value>(build());
        list_ = list;
        variant_ = variant;
        return value_;
    }

private:
    std::mutex mutex_;
    RecordList<Transaction> list_;
    std::size_t variant_ = 0;
    std::shared_ptr<const Value> value_;
};

// Library lines of one exact key, in library order.
using ExactLines = std::unordered_map<std::string, std::vector<UUID>>;

// The library split by duplicate bucket into parts: rows of one bucket share a part, and
// each part keeps the library's order.
struct Split {
    std::size_t parts = 1;
    std::vector<std::uint32_t> partOf;  // each library row's part
    std::vector<DuplicateIndex> indexes;
    std::vector<ExactLines> exact;
    std::vector<std::unordered_set<std::uint64_t>> exactHashes;  // ImportReview::exactKeyHash of the part's rows
};

// A row's bucket hash: rows of one duplicate bucket always share it.
inline std::uint32_t bucketHash(const Transaction& row) {
    return static_cast<std::uint32_t>(DuplicateIndex::keyBytesHash(row));
}

// A row's part among `parts`, from its bucket hash: rows of one duplicate bucket always
// share it.
inline std::size_t partOf(std::uint32_t bucketHash, std::size_t parts) { return parts == 1 ? 0 : bucketHash % parts; }
inline std::size_t partOf(const Transaction& row, std::size_t parts) { return parts == 1 ? 0 : partOf(bucketHash(row), parts); }

std::shared_ptr<const Split> split(const RecordList<Transaction>& library, std::size_t parts);

}  // namespace wexlet::library_duplicates
