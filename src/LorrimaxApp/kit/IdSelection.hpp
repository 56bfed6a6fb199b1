#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// The ids in any order, duplicates allowed, as a set built in one pass after sorting (a
// random insertion per id costs several times as much at 100,000 ids).
std::set<UUID> idSet(std::vector<UUID> ids);

// A set of selected record ids that copies in constant time: the ids are shared until one
// copy changes. User-interface thread only. A page keeps its selection, the last one it drew and the one its table shows;
// with 100,000 rows selected, each of those as a copied std::set cost milliseconds, and
// comparing two copies of the same selection is now a pointer test.
class IdSelection {
public:
    using Set = std::set<UUID>;
    using value_type = UUID;
    using const_iterator = Set::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    IdSelection() = default;
    IdSelection(Set ids) : ids_(std::make_shared<Set>(std::move(ids))) {}
    IdSelection(std::initializer_list<UUID> ids) : IdSelection(Set(ids)) {}
    // The ids of `rows` in any order, duplicates allowed: built in one pass after sorting.
    static IdSelection of(std::vector<UUID> ids);

    const Set& ids() const { return ids_ ? *ids_ : none(); }
    operator const Set&() const { return ids(); }

    std::size_t size() const { return ids().size(); }
    bool empty() const { return ids().empty(); }
    bool contains(const UUID& id) const { return ids().contains(id); }
    std::size_t count(const UUID& id) const { return ids().count(id); }
    const_iterator begin() const { return ids().begin(); }
    const_iterator end() const { return ids().end(); }

    void clear() { ids_.reset(); }
    bool insert(const UUID& id);
    std::size_t erase(const UUID& id);
    // This selection with `added` ids in and then `removed` ids out, each in any order.
    IdSelection changed(std::vector<UUID> added, std::vector<UUID> removed) const;

    // True when both are the very same ids (a copy of one another, unchanged since).
    bool sameAs(const IdSelection& other) const { return ids_ == other.ids_ || (empty() && other.empty()); }

    friend bool operator==(const IdSelection& a, const IdSelection& b) { return a.sameAs(b) || a.ids() == b.ids(); }
    friend bool operator==(const IdSelection& a, const Set& b) { return a.ids() == b; }

private:
    static const Set& none();
    Set& edit();

    // Shared by the copies; changed in place only while this copy is its one owner.
    std::shared_ptr<Set> ids_;
};

}  // namespace wexlet
