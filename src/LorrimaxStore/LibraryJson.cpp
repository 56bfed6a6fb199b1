#include "LorrimaxStore/LibraryJson.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/RecordRuns.hpp"
#include "Parallel.hpp"

namespace wexlet {

namespace LibraryJson {

namespace {

// One list's records as last encoded. Texts lie in blocks, each the texts of a few hundred
// records joined by ','; a later version shares the blocks of the records it keeps, so a
// document that changes a few records copies none of the others' bytes.
template <class List>
struct ListText {
    struct Place {
        std::uint32_t block;
        std::size_t start, size;  // in the block
    };
    List records;
    std::vector<Place> places;  // one per record
    std::vector<std::shared_ptr<const std::string>> blocks;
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
// cores in blocks of a few hundred records (far fewer live allocations than one per record).
// Blocks mostly unused by the list are packed again, so the texts stay near one document's
// size. An encoding failure leaves `kept` as it was.
template <class List>
void encodeList(const List& list, ListText<List>& kept) {
    if (kept.records.sameList(list) && kept.places.size() == list.size()) return;
    using Place = typename ListText<List>::Place;
    constexpr std::size_t blockSize = 256;
    std::size_t shared = 0;
    const std::vector<RecordRun> runs = recordRuns(list, kept.records, shared, true);

    struct Fresh {
        std::size_t from, count;
        std::string text;
        std::vector<Place> places;
    };
    std::vector<Fresh> fresh;
    for (const RecordRun& run : runs)
        if (run.at == RecordRun::fresh)
            for (std::size_t k = 0; k < run.count; k += blockSize)
                fresh.push_back(Fresh{run.from + k, std::min(blockSize, run.count - k), {}, {}});
    parallel::forChunks(fresh.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            Fresh& block = fresh[p];
            block.places.reserve(block.count);
            for (std::size_t i = block.from; i < block.from + block.count; ++i) {
                if (i > block.from) block.text += ',';
                const std::size_t start = block.text.size();
                block.text += encodeJsonText(list[i]);
                block.places.push_back(Place{0, start, block.text.size() - start});
            }
        }
    });

    ListText<List> next;
    next.records = list;
    next.places.reserve(list.size());
    std::vector<std::uint32_t> renumbered(kept.blocks.size(), UINT32_MAX);
    std::vector<std::size_t> used;  // bytes of each new block the list uses
    auto nextFresh = fresh.begin();
    for (const RecordRun& run : runs) {
        if (run.at == RecordRun::fresh) {
            for (std::size_t covered = 0; covered < run.count; covered += nextFresh->count, ++nextFresh) {
                const auto block = static_cast<std::uint32_t>(next.blocks.size());
                used.push_back(nextFresh->text.size());
                next.blocks.push_back(std::make_shared<const std::string>(std::move(nextFresh->text)));
                for (Place place : nextFresh->places) {
                    place.block = block;
                    next.places.push_back(place);
                }
            }
            continue;
        }
        for (std::size_t k = run.at; k < run.at + run.count; ++k) {
            Place place = kept.places[k];
            std::uint32_t& block = renumbered[place.block];
            if (block == UINT32_MAX) {
                block = static_cast<std::uint32_t>(next.blocks.size());
                next.blocks.push_back(kept.blocks[place.block]);
                used.push_back(0);
            }
            place.block = block;
            used[block] += place.size + 1;
            next.places.push_back(place);
        }
    }

    // Records deleted from the middle of blocks leave bytes nobody reads: pack the records of
    // blocks less than half used into fresh blocks.
    std::vector<std::size_t> sparse;
    std::size_t sparseBytes = 0;
    for (std::size_t b = 0; b < next.blocks.size(); ++b)
        if (used[b] * 2 < next.blocks[b]->size()) sparse.push_back(b), sparseBytes += next.blocks[b]->size();
    if (sparseBytes > (1u << 20)) {
        std::vector<char> isSparse(next.blocks.size(), 0);
        for (const std::size_t b : sparse) isSparse[b] = 1;
        std::vector<std::shared_ptr<const std::string>> blocks;
        std::vector<std::uint32_t> moved(next.blocks.size(), UINT32_MAX);
        std::string packed;
        std::uint32_t packedBlock = UINT32_MAX;  // its place in `blocks`, filled when it is closed
        const auto closePacked = [&] {
            if (packedBlock == UINT32_MAX) return;
            blocks[packedBlock] = std::make_shared<const std::string>(std::move(packed));
            packed.clear();
            packedBlock = UINT32_MAX;
        };
        for (Place& place : next.places) {
            if (!isSparse[place.block]) {
                std::uint32_t& block = moved[place.block];
                if (block == UINT32_MAX) {
                    block = static_cast<std::uint32_t>(blocks.size());
                    blocks.push_back(next.blocks[place.block]);
                }
                place.block = block;
                continue;
            }
            if (packed.size() > (1u << 20)) closePacked();
            if (packedBlock == UINT32_MAX) {
                packedBlock = static_cast<std::uint32_t>(blocks.size());
                blocks.emplace_back();
            } else {
                packed += ',';
            }
            const std::size_t start = packed.size();
            packed.append(*next.blocks[place.block], place.start, place.size);
            place.block = packedBlock;
            place.start = start;
        }
        closePacked();
        next.blocks = std::move(blocks);
    }
    kept = std::move(next);
}

// The list's texts joined by ',' as pieces: one piece for each stretch of records that lie
// one after another in one block.
template <class List>
void appendPieces(const ListText<List>& kept, Document& document) {
    const auto& places = kept.places;
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i + 1;
        while (j < places.size() && places[j].block == places[i].block &&
               places[j].start == places[j - 1].start + places[j - 1].size + 1)
            ++j;
        if (i > 0) document.add(",");
        const auto& block = kept.blocks[places[i].block];
        document.add(std::string_view(block->data() + places[i].start, places[j - 1].start + places[j - 1].size - places[i].start),
                     block);
        i = j;
    }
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
    const auto own = [&](std::string text) { document.add(document.own.emplace_back(std::move(text))); };
    const auto list = [&](const auto& records, auto& kept) {
        return [&] {
            encodeList(records, kept);
            document.add("[");
            appendPieces(kept, document);
            document.add("]");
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
    document.add("}");
    return document;
}

std::string encode(const AppData& library) {
    Reuse reuse;
    return encode(library, reuse).joined();
}

}  // namespace LibraryJson

}  // namespace wexlet
