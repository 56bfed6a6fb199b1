/*
 * Turns money text into signed whole cents and back, and does the rounding for shares of an
 * amount. parse strips currency marks, settles the sign, then checks the whole part and the
 * decimals separately; it throws an AppError for text it cannot read. mulDivRounded works entirely
 * in integers, and portion builds on it for percentages.
 */
#include "LorrimaxCore/model/Money.hpp"

#include "LorrimaxCore/model/AppError.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::Money {

namespace {

// The search resumes where the erased text stood, so what must not be empty: it would be found at
// the same place forever.
void removeAll(std::string& text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Digits with optional thousands commas: "1234" or "1,234,567" (1-3 digits, then groups of three).
bool wholePart(std::string_view digits, std::int64_t& out) {
    if (digits.empty()) return false;
    const bool grouped = digits.find(',') != std::string_view::npos;
    std::int64_t value = 0;
    std::size_t sinceComma = 0;
    std::size_t digitCount = 0;
    bool sawComma = false;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == ',') {
            if (!grouped) return false;
            // The first group may hold one to three digits, each later one exactly three: "1,234"
            // passes, while "1234,567" and "1,23,456" fail here.
            if (sawComma ? sinceComma != 3 : (sinceComma < 1 || sinceComma > 3)) return false;
            sawComma = true;
            sinceComma = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // Beyond twelve significant digits the magnitude check fails anyway.
        if (value < 10'000'000'000'000LL) value = value * 10 + (c - '0');
        ++sinceComma;
        ++digitCount;
    }
    if (digitCount == 0) return false;
    // The loop checks a group only when a comma follows it, so the last one is checked here:
    // "1,23" fails.
    if (grouped && sinceComma != 3) return false;
    out = value;
    return true;
}

}  // namespace

std::int64_t parse(std::string_view original) {
    // Made only when the text is refused: every statement row's amount passes here.
    const auto refused = [original] { return AppError::message("Invalid monetary value: " + std::string(original)); };
    std::string text = Text::trim(original);
    removeAll(text, "$");
    removeAll(text, "AUD");
    // Blanks beside the currency ("$1,234.50 AUD", "AUD 1,234.50", "- $12") go with it; a blank
    // among the digits ("1 234") still refuses the text.
    text = Text::trim(text);
    // Accounting brackets mean a negative: "(12.50)" becomes "-12.50". A sign inside them leaves
    // two signs, which wholePart refuses.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = "-" + Text::trim(text.substr(1, text.size() - 2));

    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    }
    const std::size_t point = text.find('.', i);
    const std::string_view body(text);
    // Digits are required before the point, so ".50" is refused and "0.50" gives 50.
    const std::string_view whole = body.substr(i, point == std::string::npos ? std::string::npos : point - i);
    std::int64_t units = 0;
    if (!wholePart(whole, units)) throw refused();
    std::int64_t fraction = 0;
    if (point != std::string::npos) {
        const std::string_view decimals = body.substr(point + 1);
        if (decimals.empty() || decimals.size() > 2) throw refused();
        for (char c : decimals) {
            if (c < '0' || c > '9') throw refused();
            fraction = fraction * 10 + (c - '0');
        }
        // A single decimal counts tenths: "12.5" gives 12 units and 50 cents, so 1250.
        if (decimals.size() == 1) fraction *= 10;
    }
    // This limit also keeps the multiplication by 100 far inside 64 bits.
    if (units >= 1'000'000'000'000LL) throw refused();
    const std::int64_t cents = units * 100 + fraction;
    return negative ? -cents : cents;
}

// Computes a * b / c with halves rounded away from zero. The product is held in 128 bits, so it
// cannot overflow; c must not be zero and the result must fit in 64 bits.
std::int64_t mulDivRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
    const Int128 product = static_cast<Int128>(a) * b;
    const Int128 divisor = c;
    Int128 quotient = product / divisor;
    const Int128 remainder = product % divisor;
    const Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    const Int128 absDivisor = divisor < 0 ? -divisor : divisor;
    // The direction comes from the operands because the quotient may be zero: -1 * 50 / 100 gives
    // quotient 0 and remainder -50, and rounds to -1.
    if (twice >= absDivisor) quotient += ((product < 0) != (divisor < 0)) ? -1 : 1;
    return static_cast<std::int64_t>(quotient);
}

// Clamping keeps the share between nothing and the whole: 333 cents at 50 percent gives 167, and
// 150 percent counts as 100.
std::int64_t portion(std::int64_t cents, std::int64_t percent) {
    const std::int64_t clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    return mulDivRounded(cents, clamped, 100);
}

std::string plain(std::int64_t cents) {
    const bool negative = cents < 0;
    // Adding one before negating keeps the lowest 64-bit value from overflowing; -5 becomes 4,
    // then 5.
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / 100);
    out += '.';
    const auto rest = magnitude % 100;
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
    return out;
}

std::string currency(std::int64_t cents, std::string_view currencyCode) { return Text::currency(cents, currencyCode); }

}  // namespace wexlet::Money
