#include "LorrimaxCore/planning/PlanningEngine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

constexpr double secondsPerDay = 86400;
constexpr int maximumSteps = 1000;

struct Interval {
    std::int64_t days;
    std::int64_t tolerance;
};
// In the order they are tried when snapping: a tie keeps the shorter interval.
constexpr std::array<Interval, 5> intervals{{{7, 3}, {14, 3}, {30, 7}, {90, 15}, {365, 35}}};

// Whole days from one statement date to the next, never below 0. Dates far outside any real
// statement are held to a bound instead of overflowing the conversion.
std::int64_t wholeDays(Date earlier, Date later) {
    const double days = std::trunc((later.seconds - earlier.seconds) / secondsPerDay);
    if (!(days > 0)) return 0;
    return days < 1e12 ? static_cast<std::int64_t>(days) : std::int64_t{1'000'000'000'000};
}

// A grouped transaction: its statement date is kept beside its index so that sorting a group
// does not reach into the library's records.
struct Member {
    Date date;
    std::size_t index;
};

// One grouped series as a recurring item, or nothing when it does not repeat regularly.
std::optional<RecurringItem> item(const std::string& key, const RecordList<Transaction>& transactions,
                                  std::vector<Member>& group) {
    if (group.size() < 3) return std::nullopt;
    std::stable_sort(group.begin(), group.end(), [](const Member& a, const Member& b) { return a.date < b.date; });

    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < group.size(); ++i) {
        const std::int64_t days = wholeDays(group[i - 1].date, group[i].date);
        if (days > 0) gaps.push_back(days);  // repeats on one day add no interval
    }
    if (gaps.empty()) return std::nullopt;
    std::sort(gaps.begin(), gaps.end());
    const std::int64_t median = gaps[gaps.size() / 2];

    Interval snapped = intervals.front();
    for (const Interval& candidate : intervals)
        if (std::llabs(candidate.days - median) < std::llabs(snapped.days - median)) snapped = candidate;
    const auto fitting = static_cast<std::size_t>(std::count_if(gaps.begin(), gaps.end(), [&](std::int64_t gap) {
        return std::llabs(gap - snapped.days) <= snapped.tolerance;
    }));
    // At least 0.7 of the intervals fit: 7 of 10 do, 2 of 3 do not.
    if (std::llabs(median - snapped.days) > snapped.tolerance || 10 * fitting < 7 * gaps.size()) return std::nullopt;

    std::vector<std::int64_t> amounts;
    amounts.reserve(group.size());
    for (const Member& member : group) amounts.push_back(transactions[member.index].source.amount);
    std::sort(amounts.begin(), amounts.end());

    const Transaction& last = transactions[group.back().index];
    RecurringItem made;
    made.id = key;
    made.merchant = last.merchant;
    made.ownerID = last.ownerID;
    made.sourceID = last.financialSourceID;
    made.amount = amounts[amounts.size() / 2];
    made.minimum = amounts.front();
    made.maximum = amounts.back();
    made.intervalDays = snapped.days;
    made.lastDate = last.source.date;
    made.currency = last.currency;
    made.observations = static_cast<std::int64_t>(group.size());
    made.confidence = group.size() >= 5 && fitting == gaps.size() ? "High" : "Medium";
    return made;
}

// Budget tests 1 to 4: an outgoing, counted row of the budget's currency inside [from, to).
bool counts(const BudgetRecord& budget, const Transaction& t, Date from, Date to) {
    return !t.excluded && t.kind != TransactionKind::transfer && t.currency == budget.currency && t.source.amount < 0 &&
           from <= t.source.date && t.source.date < to;
}

bool matchesDimension(const BudgetRecord& budget, const Transaction& t) {
    if (budget.dimension == "Merchant") return Text::caseInsensitiveEquals(t.merchant, budget.match);
    if (budget.dimension == "Category") return t.category == budget.match;
    // "Tag", and any dimension this version does not know.
    return std::find(t.tags.begin(), t.tags.end(), budget.match) != t.tags.end();
}

template <class Test>
std::int64_t spent(const BudgetRecord& budget, const RecordList<Transaction>& rows, Date from, Date to, Test test) {
    std::int64_t total = 0;
    for (const Transaction& t : rows)
        if (counts(budget, t, from, to) && test(t)) total = Cents::add(total, Cents::negate(t.source.amount));
    return total;
}

}  // namespace

std::vector<Date> RecurringItem::dates(Date from, Date through) const {
    std::vector<Date> found;
    // A step of no time would repeat `lastDate`, which is never a projected date.
    if (intervalDays <= 0) return found;
    Date current = lastDate;
    for (int steps = 0; !(current > through) && steps < maximumSteps; ++steps) {
        switch (intervalDays) {
            case 30: current = Calendar::addingMonths(current, 1); break;
            case 90: current = Calendar::addingMonths(current, 3); break;
            case 365: current = Calendar::addingMonths(current, 12); break;
            default: current = current.adding(static_cast<double>(intervalDays) * secondsPerDay); break;
        }
        if (from <= current && current <= through) found.push_back(current);
    }
    return found;
}

std::string RecurringItem::frequency() const {
    switch (intervalDays) {
        case 7: return "Weekly";
        case 14: return "Fortnightly";
        case 30: return "Monthly";
        case 90: return "Quarterly";
        case 365: return "Annual";
        default: return "Recurring";
    }
}

namespace PlanningEngine {

std::vector<RecurringItem> recurring(const RecordList<Transaction>& transactions) {
    // A library has few distinct merchant texts; cleaning and folding each once per run
    // saves most of the pass.
    std::unordered_map<std::string, std::string> merchantKeys;
    std::unordered_map<std::string, std::size_t> groupOfKey;
    std::vector<const std::string*> keys;
    std::vector<std::vector<Member>> groups;

    std::string key;
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const Transaction& t = transactions[i];
        if (t.excluded || t.source.amount == 0 || t.kind == TransactionKind::transfer) continue;
        auto [merchant, fresh] = merchantKeys.try_emplace(t.merchant);
        if (fresh) merchant->second = MerchantCleaner::merchantKey(t.merchant);
        key.clear();
        key += t.ownerID ? t.ownerID->text() : "unknown";
        key += '|';
        key += t.financialSourceID ? t.financialSourceID->text() : t.source.account.str();
        key += '|';
        key += merchant->second;
        key += '|';
        key += t.currency;
        key += t.source.amount > 0 ? "|in" : "|out";
        auto [group, added] = groupOfKey.try_emplace(key, groups.size());
        if (added) {
            groups.emplace_back();
            keys.push_back(&group->first);
        }
        groups[group->second].push_back({t.source.date, i});
    }

    std::vector<RecurringItem> found;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (auto made = item(*keys[g], transactions, groups[g])) found.push_back(std::move(*made));
    // Equal merchants (one merchant from two accounts) follow their ids, so the list does not
    // reorder between runs.
    std::sort(found.begin(), found.end(), [](const RecurringItem& a, const RecurringItem& b) {
        const int order = Text::plainCompare(a.merchant, b.merchant);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    return found;
}

std::vector<RecurringItem> confirmed(const std::vector<RecurringItem>& items,
                                     const std::optional<std::map<std::string, bool>>& choices) {
    std::vector<RecurringItem> ticked;
    if (!choices) return ticked;
    for (const RecurringItem& candidate : items) {
        const auto choice = choices->find(candidate.id);
        if (choice != choices->end() && choice->second) ticked.push_back(candidate);
    }
    return ticked;
}

std::int64_t actual(const BudgetRecord& budget, const RecordList<Transaction>& rows, Date from, Date to) {
    return spent(budget, rows, from, to, [&](const Transaction& t) { return matchesDimension(budget, t); });
}

std::int64_t actual(const BudgetRecord& budget, const AppData& data, Date from, Date to) {
    if (budget.dimension != "Workspace") return actual(budget, data.transactions, from, to);
    if (!data.workspaces) return 0;
    const auto& workspaces = *data.workspaces;
    const auto scope = std::find_if(workspaces.begin(), workspaces.end(),
                                    [&](const WorkspaceDefinition& w) { return w.id.text() == budget.match; });
    if (scope == workspaces.end()) return 0;
    return spent(budget, scope->rows(data, false), from, to, [](const Transaction&) { return true; });
}

DayRange monthWindow(Date day, int monthsBack) {
    const Calendar::Civil civil = Calendar::civil(day);
    const Date start = Calendar::addingMonths(Calendar::date(civil.year, civil.month, 1), -monthsBack);
    return {start, Calendar::addingMonths(start, 1)};
}

}  // namespace PlanningEngine

}  // namespace wexlet
