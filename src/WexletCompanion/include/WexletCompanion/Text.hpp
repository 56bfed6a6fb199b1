#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexlet {

// Text services over ICU, on UTF-8 text. Every function has a fast path for ASCII.
namespace Text {

// White space and line breaks (the Unicode White_Space set) removed from both ends.
std::string trim(std::string_view text);
bool isBlank(std::string_view text);
bool isWhiteSpace(char32_t c);

// Locale-independent full case mapping.
std::string lower(std::string_view text);
std::string upper(std::string_view text);
// The first character (grapheme) upper-cased, the rest unchanged: "iPhone" -> "IPhone".
std::string capitalizeFirst(std::string_view text);
// Each word's first letter upper-cased and the rest lower-cased.
std::string capitalizeWords(std::string_view text);

// Case- and diacritic-insensitive form of a text under "en_AU": "Café" -> "cafe".
std::string fold(std::string_view text);
// Case-insensitive form without a locale (full case folding).
std::string foldCase(std::string_view text);

// Unicode canonical composition (NFC).
std::string nfc(std::string_view text);
// Equality by canonical equivalence.
bool canonicalEquals(std::string_view a, std::string_view b);
// Plain text order: by code points after canonical composition, no case folding.
int plainCompare(std::string_view a, std::string_view b);
inline bool plainLess(std::string_view a, std::string_view b) { return plainCompare(a, b) < 0; }
// Case-insensitive equality without a locale.
bool caseInsensitiveEquals(std::string_view a, std::string_view b);
// Case-insensitive "contains" as the user's locale searches.
bool localizedContains(std::string_view haystack, std::string_view needle);
// The localized standard order of names: case-insensitive first, numbers by value.
int localizedStandardCompare(std::string_view a, std::string_view b);
// The rank of each text in that order: equal texts share a rank, and rank(a) < rank(b)
// exactly when a sorts before b. Sorting rows by rank collates each distinct text once
// instead of on every comparison.
std::vector<std::uint32_t> standardRanks(const std::vector<std::string_view>& texts);
// The collation key of a text in that order, for the current locale: texts ordered by their
// keys bytewise, and equal keys by plainCompare, are in the order of standardRanks.
std::string standardSortKey(std::string_view text);

// Runs of white space joined into one blank.
std::string collapseWhitespace(std::string_view text);

std::vector<std::string> graphemes(std::string_view text);
std::size_t graphemeCount(std::string_view text);

bool isValidUTF8(std::string_view bytes);
// Code points of valid UTF-8 text; invalid bytes become U+FFFD.
std::u32string codePoints(std::string_view text);
void appendUTF8(std::string& out, char32_t c);
std::string fromCodePoints(std::u32string_view points);
bool isAlphanumeric(char32_t c);
bool isLetter(char32_t c);
bool isDigit(char32_t c);

enum class Encoding { utf8, windows1252, latin1, utf16le };
// Bytes in an encoding to UTF-8; nothing when they are not valid in it.
std::optional<std::string> decode(std::string_view bytes, Encoding encoding);

// An amount of cents shown as money for a currency code in the user's current locale; its
// plain decimal text when the locale has no number format.
std::string currency(std::int64_t cents, std::string_view currencyCode);
// A whole number with the current locale's grouping ("100,000" in "en_AU").
std::string integer(std::int64_t value);
// The user's current locale name (from the environment), such as "en_AU".
std::string currentLocale();
// Replaces the current locale (tests).
void setCurrentLocale(const std::string& locale);

}  // namespace Text

}  // namespace wexlet
