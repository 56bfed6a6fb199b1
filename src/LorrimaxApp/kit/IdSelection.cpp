#include "kit/IdSelection.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace wexlet {

namespace {

// Bytes 8k to 8k+7 of an id as one big-endian number.
std::uint64_t half(const UUID& id, std::size_t k) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | id.bytes[8 * k + i];
    return value;
}

std::vector<UUID> sortedUnique(std::vector<UUID> ids) {
    // The ids' own order, eight bytes at a time: a sort of 100,000 ids compares millions of times.
    std::sort(ids.begin(), ids.end(), [](const UUID& a, const UUID& b) {
        const std::uint64_t first = half(a, 0), other = half(b, 0);
        return first != other ? first < other : half(a, 1) < half(b, 1);
    });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// A set from ascending ids: each one goes in at the end, in constant time.
IdSelection::Set fromSorted(const std::vector<UUID>& ids) {
    IdSelection::Set out;
    for (const UUID& id : ids) out.emplace_hint(out.end(), id);
    return out;
}

}  // namespace

std::set<UUID> idSet(std::vector<UUID> ids) { return fromSorted(sortedUnique(std::move(ids))); }

const IdSelection::Set& IdSelection::none() {
    static const Set none;
    return none;
}

IdSelection IdSelection::of(std::vector<UUID> ids) { return IdSelection(idSet(std::move(ids))); }

IdSelection::Set& IdSelection::edit() {
    if (!ids_ || ids_.use_count() > 1) ids_ = std::make_shared<Set>(ids_ ? *ids_ : Set());
    return *ids_;
}

bool IdSelection::insert(const UUID& id) {
    if (contains(id)) return false;
    return edit().insert(id).second;
}

std::size_t IdSelection::erase(const UUID& id) {
    if (!contains(id)) return 0;
    return edit().erase(id);
}

IdSelection IdSelection::changed(std::vector<UUID> added, std::vector<UUID> removed) const {
    added = sortedUnique(std::move(added));
    removed = sortedUnique(std::move(removed));
    if (added.empty() && removed.empty()) return *this;
    std::vector<UUID> merged;
    merged.reserve(size() + added.size());
    std::set_union(begin(), end(), added.begin(), added.end(), std::back_inserter(merged));
    std::vector<UUID> kept;
    kept.reserve(merged.size());
    std::set_difference(merged.begin(), merged.end(), removed.begin(), removed.end(), std::back_inserter(kept));
    return IdSelection(fromSorted(kept));
}

}  // namespace wexlet
