#pragma once
// Shared by the receipt and payslip readers: ICU regular expressions over recognised text and
// the split of that text into lines. ICU keeps its backtracking on the heap within a bounded
// stack, where std::regex recurses and can overflow the thread's stack on one long line.
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wexlet::textrules {

// Compiled once by each caller; ICU patterns are immutable and shared by every thread's matchers.
inline std::unique_ptr<icu::RegexPattern> compiled(const char* pattern, std::uint32_t flags = 0) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> made(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !made) throw std::logic_error(std::string("bad pattern ") + pattern);
    return made;
}

inline icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

inline std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The matched texts, left to right and without overlapping. A search that reaches ICU's
// backtracking limit ends there with what it found so far.
inline std::vector<std::string> matches(const icu::RegexPattern& pattern, std::string_view text, bool firstOnly) {
    const icu::UnicodeString subject = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    std::vector<std::string> found;
    if (U_FAILURE(status) || !matcher) return found;
    while (matcher->find(status) && U_SUCCESS(status)) {
        found.push_back(utf8(matcher->group(status)));
        if (firstOnly) break;
    }
    return found;
}

// The capture groups (1 to n) of the first match; nothing when the pattern does not match.
inline std::optional<std::vector<std::string>> firstGroups(const icu::RegexPattern& pattern, std::string_view text) {
    const icu::UnicodeString subject = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    if (U_FAILURE(status) || !matcher || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    std::vector<std::string> groups;
    for (std::int32_t g = 1; g <= matcher->groupCount(); ++g) groups.push_back(utf8(matcher->group(g, status)));
    if (U_FAILURE(status)) return std::nullopt;
    return groups;
}

// Every match of an amount pattern (optional "+", "-" or "$" signs, then digits and commas, a
// point and two digits), as ICU's search finds them. That search starts again at each digit of
// a run of digits and commas, so a long run without a point costs time quadratic in its length;
// an attempt that fails at one digit of a run fails at every later one (only the run's end can
// be followed by the point), so this search resumes after the run instead.
inline std::vector<std::string> amountMatches(const icu::RegexPattern& pattern, std::string_view text) {
    const icu::UnicodeString subject = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    std::vector<std::string> found;
    if (U_FAILURE(status) || !matcher) return found;
    const std::int32_t length = subject.length();
    std::int32_t start = 0;
    while (start < length) {
        const UChar32 c = subject.char32At(start);
        const bool digit = u_isdigit(c) != 0;  // ICU's \d: the decimal digits of every script
        if (!digit && c != '$' && c != '+' && c != '-') {
            start = subject.moveIndex32(start, 1);
            continue;
        }
        matcher->region(start, length, status);
        if (U_FAILURE(status)) break;
        if (matcher->lookingAt(status) && U_SUCCESS(status)) {
            found.push_back(utf8(matcher->group(status)));
            start = matcher->end(status);
            if (U_FAILURE(status)) break;
            continue;
        }
        if (U_FAILURE(status)) break;
        start = subject.moveIndex32(start, 1);
        if (digit) {
            while (start < length) {
                const UChar32 next = subject.char32At(start);
                if (next != ',' && u_isdigit(next) == 0) break;
                start = subject.moveIndex32(start, 1);
            }
        }
    }
    return found;
}

// Line breaks are every newline character: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR;
// CR LF is one break, so text written on another system does not gain blank lines.
inline std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x0D && i + 1 < text.size() && text[i + 1] == '\n') return 2;
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[i + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
    }
    return 0;
}

// Every line, untrimmed and blank ones included: "a\n" gives "a" and "", "" gives one "".
inline std::vector<std::string_view> allLines(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakLength(text, i)) {
            found.push_back(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    found.push_back(text.substr(start));
    return found;
}

// Non-empty lines, untrimmed: a line of spaces is a line.
inline std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found = allLines(text);
    std::erase_if(found, [](std::string_view line) { return line.empty(); });
    return found;
}

}  // namespace wexlet::textrules
