#include "LorrimaxCore/engines/TagNaming.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::TagNaming {

namespace {

// A changed record with the previous record of its id (none for a new record).
template <class T>
struct Changed {
    std::size_t index;
    const T* previous;
};

// The records of `now` whose previous record (same id) is missing or differs by `same`.
// Shared, untouched records are recognised by identity, so an unchanged list costs one
// pointer comparison per record and an unchanged library nothing at all. A record is
// compared with the previous record at its own position when that has its id, else
// with the first unmatched previous record of its id.
template <class T, class Same>
std::vector<Changed<T>> changedRecords(const RecordList<T>& now, const RecordList<T>& before, Same same) {
    std::vector<Changed<T>> changed;
    if (now.sameList(before)) return changed;
    std::vector<bool> matched(before.size(), false);
    std::vector<std::size_t> pending;
    std::size_t j = 0;  // the aligned position in `before`, which resynchronises after an insertion or a deletion
    for (std::size_t i = 0; i < now.size(); ++i) {
        bool found = false;
        for (std::size_t ahead = 0; ahead < 8 && j + ahead < before.size(); ++ahead) {
            if (now.sameRecord(i, before, j + ahead)) {
                matched[j + ahead] = true;
                j += ahead + 1;
                found = true;
                break;
            }
        }
        if (found) continue;
        if (j < before.size() && !matched[j] && before[j].id == now[i].id) {
            matched[j] = true;
            if (!same(before[j], now[i])) changed.push_back({i, &before[j]});
            ++j;
            continue;
        }
        pending.push_back(i);
    }
    if (!pending.empty()) {
        std::unordered_map<UUID, std::size_t> byID;  // stays empty when every previous record was matched
        if (std::find(matched.begin(), matched.end(), false) != matched.end()) byID.reserve(before.size());
        for (std::size_t k = 0; k < before.size(); ++k)
            if (!matched[k]) byID.try_emplace(before[k].id, k);
        for (const std::size_t i : pending) {
            const auto found = byID.find(now[i].id);
            const T* previous = found == byID.end() ? nullptr : &before[found->second];
            if (!previous || !same(*previous, now[i])) changed.push_back({i, previous});
        }
        std::sort(changed.begin(), changed.end(), [](const Changed<T>& a, const Changed<T>& b) { return a.index < b.index; });
    }
    return changed;
}

bool isAsciiWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::uint64_t keyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// The tag key of an ASCII name without building it: the hash of its trimmed, lower-cased
// bytes. Nothing for other names, whose key needs the full fold.
std::optional<std::uint64_t> asciiKeyHash(std::string_view name, std::string& buffer) {
    std::size_t start = 0, end = name.size();
    while (start < end && isAsciiWhiteSpace(static_cast<unsigned char>(name[start]))) ++start;
    while (end > start && isAsciiWhiteSpace(static_cast<unsigned char>(name[end - 1]))) --end;
    buffer.clear();
    for (std::size_t i = start; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        buffer.push_back(static_cast<char>(c));
    }
    for (std::size_t i = 0; i < start; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80) return std::nullopt;
    for (std::size_t i = end; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80) return std::nullopt;
    return keyHash(buffer);
}

std::uint64_t nameKeyHash(const std::string& name, std::string& buffer) {
    if (const auto hash = asciiKeyHash(name, buffer)) return *hash;
    return keyHash(CompanionValue::tagKey(name));
}

// The key hashes of every tag of a record list, record by record, so that the names of a
// large library can be searched for a few keys without reading every record. The shadow
// of the list last asked for is kept per thread; the next change's previous library
// shares nearly all its records with it, and only records it does not share are read.
template <class T>
struct TagShadow {
    RecordList<T> list;
    std::vector<std::uint32_t> start;  // where each record's hashes begin; one more entry at the end
    std::vector<std::uint64_t> hashes;

    std::size_t size() const { return start.empty() ? 0 : start.size() - 1; }
};

template <class T>
const TagShadow<T>& shadowOf(const RecordList<T>& list) {
    thread_local TagShadow<T> cached;
    if (cached.list.sameList(list) && cached.size() == list.size()) return cached;
    TagShadow<T> next;
    next.list = list;
    next.start.reserve(list.size() + 1);
    next.hashes.reserve(cached.hashes.size() + 16);
    std::string buffer;
    const std::size_t old = cached.size();
    std::size_t i = 0, j = 0;  // j: the aligned position in the cached list
    while (i < list.size()) {
        // A run of records shared with the cached list is copied in one piece.
        std::size_t ahead = 0;
        while (ahead < 8 && j + ahead < old && !list.sameRecord(i, cached.list, j + ahead)) ++ahead;
        if (ahead < 8 && j + ahead < old) {
            j += ahead;
            std::size_t run = 1;
            while (i + run < list.size() && j + run < old && list.sameRecord(i + run, cached.list, j + run)) ++run;
            const std::uint32_t shift = static_cast<std::uint32_t>(next.hashes.size()) - cached.start[j];
            for (std::size_t k = 0; k < run; ++k) next.start.push_back(cached.start[j + k] + shift);
            next.hashes.insert(next.hashes.end(), cached.hashes.begin() + cached.start[j],
                               cached.hashes.begin() + cached.start[j + run]);
            i += run;
            j += run;
            continue;
        }
        next.start.push_back(static_cast<std::uint32_t>(next.hashes.size()));
        for (const auto& name : list[i].tags) next.hashes.push_back(nameKeyHash(name, buffer));
        ++i;
    }
    next.start.push_back(static_cast<std::uint32_t>(next.hashes.size()));
    cached = std::move(next);
    return cached;
}

// The spelling chosen for each tag key during one call. Only the keys the change needs
// are looked up among the library's names, so a change of a few records never folds
// every tag of the library.
class SpellingTable {
public:
    void need(const std::string& key) {
        if (!key.empty() && needed_.insert(key).second) neededHashes_.insert(keyHash(key));
    }

    // A spelling that gives no key its form: the name of a tag record the change removed.
    void refuse(const std::string& name) { refused_.insert(name); }

    // The known names in their order; the first spelling of each needed key wins.
    template <class Names>
    bool learn(const Names& names) {
        for (const std::string& name : names) {
            if (table_.size() == needed_.size()) return false;  // every needed key has its spelling
            if (refused_.count(name)) continue;
            const auto hash = asciiKeyHash(name, buffer_);
            std::string key;
            if (hash) {
                if (!neededHashes_.count(*hash)) continue;
                key = buffer_;
            } else {
                key = CompanionValue::tagKey(name);
            }
            if (key.empty() || !needed_.count(key)) continue;
            table_.try_emplace(key, name);
        }
        return table_.size() < needed_.size();
    }

    // The tags of a record list in order, through its shadow: a record is read only when
    // one of its hashes is a needed key's.
    template <class T>
    bool learnTags(const RecordList<T>& records) {
        if (table_.size() == needed_.size()) return false;
        const TagShadow<T>& shadow = shadowOf(records);
        std::vector<std::uint64_t> wanted;  // the hashes of the keys still without a spelling
        for (const auto& key : needed_)
            if (!table_.count(key)) wanted.push_back(keyHash(key));
        for (std::size_t h = 0; h < shadow.hashes.size(); ++h) {
            if (std::find(wanted.begin(), wanted.end(), shadow.hashes[h]) == wanted.end()) continue;
            // The record holding this hash: the last one that starts at or before it.
            const auto record = std::upper_bound(shadow.start.begin(), shadow.start.end(), static_cast<std::uint32_t>(h)) - 1;
            const auto i = static_cast<std::size_t>(record - shadow.start.begin());
            const std::string& name = records[i].tags[h - *record];
            if (refused_.count(name)) continue;
            const std::string key = CompanionValue::tagKey(name);
            if (key.empty() || !needed_.count(key) || !table_.try_emplace(key, name).second) continue;
            if (table_.size() == needed_.size()) return false;
            wanted.erase(std::find(wanted.begin(), wanted.end(), keyHash(key)));
        }
        return true;
    }

    const std::string* find(const std::string& key) const {
        const auto found = table_.find(key);
        return found == table_.end() ? nullptr : &found->second;
    }
    void set(const std::string& key, const std::string& spelling) {
        if (!key.empty()) table_[key] = spelling;
    }

    // A list with every name respelt, blank names and exact repeats dropped, in the order
    // of first appearance.
    std::vector<std::string> normalise(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& name : names) {
            const std::string key = CompanionValue::tagKey(name);
            if (key.empty()) continue;  // a blank name is never kept, whatever spelling a blank once had
            const std::string* known = find(key);
            const std::string spelling = known ? *known : CompanionValue::tag(name, {});
            if (spelling.empty()) continue;
            if (std::find(out.begin(), out.end(), spelling) == out.end()) out.push_back(spelling);
            table_.try_emplace(key, spelling);
        }
        return out;
    }

private:
    std::unordered_set<std::string> needed_;
    std::unordered_set<std::uint64_t> neededHashes_;
    std::unordered_set<std::string> refused_;
    std::unordered_map<std::string, std::string> table_;
    std::string buffer_;
};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    return out;
}

std::size_t repeatedKeys(const RecordList<Tag>& tags) {
    std::unordered_set<std::string> keys;
    for (const auto& tag : tags) keys.insert(CompanionValue::tagKey(tag.name));
    return tags.size() - keys.size();
}

}  // namespace

void normalizeChanges(AppData& data, const AppData& previous) {
    const bool tagsChanged = !data.tags.sameList(previous.tags);

    // 1. A change that renames a tag record is left exactly as made.
    if (tagsChanged) {
        std::unordered_map<UUID, const std::string*> previousNames;
        for (const auto& tag : previous.tags) previousNames.try_emplace(tag.id, &tag.name);
        for (const auto& tag : data.tags) {
            const auto found = previousNames.find(tag.id);
            if (found != previousNames.end() && *found->second != tag.name) return;
        }
    }

    // What the change touched.
    std::vector<std::size_t> newTags;
    std::vector<std::string> removedNames;
    if (tagsChanged) {
        std::unordered_set<UUID> previousIDs, currentIDs;
        for (const auto& tag : previous.tags) previousIDs.insert(tag.id);
        for (std::size_t i = 0; i < data.tags.size(); ++i) {
            currentIDs.insert(data.tags[i].id);
            if (!previousIDs.count(data.tags[i].id)) newTags.push_back(i);
        }
        for (const auto& tag : previous.tags)
            if (!currentIDs.count(tag.id)) removedNames.push_back(tag.name);
    }
    const auto sameTags = [](const auto& a, const auto& b) { return a.tags == b.tags; };
    const auto transactions = changedRecords(data.transactions, previous.transactions, sameTags);
    const auto receipts = changedRecords(data.receipts, previous.receipts, sameTags);
    const auto merchants = changedRecords(data.merchants, previous.merchants, sameTags);
    const auto rules = changedRecords(data.rules, previous.rules, [](const Rule& a, const Rule& b) {
        return a.addTags == b.addTags && a.removeTags == b.removeTags;
    });

    // 2-3. The spelling table, from the previous library's known names: tag records by
    // order, then the tags of transactions, then those of receipts.
    SpellingTable spellings;
    // A merge into a case variant removes the source's record; its spelling, on the previous
    // rows too, must not write the source's name back over the target's.
    for (const auto& name : removedNames) spellings.refuse(name);
    for (const std::size_t i : newTags) spellings.need(CompanionValue::tagKey(data.tags[i].name));
    const auto needList = [&](const std::vector<std::string>& names) {
        for (const auto& name : names) spellings.need(CompanionValue::tagKey(name));
    };
    for (const auto& c : transactions) needList(data.transactions[c.index].tags);
    for (const auto& c : receipts) needList(data.receipts[c.index].tags);
    for (const auto& c : merchants) needList(data.merchants[c.index].tags);
    for (const auto& c : rules) {
        needList(csvTags(data.rules[c.index].addTags));
        needList(csvTags(data.rules[c.index].removeTags));
    }
    std::vector<const Tag*> recordsByOrder;
    for (const auto& tag : previous.tags) recordsByOrder.push_back(&tag);
    std::stable_sort(recordsByOrder.begin(), recordsByOrder.end(), [](const Tag* a, const Tag* b) { return a->order < b->order; });
    std::vector<std::string> recordNames;
    for (const Tag* tag : recordsByOrder) recordNames.push_back(tag->name);
    if (spellings.learn(recordNames) && spellings.learnTags(previous.transactions)) spellings.learnTags(previous.receipts);

    // 4. New tag records take the spelling in use; a later new record sees an earlier one.
    for (const std::size_t i : newTags) {
        const std::string& name = data.tags[i].name;
        const std::string key = CompanionValue::tagKey(name);
        std::string spelling;
        if (!Text::trim(name).empty()) {
            const std::string* known = spellings.find(key);
            spelling = known ? *known : CompanionValue::tag(name, {});
        }
        if (spelling != name) data.tags.edit(i).name = spelling;
        spellings.set(key, spelling);
    }

    // 5. A change may not add a second tag record of one tag key.
    if (tagsChanged && repeatedKeys(data.tags) > repeatedKeys(previous.tags))
        throw AppError::message("That tag already exists. Use the existing tag instead.");

    // 6-8. Changed tag lists.
    const auto respell = [&](auto& list, const auto& changes) {
        for (const auto& c : changes) {
            auto tags = spellings.normalise(list[c.index].tags);
            if (tags != list[c.index].tags) list.edit(c.index).tags = std::move(tags);
        }
    };
    respell(data.transactions, transactions);
    respell(data.receipts, receipts);
    respell(data.merchants, merchants);

    // 9. Changed rule texts, each judged by itself.
    for (const auto& c : rules) {
        const Rule& rule = data.rules[c.index];
        if (!c.previous || c.previous->addTags != rule.addTags) {
            std::string text = joined(spellings.normalise(csvTags(rule.addTags)));
            if (text != rule.addTags) data.rules.edit(c.index).addTags = std::move(text);
        }
        const Rule& current = data.rules[c.index];
        if (!c.previous || c.previous->removeTags != current.removeTags) {
            std::string text = joined(spellings.normalise(csvTags(current.removeTags)));
            if (text != current.removeTags) data.rules.edit(c.index).removeTags = std::move(text);
        }
    }
}

std::string entries(std::string_view text, const std::vector<std::string>& existing) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (start) out += ", ";
        out += CompanionValue::tag(piece, existing);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace wexlet::TagNaming
