/*
 * Suggests tags for a group of transactions, first from the owner's own past choices and then from
 * a catalogue of merchant knowledge. suggestion() compares history by merchantKey() and, when that
 * gives no single answer, asks lookup(), which tries the given catalogue before the bundled
 * entries. Each answer carries a confidence and a reason to show.
 */
#include "LorrimaxCore/engines/MerchantIntelligence.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::MerchantIntelligence {

namespace {

// Each bundled entry gets the same medium confidence, mixed-use mark and version; only the
// arguments differ.
MerchantKnowledge entry(const char* id, const char* canonical, std::vector<std::string> aliases, Country country,
                        const char* tag, const char* functional) {
    MerchantKnowledge k;
    k.id = id;
    k.canonical = canonical;
    k.aliases = std::move(aliases);
    k.country = country;
    k.tag = tag;
    k.functional = functional;
    k.confidence = "Medium";
    k.mixedRisk = true;
    k.version = "2026-09";
    return k;
}

// The alias must open the text and end at a word boundary: "TARGET 123" and "TARGET*SHOP" match
// "TARGET", while "TARGETED" does not. The comparison is exact, so aliases have to be stored in
// upper case.
bool aliasMatches(const std::string& upper, const std::string& alias) {
    if (upper.size() < alias.size() || upper.compare(0, alias.size(), alias) != 0) return false;
    if (upper.size() == alias.size()) return true;
    const char next = upper[alias.size()];
    return next == ' ' || next == '*' || next == '.';
}

bool matches(const MerchantKnowledge& k, const std::string& upper, Country country) {
    if (k.country != country) return false;
    return std::any_of(k.aliases.begin(), k.aliases.end(), [&](const std::string& a) { return aliasMatches(upper, a); });
}

// Sorting a copy makes the order of tags irrelevant: "Food, Private" and "Private, Food" count as
// one choice.
std::string sortedTagText(std::vector<std::string> tags) {
    std::sort(tags.begin(), tags.end(), Text::plainLess);
    std::string out;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i) out += ", ";
        out += tags[i];
    }
    return out;
}

}  // namespace

const std::vector<MerchantKnowledge>& bundled() {
    static const std::vector<MerchantKnowledge> entries{
        entry("au.shell", "Shell", {"SHELL", "COLES EXPRESS"}, Country::australia, "Petrol", "Vehicle / Transport"),
        entry("au.ampol", "Ampol", {"AMPOL", "CALTEX"}, Country::australia, "Petrol", "Vehicle / Transport"),
        entry("au.linkt", "Linkt", {"LINKT", "CITYLINK", "EASTLINK"}, Country::australia, "Tolls", "Travel / Transport"),
        entry("au.telstra", "Telstra", {"TELSTRA"}, Country::australia, "Phone", "Communication"),
        entry("au.post", "Australia Post", {"AUST POST", "AUSTRALIA POST"}, Country::australia, "Postage",
              "Business services"),
        entry("au.bakery", "Bakers Delight", {"BAKERS DELIGHT", "BAKER'S DELIGHT"}, Country::australia, "Private", "Food"),
        entry("au.coles", "Coles", {"COLES SUPERMARKET"}, Country::australia, "Groceries", "Food"),
        entry("uk.tesco", "Tesco", {"TESCO"}, Country::uk, "Groceries", "Food"),
        entry("ca.loblaws", "Loblaws", {"LOBLAWS"}, Country::canada, "Groceries", "Food"),
        entry("us.target", "Target", {"TARGET"}, Country::us, "Shopping", "Retail"),
    };
    return entries;
}

// The first match wins, so the order of the catalogue matters.
std::optional<MerchantKnowledge> lookup(std::string_view text, Country country,
                                        const RecordList<MerchantKnowledge>& catalogue) {
    const std::string upper = Text::upper(text);
    std::unordered_set<std::string> replaced;
    for (const auto& k : catalogue) {
        if (matches(k, upper, country)) return k;
        // A catalogue entry hides the bundled one with its id even when it does not match itself,
        // so an edited entry with fewer aliases does not fall back to the bundled aliases.
        replaced.insert(k.id);
    }
    for (const auto& k : bundled())
        if (!replaced.count(k.id) && matches(k, upper, country)) return k;
    return std::nullopt;
}

MerchantSuggestion suggestion(const RecordList<Transaction>& rows, const RecordList<Transaction>& history,
                              const WorkflowData& workflow) {
    if (rows.empty()) return {{}, "Low", "No records"};
    // The first row stands for the whole group: its owner, merchant and description decide the
    // answer.
    const Transaction& first = rows.front();
    const std::string merchant = MerchantCleaner::merchantKey(first.merchant);

    // History repeats a few merchant texts many times; each is keyed once.
    std::unordered_map<std::string, bool> sameMerchant;
    const Transaction* firstMatch = nullptr;
    std::unordered_set<std::string> tagSets;
    for (const auto& row : history) {
        // Untagged rows record no choice, and other owners' habits are left out.
        if (row.tags.empty() || row.ownerID != first.ownerID) continue;
        auto known = sameMerchant.find(row.merchant);
        if (known == sameMerchant.end())
            known = sameMerchant.emplace(row.merchant, MerchantCleaner::merchantKey(row.merchant) == merchant).first;
        if (!known->second) continue;
        if (!firstMatch) firstMatch = &row;
        tagSets.insert(sortedTagText(row.tags));
    }
    // Exactly one distinct tag set, even from a single past row, settles the matter, and
    // firstMatch is then surely set. Three rows tagged "Petrol" give one set; adding one tagged
    // "Private" gives two, and the catalogue is asked instead.
    if (tagSets.size() == 1) return {firstMatch->tags, "High", "Your consistent previous choice for this owner and merchant"};

    // Uses the bank's description rather than the merchant, which may have been renamed.
    if (const auto k = lookup(first.source.description, workflow.setup.country, workflow.catalogue))
        return {{k->tag}, k->confidence, "Local merchant knowledge · " + k->functional + " · possible mixed use"};
    // Reached with no past choices or with conflicting ones, and the reason text tells them apart.
    return {{}, "Low", tagSets.size() >= 2 ? "Different past choices — inspect this group" : "Choose the appropriate tags"};
}

}  // namespace wexlet::MerchantIntelligence
