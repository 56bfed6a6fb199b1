/*
 * Keeps the state of a merchant-by-merchant tagging queue and words its lines, without touching a
 * widget. The first group whose id is not in `skipped` is the current one, so skipping leaves the
 * order alone while applying removes the group. Skipping, going back, applying and finishing a
 * rebuild end in syncTags(), which replaces the typed tags with the suggestion of the group now in
 * front. FastReviewModel::apply() asks the store first and advances the queue when the store
 * accepts.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "transactions/FastReviewView.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

}  // namespace

// The pointers refer into `groups`, so they hold until that vector is changed or replaced.
std::vector<const FastReviewGroup*> FastReviewState::remaining() const {
    std::vector<const FastReviewGroup*> out;
    for (const auto& group : groups)
        if (!skipped.contains(group.id)) out.push_back(&group);
    return out;
}

const FastReviewGroup* FastReviewState::current() const {
    for (const auto& group : groups)
        if (!skipped.contains(group.id)) return &group;
    return nullptr;
}

void FastReviewState::syncTags() {
    const FastReviewGroup* group = current();
    tags = group ? joined(group->suggestion, ", ") : std::string();
    // The work share is chosen anew for the group now in front; the switch does not carry over
    // from the last one.
    useAllocation = false;
}

bool FastReviewState::typedTags() const {
    const FastReviewGroup* group = current();
    // Both texts go through csvTags(), so the parsed names are compared, not the typing. While a
    // rebuild runs the answer is false.
    return group && !loading && csvTags(tags) != csvTags(joined(group->suggestion, ", "));
}

void FastReviewState::skip() {
    const FastReviewGroup* group = current();
    if (!group) return;
    const std::string id = group->id;
    skipped.insert(id);
    skipHistory.push_back(id);
    syncTags();
}

// Undoes the most recent skip that still has a group. With A, B, C and A then B skipped, the first
// call gives B, A, C with B current; A stays skipped until the next call.
bool FastReviewState::goBack() {
    while (!skipHistory.empty()) {
        const std::string id = skipHistory.back();
        skipHistory.pop_back();
        const auto found = std::find_if(groups.begin(), groups.end(), [&](const FastReviewGroup& g) { return g.id == id; });
        // A group a rebuild dropped stays counted as skipped; the next most recent is tried.
        if (found == groups.end()) continue;
        // Moves the group to the front and keeps the order of the others. Left in its old place,
        // it could sit behind an earlier group that is not skipped and would not become current.
        std::rotate(groups.begin(), found, found + 1);
        skipped.erase(id);
        syncTags();
        return true;
    }
    return false;
}

void FastReviewState::returnToAllSkipped() {
    skipped.clear();
    skipHistory.clear();
    syncTags();
}

// The presets fill in the same fields the user edits, so they can still be changed before
// applying. Tax and business leave the allocation as it stands, while review switches it off.
void FastReviewState::quickTag(QuickTag tag, const std::string& workspace) {
    switch (tag) {
        case QuickTag::personal:
            tags = "Private";
            useAllocation = true;
            allocation = 0;
            break;
        case QuickTag::tax: tags = "Tax"; break;
        case QuickTag::business: tags = workspace; break;
        case QuickTag::mixed:
            tags = "Mixed";
            useAllocation = true;
            allocation = 50;
            break;
        case QuickTag::review:
            tags = "Review";
            useAllocation = false;
            break;
    }
}

bool FastReviewState::canApply() const { return current() && !csvTags(tags).empty(); }

void FastReviewState::applied(const std::string& id) {
    std::erase_if(groups, [&](const FastReviewGroup& g) { return g.id == id; });
    syncTags();
}

// Each rebuild gets its own number, and finishRebuild() accepts the newest one alone. If 1 and 2
// are both running, the answer of 1 is ignored whenever it arrives, and loading ends with 2.
std::uint64_t FastReviewState::beginRebuild() {
    loading = true;
    return ++newestRebuild;
}

bool FastReviewState::finishRebuild(std::uint64_t generation, std::vector<FastReviewGroup> queue) {
    if (generation != newestRebuild) return false;
    groups = std::move(queue);
    syncTags();
    loading = false;
    return true;
}

namespace FastReviewModel {

std::optional<std::int64_t> workPercent(bool useAllocation, double allocation) {
    if (!useAllocation) return std::nullopt;
    // A value that is not finite has no usable whole number, so it becomes 0 before the clamp and
    // the cast. Otherwise 33.9 gives 33, 150 gives 100 and -3 gives 0.
    if (!std::isfinite(allocation)) return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(allocation, 0.0, 100.0)));
}

Counts counts(const AppData& data, const std::string& currency) {
    Counts out;
    for (const Transaction& t : data.transactions) {
        // Excluded rows and other currencies count on neither side, so tagged cannot exceed
        // inScope.
        if (t.excluded || t.currency != currency) continue;
        ++out.inScope;
        if (!t.tags.empty()) ++out.tagged;
    }
    return out;
}

std::string progressLine(const Counts& counts, std::size_t remaining) {
    return std::to_string(counts.tagged) + " of " + std::to_string(counts.inScope) + " tagged · " +
           std::to_string(remaining) + " merchant groups remaining";
}

// At least 1, because a progress bar with the range 0 to 0 shows endless activity instead of an
// empty bar.
std::size_t progressTotal(const Counts& counts) { return std::max<std::size_t>(counts.inScope, 1); }

std::string groupTitle(const FastReviewGroup& group) { return group.rows.empty() ? "Merchant" : group.rows.front().merchant; }

std::string groupTotal(const FastReviewGroup& group, const std::string& currency) {
    std::int64_t sum = 0;
    for (const Transaction& t : group.rows) sum += t.source.amount;
    return Money::currency(sum, currency);
}

std::string ownerLine(const FastReviewGroup& group, const WorkflowData& workflow) {
    // The first row speaks for the whole group. An owner id that is not in the workflow data reads
    // as "Unassigned" too.
    std::string owner = "Unassigned";
    if (!group.rows.empty() && group.rows.front().ownerID) {
        const UUID& id = *group.rows.front().ownerID;
        for (const auto& o : workflow.owners)
            if (o.id == id) {
                owner = o.name;
                break;
            }
    }
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Transaction& t : group.rows) {
        if (!t.financialSourceID) continue;
        const auto source = std::find_if(workflow.sources.begin(), workflow.sources.end(),
                                         [&](const FinancialSource& s) { return s.id == *t.financialSourceID; });
        // Duplicates are judged by name, so two sources with the same name appear once.
        if (source != workflow.sources.end() && seen.insert(source->name).second) names.push_back(source->name);
    }
    std::sort(names.begin(), names.end(), Text::plainLess);
    return "Owner: " + owner + " · " + joined(names, ", ");
}

std::string confidenceLine(const FastReviewGroup& group) {
    return std::to_string(group.rows.size()) + " transactions · " + group.confidence + " confidence · " + group.reason;
}

std::string applyTitle(std::size_t rows) { return "Apply & next (" + std::to_string(rows) + ")"; }

std::string completionText(std::size_t skipped) {
    return std::to_string(skipped) + " groups skipped. Continue with exceptions and evidence in your workspace.";
}

std::string rowDate(const Transaction& row) { return Day::text(row.source.date); }

std::string rowAmount(const Transaction& row, const std::string& currency) { return Money::currency(row.source.amount, currency); }

GuideAction guideAction(int step) {
    switch (step) {
        case 0: return GuideAction::inspectFirstRow;
        case 1: return GuideAction::focusTags;
        case 2: return GuideAction::allocationOn;
        default: return GuideAction::focusApply;
    }
}

bool apply(Store& store, FastReviewState& state) {
    const FastReviewGroup* group = state.current();
    if (!group) return false;
    const std::vector<std::string> tags = csvTags(state.tags);
    if (tags.empty()) return false;
    std::unordered_set<UUID> ids;
    for (const Transaction& t : group->rows) ids.insert(t.id);
    // Copied because applied() erases the group that this id comes from.
    const std::string id = group->id;
    // A refused step returns here with the queue and the typed tags untouched, so the user can try
    // again.
    if (!store.classify(ids, tags, workPercent(state.useAllocation, state.allocation), std::nullopt)) return false;
    state.applied(id);
    return true;
}

}  // namespace FastReviewModel

}  // namespace wexlet
