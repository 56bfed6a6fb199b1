// The library's rows: one row per entity of eleven kinds plus the "metadata" row, read into
// one AppData and written back row by row, only where the library changed.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <unordered_set>

#include "ListDiff.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/Store.hpp"
#include "Parallel.hpp"
#include "StepEncodings.hpp"
#include "StepWork.hpp"

namespace wexlet {

namespace {

constexpr const char* metadataKey = "metadata";
const char* const duplicateMessage = "Two records of the library share one identifier. The change was not saved.";

// The rows one save writes and deletes.
class PendingSave {
public:
    // `rowid`: the place of a new row; nothing for a row that exists, then `stored` is that row.
    struct Stored {
        const std::string* kind;
        std::int64_t rowid;
    };
    void write(std::string key, const char* kind, const std::string& payload, std::optional<std::int64_t> rowid,
               std::optional<Stored> stored) {
        // A deque keeps each key where it is, so the set may refer to it.
        Write& added = writes_.emplace_back(Write{std::move(key), kind, &payload, rowid, stored});
        if (!keys_.insert(added.key).second) {
            writes_.pop_back();
            throw AppError(duplicateMessage);
        }
    }
    void remove(std::string key) { removals_.insert(std::move(key)); }
    void move(std::string key, std::int64_t rowid) { moves_.push_back({std::move(key), rowid}); }

    struct Write {
        std::string key;
        const char* kind;
        const std::string* payload;
        std::optional<std::int64_t> rowid;
        std::optional<Stored> stored;  // the row this write replaces, when there is one
    };
    struct Move {
        std::string key;
        std::int64_t rowid;
    };
    const std::deque<Write>& writes() const { return writes_; }
    const std::vector<Move>& moves() const { return moves_; }
    const std::unordered_set<std::string>& removals() const { return removals_; }
    // Payloads owned by the save itself (the metadata row).
    std::string& own(std::string bytes) { return owned_.emplace_back(std::move(bytes)); }

private:
    std::deque<Write> writes_;
    std::vector<Move> moves_;
    std::unordered_set<std::string_view> keys_;
    std::unordered_set<std::string> removals_;
    std::deque<std::string> owned_;
};

// The metadata row: everything of the library that is not an entity list.
AppData metadataOf(const AppData& library) {
    AppData metadata;
    metadata.companionLibraryID = library.companionLibraryID;
    metadata.companionDeletedIDs = library.companionDeletedIDs;
    metadata.profile = library.profile;
    metadata.business = library.business;
    metadata.templates = library.templates;
    metadata.workspaces = library.workspaces;
    metadata.workflow = library.workflow;
    return metadata;
}

// Rows are read back in rowid order, so a list keeps its order through the rowids its records
// hold: a record put back between two others (an undone deletion) takes a free rowid between
// theirs. The rowids one save hands out, from the gaps between rows or past the largest.
class RowidPool {
public:
    explicit RowidPool(const LibraryDatabase& database) : database_(database) {}

    // A rowid past every row.
    std::int64_t fresh() {
        if (!next_) next_ = database_.largestRowid() + 1;
        return (*next_)++;
    }
    // `count` free rowids strictly between two, ascending; nothing when there are not enough.
    // The rows this save deletes leave their rowids free.
    std::optional<std::vector<std::int64_t>> between(std::int64_t after, std::int64_t before, std::size_t count,
                                                     const std::unordered_set<std::int64_t>& freed) {
        std::vector<std::int64_t> found;
        std::int64_t candidate = after + 1;
        const auto takeUpTo = [&](std::int64_t end) {
            for (; candidate < end && found.size() < count; ++candidate)
                if (!assigned_.count(candidate)) found.push_back(candidate);
        };
        database_.rowidsBetween(after, before, [&](std::int64_t used) {
            if (freed.count(used)) return true;
            takeUpTo(used);
            candidate = std::max(candidate, used + 1);
            return found.size() < count;
        });
        takeUpTo(before);
        if (found.size() < count) return std::nullopt;
        assigned_.insert(found.begin(), found.end());
        return found;
    }

private:
    const LibraryDatabase& database_;
    std::optional<std::int64_t> next_;
    std::unordered_set<std::int64_t> assigned_;
};

// The positions (ascending) of the longest run of strictly increasing values, among the
// values that are present.
std::vector<std::size_t> longestRising(const std::vector<std::optional<std::int64_t>>& values) {
    std::vector<std::size_t> tails;                                   // position ending each run length
    std::vector<std::size_t> before(values.size(), SIZE_MAX);         // the previous position of the run
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), *values[i],
                                         [&](std::size_t t, std::int64_t v) { return *values[t] < v; });
        if (at != tails.begin()) before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<std::size_t> run;
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) run.push_back(i);
    std::reverse(run.begin(), run.end());
    return run;
}

// New rowids for the records of one list between positions `first` and `last` (inclusive)
// that need one: records without a row, and rows out of the list's order. `rowidOf(i)` gives
// the rowid of the row the record at i has. The records outside the stretch are in order.
// A gap without enough free rowids sends the rest of the list past the largest rowid.
template <class RowidOf>
std::vector<std::pair<std::size_t, std::int64_t>> placeRows(std::size_t size, std::size_t first, std::size_t last,
                                                            RowidOf rowidOf, RowidPool& pool,
                                                            const std::unordered_set<std::int64_t>& freed) {
    while (first > 0 && !rowidOf(first - 1)) --first;
    while (last + 1 < size && !rowidOf(last + 1)) ++last;
    const std::int64_t floor = first > 0 ? *rowidOf(first - 1) : 0;
    const std::optional<std::int64_t> ceiling = last + 1 < size ? rowidOf(last + 1) : std::nullopt;
    std::vector<std::optional<std::int64_t>> held(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        const auto rowid = rowidOf(i);
        if (rowid && *rowid > floor && (!ceiling || *rowid < *ceiling)) held[i - first] = rowid;
    }
    std::vector<bool> kept(held.size(), false);
    for (const std::size_t k : longestRising(held)) kept[k] = true;

    std::vector<std::pair<std::size_t, std::int64_t>> placed;
    std::size_t k = 0;
    std::int64_t below = floor;
    while (k < held.size()) {
        if (kept[k]) {
            below = *held[k++];
            continue;
        }
        std::size_t end = k;
        while (end < held.size() && !kept[end]) ++end;
        const std::optional<std::int64_t> above = end < held.size() ? held[end] : ceiling;
        std::optional<std::vector<std::int64_t>> rowids;
        if (!above) {
            rowids.emplace();
            for (std::size_t j = k; j < end; ++j) rowids->push_back(pool.fresh());
        } else {
            rowids = pool.between(below, *above, end - k, freed);
        }
        if (!rowids) {
            // No room here: this record and every later one of the list go past the largest.
            for (std::size_t i = first + k; i < size; ++i) placed.emplace_back(i, pool.fresh());
            return placed;
        }
        for (std::size_t j = k; j < end; ++j) placed.emplace_back(first + j, (*rowids)[j - k]);
        k = end;
    }
    return placed;
}

const std::string& encodedOrThrow(const StepEncodings::Entry& entry) {
    if (!entry.text) throw EncodingError(entry.failure);
    return *entry.text;
}

// Visits the eleven entity lists in the order they are saved.
template <class Visit>
void forEachKind(const AppData& now, const AppData& before, Visit visit) {
    visit(now.transactions, before.transactions, "transaction");
    visit(now.audit, before.audit, "audit");
    visit(now.tags, before.tags, "tag");
    visit(now.merchants, before.merchants, "merchant");
    visit(now.batches, before.batches, "batch");
    visit(now.receipts, before.receipts, "receipt");
    visit(now.rules, before.rules, "rule");
    visit(now.periods, before.periods, "period");
    visit(now.tools, before.tools, "tool");
    visit(now.assets, before.assets, "asset");
    visit(now.filters, before.filters, "filter");
}

// The eleven entity kinds in the order they are read, and a decoder into each list.
struct KindReader {
    const char* kind;
    std::function<void(std::size_t count)> reserve;
    std::function<void(std::size_t position, std::string_view payload)> decode;
    std::function<void()> finish;
};

template <class T>
KindReader reader(const char* kind, RecordList<T>& list, std::vector<typename RecordList<T>::Pointer>& records) {
    return {kind, [&records](std::size_t count) { records.resize(count); },
            [&records](std::size_t position, std::string_view payload) {
                records[position] = std::make_shared<const T>(decodeJson<T>(payload));
            },
            [&list, &records] {
                list.clear();
                list.reserve(records.size());
                for (auto& record : records) list.push_back(std::move(record));
            }};
}

// Two versions of one list, paired by id: the step's transactions as its checks paired them,
// any other list afresh.
template <class Record>
struct PairedList {
    std::optional<ListDiff<Record>> ownDiff;
    std::optional<Pairing<Record>> ownPairing;
    const ListDiff<Record>* diff = nullptr;
    const Pairing<Record>* pairing = nullptr;

    PairedList(const RecordList<Record>& before, const RecordList<Record>& now, const StepEncodings& texts) {
        if constexpr (std::is_same_v<Record, Transaction>) {
            if (texts.transactions && texts.transactions->previous == &before && texts.transactions->changed == &now) {
                diff = &texts.transactions->diff;
                pairing = &texts.transactions->pairing;
                return;
            }
        }
        ownDiff = diffLists(before, now);
        ownPairing = pairByID(before, now, *ownDiff);
        diff = &*ownDiff;
        pairing = &*ownPairing;
    }
    PairedList(const PairedList&) = delete;
    PairedList& operator=(const PairedList&) = delete;
};

bool supportedSchema(std::int64_t version) { return version >= 1 && version <= AppData::currentSchemaVersion; }

[[noreturn]] void newerVersion() { throw AppError("This database requires a newer wexlet version."); }

}  // namespace

void Store::persist(const AppData* library, StepEncodings* encodings, const std::function<void()>& beforeWriting) {
    persist(library, data_, encodings, beforeWriting, nullptr);
}

void Store::persist(const AppData* library, const AppData& before, StepEncodings* encodings,
                    const std::function<void()>& beforeWriting, StepCounter* progress) {
    StepEncodings ownEncodings;
    StepEncodings& texts = encodings ? *encodings : ownEncodings;
    const AppData& now = library ? *library : before;
    PendingSave save;
    RowidPool rowids(*container_);
    // Keys of records new to their list that already have a row: refused below unless the row
    // goes in this very save (a record moving from one kind to another).
    std::vector<std::string> claimed;

    forEachKind(now, before, [&](const auto& nowList, const auto& beforeList, const char* kind) {
        using Record = typename std::decay_t<decltype(nowList)>::value_type;
        // Records to store, each with its previous version in `before` (none: new to its list).
        std::vector<const Record*> candidates;
        std::vector<const Record*> previousOf;
        std::unordered_map<const void*, std::int64_t> placeOf;  // the rowid a record's row goes to
        std::unordered_set<std::int64_t> freed;                 // rowids of this kind's deleted rows
        const auto rowidOf = [&](std::size_t i) -> std::optional<std::int64_t> {
            const auto row = records_.find(nowList[i].id.text());
            if (row == records_.end() || row->second.kind != kind) return std::nullopt;
            return row->second.rowid;
        };
        const auto place = [&](std::size_t first, std::size_t last) {
            for (const auto& [i, rowid] : placeRows(nowList.size(), first, last, rowidOf, rowids, freed)) {
                const Record& record = nowList[i];
                if (rowidOf(i))
                    save.move(record.id.text(), rowid);
                else
                    placeOf[&record] = rowid;
            }
        };
        if (!library) {
            // The published library itself: store the entities that have no row yet, each in
            // its place among those that have one.
            std::optional<std::size_t> firstNew, lastNew, lastStored;
            for (std::size_t i = 0; i < nowList.size(); ++i) {
                if (records_.count(nowList[i].id.text())) {
                    lastStored = i;
                    continue;
                }
                candidates.push_back(&nowList[i]);
                previousOf.push_back(nullptr);
                if (!firstNew) firstNew = i;
                lastNew = i;
            }
            if (firstNew && (!lastStored || *lastStored < *firstNew))
                for (std::size_t i = *firstNew; i < nowList.size(); ++i) placeOf[&nowList[i]] = rowids.fresh();
            else if (firstNew)
                place(*firstNew, *lastNew);
        } else {
            const PairedList<Record> paired(beforeList, nowList, texts);
            const ListDiff<Record>& diff = *paired.diff;
            const Pairing<Record>& pairing = *paired.pairing;
            if (pairing.duplicateIDs) throw AppError(duplicateMessage);
            for (const auto& pair : pairing.pairs) {
                if (!pair.changed) {
                    std::string key = pair.previous->id.text();
                    if (const auto row = records_.find(key); row != records_.end()) freed.insert(row->second.rowid);
                    save.remove(std::move(key));
                    continue;
                }
                if (pair.unchanged() && records_.count(pair.changed->id.text())) continue;
                candidates.push_back(pair.changed);
                previousOf.push_back(pair.previous);
            }
            if (!diff.changed.empty()) {
                // The stretch that differs keeps the published order when its records that
                // were there before stay in their order and new ones only follow at the end.
                const std::size_t first = diff.changed.front(), last = diff.changed.back();
                constexpr std::size_t added = SIZE_MAX;
                std::vector<std::size_t> earlier(last - first + 1);
                for (std::size_t i = first; i <= last; ++i) earlier[i - first] = i;  // unlisted: in place
                for (const auto& pair : pairing.pairs)
                    if (pair.changed) earlier[pair.changedIndex - first] = pair.previous ? pair.previousIndex : added;
                bool inOrder = true, sawAdded = false;
                std::size_t latest = 0;
                bool any = false;
                for (const std::size_t e : earlier) {
                    if (e == added) {
                        sawAdded = true;
                        continue;
                    }
                    if (sawAdded || (any && e <= latest)) inOrder = false;
                    latest = e, any = true;
                }
                if (inOrder && sawAdded && last + 1 < nowList.size()) inOrder = false;
                if (inOrder) {
                    for (std::size_t i = first; i <= last; ++i)
                        if (earlier[i - first] == added) placeOf[&nowList[i]] = rowids.fresh();
                } else {
                    place(first, last);
                }
            }
        }
        texts.prepare(candidates);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Record* record = candidates[i];
            const std::string& payload = encodedOrThrow(texts.of(*record));
            std::string key = record->id.text();
            const auto row = records_.find(key);
            const bool hasRow = row != records_.end();
            // A record new to its list whose key has a row shares its id with another record.
            const bool claimedRow = hasRow && library && !previousOf[i];
            if (claimedRow) {
                claimed.push_back(key);
            } else if (hasRow && previousOf[i]) {
                // The row holds the previous version's text (the audit step has it at hand):
                // no database read per changed record.
                const StepEncodings::Entry& was = texts.of(*previousOf[i]);
                if (was.text && *was.text == payload) continue;
            } else if (hasRow) {
                const auto stored = container_->payload(key);
                if (stored && *stored == payload) continue;
            }
            std::optional<std::int64_t> rowid;  // a row that stays keeps its rowid
            if (!hasRow || claimedRow) {
                const auto placed = placeOf.find(record);
                rowid = placed != placeOf.end() ? placed->second : rowids.fresh();
            }
            save.write(std::move(key), kind, payload, rowid,
                       hasRow ? std::optional<PendingSave::Stored>({&row->second.kind, row->second.rowid}) : std::nullopt);
        }
    });

    const std::string& metadata = save.own(encodeJsonText(metadataOf(now)));
    const auto metadataRow = records_.find(metadataKey);
    const bool hasMetadata = metadataRow != records_.end();
    const auto storedMetadata = hasMetadata ? container_->payload(metadataKey) : std::nullopt;
    if (!storedMetadata || *storedMetadata != metadata)
        save.write(metadataKey, "metadata", metadata, hasMetadata ? std::nullopt : std::optional<std::int64_t>(rowids.fresh()),
                   hasMetadata ? std::optional<PendingSave::Stored>({&metadataRow->second.kind, metadataRow->second.rowid})
                               : std::nullopt);

    for (const auto& key : claimed)
        if (!save.removals().count(key)) throw AppError(duplicateMessage);
    // One id in two kinds would overwrite the other kind's row (a row keeps its kind).
    for (const auto& write : save.writes())
        if (write.stored && *write.stored->kind != write.kind && !save.removals().count(write.key))
            throw AppError(duplicateMessage);

    // Rows that stay are replaced by rowid (at the rowid a move gives them), in rowid order, so
    // the table is walked in one direction; new rows go in as placed.
    std::unordered_map<std::string_view, std::int64_t> movedTo;
    for (const auto& move : save.moves()) movedTo.emplace(move.key, move.rowid);
    std::vector<std::pair<std::int64_t, const PendingSave::Write*>> replacements;
    std::vector<const PendingSave::Write*> insertions;
    for (const auto& write : save.writes()) {
        if (write.rowid || !write.stored) {
            insertions.push_back(&write);
            continue;
        }
        const auto moved = movedTo.find(write.key);
        replacements.emplace_back(moved != movedTo.end() ? moved->second : write.stored->rowid, &write);
    }
    std::sort(replacements.begin(), replacements.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    if (beforeWriting) beforeWriting();
    const Date modifiedAt = Date::now();
    try {
        container_->begin();
        // In key order: the deletes then walk the key indexes in one direction.
        std::vector<const std::string*> removals;
        removals.reserve(save.removals().size());
        for (const auto& key : save.removals())
            if (records_.count(key)) removals.push_back(&key);
        std::sort(removals.begin(), removals.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        if (progress) progress->plan(removals.size() + save.moves().size() + save.writes().size());
        for (const std::string* key : removals) {
            container_->remove(*key);
            if (progress) progress->advance();
        }
        for (const auto& move : save.moves()) {
            container_->move(move.key, move.rowid);
            if (progress) progress->advance();
        }
        for (const auto& [rowid, write] : replacements) {
            container_->update(rowid, write->key, write->kind, *write->payload, modifiedAt);
            if (progress) progress->advance();
        }
        for (const PendingSave::Write* write : insertions) {
            container_->write(write->key, write->kind, *write->payload, modifiedAt, write->rowid);
            if (progress) progress->advance();
        }
        container_->commit();
    } catch (...) {
        container_->rollback();
        // The rows again as the database holds them; a failure here replaces the save's error.
        reloadRecords();
        throw;
    }
    records_.reserve(records_.size() + insertions.size());
    for (const auto& key : save.removals()) records_.erase(key);
    for (const auto& move : save.moves()) records_[move.key].rowid = move.rowid;
    for (const auto& write : save.writes())
        if (write.rowid) records_[write.key] = StoredRow{write.kind, *write.rowid};
}

void Store::reloadRecords() {
    std::unordered_map<std::string, StoredRow> rows;
    for (auto& row : container_->fetchKeys()) rows.emplace(std::move(row.key), StoredRow{std::move(row.kind), row.rowid});
    records_ = std::move(rows);
}

AppData Store::decodeRecords(const std::vector<LibraryPayload>& rows) {
    const LibraryPayload* metadataRow = nullptr;
    for (const auto& row : rows)
        if (row.key == metadataKey) {
            metadataRow = &row;
            break;
        }
    // A library written by a newer version is named as such before any of its rows is read:
    // its rows may well not decode in this version's form.
    if (metadataRow) {
        try {
            const Json metadata = parseJson(metadataRow->payload);
            const auto version = metadata.find("schemaVersion");
            if (metadata.is_object() && version != metadata.end() && version->is_number_integer() &&
                !supportedSchema(version->get<std::int64_t>()))
                newerVersion();
        } catch (const DecodingError&) {
            // Not JSON: reported below, in its turn.
        }
    }

    AppData library;
    std::vector<RecordList<Transaction>::Pointer> transactions;
    std::vector<RecordList<Tag>::Pointer> tags;
    std::vector<RecordList<Merchant>::Pointer> merchants;
    std::vector<RecordList<ImportBatch>::Pointer> batches;
    std::vector<RecordList<Receipt>::Pointer> receipts;
    std::vector<RecordList<Rule>::Pointer> rules;
    std::vector<RecordList<AuditEvent>::Pointer> audit;
    std::vector<RecordList<BASPeriod>::Pointer> periods;
    std::vector<RecordList<TaxToolRecord>::Pointer> tools;
    std::vector<RecordList<Asset>::Pointer> assets;
    std::vector<RecordList<SavedFilter>::Pointer> filters;
    const std::vector<KindReader> readers{
        reader("transaction", library.transactions, transactions), reader("tag", library.tags, tags),
        reader("merchant", library.merchants, merchants),          reader("batch", library.batches, batches),
        reader("receipt", library.receipts, receipts),             reader("rule", library.rules, rules),
        reader("audit", library.audit, audit),                     reader("period", library.periods, periods),
        reader("tool", library.tools, tools),                      reader("asset", library.assets, assets),
        reader("filter", library.filters, filters),
    };

    // Each row's reader and its place in its list; rows of other kinds are passed over.
    constexpr std::size_t otherKind = ~std::size_t(0);
    std::vector<std::size_t> kindOf(rows.size(), otherKind), placeOf(rows.size(), 0);
    std::vector<std::size_t> counts(readers.size(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t k = 0; k < readers.size(); ++k)
            if (rows[i].kind == readers[k].kind) {
                kindOf[i] = k;
                placeOf[i] = counts[k]++;
                break;
            }
    for (std::size_t k = 0; k < readers.size(); ++k) readers[k].reserve(counts[k]);

    // All rows in one pass on all cores; the failure reported is the first in reading order
    // (kind by kind, each in database order).
    std::vector<std::exception_ptr> failures(rows.size());
    std::atomic<bool> failed = false;
    parallel::forChunks(rows.size(), 128, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (kindOf[i] == otherKind) continue;
            try {
                readers[kindOf[i]].decode(placeOf[i], rows[i].payload);
            } catch (...) {
                failures[i] = std::current_exception();
                failed = true;
            }
        }
    });
    if (failed)
        for (std::size_t k = 0; k < readers.size(); ++k)
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (kindOf[i] == k && failures[i]) std::rethrow_exception(failures[i]);
    for (const auto& r : readers) r.finish();

    if (!metadataRow) return library;
    AppData metadata = decodeJson<AppData>(std::string_view(metadataRow->payload));
    if (!supportedSchema(metadata.schemaVersion)) newerVersion();
    library.companionLibraryID = std::move(metadata.companionLibraryID);
    library.companionDeletedIDs = std::move(metadata.companionDeletedIDs);
    library.profile = std::move(metadata.profile);
    library.business = std::move(metadata.business);
    library.templates = std::move(metadata.templates);
    library.workspaces = std::move(metadata.workspaces);
    library.workflow = std::move(metadata.workflow);
    return library;
}

}  // namespace wexlet
