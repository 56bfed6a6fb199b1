/*
 * Works out the rows, checks and totals of a workspace scope, plus facts about the whole library,
 * and keeps them for one data revision at a time. A lookup first goes through follow(), which
 * empties the cache when the revision has moved, then finds the entry whose row-choosing fields
 * match, then the checks stored there for a country and tax mode. Work can run on the calling
 * thread through figures(), or on the Store's executor through prepare(), whose completion puts
 * the result into the same entries. request() picks between the two by library size.
 */
#include "workspaces/ScopeFigures.hpp"

#include <algorithm>
#include <unordered_map>
#include <string_view>
#include <map>
#include <set>

#include "kit/PerStore.hpp"
#include "workspaces/WorkspaceModel.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/engines/TagOrdering.hpp"
#include "LorrimaxStore/Store.hpp"

#include <QObject>
#include <QPointer>

namespace wexlet {

namespace {

// Only these fields choose rows; a rename, a pin or a new order keeps the cached rows.
bool sameRows(const WorkspaceDefinition& a, const WorkspaceDefinition& b) {
    return a.tags == b.tags && a.from == b.from && a.to == b.to && a.accounts == b.accounts &&
           a.excludedIDs == b.excludedIDs && a.expensesOnly == b.expensesOnly && a.includeExcluded == b.includeExcluded &&
           a.ownerIDs == b.ownerIDs && a.sourceIDs == b.sourceIDs && a.currency == b.currency;
}

// The checks of rows already chosen; issues are counted where they lie.
ScopeFigures checkedFigures(RecordList<Transaction> rows, Country country, bool taxMode) {
    ScopeFigures figures;
    figures.rows = std::move(rows);
    figures.progress = WorkflowProgress::evaluate(figures.rows, country, taxMode);
    const auto& issues = figures.progress.issues;
    // Each issue is either blocking or a warning, so the second count is the remainder: 5 issues
    // with 2 blocking give 3 warnings.
    figures.blocking = std::size_t(std::count_if(issues.begin(), issues.end(), [](const WorkflowIssue& i) { return i.blocking; }));
    figures.warnings = issues.size() - figures.blocking;
    figures.complete = figures.progress.complete();
    figures.mixedCurrencies = AccountantPackage::mixesCurrencies(figures.rows);
    // With mixed currencies no total is attempted: tagTotals stays empty, headline stays 0 and
    // totalsRefusal stays unset, so mixedCurrencies has to be read before the money.
    if (!figures.mixedCurrencies) {
        try {
            figures.tagTotals = WorkspaceSummary::tagTotals(figures.rows, taxMode);
            figures.headline = WorkspaceSummary::headline(figures.rows, taxMode);
        } catch (const std::exception& refusal) {
            // headline() may throw after tagTotals was already filled, so the list is emptied to
            // keep a refusal from standing beside half of the totals.
            figures.tagTotals.clear();
            figures.totalsRefusal = refusal.what();
        }
    }
    return figures;
}

}  // namespace

ScopeFigures computeScopeFigures(const AppData& data, const WorkspaceDefinition& scope, Country country, bool taxMode) {
    return checkedFigures(scope.rows(data, false), country, taxMode);
}

// One pass gathers both facts. The set drops repeated accounts and sorts them as they arrive, so
// the final copy needs no further step.
LibraryFacts computeLibraryFacts(const AppData& data) {
    LibraryFacts facts;
    std::set<std::string> accounts;  // std::string's order is plain character order
    std::optional<Date> first, last;
    for (const Transaction& t : data.transactions) {
        accounts.insert(t.source.account);
        // first and last are both set by the first transaction, so testing first alone is enough
        // before both are read below. Rows dated the 3rd, 1st and 9th give the range 1st to 9th,
        // whatever order they come in.
        if (!first || t.source.date < *first) first = t.source.date;
        if (!last || *last < t.source.date) last = t.source.date;
    }
    facts.accounts.assign(accounts.begin(), accounts.end());
    if (first) facts.importedPeriod = DayRange{*first, *last};
    return facts;
}

TagFacts computeTagFacts(const AppData& data) {
    // One walk of the library's rows, keyed by views of their own texts (a library holds a
    // few dozen names over 100,000 rows): the editor asks for these after every step.
    std::unordered_map<std::string_view, std::size_t> counts;
    // Names in the order first met, Tag records before names found only on transactions, because
    // the map has no order of its own. The views point into data, which must stay unchanged until
    // the names are copied into facts.
    std::vector<std::string_view> met;
    for (const Tag& tag : data.tags)
        if (counts.try_emplace(tag.name, 0).second) met.push_back(tag.name);
    for (const Transaction& t : data.transactions)
        for (std::size_t i = 0; i < t.tags.size(); ++i)
            if (std::find(t.tags.begin(), t.tags.begin() + std::ptrdiff_t(i), t.tags[i]) == t.tags.begin() + std::ptrdiff_t(i)) {
                // Reached only for the first occurrence of a name on this transaction: with tags
                // a, b, a the third finds an equal one before it and is skipped, so a and b each
                // gain 1.
                auto [entry, added] = counts.try_emplace(t.tags[i], 0);
                if (added) met.push_back(entry->first);
                ++entry->second;
            }
    TagFacts facts;
    facts.names = TagOrdering::arranged(data, std::vector<std::string>(met.begin(), met.end()));
    // Tag records were entered with 0, so names nobody uses are dropped here while they remain in
    // facts.names. A name absent from counts therefore means zero.
    for (const auto& [name, count] : counts)
        if (count > 0) facts.counts.emplace(std::string(name), count);
    return facts;
}

ScopeFiguresCache& ScopeFiguresCache::of(const Store& store) { return perStore<ScopeFiguresCache>(store); }

std::shared_ptr<const ScopeFigures> ScopeFiguresCache::figures(const Store& store, const WorkspaceDefinition& scope) {
    return figures(store, scope, store.setup().country, scope.isTaxScope());
}

std::shared_ptr<const ScopeFigures> ScopeFiguresCache::figures(const Store& store, const WorkspaceDefinition& scope,
                                                               Country country, bool taxMode) {
    return figures(store.dataRevision(), store.data(), scope, country, taxMode);
}

RecordList<Transaction> ScopeFiguresCache::rows(const Store& store, const WorkspaceDefinition& scope) {
    return rows(store.dataRevision(), store.data(), scope);
}

const LibraryFacts& ScopeFiguresCache::library(const Store& store) { return library(store.dataRevision(), store.data()); }

const TagFacts& ScopeFiguresCache::tags(const Store& store) { return tags(store.dataRevision(), store.data()); }

// Called before entries_, library_ or tags_ is read, so results of two revisions never mix. Any
// different number empties the cache, a lower one too. preparing_ is kept, since its computations
// still have to find their own records when they finish.
void ScopeFiguresCache::follow(std::int64_t revision) {
    if (revision == revision_) return;
    revision_ = revision;
    entries_.clear();
    library_.reset();
    tags_.reset();
}

// Finds or makes the entry of a scope; the caller must have called follow() first, as the key
// holds no revision. The reference lasts until the entry is evicted or the revision changes.
ScopeFiguresCache::Entry& ScopeFiguresCache::entry(const AppData& data, const WorkspaceDefinition& scope) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (sameRows(it->key, scope)) {
            // splice relinks the node at the front without copying its rows, and that order
            // decides who is evicted.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front();
        }
    ++rowComputations_;
    entries_.push_front(Entry{scope, scope.rows(data, false), {}});
    // The new entry is already at the front, so a thirteenth scope pushes out the one at the back
    // and not itself.
    if (entries_.size() > capacity) entries_.pop_back();
    return entries_.front();
}

std::shared_ptr<const ScopeFigures> ScopeFiguresCache::figures(std::int64_t revision, const AppData& data,
                                                               const WorkspaceDefinition& scope, Country country,
                                                               bool taxMode) {
    follow(revision);
    Entry& found = entry(data, scope);
    const std::pair<Country, bool> mode{country, taxMode};
    // One set of rows can carry several results, one per country and tax mode, so switching the
    // mode repeats the checks but not the choice of rows.
    for (const auto& [key, value] : found.checked)
        if (key == mode) return value;
    ++checkComputations_;
    auto computed = std::make_shared<const ScopeFigures>(checkedFigures(found.rows, country, taxMode));
    found.checked.emplace_back(mode, computed);
    // The caller shares ownership, so these figures stay usable after their entry is evicted or
    // the revision moves on.
    return computed;
}

RecordList<Transaction> ScopeFiguresCache::rows(std::int64_t revision, const AppData& data, const WorkspaceDefinition& scope) {
    follow(revision);
    return entry(data, scope).rows;
}

// The reference points into the cache: it holds until a call with another revision resets
// library_, so copy what must outlive that. tags() follows the same rule.
const LibraryFacts& ScopeFiguresCache::library(std::int64_t revision, const AppData& data) {
    follow(revision);
    if (!library_) library_ = computeLibraryFacts(data);
    return *library_;
}

const TagFacts& ScopeFiguresCache::tags(std::int64_t revision, const AppData& data) {
    follow(revision);
    if (!tags_) tags_ = computeTagFacts(data);
    return *tags_;
}

// Unlike entry(), a hit here leaves the order of entries_ as it was, and a miss adds nothing.
std::optional<RecordList<Transaction>> ScopeFiguresCache::cachedRows(const Store& store, const WorkspaceDefinition& scope) {
    follow(store.dataRevision());
    for (const Entry& e : entries_)
        if (sameRows(e.key, scope)) return e.rows;
    return std::nullopt;
}

std::shared_ptr<const ScopeFigures> ScopeFiguresCache::cached(const Store& store, const WorkspaceDefinition& scope,
                                                              Country country, bool taxMode) {
    follow(store.dataRevision());
    const std::pair<Country, bool> mode{country, taxMode};
    for (const Entry& e : entries_)
        if (sameRows(e.key, scope))
            for (const auto& [key, value] : e.checked)
                if (key == mode) return value;
    return nullptr;
}

bool ScopeFiguresCache::prepare(Store& store, const WorkspaceDefinition& scope, Country country, bool taxMode,
                                QObject* owner, std::function<void()> ready) {
    if (cached(store, scope, country, taxMode)) return true;
    const std::int64_t revision = store.dataRevision();
    const std::pair<Country, bool> mode{country, taxMode};
    // The owner is watched through a QPointer, which turns null when the object is destroyed, so a
    // screen closed in the meantime is not called. An empty ready is allowed.
    std::function<void()> guarded = [guard = QPointer<QObject>(owner), ready = std::move(ready)] {
        if (guard && ready) ready();
    };
    // Several screens asking for the same scope share one computation.
    for (Preparation& under : preparing_)
        if (under.revision == revision && under.mode == mode && sameRows(under.scope, scope)) {
            under.ready.push_back(std::move(guarded));
            return false;
        }
    // Recorded before run(), because an executor that works at once calls the completion inside
    // run(), and the completion looks for this record to find who is waiting.
    preparing_.push_back(Preparation{revision, scope, mode, {std::move(guarded)}});
    // The work holds its own library value and scope and touches neither the Store nor the cache,
    // so it can run away from the user-interface thread.
    std::function<ScopeFigures()> work = [data = store.data(), scope, country, taxMode] {
        return computeScopeFigures(data, scope, country, taxMode);
    };
    store.executor().run<ScopeFigures>(
        std::move(work), [alive = store.lifetime(), target = &store, revision, scope, mode](Executor::Outcome<ScopeFigures>& outcome) {
            // target is a plain pointer, so the Store's lifetime is tested before anything is read
            // through it.
            if (alive.expired()) return;
            ScopeFiguresCache& cache = ScopeFiguresCache::of(*target);
            std::vector<std::function<void()>> waiting;
            for (auto it = cache.preparing_.begin(); it != cache.preparing_.end(); ++it)
                if (it->revision == revision && it->mode == mode && sameRows(it->scope, scope)) {
                    // The callbacks are moved out and the record erased before any of them runs,
                    // because a callback may call prepare() again and change preparing_. This
                    // happens for failed and outdated work too, so a later request starts afresh
                    // instead of joining it.
                    waiting = std::move(it->ready);
                    cache.preparing_.erase(it);
                    break;
                }
            // Figures of a library that has changed since are of no use.
            if (outcome.failed() || target->dataRevision() != revision) return;
            cache.insert(revision, scope, mode, std::make_shared<const ScopeFigures>(std::move(outcome.value())));
            for (const auto& ready : waiting) ready();
        });
    return false;
}

std::shared_ptr<const ScopeFigures> ScopeFiguresCache::request(Store& store, const WorkspaceDefinition& scope,
                                                               QObject* owner, std::function<void()> ready) {
    const Country country = store.setup().country;
    const bool taxMode = scope.isTaxScope();
    if (auto hit = cached(store, scope, country, taxMode)) return hit;
    // With the default limit, 4,999 transactions are computed here and now, while 5,000 go to the
    // executor.
    if (store.data().transactions.size() < computeAtOnceBelow) return figures(store, scope, country, taxMode);
    // An executor that runs the work at once finishes inside prepare(): the caller draws the
    // figures it is given and must not be called back in the middle of that.
    auto calling = std::make_shared<bool>(true);
    // The flag is shared because the callback can outlive this call. While it is true the callback
    // does nothing, and the cached() below hands over the result instead.
    prepare(store, scope, country, taxMode, owner, [calling, ready = std::move(ready)] {
        if (!*calling && ready) ready();
    });
    *calling = false;
    return cached(store, scope, country, taxMode);
}

void ScopeFiguresCache::insert(std::int64_t revision, const WorkspaceDefinition& scope, std::pair<Country, bool> mode,
                               std::shared_ptr<const ScopeFigures> figures) {
    // Since this drops entries of any other revision, the completion in prepare() first checks
    // that its own revision is still the Store's.
    follow(revision);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return sameRows(e.key, scope); });
    if (it == entries_.end()) {
        // The rows come from the finished figures, so they are not chosen again and
        // rowComputations_ does not move.
        entries_.push_front(Entry{scope, figures->rows, {}});
        if (entries_.size() > capacity) entries_.pop_back();
        it = entries_.begin();
    }
    // figures() may have stored the same mode while the work was under way; the first result
    // stays, so screens keep sharing one object.
    for (const auto& [key, value] : it->checked)
        if (key == mode) return;
    it->checked.emplace_back(mode, std::move(figures));
}

}  // namespace wexlet
