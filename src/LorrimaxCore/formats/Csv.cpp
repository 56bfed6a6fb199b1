#include "LorrimaxCore/formats/CSV.hpp"

#include <unicode/uchar.h>

#include <cstdint>

#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet::CSV {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point starting at i (valid UTF-8 assumed; a stray byte reads as itself).
char32_t codePointAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > s.size()) return b0;
    char32_t c = b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

int graphemeBreakClass(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// Whether the quote, comma or semicolon at i is a character of its own. Characters are
// user-perceived: a following combining mark or joiner, or a preceding prepended mark,
// makes it part of a larger character that is neither quote nor delimiter. Only
// non-ASCII neighbours can do that, so plain text never reaches ICU.
bool standsAlone(std::string_view s, std::size_t i) {
    if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80) {
        const int next = graphemeBreakClass(codePointAt(s, i + 1));
        if (next == U_GCB_EXTEND || next == U_GCB_ZWJ || next == U_GCB_SPACING_MARK) return false;
    }
    if (i > 0 && static_cast<unsigned char>(s[i - 1]) >= 0x80) {
        std::size_t start = i - 1;
        while (start > 0 && isContinuation(static_cast<unsigned char>(s[start])) && i - start < 4) --start;
        if (graphemeBreakClass(codePointAt(s, start)) == U_GCB_PREPEND) return false;
    }
    return true;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Byte-order marks removed wherever they stand, then CR LF and lone CR made LF (in that
// order, so a mark between CR and LF does not make two line breaks). Text without
// either is used as it is.
std::string_view normalised(std::string_view input, std::string& storage) {
    constexpr std::string_view mark = byteOrderMark;
    std::string withoutMarks;
    if (input.find(mark) != std::string_view::npos) {
        withoutMarks.reserve(input.size());
        for (std::size_t at = 0;;) {
            const std::size_t next = input.find(mark, at);
            withoutMarks.append(input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
            if (next == std::string_view::npos) break;
            at = next + mark.size();
        }
        input = withoutMarks;
    }
    if (input.find('\r') == std::string_view::npos) {
        if (withoutMarks.empty()) return input;
        storage = std::move(withoutMarks);
        return storage;
    }
    storage.clear();
    storage.reserve(input.size());
    for (std::size_t at = 0;;) {
        const std::size_t cr = input.find('\r', at);
        storage.append(input.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at));
        if (cr == std::string_view::npos) break;
        storage.push_back('\n');
        at = cr + 1;
        if (at < input.size() && input[at] == '\n') ++at;
    }
    return storage;
}

// A line ends at LF or CR: the parser reads CR LF and a lone CR as LF in place.
char chooseDelimiter(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t tabs = 0, commas = 0, semicolons = 0;
    for (std::size_t i = start; i < end; ++i) {
        switch (text[i]) {
            case '\t': ++tabs; break;  // a control character is always a character of its own
            case ',': commas += standsAlone(text, i); break;
            case ';': semicolons += standsAlone(text, i); break;
            default: break;
        }
    }
    if (tabs > commas) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

// A minus sign, digits with optional thousands commas and optional decimals: a negative
// amount, which needs no formula guard. Anything else after a minus could be a formula.
bool isPlainNegativeNumber(std::string_view cell) {
    std::size_t i = 1;  // after the minus
    std::size_t group = 0;
    bool sawComma = false;
    bool sawDigit = false;
    for (; i < cell.size() && cell[i] != '.'; ++i) {
        const char c = cell[i];
        if (c == ',') {
            if (!sawDigit || (sawComma ? group != 3 : group > 3)) return false;
            sawComma = true;
            group = 0;
        } else if (c >= '0' && c <= '9') {
            sawDigit = true;
            ++group;
        } else {
            return false;
        }
    }
    if (!sawDigit || (sawComma && group != 3)) return false;
    if (i == cell.size()) return true;
    ++i;  // the point
    if (i == cell.size()) return false;
    for (; i < cell.size(); ++i)
        if (cell[i] < '0' || cell[i] > '9') return false;
    return true;
}

bool needsGuard(std::string_view cell) {
    if (cell.empty()) return false;
    switch (cell.front()) {
        case '=': case '+': case '@': case '\t': case '\r': return true;
        case '-': return !isPlainNegativeNumber(cell);
        default: return false;
    }
}

}  // namespace

Table parse(std::string_view input) {
    // Marks at the start are dropped; only marks further in (rare) need a normalised
    // copy. Otherwise line breaks are read in place, so the statement's text is not
    // copied once more before its cells are.
    while (input.substr(0, byteOrderMark.size()) == byteOrderMark) input.remove_prefix(byteOrderMark.size());
    std::string storage;
    const std::string_view text = input.find(byteOrderMark) == std::string_view::npos ? input : normalised(input, storage);
    const char delimiter = chooseDelimiter(text);

    // Bytes that can end a run of ordinary characters.
    bool special[256] = {};
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\n')] = true;
    special[static_cast<unsigned char>('\r')] = true;
    special[static_cast<unsigned char>(delimiter)] = true;

    Table rows;
    std::vector<std::string> row;
    std::string cell;
    bool inQuotes = false;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        while (run < n && !special[static_cast<unsigned char>(text[run])]) ++run;
        if (run > i) {
            cell.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        char c = text[i];
        if (c == '\r') {  // CR LF or a lone CR: one line feed
            c = '\n';
            if (i + 1 < n && text[i + 1] == '\n') ++i;
        }
        const bool alone = c == '\n' || c == '\t' || standsAlone(text, i);
        if (!alone) {
            cell.push_back(c);
        } else if (c == '"') {
            if (inQuotes && i + 1 < n && text[i + 1] == '"' && standsAlone(text, i + 1)) {
                cell.push_back('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (inQuotes) {
            cell.push_back(c);
        } else if (c == '\n') {
            row.push_back(std::move(cell));
            cell.clear();
            // Statement rows are alike: the next one gets this one's width, not a doubled capacity.
            const std::size_t width = row.size();
            rows.push_back(std::move(row));
            row.clear();
            row.reserve(width);
        } else {
            row.push_back(std::move(cell));
            cell.clear();
        }
        ++i;
    }
    if (inQuotes) throw AppError::message("CSV has an unterminated quoted field.");
    if (!cell.empty() || !row.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string encode(const Table& rows) {
    std::string out;
    std::size_t estimate = 0;
    for (const auto& row : rows)
        for (const auto& cell : row) estimate += cell.size() + 4;
    out.reserve(estimate);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) out += "\r\n";
        const auto& row = rows[r];
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0) out.push_back(',');
            const std::string& cell = row[k];
            out.push_back('"');
            if (needsGuard(cell)) out.push_back('\'');
            for (char c : cell) {
                if (c == '"') out.push_back('"');
                out.push_back(c);
            }
            out.push_back('"');
        }
    }
    return out;
}

}  // namespace wexlet::CSV
