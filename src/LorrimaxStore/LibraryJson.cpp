#include "LorrimaxStore/LibraryJson.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "Parallel.hpp"

namespace wexlet {

namespace {

template <class T>
std::string encodeList(const RecordList<T>& list) {
    std::vector<std::string> texts(list.size());
    parallel::forChunks(list.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) texts[i] = encodeJsonText(list[i]);
    });
    std::size_t size = 2 + texts.size();
    for (const auto& text : texts) size += text.size();
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += texts[i];
    }
    out += ']';
    return out;
}

}  // namespace

namespace LibraryJson {

std::string encode(const AppData& library) {
    // The document's keys in sorted order, each value written as the ordinary encoder writes
    // it; the record lists are encoded record by record on all cores.
    std::vector<std::pair<std::string_view, std::function<std::string()>>> members{
        {"assets", [&] { return encodeList(library.assets); }},
        {"audit", [&] { return encodeList(library.audit); }},
        {"batches", [&] { return encodeList(library.batches); }},
        {"business", [&] { return encodeJsonText(library.business); }},
        {"filters", [&] { return encodeList(library.filters); }},
        {"merchants", [&] { return encodeList(library.merchants); }},
        {"periods", [&] { return encodeList(library.periods); }},
        {"profile", [&] { return encodeJsonText(library.profile); }},
        {"receipts", [&] { return encodeList(library.receipts); }},
        {"rules", [&] { return encodeList(library.rules); }},
        {"schemaVersion", [&] { return encodeJsonText(library.schemaVersion); }},
        {"tags", [&] { return encodeList(library.tags); }},
        {"templates", [&] { return encodeJsonText(library.templates); }},
        {"tools", [&] { return encodeList(library.tools); }},
        {"transactions", [&] { return encodeList(library.transactions); }},
    };
    if (library.companionDeletedIDs)
        members.emplace_back("companionDeletedIDs", [&] { return encodeJsonText(*library.companionDeletedIDs); });
    if (library.companionLibraryID)
        members.emplace_back("companionLibraryID", [&] { return encodeJsonText(*library.companionLibraryID); });
    if (library.workflow) members.emplace_back("workflow", [&] { return encodeJsonText(*library.workflow); });
    if (library.workspaces) members.emplace_back("workspaces", [&] { return encodeJsonText(*library.workspaces); });
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        out += '"';
        out += members[i].first;
        out += "\":";
        out += members[i].second();
    }
    out += '}';
    return out;
}

}  // namespace LibraryJson

}  // namespace wexlet
