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
    // One text per chunk of records rather than one per record: far fewer live allocations
    // on the worker threads, and one copy into the list's text at the end.
    constexpr std::size_t chunkSize = 256;
    const std::size_t chunks = (list.size() + chunkSize - 1) / chunkSize;
    std::vector<std::string> texts(chunks);
    parallel::forChunks(chunks, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            std::string& text = texts[c];
            for (std::size_t i = c * chunkSize; i < std::min(list.size(), (c + 1) * chunkSize); ++i) {
                if (i) text += ',';
                text += encodeJsonText(list[i]);
            }
        }
    });
    std::size_t size = 2;
    for (const auto& text : texts) size += text.size();
    std::string out;
    out.reserve(size);
    out += '[';
    for (const auto& text : texts) out += text;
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

    std::vector<std::string> values;
    values.reserve(members.size());
    std::size_t size = 2;
    for (const auto& member : members) {
        values.push_back(member.second());
        size += member.first.size() + 4 + values.back().size();
    }
    std::string out;
    out.reserve(size);
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        out += '"';
        out += members[i].first;
        out += "\":";
        out += values[i];
    }
    out += '}';
    return out;
}

}  // namespace LibraryJson

}  // namespace wexlet
