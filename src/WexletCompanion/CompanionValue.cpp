/*
 * Converts between what people type or read and what is stored: tag names, amounts in cents, days
 * and content hashes. tagKey gives the form in which tags are compared, and tag uses it to settle
 * on one spelling. cents and amount are counterparts for editing, while money is for display.
 */
#include "WexletCompanion/CompanionValue.hpp"

#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Sha256.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::CompanionValue {

std::string tagKey(std::string_view name) { return Text::fold(Text::trim(name)); }

// A spelling already in the list wins over the typed one, provided the two share a key. Only a new
// name has its first letter capitalised, and blank input gives an empty string for callers to
// skip.
std::string tag(std::string_view typed, const std::vector<std::string>& existing) {
    const std::string trimmed = Text::trim(typed);
    if (trimmed.empty()) return {};
    const std::string key = Text::fold(trimmed);
    for (const auto& name : existing)
        if (tagKey(name) == key) return name;
    return Text::capitalizeFirst(trimmed);
}

// Blank input means no amount and gives nullopt, whereas malformed text throws. Commas and dollar
// signs are dropped wherever they stand, so "$1,234.5" becomes "1234.5" and then 123450.
std::optional<std::int64_t> cents(std::string_view text) {
    std::string cleaned;
    for (char c : Text::trim(text))
        if (c != ',' && c != '$') cleaned.push_back(c);
    if (cleaned.empty()) return std::nullopt;
    const CompanionError refused = CompanionError::invalid("Enter a valid amount with up to two decimal places.");
    std::size_t i = 0;
    bool negative = false;
    // The sign is kept apart from the digits because "-0.05" has a whole part of zero, which could
    // not carry it.
    if (cleaned[i] == '+' || cleaned[i] == '-') negative = cleaned[i++] == '-';
    std::int64_t whole = 0;
    std::size_t digits = 0;
    for (; i < cleaned.size() && cleaned[i] >= '0' && cleaned[i] <= '9'; ++i, ++digits) {
        // Refusing before the multiplication keeps whole far below overflow. One more digit can
        // still push it past the limit, which is why it is tested again after the loop.
        if (whole >= 1'000'000'000'000LL) throw refused;
        whole = whole * 10 + (cleaned[i] - '0');
    }
    if (digits == 0) throw refused;
    std::int64_t fraction = 0;
    if (i < cleaned.size()) {
        if (cleaned[i] != '.') throw refused;
        ++i;
        std::size_t places = 0;
        for (; i < cleaned.size() && cleaned[i] >= '0' && cleaned[i] <= '9'; ++i, ++places)
            fraction = fraction * 10 + (cleaned[i] - '0');
        // A dot needs one or two digits after it and nothing behind them, so "5." is refused.
        if (places < 1 || places > 2 || i != cleaned.size()) throw refused;
        // A single place means tenths: "12.5" must count as 50 cents, not 5.
        if (places == 1) fraction *= 10;
    }
    if (whole >= 1'000'000'000'000LL) throw refused;
    const std::int64_t value = whole * 100 + fraction;
    return negative ? -value : value;
}

// Drops a trailing zero and an empty fraction: 1200 gives "12", 1250 gives "12.5", 1205 gives
// "12.05" and -5 gives "-0.05".
std::string amount(std::optional<std::int64_t> value) {
    if (!value) return {};
    const std::int64_t v = *value;
    const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    std::string out = (v < 0 ? "-" : "") + std::to_string(magnitude / 100);
    const auto rest = magnitude % 100;
    if (rest != 0) {
        out += '.';
        out += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) out += static_cast<char>('0' + rest % 10);
    }
    return out;
}

std::string money(std::optional<std::int64_t> value, std::string_view currency) {
    if (!value) return "Amount needs checking";
    return Text::currency(*value, currency);
}

std::optional<Date> date(std::string_view text) {
    const DatePattern pattern("yyyy-MM-dd", DateLocale::enUSPOSIX);
    auto parsed = pattern.parse(text);
    // Formatting the parsed date must give back the same text, so any spelling the parser
    // tolerates beyond the exact form is refused.
    if (!parsed || pattern.format(*parsed) != text) return std::nullopt;
    return parsed;
}

std::string day(Date value) { return DatePattern("yyyy-MM-dd", DateLocale::enUSPOSIX).format(value); }

std::string hash(std::string_view bytes) { return sha256Hex(bytes); }

}  // namespace wexlet::CompanionValue
