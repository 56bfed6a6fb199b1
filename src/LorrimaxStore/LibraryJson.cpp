#include "LorrimaxStore/LibraryJson.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "LorrimaxCore/RecordRuns.hpp"
#include "Parallel.hpp"

namespace wexlet {

namespace LibraryJson {

namespace {

// One list's records as last encoded: their texts joined by ',' and where each one ends.
template <class List>
struct ListText {
    List records;
    std::string text;
    std::vector<std::size_t> ends;
};

}  // namespace

struct Reuse::Lists {
    ListText<decltype(AppData::assets)> assets;
    ListText<decltype(AppData::audit)> audit;
    ListText<decltype(AppData::batches)> batches;
    ListText<decltype(AppData::filters)> filters;
    ListText<decltype(AppData::merchants)> merchants;
    ListText<decltype(AppData::periods)> periods;
    ListText<decltype(AppData::receipts)> receipts;
    ListText<decltype(AppData::rules)> rules;
    ListText<decltype(AppData::tags)> tags;
    ListText<decltype(AppData::tools)> tools;
    ListText<decltype(AppData::transactions)> transactions;
};

Reuse::Reuse() : lists_(std::make_unique<Lists>()) {}
Reuse::~Reuse() = default;

struct Access {
    static Reuse::Lists& lists(Reuse& reuse) { return *reuse.lists_; }
};

namespace {

// Brings `kept` to `list`: shared records keep their text, the others are encoded on all
// cores in pieces of a few hundred records (far fewer live allocations than one per record).
// An encoding failure leaves `kept` as it was.
template <class List>
void encodeList(const List& list, ListText<List>& kept) {
    if (kept.records.sameList(list) && kept.ends.size() == list.size()) return;
    constexpr std::size_t pieceSize = 256;
    std::size_t shared = 0;
    const std::vector<RecordRun> runs = recordRuns(list, kept.records, shared, true);

    struct Piece {
        std::size_t from, count;
        std::string text;
        std::vector<std::size_t> ends;
    };
    std::vector<Piece> pieces;
    for (const RecordRun& run : runs)
        if (run.at == RecordRun::fresh)
            for (std::size_t k = 0; k < run.count; k += pieceSize)
                pieces.push_back(Piece{run.from + k, std::min(pieceSize, run.count - k), {}, {}});
    parallel::forChunks(pieces.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            Piece& piece = pieces[p];
            piece.ends.reserve(piece.count);
            for (std::size_t i = piece.from; i < piece.from + piece.count; ++i) {
                if (i > piece.from) piece.text += ',';
                piece.text += encodeJsonText(list[i]);
                piece.ends.push_back(piece.text.size());
            }
        }
    });

    ListText<List> next;
    next.records = list;
    std::size_t size = kept.text.size() + pieces.size();
    for (const Piece& piece : pieces) size += piece.text.size();
    next.text.reserve(size);
    next.ends.reserve(list.size());
    auto nextPiece = pieces.begin();
    for (const RecordRun& run : runs) {
        if (run.at == RecordRun::fresh) {
            for (std::size_t covered = 0; covered < run.count; covered += nextPiece->count, ++nextPiece) {
                if (!next.ends.empty()) next.text += ',';
                const std::size_t base = next.text.size();
                next.text += nextPiece->text;
                for (const std::size_t end : nextPiece->ends) next.ends.push_back(base + end);
            }
            continue;
        }
        if (!next.ends.empty()) next.text += ',';
        const std::size_t base = next.text.size();
        const std::size_t from = run.at == 0 ? 0 : kept.ends[run.at - 1] + 1;
        next.text.append(kept.text, from, kept.ends[run.at + run.count - 1] - from);
        for (std::size_t k = run.at; k < run.at + run.count; ++k) next.ends.push_back(kept.ends[k] - from + base);
    }
    kept = std::move(next);
}

}  // namespace

std::size_t Document::size() const {
    std::size_t size = 0;
    for (const auto piece : pieces) size += piece.size();
    return size;
}

std::string Document::joined() const {
    std::string out;
    out.reserve(size());
    for (const auto piece : pieces) out += piece;
    return out;
}

Document encode(const AppData& library, Reuse& reuse) {
    // The document's keys in sorted order, each value written as the ordinary encoder writes
    // it; the record lists come from `reuse`, brought to the library first.
    Reuse::Lists& lists = Access::lists(reuse);
    Document document;
    const auto own = [&](std::string text) { document.pieces.emplace_back(document.own.emplace_back(std::move(text))); };
    const auto list = [&](const auto& records, auto& kept) {
        return [&] {
            encodeList(records, kept);
            document.pieces.emplace_back("[");
            document.pieces.emplace_back(kept.text);
            document.pieces.emplace_back("]");
        };
    };
    const auto value = [&](const auto& member) {
        return [&] { own(encodeJsonText(member)); };
    };
    std::vector<std::pair<std::string_view, std::function<void()>>> members{
        {"assets", list(library.assets, lists.assets)},
        {"audit", list(library.audit, lists.audit)},
        {"batches", list(library.batches, lists.batches)},
        {"business", value(library.business)},
        {"filters", list(library.filters, lists.filters)},
        {"merchants", list(library.merchants, lists.merchants)},
        {"periods", list(library.periods, lists.periods)},
        {"profile", value(library.profile)},
        {"receipts", list(library.receipts, lists.receipts)},
        {"rules", list(library.rules, lists.rules)},
        {"schemaVersion", value(library.schemaVersion)},
        {"tags", list(library.tags, lists.tags)},
        {"templates", value(library.templates)},
        {"tools", list(library.tools, lists.tools)},
        {"transactions", list(library.transactions, lists.transactions)},
    };
    if (library.companionDeletedIDs) members.emplace_back("companionDeletedIDs", value(*library.companionDeletedIDs));
    if (library.companionLibraryID) members.emplace_back("companionLibraryID", value(*library.companionLibraryID));
    if (library.workflow) members.emplace_back("workflow", value(*library.workflow));
    if (library.workspaces) members.emplace_back("workspaces", value(*library.workspaces));
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    for (std::size_t i = 0; i < members.size(); ++i) {
        own((i ? ",\"" : "{\"") + std::string(members[i].first) + "\":");
        members[i].second();
    }
    document.pieces.emplace_back("}");
    return document;
}

std::string encode(const AppData& library) {
    Reuse reuse;
    return encode(library, reuse).joined();
}

}  // namespace LibraryJson

}  // namespace wexlet
