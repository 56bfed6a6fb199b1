/*
 * Folds the fields of a workspace definition into a single hash, with the add overloads choosing
 * the treatment by type. Each step mixes into the running value, so the sequence of calls is part
 * of the result. std::hash promises equal results only within one run of the program, so the value
 * is not fit for storage.
 */
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

#include <functional>

namespace wexlet {

namespace {
struct Hasher {
    std::size_t value = 0x84222325;
    void mix(std::size_t h) { value ^= h + 0x9E3779B97F4A7C15ull + (value << 6) + (value >> 2); }
    void add(const std::string& s) { mix(std::hash<std::string>{}(s)); }
    void add(const UUID& id) { mix(std::hash<UUID>{}(id)); }
    void add(bool b) { mix(b ? 1 : 2); }
    void add(std::int64_t n) { mix(std::hash<std::int64_t>{}(n)); }
    template <class T>
    void add(const std::vector<T>& list) {
        // The length goes in before the items, so an empty list leaves its mark too.
        mix(list.size());
        for (const auto& item : list) add(item);
    }
    template <class T>
    void add(const std::optional<T>& value) {
        add(value.has_value());  // presence marker before the value
        if (value) add(*value);
    }
};
}  // namespace

std::size_t hashValue(const WorkspaceDefinition& d) {
    Hasher h;
    h.add(d.id);
    h.add(d.name);
    h.add(d.tags);
    h.add(d.from);
    h.add(d.to);
    h.add(d.accounts);
    h.add(d.excludedIDs);
    h.add(d.expensesOnly);
    h.add(d.includeExcluded);
    h.add(d.includeTaxTools);
    h.add(d.ownerIDs);
    h.add(d.sourceIDs);
    h.add(d.currency);
    h.add(d.kind);
    h.add(d.closed);
    h.add(d.pinned);
    h.add(d.order);
    return h.value;
}

}  // namespace wexlet
