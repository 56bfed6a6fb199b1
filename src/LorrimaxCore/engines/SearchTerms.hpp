#pragma once
// Shared by the filter's search and the structured search: lower-cased terms found in
// texts as if the texts were lower-cased, without copying ASCII texts.
#include <string>
#include <string_view>
#include <vector>

#include "WexletCompanion/Text.hpp"

namespace wexlet::search {

// The query lower-cased and split at space characters (not tabs), empty pieces dropped.
inline std::vector<std::string> words(std::string_view query) {
    const std::string lowered = Text::lower(query);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= lowered.size()) {
        const std::size_t space = lowered.find(' ', start);
        const std::size_t end = space == std::string::npos ? lowered.size() : space;
        if (end > start) out.push_back(lowered.substr(start, end - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return out;
}

inline bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

inline void appendLowerAscii(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

// Whether the lower-cased text contains the term. A term holds no space, so it never
// spans two of the space-joined pieces of a search text and each piece can be tested
// on its own.
inline bool contains(std::string_view text, std::string_view term) {
    if (!isAscii(text)) return Text::lower(text).find(term) != std::string::npos;
    if (term.size() > text.size()) return false;
    for (std::size_t i = 0; i + term.size() <= text.size(); ++i) {
        std::size_t k = 0;
        for (; k < term.size(); ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != term[k]) break;
        }
        if (k == term.size()) return true;
    }
    return false;
}

}  // namespace wexlet::search
