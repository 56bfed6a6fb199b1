/*
 * Tests transactions against user rules, applies the rules and describes what they would alter. A
 * rule matches when all its conditions hold; apply() then writes its outcome into the row.
 * changes() runs apply() on a copy and lists the differences, so its text follows the real effect.
 * ImportRuleEffect::preview() chains these over the rules in the order given, for which ordered()
 * provides a fixed sequence.
 */
#include "LorrimaxCore/engines/RuleEngine.hpp"

#include <algorithm>
#include <optional>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Text that is no amount gives no bound, and the condition then fails instead of throwing.
std::optional<std::int64_t> money(const std::string& text) {
    try {
        return Money::parse(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// |a| compared with a signed bound, without overflow for the most negative amount.
int compareMagnitude(std::int64_t amount, std::int64_t bound) {
    // A magnitude is never below zero, so with a bound of -5 every amount is greater and none is
    // less.
    if (bound < 0) return 1;
    const std::uint64_t size =
        amount < 0 ? static_cast<std::uint64_t>(-(amount + 1)) + 1 : static_cast<std::uint64_t>(amount);
    const auto b = static_cast<std::uint64_t>(bound);
    return size < b ? -1 : (size > b ? 1 : 0);
}

// An empty value or an unknown field makes the condition fail, and with it the whole rule.
bool holds(const RuleCondition& condition, const Transaction& t) {
    const std::string& value = condition.value;
    if (value.empty()) return false;
    const std::string& field = condition.field;
    if (field == "Merchant equals") return Text::caseInsensitiveEquals(t.merchant, value);
    if (field == "Merchant contains") return Text::localizedContains(t.merchant, value);
    if (field == "Description contains") return Text::localizedContains(t.source.description, value);
    if (field == "Account equals") return Text::caseInsensitiveEquals(t.source.account, value);
    if (field == "Amount greater than") {
        const auto bound = money(value);
        return bound && compareMagnitude(t.source.amount, *bound) > 0;
    }
    if (field == "Amount less than") {
        const auto bound = money(value);
        return bound && compareMagnitude(t.source.amount, *bound) < 0;
    }
    if (field == "Type equals") return Text::caseInsensitiveEquals(enumText(t.kind), value);
    if (field == "Direction") {
        const std::string direction = Text::lower(value);
        // The sign of the amount gives the direction, so a zero amount is neither incoming nor
        // outgoing.
        return (direction == "incoming" && t.source.amount > 0) || (direction == "outgoing" && t.source.amount < 0);
    }
    if (field == "From date") {
        const auto day = Day::parse(value);
        // The bound itself counts, here and in the test below.
        return day && t.source.date >= *day;
    }
    if (field == "To date") {
        const auto day = Day::parse(value);
        return day && t.source.date <= *day;
    }
    return false;
}

std::string shown(const std::string& text) { return text.empty() ? std::string("—") : text; }

}  // namespace

bool RuleEngine::matches(const Rule& rule, const Transaction& t) {
    // all_of is true for an empty list, so without this test a rule lacking conditions would match
    // every row.
    if (!rule.enabled || rule.conditions.empty()) return false;
    return std::all_of(rule.conditions.begin(), rule.conditions.end(), [&](const RuleCondition& c) { return holds(c, t); });
}

// Does not check that the rule matches; callers do that first. Empty or unset fields of the rule
// leave the row's values alone.
void RuleEngine::apply(const Rule& rule, Transaction& t) {
    std::vector<std::string> tags = t.tags;
    for (auto& name : csvTags(rule.addTags)) tags.push_back(std::move(name));
    std::sort(tags.begin(), tags.end(), Text::plainLess);
    tags.erase(std::unique(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) { return Text::canonicalEquals(a, b); }),
               tags.end());
    // Removal follows adding, so a tag in both lists ends up absent: a row tagged A, with B and C
    // added and B removed, keeps A and C. It also takes away tags the row had before.
    const std::vector<std::string> removed = csvTags(rule.removeTags);
    std::erase_if(tags, [&](const std::string& name) {
        return std::any_of(removed.begin(), removed.end(), [&](const std::string& r) { return Text::canonicalEquals(r, name); });
    });
    t.tags = std::move(tags);
    if (!rule.merchant.empty()) t.merchant = rule.merchant;
    if (!rule.category.empty()) t.category = rule.category;
    if (rule.tax) t.tax = *rule.tax;
    if (rule.gst) {
        t.gst = *rule.gst;
        // A treatment set by a rule needs confirming again, even when it equals the old one.
        t.gstConfirmed = false;
    }
    if (rule.workPercent) t.workPercent = std::clamp<std::int64_t>(*rule.workPercent, 0, 100);
    // These marks are set whenever the rule is applied, even if no other value changes.
    t.ruleID = rule.id;
    t.confidence = "User-authored rule";
    t.modifiedAt = Date::now();
}

// Lowest priority number first, an unset one counting as 0. When the rules are applied in this
// order, a later one overwrites the merchant, category or tax set by an earlier one. The id
// settles ties, so the result does not depend on the order of the input.
RecordList<Rule> RuleEngine::ordered(const RecordList<Rule>& rules) {
    RecordList<Rule> out = rules;
    // Upper-case UUID text order is the order of the UUID's bytes.
    out.stable_sort([](const Rule& a, const Rule& b) {
        const std::int64_t pa = a.priority.value_or(0), pb = b.priority.value_or(0);
        if (pa != pb) return pa < pb;
        return a.id.bytes < b.id.bytes;
    });
    return out;
}

std::string RuleEngine::changes(const Rule& rule, const Transaction& t) {
    Transaction after = t;
    apply(rule, after);
    struct Triple {
        const char* label;
        std::string before, after;
    };
    const Triple triples[] = {
        {"Tags", t.sortableTags(), after.sortableTags()},
        {"Merchant", t.merchant, after.merchant},
        {"Category", t.category, after.category},
        {"Tax", std::string(enumText(t.tax)), std::string(enumText(after.tax))},
        {"GST", std::string(enumText(t.gst)), std::string(enumText(after.gst))},
        {"GST confirmed", t.gstConfirmed ? "true" : "false", after.gstConfirmed ? "true" : "false"},
        {"Work %", std::to_string(t.workPercent), std::to_string(after.workPercent)},
    };
    std::string out;
    for (const auto& triple : triples) {
        // Only differing values get a line, such as "Category: — → Fuel" for a category that was
        // empty.
        if (triple.before == triple.after) continue;
        out += std::string(triple.label) + ": " + shown(triple.before) + " → " + shown(triple.after) + "\n";
    }
    // Added even when nothing above differs, so the text is never empty.
    out += "Rule: " + rule.name + "; confidence: user-authored rule; modification time updated";
    return out;
}

// Counts rows matched by two or more rules, stopping at the second match. Each rule sees the row
// as it stands, without the effects of the others, unlike in preview().
std::size_t RuleEngine::overlaps(const RecordList<Rule>& rules, const RecordList<Transaction>& rows) {
    std::size_t count = 0;
    for (const auto& t : rows) {
        int matched = 0;
        for (const auto& rule : rules)
            if (matches(rule, t) && ++matched == 2) break;
        if (matched >= 2) ++count;
    }
    return count;
}

std::vector<ImportRuleEffect> ImportRuleEffect::preview(const RecordList<Transaction>& rows, const RecordList<Rule>& rules) {
    std::vector<ImportRuleEffect> effects;
    for (const auto& row : rows) {
        // Rules work on this copy, so a later rule is tested against what earlier ones left: one
        // that renames the merchant can make the next match or stop it matching.
        Transaction working = row;
        std::vector<std::string> paragraphs;
        for (const auto& rule : rules) {
            if (!RuleEngine::matches(rule, working)) continue;
            // The description has to be taken before apply(), or before and after would mostly be
            // equal.
            paragraphs.push_back("Priority " + std::to_string(rule.priority.value_or(0)) + ": " +
                                 RuleEngine::changes(rule, working));
            RuleEngine::apply(rule, working);
        }
        if (paragraphs.empty()) continue;
        ImportRuleEffect effect;
        effect.id = row.id;
        // The title shows the merchant as imported, not as the rules leave it.
        effect.title = Day::formatter("yyyy-MM-dd").format(row.source.date) + " · " + row.merchant;
        if (paragraphs.size() >= 2) effect.title += " · Multiple rules";
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            if (i) effect.details += "\n\n";
            effect.details += paragraphs[i];
        }
        effects.push_back(std::move(effect));
    }
    return effects;
}

}  // namespace wexlet
