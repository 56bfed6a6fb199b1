/*
 * Reads single statement cells: signed amounts in cents, debit or credit words, currency codes,
 * and phrases that mark balance or total lines. Direction words and balance phrases are folded
 * into a fixed-size lower-case copy and then looked up in the lists below. The header tests
 * compare their argument as it is, so it has to come lower-cased and trimmed. amount() throws an
 * AppError for a cell it cannot read; the others answer with nothing or false.
 */
#include "LorrimaxCore/formats/StatementCells.hpp"

#include <algorithm>
#include <array>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::StatementCells {

namespace {

// Plain comparisons, so the result does not depend on the locale and a byte above 127 is not taken
// for a blank.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The result points into the caller's text and is valid as long as that is.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The text lower-cased (ASCII letters), blank runs joined by one blank, trimmed; at most
// `Capacity` characters, the rest cut (phrases compared here are all shorter).
template <std::size_t Capacity>
struct Folded {
    std::array<char, Capacity> text{};
    std::size_t size = 0;
    // Set once a character was dropped: the text may then equal a listed phrase by its beginning
    // alone, so callers test this before a whole match.
    bool cut = false;

    explicit Folded(std::string_view input) {
        bool blank = false;
        for (char c : trimmed(input)) {
            if (isSpace(c)) {
                blank = true;
                continue;
            }
            // A blank run is written when the next character arrives, as one blank: "Debit \t
            // Card" becomes "debit card".
            if (blank && size > 0) push(' ');
            blank = false;
            push(lowerASCII(c));
        }
    }
    void push(char c) {
        if (size < Capacity)
            text[size++] = c;
        else
            cut = true;
    }
    // Points into this object, so it must not outlive it.
    std::string_view view() const { return {text.data(), size}; }
};

// Compared with the whole cell, which is why single letters can stand here: "d" matches a cell "D"
// but not "Deposit".
constexpr std::string_view debitWords[] = {"debit", "dr", "d", "db", "withdrawal", "withdrawals"};
constexpr std::string_view creditWords[] = {"credit", "cr", "c", "deposit", "deposits"};

constexpr std::string_view directionHeaders[] = {
    "type",          "transaction type", "debit/credit",  "credit/debit",          "dr/cr",
    "cr/dr",         "d/c",              "c/d",           "debit or credit",       "credit or debit",
    "direction",     "indicator",        "dr/cr indicator", "debit/credit indicator", "debit credit indicator"};

constexpr std::string_view currencyHeaders[] = {"currency", "currency code", "ccy"};

// Lines that carry a balance or a sum, never a transaction of their own.
constexpr std::string_view balancePhrases[] = {
    "opening balance",   "closing balance",   "balance brought forward", "balance carried forward",
    "brought forward",   "carried forward",   "balance b/f",             "balance c/f",
    "balance",           "starting balance",  "ending balance",          "final balance",
    "previous balance",  "new balance",       "current balance",         "available balance",
    "statement balance", "total",             "totals",                  "subtotal",
    "sub total",         "sub-total",         "grand total",             "total debits",
    "total credits",     "total withdrawals", "total deposits",          "total debits and credits",
    "total amount",      "total for period",  "totals for period"};
// Balance phrases that may go on with a date or a figure: "Opening balance as at 1 July 2024".
constexpr std::string_view balanceStarts[] = {"opening balance", "closing balance", "balance brought forward",
                                              "balance carried forward"};

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view text) {
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

AppError invalidAmount(std::string_view cell) {
    return AppError::message("Invalid monetary value: " + std::string(cell));
}

}  // namespace

// Reads a sign written behind the number and leaves other cells to Money::parse. "12.50 CR" gives
// 1250, "12.50 DR" and "12.50-" give -1250.
std::int64_t amount(std::string_view cell) {
    const std::string_view text = trimmed(cell);
    // Money::parse reads neither a trailing sign nor trailing letters, so only such cells
    // need the second reading.
    int sign = 0;
    std::string_view number = text;
    if (text.size() >= 2) {
        const char first = lowerASCII(text[text.size() - 2]);
        const char last = lowerASCII(text.back());
        if (last == 'r' && (first == 'c' || first == 'd')) {
            sign = first == 'c' ? 1 : -1;
            number = trimmed(text.substr(0, text.size() - 2));
        }
    }
    // Looked at when no CR or DR was found. "12.50- CR" keeps its minus in number and is refused
    // below.
    if (sign == 0 && !text.empty() && text.back() == '-') {
        sign = -1;
        number = trimmed(text.substr(0, text.size() - 1));
    }
    if (sign == 0) return Money::parse(cell);
    // The number itself carries no sign: "-12.50 CR" says two things at once.
    if (number.empty() || number.find_first_of("+-()") != std::string_view::npos) throw invalidAmount(cell);
    std::int64_t cents = 0;
    // The error is raised again with the whole cell, so the message shows the suffix that was cut
    // off here.
    try {
        cents = Money::parse(number);
    } catch (const AppError&) {
        throw invalidAmount(cell);
    }
    return sign * cents;
}

std::optional<Direction> direction(std::string_view cell) {
    const Folded<16> word(cell);
    // The longest listed word has 11 letters, so a text cut at 16 cannot be one of them.
    if (word.cut) return std::nullopt;
    if (contains(debitWords, word.view())) return Direction::debit;
    if (contains(creditWords, word.view())) return Direction::credit;
    return std::nullopt;
}

bool isDirectionHeader(std::string_view header) { return contains(directionHeaders, header); }

bool isCurrencyHeader(std::string_view header) { return contains(currencyHeaders, header); }

// True when the whole phrase is listed, or when it begins with one of balanceStarts and goes on
// after a word's end. "Total:" matches as "total"; "Total fitness" does not, since "total" is not
// among the starts.
bool isBalanceOrTotal(std::string_view text) {
    Folded<40> folded(text);
    std::string_view phrase = folded.view();
    // A cut text is longer than every listed phrase, so the whole match is left out; its first 40
    // characters still suffice for the starts.
    if (!folded.cut) {
        while (!phrase.empty() && (phrase.back() == ':' || phrase.back() == '.' || phrase.back() == '*'))
            phrase.remove_suffix(1);
        while (!phrase.empty() && phrase.back() == ' ') phrase.remove_suffix(1);
        if (contains(balancePhrases, phrase)) return true;
    }
    for (std::string_view start : balanceStarts) {
        // A phrase no longer than the start has nothing behind it to test.
        if (phrase.size() <= start.size() || phrase.substr(0, start.size()) != start) continue;
        // The phrase ends at a word's end: "Opening balances" is not "Opening balance".
        const char next = phrase[start.size()];
        if (!((next >= 'a' && next <= 'z') || (next >= '0' && next <= '9'))) return true;
    }
    return false;
}

// Checks the form, not whether the currency exists: " usd " gives "USD", while "US$" gives
// nothing.
std::optional<std::string> currencyCode(std::string_view cell) {
    const std::string_view text = trimmed(cell);
    if (text.size() != 3) return std::nullopt;
    std::string code;
    for (char c : text) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'Z') return std::nullopt;
        code += upper;
    }
    return code;
}

}  // namespace wexlet::StatementCells
