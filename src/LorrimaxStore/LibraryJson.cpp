#include "LorrimaxStore/LibraryJson.hpp"

#include <functional>
#include <map>
#include <string_view>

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
    // Everything but the record lists goes through the ordinary encoder; each list is
    // encoded record by record and put in its place.
    AppData rest = library;
    const std::map<std::string_view, std::function<std::string()>> lists{
        {"transactions", [&] { return encodeList(library.transactions); }},
        {"tags", [&] { return encodeList(library.tags); }},
        {"merchants", [&] { return encodeList(library.merchants); }},
        {"batches", [&] { return encodeList(library.batches); }},
        {"receipts", [&] { return encodeList(library.receipts); }},
        {"rules", [&] { return encodeList(library.rules); }},
        {"audit", [&] { return encodeList(library.audit); }},
        {"periods", [&] { return encodeList(library.periods); }},
        {"tools", [&] { return encodeList(library.tools); }},
        {"assets", [&] { return encodeList(library.assets); }},
        {"filters", [&] { return encodeList(library.filters); }},
    };
    rest.transactions.clear();
    rest.tags.clear();
    rest.merchants.clear();
    rest.batches.clear();
    rest.receipts.clear();
    rest.rules.clear();
    rest.audit.clear();
    rest.periods.clear();
    rest.tools.clear();
    rest.assets.clear();
    rest.filters.clear();
    const Json object = encodeJson(rest);
    std::string out = "{";
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += dumpJson(Json(it.key()));
        out += ':';
        const auto list = lists.find(it.key());
        out += list != lists.end() ? list->second() : dumpJson(it.value());
    }
    out += '}';
    return out;
}

}  // namespace LibraryJson

}  // namespace wexlet
