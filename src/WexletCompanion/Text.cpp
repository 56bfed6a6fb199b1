/*
 * Offers Unicode-aware operations on UTF-8 text: trimming, case mapping, comparison, sorting,
 * splitting, decoding and localized numbers. Many of them take a bytewise shortcut for ASCII and
 * otherwise convert to UTF-16, call ICU and convert back; malformed bytes turn into U+FFFD in that
 * conversion. The current locale is one shared string behind a mutex. Sorting and number
 * formatting read it on each call and pick a collator or formatter belonging to the calling
 * thread, so a new locale takes effect at the next call.
 */
#include "WexletCompanion/Text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace wexlet::Text {

namespace {

// Gates the shortcuts: ASCII text is already normalized and its case maps one byte to one byte, so
// ICU is not needed.
bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    if (s.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call only measures. It reports a buffer overflow, which must be cleared because
    // ICU functions do nothing when handed a failing status.
    u_strFromUTF8WithSub(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(length));
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), length, &length, s.data(), static_cast<int32_t>(s.size()),
                         0xFFFD, nullptr, &status);
    return out;
}

std::string toUTF8(const UChar* s, int32_t length) {
    std::string out;
    // Besides the empty case this keeps out negative lengths, which ICU would take as a request to
    // search for a terminator.
    if (length <= 0) return out;
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8WithSub(nullptr, 0, &needed, s, length, 0xFFFD, nullptr, &status);
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(needed));
    u_strToUTF8WithSub(out.data(), needed, &needed, s, length, 0xFFFD, nullptr, &status);
    return out;
}

std::string toUTF8(const std::u16string& s) {
    return toUTF8(reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
}

// Runs an ICU transformation with a guessed buffer and, if that is too small, once more with the
// exact size ICU reported. Ten ß in upper case need 20 units: the first buffer has 18, so the
// second pass gets 20. On any other failure the input comes back unchanged.
template <class Fn>
std::u16string mapUTF16(const std::u16string& in, Fn fn) {
    std::u16string out(in.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = fn(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                        reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(length), u'\0');
        length = fn(reinterpret_cast<UChar*>(out.data()), length, reinterpret_cast<const UChar*>(in.data()),
                    static_cast<int32_t>(in.size()), &status);
    }
    if (U_FAILURE(status)) return in;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string normalize(const UNormalizer2* normalizer, const std::u16string& in) {
    return mapUTF16(in, [normalizer](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return unorm2_normalize(normalizer, src, len, dest, cap, status);
    });
}

// ICU owns the normalizer instances, so they are never closed here.
const UNormalizer2* nfcInstance() {
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFCInstance(&status);
}

const UNormalizer2* nfdInstance() {
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_getNFDInstance(&status);
}

// Full folding may lengthen the text, as ß becomes ss.
std::u16string foldCaseUTF16(const std::u16string& in) {
    return mapUTF16(in, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return u_strFoldCase(dest, cap, src, len, U_FOLD_CASE_DEFAULT, status);
    });
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Guards localeStorage, which hands out a reference; callers copy or assign while holding the
// lock.
std::mutex localeMutex;
std::string& localeStorage() {
    static std::string locale = [] {
        // Earlier names win, and a variable that is set but empty counts as unset.
        const char* names[] = {"LC_ALL", "LC_MONETARY", "LANG"};
        for (const char* name : names) {
            const char* value = std::getenv(name);
            if (value == nullptr || *value == '\0') continue;
            std::string text = value;
            // Drops the character set and modifier: "de_DE.UTF-8" becomes "de_DE".
            text = text.substr(0, text.find_first_of(".@"));
            // C and POSIX end the search instead of passing to the next name, so LC_ALL=C with
            // LANG=de_DE gives en_AU.
            if (text == "C" || text == "POSIX") break;
            return text;
        }
        return std::string("en_AU");
    }();
    return locale;
}

}  // namespace

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::string trim(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A malformed sequence yields a negative code point and stops the trimming, so such bytes
        // are kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at start lets text made only of white space come out empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

// Empty text counts as blank; a malformed byte does not.
bool isBlank(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

std::string lower(std::string_view text) {
    if (isAscii(text)) return asciiLower(text);
    auto mapped = mapUTF16(toUTF16(text), [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        // The empty locale name selects ICU's root rules, so the result does not depend on the
        // current locale, as it would with the Turkish dotless i.
        return u_strToLower(dest, cap, src, len, "", status);
    });
    return toUTF8(mapped);
}

std::string upper(std::string_view text) {
    if (isAscii(text)) return asciiUpper(text);
    auto mapped = mapUTF16(toUTF16(text), [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return u_strToUpper(dest, cap, src, len, "", status);
    });
    return toUTF8(mapped);
}

std::string capitalizeFirst(std::string_view text) {
    if (text.empty()) return {};
    // The second byte must be ASCII too, because a combining mark after the first letter belongs
    // to the same grapheme.
    if (static_cast<unsigned char>(text[0]) < 0x80 && (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80)) {
        std::string out(text);
        if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
        return out;
    }
    const auto parts = graphemes(text);
    if (parts.empty()) return std::string(text);
    // Only the first grapheme is mapped and the rest is copied by its byte offset: in "élan" the é
    // takes two bytes, so "lan" follows É.
    std::string out = upper(parts.front());
    out.append(text.substr(parts.front().size()));
    return out;
}

// Title casing also lowers the rest of each word: "hELLO world" becomes "Hello World".
std::string capitalizeWords(std::string_view text) {
    auto mapped = mapUTF16(toUTF16(text), [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return u_strToTitle(dest, cap, src, len, nullptr, "", status);
    });
    return toUTF8(mapped);
}

// Removes both case and accents, giving a key for loose matching. É decomposes into E and U+0301,
// the mark is dropped and E folds to "e".
std::string fold(std::string_view text) {
    if (isAscii(text)) return asciiLower(text);
    std::u16string decomposed = normalize(nfdInstance(), toUTF16(text));
    std::u16string stripped;
    stripped.reserve(decomposed.size());
    for (std::size_t i = 0; i < decomposed.size();) {
        UChar32 c;
        std::size_t start = i;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        // i has already moved past the mark, so continuing drops it. Spacing and enclosing marks
        // stay.
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        stripped.append(decomposed, start, i - start);
    }
    // Composing again restores what decomposition split without leaving non-spacing marks, such as
    // Hangul syllables.
    return toUTF8(normalize(nfcInstance(), foldCaseUTF16(stripped)));
}

// Unlike fold, this keeps accents. Normalizing on both sides of the folding makes a composed É and
// a decomposed one give the same bytes.
std::string foldCase(std::string_view text) {
    if (isAscii(text)) return asciiLower(text);
    return toUTF8(normalize(nfcInstance(), foldCaseUTF16(normalize(nfcInstance(), toUTF16(text)))));
}

std::string nfc(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const std::u16string wide = toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    // Text that is already normalized is returned as it came, but only if it was valid UTF-8: the
    // check sees the converted copy, in which malformed bytes are already U+FFFD.
    if (unorm2_isNormalized(nfcInstance(), reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                            &status) &&
        U_SUCCESS(status) && isValidUTF8(text))
        return std::string(text);
    return toUTF8(normalize(nfcInstance(), wide));
}

bool canonicalEquals(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts can't be canonically equivalent, so no normalizing is needed.
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

int plainCompare(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    // UTF-8 byte order is code point order.
    const std::string na = nfc(a), nb = nfc(b);
    const int c = na.compare(nb);
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

bool caseInsensitiveEquals(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        // ASCII case never changes the length, which makes this early exit exact; the general path
        // below must not do the same.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
    // Texts of different length may match here: "ß" and "SS" both fold to "ss".
    return foldCase(a) == foldCase(b);
}

bool localizedContains(std::string_view haystack, std::string_view needle) {
    // An empty needle matches nothing, whereas std::string::find would report it at position 0.
    if (needle.empty()) return false;
    if (isAscii(haystack) && isAscii(needle)) {
        auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char x, char y) {
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            return x == y;
        });
        return it != haystack.end();
    }
    // Case is ignored but accents count: "cafe" is not found in "café".
    return foldCase(haystack).find(foldCase(needle)) != std::string::npos;
}

namespace {

// The calling thread's collator for the localized standard order in the current locale.
UCollator* standardCollator() {
    struct CollatorHandle {
        UCollator* collator = nullptr;
        std::string locale;
        ~CollatorHandle() {
            if (collator) ucol_close(collator);
        }
    };
    thread_local CollatorHandle handle;
    const std::string locale = currentLocale();
    // Opening a collator is costly, so it is kept until this thread sees another locale.
    if (handle.collator == nullptr || handle.locale != locale) {
        if (handle.collator) ucol_close(handle.collator);
        UErrorCode status = U_ZERO_ERROR;
        handle.collator = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            // Falls back to the root order when the requested locale can't be opened.
            handle.collator = ucol_open("", &status);
        }
        // Digit runs compare by value, which puts "file2" before "file10".
        ucol_setAttribute(handle.collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(handle.collator, UCOL_STRENGTH, UCOL_TERTIARY, &status);
        // Records the requested locale even after the fallback, so a locale that failed is not
        // tried again at each call.
        handle.locale = locale;
    }
    // The handle keeps ownership, so callers don't close the collator. The pointer lasts until a
    // call on this thread finds the locale changed.
    return handle.collator;
}

// The collator's sort key of a text: comparing keys bytewise orders texts as collating them.
std::string sortKey(UCollator* collator, std::string_view text) {
    const std::u16string wide = toUTF16(text);
    const auto* chars = reinterpret_cast<const UChar*>(wide.data());
    const auto length = static_cast<int32_t>(wide.size());
    // A first guess at the size. ICU returns the full length even when the buffer is too small, so
    // one retry is enough.
    std::string key(64 + wide.size() * 4, '\0');
    int32_t needed = ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    key.resize(static_cast<std::size_t>(std::max<int32_t>(needed, 0)));
    return key;
}

}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(standardCollator(), a.data(), static_cast<int32_t>(a.size()),
                                                     b.data(), static_cast<int32_t>(b.size()), &status);
    // Texts that collate as equal are still put in a fixed order: "a01" and "a1" tie by numeric
    // value, and code points then place "a01" first.
    if (result == UCOL_EQUAL) return plainCompare(a, b);
    return result == UCOL_LESS ? -1 : 1;
}

// Keys are comparable only if made under the same locale. They don't include the tie-break of
// localizedStandardCompare, so two different texts can share a key.
std::string standardSortKey(std::string_view text) { return sortKey(standardCollator(), text); }

// Gives each text its position in the standard order, counted from 0 without gaps, with equal
// texts sharing a rank. For {"b", "a", "b"} the slots are b=0 and a=1, the sorted order is {1, 0},
// and the result is {1, 0, 1}.
std::vector<std::uint32_t> standardRanks(const std::vector<std::string_view>& texts) {
    // Each distinct text is collated once, through its sort key.
    std::unordered_map<std::string_view, std::uint32_t> slots;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> slotOf(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The current count of distinct texts is the next free slot; for a duplicate, try_emplace
        // keeps the slot given earlier.
        const auto [it, inserted] = slots.try_emplace(texts[i], static_cast<std::uint32_t>(distinct.size()));
        if (inserted) distinct.push_back(texts[i]);
        slotOf[i] = it->second;
    }
    UCollator* collator = standardCollator();
    std::vector<std::string> keys;
    keys.reserve(distinct.size());
    for (const std::string_view text : distinct) keys.push_back(sortKey(collator, text));

    std::vector<std::uint32_t> order(distinct.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Must agree with localizedStandardCompare, including its tie-break, or ranks and direct
    // comparisons would order texts differently.
    const auto compare = [&](std::uint32_t a, std::uint32_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey : plainCompare(distinct[a], distinct[b]);
    };
    // Sorts slot numbers, so that keys and distinct stay in place and can still be indexed by
    // slot.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });

    std::vector<std::uint32_t> rankOfSlot(distinct.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The rank rises only at a real difference. Composed and decomposed spellings of one text
        // hold separate slots but get the same rank.
        if (i > 0 && compare(order[i - 1], order[i]) != 0) ++rank;
        rankOfSlot[order[i]] = rank;
    }
    std::vector<std::uint32_t> ranks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) ranks[i] = rankOfSlot[slotOf[i]];
    return ranks;
}

std::string collapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    bool inRun = false;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            // Each run, whatever its characters, leaves a single plain space. Runs at the ends are
            // kept too: a leading tab becomes a leading space.
            if (!inRun) out.push_back(' ');
            inRun = true;
        } else {
            // Copies the original bytes, so malformed sequences pass through unchanged and end a
            // run.
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            inRun = false;
        }
    }
    return out;
}

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (isAscii(text)) {
        // CR LF is one grapheme; every other ASCII character stands alone.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.emplace_back("\r\n");
                ++i;
            } else {
                out.emplace_back(1, text[i]);
            }
        }
        return out;
    }
    const std::u16string wide = toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    // The iterator refers to the buffer of wide without copying it, so wide must stay alive and
    // unchanged until the iterator is closed.
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(wide.data()),
                                   static_cast<int32_t>(wide.size()), &status);
    if (U_FAILURE(status)) return {std::string(text)};
    int32_t start = ubrk_first(it);
    // Each pair of neighbouring boundaries encloses one grapheme, measured in UTF-16 units.
    // Malformed input comes back as U+FFFD, so the pieces joined need not equal the text.
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it))
        out.push_back(toUTF8(reinterpret_cast<const UChar*>(wide.data()) + start, end - start));
    ubrk_close(it);
    return out;
}

// Counts characters as a reader sees them: an e followed by a combining accent is one.
std::size_t graphemeCount(std::string_view text) { return graphemes(text).size(); }

bool isValidUTF8(std::string_view bytes) {
    // ICU's macros work with 32-bit signed offsets, so anything longer is rejected before the size
    // is narrowed.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    // ASCII runs eight bytes at a time.
    while (i + 8 <= length) {
        std::uint64_t word;
        // Copying avoids a misaligned read, as s + i may be at any address.
        std::memcpy(&word, s + i, 8);
        // A set high bit in any of the eight bytes ends the fast run; the loop below finds the
        // byte and takes over for the rest.
        if (word & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    // An upper limit, since each code point consumes at least one byte.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

// Encodes by hand in one to four bytes. U+00E9 takes two: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Surrogates have no UTF-8 form, so the replacement character stands in and the output
        // stays valid.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Recurses only once, as U+FFFD falls into the three-byte branch.
        appendUTF8(out, 0xFFFD);
    }
}

std::string fromCodePoints(std::u32string_view points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t c : points) appendUTF8(out, c);
    return out;
}

bool isAlphanumeric(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    // Marks count as well, so a word spelt with combining accents is alphanumeric throughout. The
    // number class is wider than isDigit: ½ passes here but not there.
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isDigit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_isdigit(static_cast<UChar32>(c)) != 0;
}

// Converts bytes to UTF-8, or returns nullopt when they can't be text in the given encoding, so a
// caller can tell a wrong guess from a result.
std::optional<std::string> decode(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8:
            if (!isValidUTF8(bytes)) return std::nullopt;
            return std::string(bytes);
        case Encoding::latin1: {
            std::string out;
            out.reserve(bytes.size() + bytes.size() / 4);
            // Each Latin-1 byte is its own code point, so this case accepts any input.
            for (unsigned char c : bytes) appendUTF8(out, c);
            return out;
        }
        case Encoding::windows1252:
            // Five bytes have no character in code page 1252; text holding them is not 1252.
            for (unsigned char c : bytes)
                if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return std::nullopt;
            // Shares the converter code below, which tests encoding again to tell the two apart.
            [[fallthrough]];
        case Encoding::utf16le: {
            if (encoding == Encoding::utf16le && bytes.size() % 2 != 0) return std::nullopt;
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(encoding == Encoding::utf16le ? "UTF-16LE" : "windows-1252", &status);
            if (U_FAILURE(status)) return std::nullopt;
            // Makes ICU stop with an error at an invalid sequence, where its default would quietly
            // substitute a character.
            ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            // Neither encoding yields more UTF-16 units than it has bytes; the extra unit leaves
            // room for ICU's terminator.
            std::u16string wide(bytes.size() + 1, u'\0');
            const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(wide.data()),
                                                 static_cast<int32_t>(wide.size()), bytes.data(),
                                                 static_cast<int32_t>(bytes.size()), &status);
            // Closed before the status is tested, so a failed conversion does not leak the
            // converter.
            ucnv_close(converter);
            if (U_FAILURE(status)) return std::nullopt;
            wide.resize(static_cast<std::size_t>(length));
            // Unpaired surrogates are not text.
            for (std::size_t i = 0; i < wide.size(); ++i) {
                const char16_t c = wide[i];
                if (c >= 0xD800 && c <= 0xDBFF) {
                    // A high surrogate needs a low one right after it. Passed on, a lone one would
                    // silently become U+FFFD in toUTF8.
                    if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return std::nullopt;
                    ++i;
                } else if (c >= 0xDC00 && c <= 0xDFFF) {
                    return std::nullopt;
                }
            }
            return toUTF8(wide);
        }
    }
    return std::nullopt;
}

std::string currentLocale() {
    std::lock_guard<std::mutex> lock(localeMutex);
    return localeStorage();
}

void setCurrentLocale(const std::string& locale) {
    std::lock_guard<std::mutex> lock(localeMutex);
    localeStorage() = locale;
}

namespace {

// The calling thread's number formatters, one per style, locale and currency code: opening
// one costs tens of microseconds, formatting with an open one about one.
class NumberFormatters {
public:
    ~NumberFormatters() { clear(); }

    // Returns a formatter that the cache still owns, or null if ICU can't open one. Use it before
    // the next call on this thread, since that call may clear the cache and close it.
    UNumberFormat* get(UNumberFormatStyle style, const std::string& locale, std::string_view code) {
        // Repeated use of one format, as when filling a column, is answered without a search.
        if (last_ && last_->style == style && last_->locale == locale && last_->code == code) return last_->format;
        for (Entry& entry : entries_)
            if (entry.style == style && entry.locale == locale && entry.code == code) return (last_ = &entry)->format;
        // A long-running process that meets many locales or codes does not keep them all.
        if (entries_.size() >= 32) clear();
        UErrorCode status = U_ZERO_ERROR;
        UNumberFormat* format = unum_open(style, nullptr, 0, locale.c_str(), nullptr, &status);
        if (U_FAILURE(status)) {
            if (format) unum_close(format);
            return nullptr;
        }
        const std::u16string wide = toUTF16(code);
        // A code of any other length is not set, which leaves the currency of the locale in force;
        // plain integers pass an empty code.
        if (wide.size() == 3) {
            unum_setTextAttribute(format, UNUM_CURRENCY_CODE, reinterpret_cast<const UChar*>(wide.data()), 3, &status);
        }
        entries_.push_back({style, locale, std::string(code), format});
        last_ = &entries_.back();
        return format;
    }

private:
    struct Entry {
        UNumberFormatStyle style;
        std::string locale;
        std::string code;
        UNumberFormat* format;
    };
    void clear() {
        for (Entry& entry : entries_) unum_close(entry.format);
        entries_.clear();
        last_ = nullptr;
    }
    // A deque keeps its elements in place when one is added at the end, so last_ stays valid; a
    // vector could move them.
    std::deque<Entry> entries_;
    Entry* last_ = nullptr;
};

NumberFormatters& numberFormatters() {
    // One cache per thread means formatters are used without a lock, and they are closed when the
    // thread ends.
    thread_local NumberFormatters formatters;
    return formatters;
}

}  // namespace

// Formats an amount given in hundredths. The magnitude adds 1 before negating and again
// afterwards, because the smallest 64-bit value has no positive counterpart and negating it
// directly would overflow.
std::string currency(std::int64_t cents, std::string_view currencyCode) {
    // Exact decimal text, so no amount is ever shown a cent off.
    const std::uint64_t magnitude = cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
    // The sign comes from cents, not from the quotient, which would lose it for small amounts: -5
    // gives "-0.05" and -1205 gives "-12.05".
    std::string decimal = (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
                          (magnitude % 100 < 10 ? "0" : "") + std::to_string(magnitude % 100);
    UNumberFormat* format = numberFormatters().get(UNUM_CURRENCY, currentLocale(), currencyCode.substr(0, 3));
    // Without a formatter the amount is still shown, as its plain decimal.
    if (format == nullptr) return decimal;
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    const int32_t length = unum_formatDecimal(format, decimal.c_str(), static_cast<int32_t>(decimal.size()), buffer, 128,
                                              nullptr, &status);
    // Text longer than the buffer also counts as a failure here, so it is replaced by the plain
    // decimal and never cut short.
    if (U_FAILURE(status)) return decimal;
    return toUTF8(buffer, std::min<int32_t>(length, 128));
}

// Writes a whole number in the style of the current locale, falling back to bare digits if ICU
// fails.
std::string integer(std::int64_t value) {
    UNumberFormat* format = numberFormatters().get(UNUM_DECIMAL, currentLocale(), {});
    if (format == nullptr) return std::to_string(value);
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[64];
    const int32_t length = unum_formatInt64(format, value, buffer, 64, nullptr, &status);
    if (U_FAILURE(status)) return std::to_string(value);
    return toUTF8(buffer, std::min<int32_t>(length, 64));
}

}  // namespace wexlet::Text
