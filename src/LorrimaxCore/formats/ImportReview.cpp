#include "LorrimaxCore/ImportReview.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "LorrimaxCore/Day.hpp"
#include "LorrimaxCore/Duplicates.hpp"
#include "LorrimaxCore/MerchantCleaner.hpp"
#include "LorrimaxCore/MerchantIntelligence.hpp"
#include "formats/LibraryDuplicates.hpp"
#include "model/Parallel.hpp"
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

void setDuplicate(RecordList<Transaction>& out, const RecordList<Transaction>& from, std::size_t i, std::optional<UUID> link) {
    const Transaction& row = from[i];
    if (row.duplicateOf == link) {
        out.push_back(from.pointer(i));  // unchanged: share the record
        return;
    }
    Transaction copy = row;
    copy.duplicateOf = link;
    out.push_back(std::move(copy));
}

using PastTags = std::unordered_map<std::string, RecordList<Transaction>>;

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
            if (!history[i].excluded && !history[i].tags.empty()) past[pastKeys[i]].push_back(history.pointer(i));
        return past;
    });
}

}  // namespace

std::string exactKey(const Transaction& row) {
    const SourceRow& s = row.source;
    std::string key = ownerText(row);
    key += "|:|";
    key += row.financialSourceID ? row.financialSourceID->text() : s.account;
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
        std::vector<std::size_t> part(incoming.size());
        parallel::run(parts, [&](std::size_t p) {
            for (std::size_t i = incoming.size() * p / parts; i < incoming.size() * (p + 1) / parts; ++i)
                part[i] = library_duplicates::partOf(incoming[i], parts);
        });
        // What becomes of each row: dropped, or kept with this duplicate link.
        struct Decision {
            bool keep = false;
            std::optional<UUID> link;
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
                std::string key = exactKey(row);
                const auto inLibrary = exact.find(key);
                const auto inKept = keptExact[p].find(key);
                const std::size_t libraryLines = inLibrary == exact.end() ? 0 : inLibrary->second.size();
                const std::size_t lines = libraryLines + (inKept == keptExact[p].end() ? 0 : inKept->second.size());
                if (lines > 0) {
                    std::size_t& used = absorbed[std::move(key)];
                    if (used < lines) {
                        decision.link = used < libraryLines ? inLibrary->second[used] : inKept->second[used - libraryLines];
                        ++used;
                        decision.keep = includeDuplicates;
                        continue;
                    }
                }
                decision.keep = true;
                auto candidate = index.candidate(row);
                if (!candidate) candidate = kept[p].candidate(row);
                if (candidate) decision.link = candidate->id;
            }
        });
        const bool later = file + 1 < previews.size();
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            if (!decisions[i].keep) continue;
            setDuplicate(result, incoming, i, decisions[i].link);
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
    // Keys need the merchant key of every row, the costly part: large imports make them in parts.
    std::vector<std::string> keys(rows.size());
    const std::size_t parts = parallel::parts(rows.size(), 20'000);
    parallel::run(parts, [&](std::size_t part) {
        MerchantKeys ownKeys;
        for (std::size_t i = rows.size() * part / parts; i < rows.size() * (part + 1) / parts; ++i) {
            const Transaction& row = rows[i];
            const std::string owner = ownerText(row);
            const std::string& merchant = ownKeys(row.merchant);
            std::string key;
            if (useHistory && past->count(owner + "|" + merchant)) {
                key = "history:" + merchant;
            } else {
                key = "prefix:" + Text::upper(Text::trim(firstCharacters(row.merchant, n)));
            }
            key += "|" + owner + "|" + (row.financialSourceID ? row.financialSourceID->text() : std::string()) + "|" + row.currency;
            keys[i] = std::move(key);
        }
    });
    std::unordered_map<std::string, RecordList<Transaction>> grouped;
    for (std::size_t i = 0; i < rows.size(); ++i) grouped[keys[i]].push_back(rows.pointer(i));

    std::vector<ImportTagGroup> out;
    out.reserve(grouped.size());
    for (auto& [key, members] : grouped) {
        const Transaction& first = members.front();
        ImportTagGroup group;
        group.id = key;
        group.rows = members;
        if (key.rfind("history:", 0) == 0) {
            const RecordList<Transaction>& matches = past->at(ownerText(first) + "|" + merchantKey(first.merchant));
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
