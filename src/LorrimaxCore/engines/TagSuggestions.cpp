/*
 * Suggests tags while a comma-separated list is being typed. vocabulary gathers the known
 * spellings with a usage weight, matches ranks those that contain the last piece of the text, and
 * completing puts the chosen name in place of that piece. Names are compared by
 * CompanionValue::tagKey throughout, so spellings that share a key count as one tag.
 */
#include "LorrimaxCore/engines/TagSuggestions.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::TagSuggestions {

namespace {

// Returns views into the caller's text, which must outlive them. There is at least one piece, so
// callers may use back() and pop_back() without a check: "a,b," gives "a", "b" and an empty piece.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

}  // namespace

std::map<std::string, std::int64_t> vocabulary(const AppData& data) {
    std::vector<std::string> spellings;  // by first appearance of their key
    std::unordered_map<std::string, std::size_t> byKey;
    std::vector<std::int64_t> weights;
    const auto add = [&](const std::string& name, std::int64_t weight) {
        std::string trimmed = Text::trim(name);
        if (trimmed.empty()) return;
        // The index offered is the position the new spelling is about to take. For a key already
        // known try_emplace keeps the old index, so the first spelling stays and later variants
        // only add weight to it.
        const auto found = byKey.try_emplace(CompanionValue::tagKey(trimmed), spellings.size());
        if (found.second) {
            spellings.push_back(std::move(trimmed));
            weights.push_back(0);
        }
        weights[found.first->second] += weight;
    };
    std::vector<const Tag*> records;
    for (const auto& tag : data.tags) records.push_back(&tag);
    // Tag records go in before other uses so that their spelling wins, lowest order value first.
    // The stable sort keeps records of equal order in their stored sequence.
    std::stable_sort(records.begin(), records.end(), [](const Tag* a, const Tag* b) { return a->order < b->order; });
    // Weight 0 makes a tag known without counting as use; each mention on a transaction or receipt
    // adds 1.
    for (const Tag* tag : records) add(tag->name, 0);
    for (const auto& t : data.transactions)
        for (const auto& name : t.tags) add(name, 1);
    for (const auto& r : data.receipts)
        for (const auto& name : r.tags) add(name, 1);
    for (const auto& rule : data.rules)
        for (const auto& name : csvTags(rule.addTags)) add(name, 0);
    std::map<std::string, std::int64_t> out;
    for (std::size_t i = 0; i < spellings.size(); ++i) out[spellings[i]] += weights[i];
    return out;
}

std::vector<std::string> matches(std::string_view text, const std::map<std::string, std::int64_t>& vocabulary) {
    const auto parts = pieces(text);
    const std::string query = CompanionValue::tagKey(parts.back());
    if (query.empty()) return {};
    std::unordered_set<std::string> entered;
    // The last piece is still being typed, so it is the query and not part of this set. The
    // earlier ones are not offered again.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) entered.insert(CompanionValue::tagKey(parts[i]));
    struct Candidate {
        const std::string* name;
        std::string key;
        bool prefix;
        std::int64_t weight;
    };
    std::vector<Candidate> candidates;
    for (const auto& [name, weight] : vocabulary) {
        std::string key = CompanionValue::tagKey(name);
        const auto at = key.find(query);
        if (at == std::string::npos || entered.count(key)) continue;
        candidates.push_back(Candidate{&name, std::move(key), at == 0, weight});
    }
    // Matches at the start of the key beat heavier use. For the query "ca", the key "car" with
    // weight 1 goes before "scar" with weight 9.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.prefix != b.prefix) return a.prefix;
        if (a.weight != b.weight) return a.weight > b.weight;
        return Text::plainLess(a.key, b.key);
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < candidates.size() && i < 6; ++i) out.push_back(*candidates[i].name);
    return out;
}

std::string completing(std::string_view text, const std::string& chosen) {
    auto parts = pieces(text);
    parts.pop_back();
    std::vector<std::string> names;
    for (const auto part : parts) {
        std::string trimmed = Text::trim(part);
        if (!trimmed.empty()) names.push_back(std::move(trimmed));
    }
    const std::string key = CompanionValue::tagKey(chosen);
    // If an earlier piece already has the chosen key, that piece keeps its spelling and nothing is
    // appended.
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return CompanionValue::tagKey(n) == key; }))
        names.push_back(chosen);
    std::string out;
    // The last name gets a separator too, so further typing starts a new piece: "food, ca" with
    // "Car" chosen becomes "food, Car, ".
    for (const auto& name : names) out += name + ", ";
    return out;
}

}  // namespace wexlet::TagSuggestions
