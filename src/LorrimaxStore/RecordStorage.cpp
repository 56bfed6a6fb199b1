// The library's rows: one row per entity of eleven kinds plus the "metadata" row, read into
// one AppData and written back row by row, only where the library changed.
#include <algorithm>
#include <atomic>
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
    void write(std::string key, const char* kind, const std::string& payload) {
        if (!keys_.insert(key).second) throw AppError(duplicateMessage);
        writes_.push_back({std::move(key), kind, &payload});
    }
    void remove(std::string key) { removals_.insert(std::move(key)); }

    struct Write {
        std::string key;
        const char* kind;
        const std::string* payload;
    };
    const std::vector<Write>& writes() const { return writes_; }
    const std::unordered_set<std::string>& removals() const { return removals_; }
    // Payloads owned by the save itself (the metadata row).
    std::string& own(std::string bytes) { return owned_.emplace_back(std::move(bytes)); }

private:
    std::vector<Write> writes_;
    std::unordered_set<std::string> keys_;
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
    // Keys of records new to their list that already have a row: refused below unless the row
    // goes in this very save (a record moving from one kind to another).
    std::vector<std::string> claimed;

    forEachKind(now, before, [&](const auto& nowList, const auto& beforeList, const char* kind) {
        using Record = typename std::decay_t<decltype(nowList)>::value_type;
        // Records to store, each with its previous version in `before` (none: new to its list).
        std::vector<const Record*> candidates;
        std::vector<const Record*> previousOf;
        if (!library) {
            // The published library itself: store the entities that have no row yet.
            for (const Record& record : nowList)
                if (!records_.count(record.id.text())) {
                    candidates.push_back(&record);
                    previousOf.push_back(nullptr);
                }
        } else {
            const Pairing<Record> pairing = pairByID(beforeList, nowList);
            if (pairing.duplicateIDs) throw AppError(duplicateMessage);
            for (const auto& pair : pairing.pairs) {
                if (!pair.changed) {
                    save.remove(pair.previous->id.text());
                    continue;
                }
                if (pair.unchanged() && records_.count(pair.changed->id.text())) continue;
                candidates.push_back(pair.changed);
                previousOf.push_back(pair.previous);
            }
        }
        texts.prepare(candidates);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Record* record = candidates[i];
            const std::string& payload = encodedOrThrow(texts.of(*record));
            std::string key = record->id.text();
            if (records_.count(key)) {
                // A record new to its list whose key has a row shares its id with another record.
                if (library && !previousOf[i]) {
                    claimed.push_back(key);
                } else {
                    const auto stored = container_->payload(key);
                    if (stored && *stored == payload) continue;
                }
            }
            save.write(std::move(key), kind, payload);
        }
    });

    const std::string& metadata = save.own(encodeJsonText(metadataOf(now)));
    const auto storedMetadata = records_.count(metadataKey) ? container_->payload(metadataKey) : std::nullopt;
    if (!storedMetadata || *storedMetadata != metadata) save.write(metadataKey, "metadata", metadata);

    for (const auto& key : claimed)
        if (!save.removals().count(key)) throw AppError(duplicateMessage);
    // One id in two kinds would overwrite the other kind's row (a row keeps its kind).
    for (const auto& write : save.writes()) {
        const auto row = records_.find(write.key);
        if (row != records_.end() && row->second != write.kind && !save.removals().count(write.key))
            throw AppError(duplicateMessage);
    }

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
        if (progress) progress->plan(removals.size() + save.writes().size());
        for (const std::string* key : removals) {
            container_->remove(*key);
            if (progress) progress->advance();
        }
        for (const auto& write : save.writes()) {
            container_->write(write.key, write.kind, *write.payload, modifiedAt);
            if (progress) progress->advance();
        }
        container_->commit();
    } catch (...) {
        container_->rollback();
        // The rows again as the database holds them; a failure here replaces the save's error.
        reloadRecords();
        throw;
    }
    for (const auto& key : save.removals()) records_.erase(key);
    for (const auto& write : save.writes()) records_.emplace(write.key, write.kind);
}

void Store::reloadRecords() {
    std::unordered_map<std::string, std::string> rows;
    for (auto& row : container_->fetchKeys()) rows.emplace(std::move(row.key), std::move(row.kind));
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
