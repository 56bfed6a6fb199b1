#include "LorrimaxCore/workflow/FastReviewQueue.hpp"

#include <algorithm>
#include <unordered_map>

#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/engines/MerchantIntelligence.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::FastReviewQueue {

namespace {

std::string ownerPart(const Transaction& t) { return t.ownerID ? t.ownerID->text() : std::string("unassigned"); }

// Merchant texts repeat many times in a library; each distinct text is cleaned and folded once.
class KeyCache {
public:
    std::string key(const Transaction& t) {
        auto known = merchants_.find(t.merchant);
        if (known == merchants_.end()) known = merchants_.emplace(t.merchant, MerchantCleaner::merchantKey(t.merchant)).first;
        return ownerPart(t) + "|" + known->second;
    }

private:
    std::unordered_map<std::string, std::string> merchants_;
};

bool newerFirst(const Transaction& a, const Transaction& b) {
    if (a.source.date.seconds != b.source.date.seconds) return a.source.date.seconds > b.source.date.seconds;
    return a.source.row < b.source.row;
}

}  // namespace

std::string groupKey(const Transaction& transaction) {
    return ownerPart(transaction) + "|" + MerchantCleaner::merchantKey(transaction.merchant);
}

std::vector<FastReviewGroup> build(const AppData& data) {
    const WorkflowData& workflow = data.workflowOrDefault();
    const std::string& currency = workflow.setup.currency;
    KeyCache keys;

    // Candidate groups in order of their first row; their rows stay in stored order for the
    // engine, which treats the first row in library order as the group's own.
    std::vector<FastReviewGroup> groups;
    std::unordered_map<std::string, std::size_t> groupOf;
    const auto& transactions = data.transactions;
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const Transaction& t = transactions[i];
        if (t.excluded || !t.tags.empty() || t.currency != currency) continue;
        std::string key = keys.key(t);
        auto [slot, added] = groupOf.emplace(key, groups.size());
        if (added) groups.push_back(FastReviewGroup{std::move(key), {}, {}, {}, {}});
        groups[slot->second].rows.push_back(transactions.pointer(i));
    }
    if (groups.empty()) return groups;

    // The history of every queued key, found in one pass: the engine then sees only the rows
    // of its own key instead of scanning the whole library once per group.
    std::vector<RecordList<Transaction>> history(groups.size());
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const Transaction& t = transactions[i];
        if (t.excluded || t.tags.empty()) continue;
        const auto slot = groupOf.find(keys.key(t));
        if (slot != groupOf.end()) history[slot->second].push_back(transactions.pointer(i));
    }

    for (std::size_t g = 0; g < groups.size(); ++g) {
        FastReviewGroup& group = groups[g];
        MerchantSuggestion suggestion = MerchantIntelligence::suggestion(group.rows, history[g], workflow);
        group.suggestion = std::move(suggestion.tags);
        group.confidence = std::move(suggestion.confidence);
        group.reason = std::move(suggestion.reason);
        group.rows.stable_sort(newerFirst);
    }
    std::sort(groups.begin(), groups.end(), [](const FastReviewGroup& a, const FastReviewGroup& b) {
        if (a.rows.size() != b.rows.size()) return a.rows.size() > b.rows.size();
        return Text::plainLess(a.id, b.id);
    });
    return groups;
}

}  // namespace wexlet::FastReviewQueue
