/*
 * Gathers the distinct tag names of the data and sorts them for display. names collects from the
 * tag records first and the transactions second, then passes the list to arranged, which can
 * equally sort a list supplied by another caller. Pinned tags come first, then lower order values,
 * then text order.
 */
#include "LorrimaxCore/engines/TagOrdering.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "WexletCompanion/Text.hpp"

namespace wexlet::TagOrdering {

std::vector<std::string> names(const AppData& data) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& name) {
        if (seen.insert(name).second) out.push_back(name);
    };
    for (const auto& tag : data.tags) add(tag.name);
    for (const auto& t : data.transactions)
        for (const auto& name : t.tags) add(name);
    return arranged(data, std::move(out));
}

std::vector<std::string> arranged(const AppData& data, std::vector<std::string> out) {
    std::unordered_map<std::string, const Tag*> records;  // the first record of a name decides
    for (const auto& tag : data.tags) records.try_emplace(tag.name, &tag);
    struct Place {
        bool pinned;
        std::int64_t order;
    };
    // A name without a record is placed as unpinned with order 0, so against an unpinned record of
    // order 0 the text comparison decides.
    const auto place = [&](const std::string& name) {
        const auto found = records.find(name);
        return found == records.end() ? Place{false, 0} : Place{found->second->pinned, found->second->order};
    };
    std::sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
        const Place pa = place(a), pb = place(b);
        if (pa.pinned != pb.pinned) return pa.pinned;
        if (pa.order != pb.order) return pa.order < pb.order;
        return Text::localizedStandardCompare(a, b) < 0;
    });
    return out;
}

}  // namespace wexlet::TagOrdering
