#include "LorrimaxCore/engines/MerchantCleaner.hpp"

#include <array>
#include <vector>

#include "WexletCompanion/Text.hpp"

namespace wexlet::MerchantCleaner {

namespace {

bool isAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isAscii(std::string_view text) {
    for (const unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Words are separated by white space only: "7-ELEVEN" becomes "7-eleven".
std::string capitalizeEachWord(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Plain ASCII, the usual bank description, in one pass: the same letters as below.
    if (isAscii(text)) {
        bool wordStart = true;
        for (char c : text) {
            if (isAsciiWhiteSpace(c)) {
                wordStart = true;
            } else if (wordStart) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                wordStart = false;
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            out += c;
        }
        return out;
    }
    const std::u32string points = Text::codePoints(text);
    std::size_t i = 0;
    while (i < points.size()) {
        if (Text::isWhiteSpace(points[i])) {
            Text::appendUTF8(out, points[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < points.size() && !Text::isWhiteSpace(points[end])) ++end;
        std::string first;
        Text::appendUTF8(first, points[i]);
        out += Text::upper(first);
        out += Text::lower(Text::fromCodePoints(std::u32string_view(points).substr(i + 1, end - i - 1)));
        i = end;
    }
    return out;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const std::vector<std::pair<std::string, std::string>>& known() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"ADOBE", "Adobe"},
        {"AMAZON", "Amazon"},
        {"APPLE STORE", "Apple"},
        {"APPLE.COM", "Apple"},
        {"AUST POST", "Australia Post"},
        {"AUSTRALIA POST", "Australia Post"},
        {"BAKER'S DELIGHT", "Bakers Delight"},
        {"BAKERS DELIGHT", "Bakers Delight"},
        {"BAKER\u2019S DELIGHT", "Bakers Delight"},
        {"BUNNINGS", "Bunnings"},
        {"COLES", "Coles"},
        {"OFFICEWORKS", "Officeworks"},
        {"QANTAS", "Qantas"},
        {"TELSTRA", "Telstra"},
        {"UBER", "Uber"},
        {"WOOLWORTHS", "Woolworths"},
        {"ZOOM", "Zoom"},
    };
    return table;
}

std::string clean(std::string_view description, const RecordList<Merchant>& merchants) {
    for (const auto& merchant : merchants)
        for (const auto& alias : merchant.aliases)
            if (Text::caseInsensitiveEquals(alias, description)) return merchant.name;
    return clean(description);
}

namespace {

// The name of the first keyword of known(), in the table's order, that the ASCII text
// holds ignoring letter case; null for none. One pass over the text: at each place only
// the keywords starting with its letter are compared.
const std::string* knownNameInAscii(std::string_view text) {
    static const auto byFirstLetter = [] {
        std::array<std::vector<std::size_t>, 128> table;
        for (std::size_t k = 0; k < known().size(); ++k) {
            const auto first = static_cast<unsigned char>(known()[k].first.front());
            if (first < 0x80) table[first].push_back(k);  // a non-ASCII keyword is in no ASCII text
        }
        return table;
    }();
    std::size_t best = known().size();
    for (std::size_t at = 0; at < text.size() && best > 0; ++at)
        for (const std::size_t k : byFirstLetter[static_cast<unsigned char>(upperAscii(text[at]))]) {
            if (k >= best) break;
            const std::string& keyword = known()[k].first;
            if (keyword.size() > text.size() - at) continue;
            std::size_t j = 1;
            while (j < keyword.size() && upperAscii(text[at + j]) == keyword[j]) ++j;
            if (j == keyword.size()) {
                best = k;
                break;
            }
        }
    return best < known().size() ? &known()[best].second : nullptr;
}

}  // namespace

std::string clean(std::string_view description) {
    // Plain ASCII, the usual bank description: the keywords are found ignoring letter case
    // and the ends trimmed without copies.
    if (isAscii(description)) {
        if (const std::string* name = knownNameInAscii(description)) return *name;
        while (!description.empty() && isAsciiWhiteSpace(description.front())) description.remove_prefix(1);
        while (!description.empty() && isAsciiWhiteSpace(description.back())) description.remove_suffix(1);
        return capitalizeEachWord(description);
    }
    const std::string upper = Text::upper(description);
    for (const auto& [keyword, name] : known())
        if (upper.find(keyword) != std::string::npos) return name;
    return capitalizeEachWord(Text::trim(description));
}

std::string merchantKey(std::string_view text) {
    std::string name = clean(text);
    // Plain ASCII in one pass: the ends trimmed, letters lower-cased, each run of white
    // space one blank (the same text as below).
    if (isAscii(name)) {
        std::string out;
        out.reserve(name.size());
        bool blank = false;
        for (char c : name) {
            if (isAsciiWhiteSpace(c)) {
                blank = !out.empty();
                continue;
            }
            if (blank) out += ' ';
            blank = false;
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return out;
    }
    const std::string folded = Text::fold(Text::trim(name));
    return Text::trim(Text::collapseWhitespace(folded));
}

}  // namespace wexlet::MerchantCleaner
