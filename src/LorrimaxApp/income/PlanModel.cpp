/*
 * Turns detected recurring items, typed amounts and workflow records into the choices, figures,
 * text lines and sizes that the plan page shows. The PlanModel half covers detection input, the
 * forecast and the recurring table, and the BudgetModel half covers budgets and reserves. Amounts
 * are integer cents, and arithmetic on them can end in an AppError, which a function either turns
 * into text or passes to its caller. ActualsCache is the one part with state: it keeps the
 * spending measured for the last revision, month and currency asked for.
 */
#include <algorithm>
#include <cstdio>

#include "income/PlanView.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace PlanModel {

// A day counts as a fixed 86,400 seconds, so 30 days end 2,592,000 seconds after now, even when a
// clock change makes that a different local time.
Window window(Date now, int horizonDays) { return {now, now.adding(static_cast<double>(horizonDays) * 86400.0)}; }

// Detection sees one currency at a time, so payments in different currencies can't join into one
// pattern. The codes must match exactly, letter case included.
RecordList<Transaction> detectionRows(const RecordList<Transaction>& transactions, const std::string& currency) {
    return transactions.filtered([&](const Transaction& t) { return t.currency == currency; });
}

// Revision 12 in AUD gives "12-AUD". A change to either part changes the key, which tells the page
// that its detected items are out of date.
std::string detectionKey(std::int64_t transactionRevision, const std::string& currency) {
    return std::to_string(transactionRevision) + "-" + currency;
}

// A missing map and a missing id both mean the user hasn't decided yet. A stored false is a
// decision, so it must not be treated like a missing entry.
Choice choice(const std::optional<std::map<std::string, bool>>& choices, const std::string& id) {
    if (!choices) return Choice::suggested;
    const auto found = choices->find(id);
    if (found == choices->end()) return Choice::suggested;
    return found->second ? Choice::confirmed : Choice::notRecurring;
}

std::string choiceText(Choice choice) {
    switch (choice) {
        case Choice::confirmed: return "Confirmed";
        case Choice::notRecurring: return "Not recurring";
        // Leaves the switch for the return below it, so the function has a result on each path.
        // Without a default case, the compiler can warn when a new Choice isn't handled.
        case Choice::suggested: break;
    }
    return "Suggested";
}

std::string choiceTooltip(const RecurringItem& item) {
    return "Detected pattern: " + Text::lower(item.confidence) + " confidence. Your choice controls the forecast.";
}

// Works on a copy, starting from an empty map when no choice was ever stored. A second choice for
// the same id replaces the first.
std::map<std::string, bool> chosen(const std::optional<std::map<std::string, bool>>& choices, const std::string& id,
                                   bool included) {
    std::map<std::string, bool> result = choices.value_or(std::map<std::string, bool>{});
    result[id] = included;
    return result;
}

// Text that can't be parsed counts as zero, so the forecast keeps showing while an amount is half
// typed. Negative amounts pass through, unlike in parseAmount.
std::int64_t typedAmount(const std::string& text) {
    try {
        return Money::parse(text);
    } catch (const AppError&) {
        return 0;
    }
}

namespace {

std::int64_t times(std::int64_t cents, std::size_t count) {
    std::int64_t out = 0;
    // The builtin returns true when the product doesn't fit 64 bits. Throwing then keeps a wrapped
    // total out of the forecast.
    if (__builtin_mul_overflow(cents, static_cast<std::int64_t>(count), &out)) throw AppError::message(Cents::outOfRange);
    return out;
}

}  // namespace

// The sign of an amount decides where it goes, and bills are summed as a positive number by
// subtracting negative ones. With 200000 cents coming in twice, -5000 going out four times, a
// balance of 10000 and no other spending, income is 400000, bills are 20000 and 390000 remains.
Figures figures(const std::vector<RecurringItem>& confirmed, const Window& window, const std::string& balance,
                const std::string& discretionary) {
    Figures out;
    for (const RecurringItem& item : confirmed) {
        const std::size_t occurrences = item.dates(window.from, window.through).size();
        if (occurrences == 0) continue;
        if (item.amount > 0) out.income = Cents::add(out.income, times(item.amount, occurrences));
        if (item.amount < 0) out.bills = Cents::subtract(out.bills, times(item.amount, occurrences));
    }
    out.remaining = Cents::subtract(Cents::subtract(Cents::add(typedAmount(balance), out.income), out.bills),
                                    typedAmount(discretionary));
    return out;
}

std::string countLine(std::size_t confirmed, std::size_t detected) {
    return std::to_string(confirmed) + " selected · " + std::to_string(detected) + " detected";
}

std::string merchantLine(const std::string& merchant) {
    return Text::trim(Text::collapseWhitespace(merchant));
}

std::string sourceLabel(const RecurringItem& item, const WorkflowData& workflow) {
    std::string owner = "Unassigned owner";
    if (item.ownerID) {
        const auto found = std::find_if(workflow.owners.begin(), workflow.owners.end(),
                                        [&](const OwnerEntity& o) { return o.id == *item.ownerID; });
        if (found != workflow.owners.end()) owner = found->name;
    }
    std::optional<std::string> source;
    if (item.sourceID) {
        const auto found = std::find_if(workflow.sources.begin(), workflow.sources.end(),
                                        [&](const FinancialSource& s) { return s.id == *item.sourceID; });
        if (found != workflow.sources.end()) source = found->name;
    }
    if (!source) {
        // Without a named source, the label falls back to the part of the id between the first two
        // bars: "a|Savings|b" gives 9 - 1 - 1 = 7 characters, "Savings". With a single bar the
        // rest of the id is used, and with none the label is "Account".
        const auto first = item.id.find('|');
        if (first == std::string::npos) {
            source = "Account";
        } else {
            const auto second = item.id.find('|', first + 1);
            source = item.id.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
    }
    return owner + " · " + *source;
}

// The range stays empty when minimum and maximum agree, and the table cell then draws a single
// line.
AmountLines amountLines(const RecurringItem& item, const std::string& currency) {
    AmountLines lines{Money::currency(item.amount, currency), std::nullopt};
    if (item.minimum != item.maximum)
        lines.range = Money::currency(item.minimum, currency) + " to " + Money::currency(item.maximum, currency);
    return lines;
}

std::string nextExpected(const RecurringItem& item, const Window& window, const UserSetup& setup) {
    const auto dates = item.dates(window.from, window.through);
    return dates.empty() ? std::string(outsidePeriod) : LocalFormatting::date(dates.front(), setup);
}

// Each row takes 48, the same as the row height PlanView sets on the table, so the two must change
// together. Two rows give 136, raised to 180; five give 280; eleven give 568, cut to 560. Capping
// the row count first keeps the product small.
int tableHeight(std::size_t rows) {
    const std::size_t height = 48 * std::min<std::size_t>(rows, 100) + 40;
    return static_cast<int>(std::clamp<std::size_t>(height, 180, 560));
}

std::array<int, 6> columnWidths(int width) {
    // The smallest window leaves about 700 points: the set widths would need 720 there.
    const bool tight = width < 390 + 200 + 130;
    // At width 900 the four set columns take 390 and leave 510, so the amount gets 180 and the
    // merchant 330. At 700 the tight set takes 360 and leaves 340, split into 130 and 210. Below
    // 690 the minimums win and the columns are wider than the table.
    const int recurring = tight ? 65 : 70, frequency = tight ? 90 : 95, next = tight ? 105 : 115,
              choice = tight ? 100 : 110;
    const int rest = width - (recurring + frequency + next + choice);
    const int amount = std::clamp(rest - 310, 130, 180);
    // The order must follow the column numbers of RecurringTableModel, because PlanView uses those
    // numbers as indexes here.
    return {recurring, std::max(200, rest - amount), frequency, amount, next, choice};
}

}  // namespace PlanModel

namespace BudgetModel {

// Gives no value for unreadable or negative text, so a form can refuse to store it. Zero is
// accepted.
std::optional<std::int64_t> parseAmount(const std::string& text) {
    try {
        const std::int64_t cents = Money::parse(text);
        if (cents < 0) return std::nullopt;
        return cents;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

BudgetRecord newBudget(const std::string& name, const std::string& dimension, const std::string& match,
                       std::int64_t monthly, const std::string& currency) {
    BudgetRecord budget;
    budget.name = name;
    budget.dimension = dimension;
    budget.match = match;
    budget.monthly = monthly;
    budget.currency = currency;
    return budget;
}

ReserveRecord newReserve(const std::string& name, std::int64_t target, std::int64_t setAside,
                         const std::string& currency) {
    ReserveRecord reserve;
    reserve.name = name;
    reserve.target = target;
    reserve.setAside = setAside;
    reserve.currency = currency;
    return reserve;
}

// Used both to measure budgets and to list them, so the two agree on which budgets belong to a
// currency.
std::vector<BudgetRecord> shownBudgets(const WorkflowData& workflow, const std::string& currency) {
    std::vector<BudgetRecord> shown;
    for (const BudgetRecord& budget : workflow.budgets)
        if (budget.currency == currency) shown.push_back(budget);
    return shown;
}

std::vector<ReserveRecord> shownReserves(const WorkflowData& workflow, const std::string& currency) {
    std::vector<ReserveRecord> shown;
    for (const ReserveRecord& reserve : workflow.reserves)
        if (reserve.currency == currency) shown.push_back(reserve);
    return shown;
}

DayRange currentMonth(Date today) { return PlanningEngine::monthWindow(today, 0); }

// Overspending shows as a negative remainder: 50000 planned and 62000 spent leave -12000. If
// spending couldn't be measured, the stored failure text takes its place.
std::string budgetLine(const BudgetRecord& budget, const Actual& actual) {
    const std::string expected = "Expected " + Money::currency(budget.monthly, budget.currency);
    if (!actual.cents) return expected + " · " + actual.failure;
    try {
        const std::int64_t remaining = Cents::subtract(budget.monthly, *actual.cents);
        return expected + " · Actual " + Money::currency(*actual.cents, budget.currency) + " · Remaining " +
               Money::currency(remaining, budget.currency);
    } catch (const AppError& error) {
        return expected + " · Actual " + Money::currency(*actual.cents, budget.currency) + " · " + error.what();
    }
}

// Saving beyond the target counts as no shortfall: 100000 against 130000 gives 0, against 30000
// gives 70000.
std::int64_t shortfall(const ReserveRecord& reserve) {
    const std::int64_t difference = Cents::subtract(reserve.target, reserve.setAside);
    return difference > 0 ? difference : 0;
}

std::string reserveLine(const ReserveRecord& reserve) {
    // Built before the try block, so target and savings still show when the shortfall can't be
    // worked out.
    const std::string head = "Target " + Money::currency(reserve.target, reserve.currency) + " · Set aside " +
                             Money::currency(reserve.setAside, reserve.currency);
    try {
        return head + " · Shortfall " + Money::currency(shortfall(reserve), reserve.currency);
    } catch (const AppError& error) {
        return head + " · " + error.what();
    }
}

std::string suggestion(const AppData& data, const std::string& name, const std::string& dimension,
                       const std::string& match, const std::string& currency, Date today) {
    // A throwaway budget that only carries the matching rule, so the suggestion is measured the
    // same way as a real budget. Its monthly amount of 0 is a filler.
    const BudgetRecord budget = newBudget(name, dimension, match, 0, currency);
    const DayRange previous = PlanningEngine::monthWindow(today, 1);
    return Money::plain(PlanningEngine::actual(budget, data, previous.start, previous.end));
}

// Holds one result at a time, so asking for another revision, month or currency replaces it. The
// returned reference points into the cache, and its contents change at the next call with a
// different key.
const std::map<UUID, Actual>& ActualsCache::actuals(const AppData& data, std::int64_t dataRevision,
                                                   const DayRange& month, const std::string& currency) {
    Key key{dataRevision, month, currency};
    if (key_ && *key_ == key) return actuals_;
    actuals_.clear();
    ++measurements_;
    // Only the month's rows can count, so each budget (a workspace's scope included) is measured
    // over them rather than over the whole library: one pass instead of one per budget.
    AppData monthRows = data;
    monthRows.transactions = data.transactions.filtered([&](const Transaction& t) { return month.contains(t.source.date); });
    for (const BudgetRecord& budget : shownBudgets(data.workflowOrDefault(), currency)) {
        Actual actual;
        // Errors are caught per budget, so one that can't be measured keeps its message while the
        // others still get their figures.
        try {
            actual.cents = PlanningEngine::actual(budget, monthRows, month.start, month.end);
        } catch (const AppError& error) {
            actual.failure = error.what();
        }
        actuals_[budget.id] = actual;
    }
    key_ = std::move(key);
    return actuals_;
}

}  // namespace BudgetModel

}  // namespace wexlet
