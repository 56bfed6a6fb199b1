#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

class Store;
}  // namespace wexlet

class QObject;

namespace wexlet {

// What the workspace screens show of one scope: its rows (untagged rows left out, library
// order) and their preparation checks. Blocking issues and warnings are counted, not copied.
struct ScopeFigures {
    RecordList<Transaction> rows;
    WorkflowProgress progress;
    std::size_t blocking = 0;
    std::size_t warnings = 0;
    std::size_t complete = 0;
    // The summary's money, worked out with the checks (tax mode = a tax scope's values): the
    // rows mix currencies, or a total does not fit (its sentence), or the money-out per tag
    // largest first and the headline total (WorkspaceSummary::tagTotals and ::headline).
    bool mixedCurrencies = false;
    std::optional<std::string> totalsRefusal;
    std::vector<std::pair<std::string, std::int64_t>> tagTotals;
    std::int64_t headline = 0;
};

// Figures of the whole library that the scope controls list.
struct LibraryFacts {
    // The distinct statement accounts, in plain character order.
    std::vector<std::string> accounts;
    // The earliest and latest statement dates; nothing for an empty library.
    std::optional<DayRange> importedPeriod;  // end = the latest date itself
};

// The tags of the whole library as the scope editor lists them.
struct TagFacts {
    // TagOrdering::names: the Tag records and the names used only on transactions, in display order.
    std::vector<std::string> names;
    // Transactions carrying each exact name (a name listed twice on one counts once).
    std::unordered_map<std::string, std::size_t> counts;
};

// The one cache of scope figures of a library. Every workspace screen reads it, so a Store
// change costs one computation per scope however many screens show it. Entries are keyed by
// the library's data revision, the fields of the scope that choose rows, the country and the
// tax mode; a new revision drops every older entry. User-interface thread only.
class ScopeFiguresCache {
public:
    // The cache of a Store (made on first use, gone with the Store).
    static ScopeFiguresCache& of(const Store& store);

    // Country of the Store's setup; tax mode = scope.isTaxScope(). Computes on the calling
    // thread when not cached (about 190 ms at 100,000 transactions): screens use request().
    std::shared_ptr<const ScopeFigures> figures(const Store& store, const WorkspaceDefinition& scope);
    std::shared_ptr<const ScopeFigures> figures(const Store& store, const WorkspaceDefinition& scope, Country country,
                                                bool taxMode);
    // The figures if already computed for the Store's current revision; never computes.
    std::shared_ptr<const ScopeFigures> cached(const Store& store, const WorkspaceDefinition& scope, Country country,
                                               bool taxMode);
    // Computes the figures on the Store's executor, over the library as published now, so the
    // user-interface thread never waits for them. True (and nothing more) when they are cached
    // already. Otherwise `ready` runs later on the user-interface thread once they are in the
    // cache, but only while `owner` exists, the Store is open and its revision is unchanged.
    // Requests for a scope already under way for this revision join that computation.
    bool prepare(Store& store, const WorkspaceDefinition& scope, Country country, bool taxMode, QObject* owner,
                 std::function<void()> ready);
    // The screens' read (country of the Store's setup, tax mode = scope.isTaxScope()): the
    // figures when they are cached or the executor gave them at once; otherwise nothing, and
    // `ready` runs later as for prepare(), never from inside this call. So a screen shows
    // `preparingText` meanwhile and redraws from `ready`, and never computes them itself.
    std::shared_ptr<const ScopeFigures> request(Store& store, const WorkspaceDefinition& scope, QObject* owner,
                                                std::function<void()> ready);
    // Below this many transactions request() computes at once: a few milliseconds, and no
    // "Preparing checks…" shown for a moment after every change of a small library.
    std::size_t computeAtOnceBelow = 5'000;
    static constexpr const char* preparingText = "Preparing checks…";

    // The rows alone, without the checks.
    RecordList<Transaction> rows(const Store& store, const WorkspaceDefinition& scope);
    // The rows if already chosen for the Store's current revision; never computes.
    std::optional<RecordList<Transaction>> cachedRows(const Store& store, const WorkspaceDefinition& scope);
    const LibraryFacts& library(const Store& store);
    const TagFacts& tags(const Store& store);

    // The same over any library and its revision (for callers without a Store).
    std::shared_ptr<const ScopeFigures> figures(std::int64_t revision, const AppData& data,
                                                const WorkspaceDefinition& scope, Country country, bool taxMode);
    RecordList<Transaction> rows(std::int64_t revision, const AppData& data, const WorkspaceDefinition& scope);
    const LibraryFacts& library(std::int64_t revision, const AppData& data);
    const TagFacts& tags(std::int64_t revision, const AppData& data);

    // How many times rows and checks were computed (for tests of sharing).
    std::size_t rowComputations() const { return rowComputations_; }
    std::size_t checkComputations() const { return checkComputations_; }

    // Scopes kept per revision; the least recently used goes first.
    static constexpr std::size_t capacity = 12;

private:
    struct Entry {
        WorkspaceDefinition key;
        RecordList<Transaction> rows;
        std::vector<std::pair<std::pair<Country, bool>, std::shared_ptr<const ScopeFigures>>> checked;
    };
    void follow(std::int64_t revision);
    void insert(std::int64_t revision, const WorkspaceDefinition& scope, std::pair<Country, bool> mode,
                std::shared_ptr<const ScopeFigures> figures);
    Entry& entry(const AppData& data, const WorkspaceDefinition& scope);

    // A computation under way on the executor and the screens waiting for it.
    struct Preparation {
        std::int64_t revision;
        WorkspaceDefinition scope;
        std::pair<Country, bool> mode;
        std::vector<std::function<void()>> ready;
    };

    std::int64_t revision_ = -1;
    std::list<Entry> entries_;  // most recently used first
    std::list<Preparation> preparing_;
    std::optional<LibraryFacts> library_;
    std::optional<TagFacts> tags_;
    std::size_t rowComputations_ = 0;
    std::size_t checkComputations_ = 0;
};

// Computed afresh, without the cache.
ScopeFigures computeScopeFigures(const AppData& data, const WorkspaceDefinition& scope, Country country, bool taxMode);
LibraryFacts computeLibraryFacts(const AppData& data);
TagFacts computeTagFacts(const AppData& data);

}  // namespace wexlet
