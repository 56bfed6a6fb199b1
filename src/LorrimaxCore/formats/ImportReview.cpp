#include "LorrimaxCore/formats/ImportReview.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/engines/Duplicates.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/engines/MerchantIntelligence.hpp"
#include "formats/LibraryDuplicates.hpp"
#include "model/Parallel.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::ImportReview {

namespace {

std::string ownerText(const Transaction& row) { return row.ownerID ? row.ownerID->text() : std::string(); }

// Merchant keys, computed once per distinct merchant text.
class MerchantKeys {
public:
    const std::string& operator()(const std::string& merchant) {
        auto found = keys_.find(merchant);
        if (found == keys_.end()) found = keys_.emplace(merchant, MerchantCleaner::merchantKey(merchant)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, std::string> keys_;
};

std::string firstCharacters(const std::string& text, std::size_t n) {
    // Plain ASCII without line breaks: one byte is one character (the byte after the
    // prefix is checked too, since a combining mark would join the last character).
    const std::size_t checked = std::min(text.size(), n + 1);
    bool plain = true;
    for (std::size_t k = 0; k < checked && plain; ++k) plain = static_cast<unsigned char>(text[k]) < 0x80 && text[k] != '\r';
    if (plain) return text.substr(0, std::min(text.size(), n));
    const auto characters = Text::graphemes(text);
    std::string out;
    for (std::size_t k = 0; k < std::min(n, characters.size()); ++k) out += characters[k];
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) out += (k > 0 ? ", " : "") + names[k];
    return out;
}

std::string sortedTagText(std::vector<std::string> tags) {
    std::sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
    return joined(tags);
}

// Adds row i of `from` with the duplicate link `link`: the record itself when its link is
// that already (`unchanged`), else a copy with it.
void setDuplicate(RecordList<Transaction>& out, const RecordList<Transaction>& from, std::size_t i, std::optional<UUID> link,
                  bool unchanged) {
    if (unchanged) {
        out.push_back(from.pointer(i));  // share the record
        return;
    }
    Transaction copy = from[i];
    copy.duplicateOf = link;
    out.push_back(std::move(copy));
}

// What a row's tag group depends on: owner, source, currency and merchant text, compared
// in the row itself.
struct GroupInputs {
    struct Hash {
        std::size_t operator()(const Transaction* row) const {
            std::size_t h = std::hash<std::string_view>{}(row->merchant);
            const auto mix = [&h](std::size_t value) { h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
            mix(row->ownerID ? std::hash<UUID>{}(*row->ownerID) : 1);
            mix(row->financialSourceID ? std::hash<UUID>{}(*row->financialSourceID) : 1);
            mix(std::hash<std::string_view>{}(row->currency));
            return h;
        }
    };
    struct Equal {
        bool operator()(const Transaction* a, const Transaction* b) const {
            return a->merchant == b->merchant && a->ownerID == b->ownerID && a->financialSourceID == b->financialSourceID &&
                   a->currency == b->currency;
        }
    };
};

struct PastTags {
    std::unordered_map<std::string, RecordList<Transaction>> byKey;  // by owner and merchant key
    // The owners of that history: a row of another owner has none, whatever its merchant.
    std::unordered_set<std::string> owners;
};

// Tagged, included history by owner and merchant key, filed in history order; the keys,
// the costly part, are made in parts for a large library.
std::shared_ptr<const PastTags> pastTags(const RecordList<Transaction>& history) {
    static library_duplicates::LastList<PastTags> last;
    return last.get(history, 0, [&] {
        std::vector<std::string> pastKeys(history.size());
        const std::size_t historyParts = parallel::parts(history.size(), 20'000);
        parallel::run(historyParts, [&](std::size_t part) {
            MerchantKeys ownKeys;
            for (std::size_t i = history.size() * part / historyParts; i < history.size() * (part + 1) / historyParts; ++i) {
                const Transaction& row = history[i];
                if (!row.excluded && !row.tags.empty()) pastKeys[i] = ownerText(row) + "|" + ownKeys(row.merchant);
            }
        });
        PastTags past;
        for (std::size_t i = 0; i < history.size(); ++i)
            if (!history[i].excluded && !history[i].tags.empty()) {
                past.byKey[pastKeys[i]].push_back(history.pointer(i));
                past.owners.insert(ownerText(history[i]));
            }
        return past;
    });
}

// Day::text's "yyyy-MM-dd" written into `buffer` without a formatter, for the years it
// writes in four digits; other days take Day::text itself.
std::string_view dayText(Date date, char (&buffer)[10], std::string& other) {
    const Calendar::Civil c = Calendar::civil(date);
    if (c.year < 0 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31) {
        other = Day::text(date);
        return other;
    }
    const auto digits = [&buffer](std::size_t at, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10) buffer[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
    };
    digits(0, c.year, 4);
    buffer[4] = '-';
    digits(5, c.month, 2);
    buffer[7] = '-';
    digits(8, c.day, 2);
    return std::string_view(buffer, sizeof buffer);
}

}  // namespace

std::string exactKey(const Transaction& row) {
    const SourceRow& s = row.source;
    std::string key = ownerText(row);
    key += "|:|";
    key += row.financialSourceID ? row.financialSourceID->text() : s.account.str();
    key += "|:|";
    key += s.account;
    key += "|:|";
    key += row.currency;
    key += "|:|";
    key += Day::text(s.date);
    key += "|:|";
    key += std::to_string(s.amount);
    key += "|:|";
    key += Text::trim(s.description);
    return key;
}

std::uint64_t exactKeyHash(const Transaction& row) {
    // The pieces exactKey joins, in order, gathered in a buffer the thread keeps (no
    // allocation per row) and hashed a word at a time.
    thread_local std::string key;
    key.clear();
    const SourceRow& s = row.source;
    if (row.ownerID) row.ownerID->appendText(key);
    key += "|:|";
    if (row.financialSourceID)
        row.financialSourceID->appendText(key);
    else
        key += s.account;
    key += "|:|";
    key += s.account;
    key += "|:|";
    key += row.currency;
    key += "|:|";
    char day[10];
    std::string otherDay;
    key += dayText(s.date, day, otherDay);
    key += "|:|";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, s.amount).ptr;
    key.append(digits, static_cast<std::size_t>(end - digits));
    key += "|:|";
    // A description that starts and ends with a visible ASCII character is its own trim.
    const std::string_view description = s.description;
    const auto visible = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != ' ' && (c < '\t' || c > '\r'); };
    if (description.empty() || (visible(description.front()) && visible(description.back())))
        key += description;
    else
        key += Text::trim(description);
    return std::hash<std::string_view>{}(key);
}

RecordList<Transaction> rows(const std::vector<ImportPreview>& previews, const RecordList<Transaction>& existing,
                             bool includeDuplicates) {
    std::size_t total = existing.size();
    for (const auto& preview : previews) total += preview.transactions.size();
    // Exact and similar duplicates both lie within one bucket of the duplicate index
    // (owner, source or account, currency, amount): large work is split by bucket, each
    // part keeping the rows in their order, which gives the answers of one whole pass.
    // The library's side is kept between reviews; rows kept from earlier files follow the
    // library's in each part, as they would in one list.
    const std::size_t parts = parallel::parts(total, 50'000);
    const auto library = library_duplicates::split(existing, parts);
    std::vector<DuplicateIndex> kept(parts);
    std::vector<library_duplicates::ExactLines> keptExact(parts);

    RecordList<Transaction> result;
    for (std::size_t file = 0; file < previews.size(); ++file) {
        const RecordList<Transaction>& incoming = previews[file].transactions;
        // What the conversion kept: its hashes hold while its rows were not written since;
        // its library answers also need the library it was linked against. There its link
        // is the library's answer when it is a library row, and no library row qualifies
        // otherwise (library rows answer first).
        const ImportPreview::LibraryLinks* links = previews[file].libraryLinks.get();
        const bool sameRows = links && links->rows.sameList(incoming) && links->toLibrary.size() == incoming.size() &&
                              links->bucketHashes.size() == incoming.size() && links->exactHashes.size() == incoming.size();
        const auto exactHash = [&](std::size_t i) { return sameRows ? links->exactHashes[i] : exactKeyHash(incoming[i]); };
        std::vector<std::size_t> part(incoming.size());
        parallel::run(parts, [&](std::size_t p) {
            for (std::size_t i = incoming.size() * p / parts; i < incoming.size() * (p + 1) / parts; ++i)
                part[i] = sameRows ? library_duplicates::partOf(links->bucketHashes[i], parts)
                                   : library_duplicates::partOf(incoming[i], parts);
        });
        const ImportPreview::LibraryLinks* answers = sameRows && links->library.sameList(existing) ? links : nullptr;
        // What becomes of each row: dropped, or kept with this duplicate link.
        struct Decision {
            bool keep = false;
            std::optional<UUID> link;
            bool unchanged = false;  // the row's link is `link` already
        };
        std::vector<Decision> decisions(incoming.size());
        parallel::run(parts, [&](std::size_t p) {
            const DuplicateIndex& index = library->indexes[p];
            const library_duplicates::ExactLines& exact = library->exact[p];
            // Each earlier line absorbs one imported line of the same key, in order: the
            // library's lines first, then those kept from earlier files.
            std::unordered_map<std::string, std::size_t> absorbed;
            // The index is not changed while a preview is processed: rows of one file are
            // not compared with each other here.
            for (std::size_t i = 0; i < incoming.size(); ++i) {
                if (part[i] != p) continue;
                const Transaction& row = incoming[i];
                Decision& decision = decisions[i];
                // The line this row repeats exactly, if an earlier line of its key is left.
                // Most rows repeat none, which the hash of their key tells without the key.
                const auto repeated = [&]() -> std::optional<UUID> {
                    if (keptExact[p].empty() && !library->exactHashes[p].count(exactHash(i))) return std::nullopt;
                    std::string key = exactKey(row);
                    const auto inLibrary = exact.find(key);
                    const auto inKept = keptExact[p].find(key);
                    const std::size_t libraryLines = inLibrary == exact.end() ? 0 : inLibrary->second.size();
                    const std::size_t lines = libraryLines + (inKept == keptExact[p].end() ? 0 : inKept->second.size());
                    if (lines == 0) return std::nullopt;
                    std::size_t& used = absorbed[std::move(key)];
                    if (used >= lines) return std::nullopt;
                    const std::size_t line = used++;
                    return line < libraryLines ? inLibrary->second[line] : inKept->second[line - libraryLines];
                }();
                if (repeated) {
                    decision.link = repeated;
                    decision.keep = includeDuplicates;
                    decision.unchanged = row.duplicateOf == decision.link;
                    continue;
                }
                decision.keep = true;
                if (answers) {
                    if (answers->toLibrary[i]) decision.link = row.duplicateOf;
                } else if (const auto candidate = index.candidate(row)) {
                    decision.link = candidate->id;
                }
                if (!decision.link && file > 0)  // only rows of earlier files are kept
                    if (const auto candidate = kept[p].candidate(row)) decision.link = candidate->id;
                // Told here, where the record was just read: the pass that adds the rows
                // in order then reads no record it keeps unchanged.
                decision.unchanged = row.duplicateOf == decision.link;
            }
        });
        const bool later = file + 1 < previews.size();
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            if (!decisions[i].keep) continue;
            setDuplicate(result, incoming, i, decisions[i].link, decisions[i].unchanged);
            if (!later) continue;  // only later files are compared with this one's rows
            const auto& added = result.pointer(result.size() - 1);
            kept[part[i]].insert(added);
            keptExact[part[i]][exactKey(*added)].push_back(added->id);
        }
    }
    return result;
}

std::vector<ImportTagGroup> groups(const RecordList<Transaction>& rows, const RecordList<Transaction>& history, bool useHistory,
                                   std::int64_t prefixLength, const std::optional<WorkflowData>& workflow) {
    MerchantKeys merchantKey;
    const std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(prefixLength, 1, 20));

    // Tagged, included history by owner and merchant key, kept for the history list last
    // asked for: regrouping after each tag choice reads it again.
    const auto past = useHistory ? pastTags(history) : std::make_shared<const PastTags>();
    const auto keyOf = [&](const Transaction& row, MerchantKeys& ownKeys) {
        const std::string owner = ownerText(row);
        std::string key;
        // The merchant key, the costly part, only for an owner with a history.
        if (useHistory && past->owners.count(owner) && past->byKey.count(owner + "|" + ownKeys(row.merchant))) {
            key = "history:" + ownKeys(row.merchant);
        } else {
            key = "prefix:" + Text::upper(Text::trim(firstCharacters(row.merchant, n)));
        }
        key += "|" + owner + "|" + (row.financialSourceID ? row.financialSourceID->text() : std::string()) + "|" + row.currency;
        return key;
    };
    // A row's key depends only on its owner, source, currency and merchant text: each part
    // makes the key once per distinct combination and numbers its distinct keys in the order
    // they first appear.
    std::vector<std::uint32_t> localGroup(rows.size());
    const std::size_t parts = parallel::parts(rows.size(), 20'000);
    std::vector<std::vector<std::string>> localKeys(parts);
    parallel::run(parts, [&](std::size_t part) {
        MerchantKeys ownKeys;
        std::unordered_map<const Transaction*, std::uint32_t, GroupInputs::Hash, GroupInputs::Equal> seen;
        std::unordered_map<std::string, std::uint32_t> numbers;
        for (std::size_t i = rows.size() * part / parts; i < rows.size() * (part + 1) / parts; ++i) {
            const Transaction& row = rows[i];
            auto [found, fresh] = seen.try_emplace(&row, 0);
            if (fresh) {
                std::string key = keyOf(row, ownKeys);
                const auto [number, added] = numbers.try_emplace(key, static_cast<std::uint32_t>(localKeys[part].size()));
                if (added) localKeys[part].push_back(std::move(key));
                found->second = number->second;
            }
            localGroup[i] = found->second;
        }
    });
    // The parts' keys in row order make the groups in the order they first appear; rows
    // join them in row order.
    std::unordered_map<std::string, std::uint32_t> groupOfKey;
    std::vector<std::string> keys;
    std::vector<std::vector<std::uint32_t>> groupOfLocal(parts);
    for (std::size_t part = 0; part < parts; ++part)
        for (auto& key : localKeys[part]) {
            const auto [found, fresh] = groupOfKey.try_emplace(key, static_cast<std::uint32_t>(keys.size()));
            if (fresh) keys.push_back(std::move(key));
            groupOfLocal[part].push_back(found->second);
        }
    std::vector<RecordList<Transaction>> grouped(keys.size());
    for (std::size_t part = 0; part < parts; ++part)
        for (std::size_t i = rows.size() * part / parts; i < rows.size() * (part + 1) / parts; ++i)
            grouped[groupOfLocal[part][localGroup[i]]].push_back(rows.pointer(i));

    std::vector<ImportTagGroup> out;
    out.reserve(keys.size());
    for (std::size_t g = 0; g < keys.size(); ++g) {
        const std::string& key = keys[g];
        const RecordList<Transaction>& members = grouped[g];
        const Transaction& first = members.front();
        ImportTagGroup group;
        group.id = key;
        group.rows = members;
        if (key.rfind("history:", 0) == 0) {
            const RecordList<Transaction>& matches = past->byKey.at(ownerText(first) + "|" + merchantKey(first.merchant));
            std::map<std::string, std::size_t, bool (*)(std::string_view, std::string_view)> counts(
                [](std::string_view a, std::string_view b) { return Text::plainLess(a, b); });
            for (const auto& match : matches) ++counts[sortedTagText(match.tags)];
            // The most frequent tag text; the map's order settles ties on the smallest text.
            auto winner = counts.begin();
            for (auto it = counts.begin(); it != counts.end(); ++it)
                if (it->second > winner->second) winner = it;
            group.title = first.merchant;
            group.suggestion = winner->first;
            group.basis = "Previous tags: " + std::to_string(winner->second) + " of " + std::to_string(matches.size()) +
                          " matching records";
            if (counts.size() > 1) group.basis += " \xC2\xB7 differing past tags\xE2\x80\x94review carefully";
        } else {
            std::vector<std::string> defaults;
            if (workflow && first.financialSourceID)
                for (const auto& source : workflow->sources)
                    if (source.id == *first.financialSourceID) {
                        defaults = source.defaultTags;
                        break;
                    }
            std::vector<std::string> proposed = defaults;
            if (proposed.empty() && workflow) proposed = MerchantIntelligence::suggestion(members, {}, *workflow).tags;
            group.title = firstCharacters(first.merchant, n);
            group.suggestion = joined(proposed);
            group.basis = defaults.empty() ? "Merchant prefix group \xC2\xB7 suggested tags require your approval"
                                           : "Source defaults \xC2\xB7 review before applying";
        }
        out.push_back(std::move(group));
    }
    std::stable_sort(out.begin(), out.end(), [](const ImportTagGroup& a, const ImportTagGroup& b) {
        if (a.rows.size() != b.rows.size()) return a.rows.size() > b.rows.size();
        return Text::plainLess(a.id, b.id);
    });
    return out;
}

}  // namespace wexlet::ImportReview
