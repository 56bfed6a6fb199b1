/*
 * Settles which previewed rows are carried forward and then groups rows for tagging. Previews are
 * handled in order, each against the library plus whatever earlier previews contributed, with
 * exact repeats absorbed line for line and other likely duplicates linked. Grouping gathers rows
 * by merchant history or by merchant prefix and gives each group suggested tags with a text
 * stating their basis. Inputs are left unchanged: records are shared by pointer, and one is copied
 * when its duplicate link has to differ.
 */
#include "LorrimaxCore/ImportReview.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "LorrimaxCore/Day.hpp"
#include "LorrimaxCore/Duplicates.hpp"
#include "LorrimaxCore/MerchantCleaner.hpp"
#include "LorrimaxCore/MerchantIntelligence.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::ImportReview {

namespace {

std::string ownerText(const Transaction& row) { return row.ownerID ? row.ownerID->text() : std::string(); }

// Merchant keys, computed once per distinct merchant text.
class MerchantKeys {
public:
    // The returned reference stays valid as further merchants are added, because an unordered_map
    // does not move its elements.
    const std::string& operator()(const std::string& merchant) {
        auto found = keys_.find(merchant);
        if (found == keys_.end()) found = keys_.emplace(merchant, MerchantCleaner::merchantKey(merchant)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, std::string> keys_;
};

// Counts graphemes rather than bytes, so an accented letter or an emoji is not cut apart. Shorter
// text comes back whole.
std::string firstCharacters(const std::string& text, std::size_t n) {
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

// Takes a copy to sort, so records with the same tags in a different order produce the same text
// and are counted together.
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
    // The record is shared with the preview, so the new link goes into a copy. An absent link
    // passed here also clears one the preview had set.
    Transaction copy = row;
    copy.duplicateOf = link;
    out.push_back(std::move(copy));
}

}  // namespace

// Rows with equal keys count as the same line. The description is trimmed but otherwise exact, so
// a change of case gives a different key. Without a financial source the account stands in for it
// and appears twice.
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
    RecordList<Transaction> result;
    RecordList<Transaction> working = existing;
    for (const auto& preview : previews) {
        // Built before this preview's rows are added, so lines within one file are not compared
        // with each other here.
        const DuplicateIndex index(working);
        // Each library line absorbs one imported line of the same key, in library order.
        struct Lines {
            std::vector<UUID> ids;
            // Index of the next library line not yet matched. With two equal lines in the library
            // and three in the file, the first two are absorbed and the third goes on to the index
            // check.
            std::size_t next = 0;
        };
        std::unordered_map<std::string, Lines> exact;
        exact.reserve(working.size());
        for (const auto& row : working) exact[exactKey(row)].ids.push_back(row.id);

        RecordList<Transaction> kept;
        const RecordList<Transaction>& incoming = preview.transactions;
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            const Transaction& row = incoming[i];
            const auto found = exact.find(exactKey(row));
            if (found != exact.end() && found->second.next < found->second.ids.size()) {
                // A library line is used up whether or not duplicates are included, so both modes
                // match the same number of lines within a preview.
                const UUID line = found->second.ids[found->second.next++];
                if (includeDuplicates) setDuplicate(kept, incoming, i, line);
                continue;
            }
            const auto candidate = index.candidate(row);
            // Replaces whatever link the preview had set, with the candidate or with nothing.
            setDuplicate(kept, incoming, i, candidate ? std::optional<UUID>(candidate->id) : std::nullopt);
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            result.push_back(kept.pointer(i));
            // Kept rows count as library lines for the next preview. With one library line and
            // duplicates included, a matching line from the first file raises the count to two, so
            // the second file can have two absorbed.
            working.push_back(kept.pointer(i));
        }
    }
    return result;
}

std::vector<ImportTagGroup> groups(const RecordList<Transaction>& rows, const RecordList<Transaction>& history, bool useHistory,
                                   std::int64_t prefixLength, const std::optional<WorkflowData>& workflow) {
    MerchantKeys merchantKey;
    // Clamped before the cast, so a negative length becomes 1 rather than a huge unsigned number;
    // 50 becomes 20.
    const std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(prefixLength, 1, 20));

    // Tagged, included history by owner and merchant key.
    std::unordered_map<std::string, RecordList<Transaction>> past;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const Transaction& row = history[i];
        if (row.excluded || row.tags.empty()) continue;
        past[ownerText(row) + "|" + merchantKey(row.merchant)].push_back(history.pointer(i));
    }

    std::map<std::string, RecordList<Transaction>> grouped;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Transaction& row = rows[i];
        const std::string owner = ownerText(row);
        const std::string& merchant = merchantKey(row.merchant);
        std::string key;
        // Uses count because operator[] would create an empty entry, and later rows would then
        // appear to have history.
        if (useHistory && past.count(owner + "|" + merchant)) {
            key = "history:" + merchant;
        } else {
            // Trimming follows the cut: with a length of 5, "Acme 12" and "ACME 99" both shorten
            // to "ACME" and fall into one group.
            key = "prefix:" + Text::upper(Text::trim(firstCharacters(row.merchant, n)));
        }
        // Owner, source and currency are part of the key, so a group does not mix them and its
        // first row can speak for the rest.
        key += "|" + owner + "|" + (row.financialSourceID ? row.financialSourceID->text() : std::string()) + "|" + row.currency;
        grouped[key].push_back(rows.pointer(i));
    }

    std::vector<ImportTagGroup> out;
    out.reserve(grouped.size());
    for (auto& [key, members] : grouped) {
        const Transaction& first = members.front();
        ImportTagGroup group;
        group.id = key;
        group.rows = members;
        if (key.rfind("history:", 0) == 0) {
            // Present and not empty, because a history key is made only when this lookup
            // succeeded. That also guarantees counts has a first entry for winner.
            const RecordList<Transaction>& matches = past[ownerText(first) + "|" + merchantKey(first.merchant)];
            std::map<std::string, std::size_t, bool (*)(std::string_view, std::string_view)> counts(
                [](std::string_view a, std::string_view b) { return Text::plainLess(a, b); });
            for (const auto& match : matches) ++counts[sortedTagText(match.tags)];
            // The most frequent tag text; the map's order settles ties on the smallest text.
            auto winner = counts.begin();
            // The strict comparison keeps the earlier text on a tie: with "Food" and "Travel" at
            // two each, "Food" wins and the basis reads 2 of 4.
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
            // Consulted only if the source has no default tags. Without a workflow the suggestion
            // stays empty.
            if (proposed.empty() && workflow) proposed = MerchantIntelligence::suggestion(members, {}, *workflow).tags;
            group.title = firstCharacters(first.merchant, n);
            group.suggestion = joined(proposed);
            // Chosen by the defaults, not by the final proposal, so tags from MerchantIntelligence
            // are presented as a prefix group that needs approval.
            group.basis = defaults.empty() ? "Merchant prefix group \xC2\xB7 suggested tags require your approval"
                                           : "Source defaults \xC2\xB7 review before applying";
        }
        out.push_back(std::move(group));
    }
    // Largest groups come first, with equal sizes ordered by id so that the list is the same on
    // every run.
    std::stable_sort(out.begin(), out.end(), [](const ImportTagGroup& a, const ImportTagGroup& b) {
        if (a.rows.size() != b.rows.size()) return a.rows.size() > b.rows.size();
        return Text::plainLess(a.id, b.id);
    });
    return out;
}

}  // namespace wexlet::ImportReview
