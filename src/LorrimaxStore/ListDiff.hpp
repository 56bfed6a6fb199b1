#pragma once
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "WexletCompanion/Json.hpp"

namespace wexlet {

// Where two versions of a record list differ, found by shared identity: a record that both
// lists hold at the same place through the same pointer is unchanged and never looked at.
// Only the rest is compared, which keeps a step that edits one record of a large list cheap.
// The lists keep their ids unique, so a record outside the differing stretch of one list
// cannot share its id with a record inside the differing stretch of the other.
template <class T>
struct ListDiff {
    std::vector<std::size_t> previous;  // positions in the previous list, ascending
    std::vector<std::size_t> changed;   // positions in the changed list, ascending
    bool empty() const { return previous.empty() && changed.empty(); }
};

template <class T>
ListDiff<T> diffLists(const RecordList<T>& previous, const RecordList<T>& changed) {
    ListDiff<T> diff;
    if (previous.sameList(changed)) return diff;
    const std::size_t np = previous.size();
    const std::size_t nc = changed.size();
    const std::size_t shorter = std::min(np, nc);
    std::size_t prefix = 0;
    while (prefix < shorter && previous.sameRecord(prefix, changed, prefix)) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && previous.sameRecord(np - 1 - suffix, changed, nc - 1 - suffix)) ++suffix;
    const std::size_t previousEnd = np - suffix;
    const std::size_t changedEnd = nc - suffix;
    if (previousEnd - prefix == changedEnd - prefix) {
        for (std::size_t i = prefix; i < previousEnd; ++i) {
            if (previous.sameRecord(i, changed, i)) continue;
            diff.previous.push_back(i);
            diff.changed.push_back(i);
        }
    } else {
        for (std::size_t i = prefix; i < previousEnd; ++i) diff.previous.push_back(i);
        for (std::size_t i = prefix; i < changedEnd; ++i) diff.changed.push_back(i);
    }
    return diff;
}

// The differing records of two lists paired by id: first every changed-side record in list
// order with the previous record of its id (if any), then the previous-side records whose
// id the changed side lacks, in list order.
template <class T>
struct IdPair {
    const T* previous = nullptr;
    const T* changed = nullptr;
    std::size_t previousIndex = 0;
    std::size_t changedIndex = 0;

    // Both present and equal: shared, or equal field by field. The checks, the audit and the
    // save all ask; the records never change during a step, so the answer is worked out once.
    bool unchanged() const {
        if (same_ < 0) same_ = previous && changed && (previous == changed || valuesEqual(*previous, *changed));
        return same_ != 0;
    }

private:
    mutable signed char same_ = -1;
};

template <class T>
struct Pairing {
    std::vector<IdPair<T>> pairs;
    // An id that occurs twice among the differing records of one side.
    bool duplicateIDs = false;
};

template <class T>
Pairing<T> pairByID(const RecordList<T>& previous, const RecordList<T>& changed, const ListDiff<T>& diff) {
    Pairing<T> out;
    out.pairs.reserve(std::max(diff.previous.size(), diff.changed.size()));
    // id -> slot in diff.previous
    std::unordered_map<UUID, std::size_t> previousByID;
    previousByID.reserve(diff.previous.size());
    for (std::size_t slot = 0; slot < diff.previous.size(); ++slot)
        if (!previousByID.emplace(previous[diff.previous[slot]].id, slot).second) out.duplicateIDs = true;
    std::vector<bool> matched(diff.previous.size(), false);
    std::unordered_set<UUID> changedIDs;
    changedIDs.reserve(diff.changed.size());
    for (const std::size_t c : diff.changed) {
        const T& record = changed[c];
        if (!changedIDs.insert(record.id).second) out.duplicateIDs = true;
        IdPair<T> pair;
        pair.changed = &record;
        pair.changedIndex = c;
        const auto it = previousByID.find(record.id);
        if (it != previousByID.end()) {
            const std::size_t slot = it->second;
            if (!matched[slot]) {
                matched[slot] = true;
                pair.previousIndex = diff.previous[slot];
                pair.previous = &previous[pair.previousIndex];
            }
        }
        out.pairs.push_back(pair);
    }
    for (std::size_t slot = 0; slot < diff.previous.size(); ++slot) {
        if (matched[slot]) continue;
        IdPair<T> pair;
        pair.previous = &previous[diff.previous[slot]];
        pair.previousIndex = diff.previous[slot];
        out.pairs.push_back(pair);
    }
    return out;
}

template <class T>
Pairing<T> pairByID(const RecordList<T>& previous, const RecordList<T>& changed) {
    return pairByID(previous, changed, diffLists(previous, changed));
}

}  // namespace wexlet
