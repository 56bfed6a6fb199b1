/*
 * Keeps the user's classification vocabulary as plain value records that own their contents, so
 * copying one copies its id as well. Each struct has a Fields specialisation pairing text names
 * with member pointers, and an == that hands both records to valuesEqual. AppData holds tags,
 * merchants, rules and filters in record lists, while conditions live inside their rule. A new
 * member needs an entry in the matching Fields list too, or code that walks the list will not see
 * it.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

namespace wexlet {

// One tag of the vocabulary, in the form in which it was first entered.
struct Tag {
    UUID id = UUID::random();
    std::string name;
    std::string color;
    std::string icon;
    bool pinned = false;
    std::int64_t order = 0;
};

// A clean merchant name with the bank descriptions that stand for it.
struct Merchant {
    UUID id = UUID::random();
    std::string name;
    std::vector<std::string> aliases;
    // Tags are held as text, not as Tag ids, so nothing in these types carries a renamed Tag over
    // to here.
    std::vector<std::string> tags;
    std::string category;
    GSTTreatment gst = GSTTreatment::review;
};

struct RuleCondition {
    std::string field;
    std::string value;
};

// A classification rule: every condition must hold; the actions set what is given.
struct Rule {
    // Absent is distinct from 0, so test for a value before comparing priorities.
    std::optional<std::int64_t> priority;
    UUID id = UUID::random();
    std::string name = "New rule";
    std::string mode = "Suggested";
    bool enabled = true;
    // A fresh rule already holds one condition with an empty value. Assign or clear the vector
    // before filling it: a push_back on a new rule gives two conditions, not one.
    std::vector<RuleCondition> conditions{RuleCondition{"Merchant contains", ""}};
    std::string addTags;
    std::string removeTags;
    std::string merchant;
    std::string category;
    // An empty optional means the rule leaves that property alone, which differs from giving a
    // default: workPercent 0 is an action, as is GSTTreatment::review.
    std::optional<TaxStatus> tax;
    std::optional<GSTTreatment> gst;
    std::optional<std::int64_t> workPercent;
};

// A named, stored transaction filter.
struct SavedFilter {
    UUID id = UUID::random();
    std::string name;
    TransactionFilter filter;
};

template <>
struct Fields<Tag> {
    static constexpr auto list = std::make_tuple(field("id", &Tag::id), field("name", &Tag::name),
                                                 field("color", &Tag::color), field("icon", &Tag::icon),
                                                 field("pinned", &Tag::pinned), field("order", &Tag::order));
};
WEXLET_COMPILED_CODEC(Tag)
template <>
struct Fields<Merchant> {
    static constexpr auto list = std::make_tuple(field("id", &Merchant::id), field("name", &Merchant::name),
                                                 field("aliases", &Merchant::aliases), field("tags", &Merchant::tags),
                                                 field("category", &Merchant::category), field("gst", &Merchant::gst));
};
WEXLET_COMPILED_CODEC(Merchant)
template <>
struct Fields<RuleCondition> {
    // Stands ahead of Rule's list because Rule contains these conditions, and a specialisation
    // must be declared before any use that would instantiate the general template.
    static constexpr auto list = std::make_tuple(field("field", &RuleCondition::field), field("value", &RuleCondition::value));
};
template <>
struct Fields<Rule> {
    using T = Rule;
    static constexpr auto list = std::make_tuple(
        field("priority", &T::priority), field("id", &T::id), field("name", &T::name), field("mode", &T::mode),
        field("enabled", &T::enabled), field("conditions", &T::conditions), field("addTags", &T::addTags),
        field("removeTags", &T::removeTags), field("merchant", &T::merchant), field("category", &T::category),
        field("tax", &T::tax), field("gst", &T::gst), field("workPercent", &T::workPercent));
};
WEXLET_COMPILED_CODEC(Rule)
template <>
struct Fields<SavedFilter> {
    static constexpr auto list =
        std::make_tuple(field("id", &SavedFilter::id), field("name", &SavedFilter::name), field("filter", &SavedFilter::filter));
};
WEXLET_COMPILED_CODEC(SavedFilter)

inline bool operator==(const Tag& a, const Tag& b) { return valuesEqual(a, b); }
inline bool operator==(const Merchant& a, const Merchant& b) { return valuesEqual(a, b); }
inline bool operator==(const RuleCondition& a, const RuleCondition& b) { return valuesEqual(a, b); }
inline bool operator==(const Rule& a, const Rule& b) { return valuesEqual(a, b); }
inline bool operator==(const SavedFilter& a, const SavedFilter& b) { return valuesEqual(a, b); }

}  // namespace wexlet
