#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/PlanningRecords.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// One detected recurring bill or income series. Computed from the transactions whenever they
// change and never stored; only the user's choice about it is, under its `id`.
struct RecurringItem {
    // Owner, source (or account), merchant key, currency and direction joined with "|".
    std::string id;
    std::string merchant;
    std::optional<UUID> ownerID;
    std::optional<UUID> sourceID;
    std::int64_t amount = 0;   // the upper median; negative is money out
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t intervalDays = 30;  // 7, 14, 30, 90 or 365 when detected
    Date lastDate;
    std::string currency;
    std::int64_t observations = 0;
    std::string confidence;  // "High" or "Medium"

    // The next occurrences after `lastDate` inside [from, through], ascending; at most 1000
    // steps are taken. Monthly, quarterly and annual items step by calendar months at UTC.
    std::vector<Date> dates(Date from, Date through) const;
    // "Weekly", "Fortnightly", "Monthly", "Quarterly", "Annual", else "Recurring".
    std::string frequency() const;

    friend bool operator==(const RecurringItem&, const RecurringItem&) = default;
};

// Recurring detection, forecasts and monthly budget actuals behind the plan; keeps no state.
namespace PlanningEngine {

// The series that repeat at a regular interval, sorted by merchant (plain text order), then by id.
std::vector<RecurringItem> recurring(const RecordList<Transaction>& transactions);

// The items the user counts as recurring (their id maps to true), in the given order.
std::vector<RecurringItem> confirmed(const std::vector<RecurringItem>& items,
                                     const std::optional<std::map<std::string, bool>>& choices);

// The money spent against a budget in [from, to), as positive cents: outgoing rows of the
// budget's currency that are neither excluded nor transfers. Throws AppError
// (Cents::outOfRange) when the total leaves the range of 64-bit cents.
std::int64_t actual(const BudgetRecord& budget, const RecordList<Transaction>& rows, Date from, Date to);
// The same over the library: a "Workspace" budget measures its workspace's tagged rows (0 when
// no workspace has that id), every other dimension the library's transactions.
std::int64_t actual(const BudgetRecord& budget, const AppData& data, Date from, Date to);

// The calendar month `monthsBack` months before the one holding `day`, at UTC. `day` is a
// stored day (midnight UTC): for "this month", the user's local date taken as that day.
DayRange monthWindow(Date day, int monthsBack = 0);

}  // namespace PlanningEngine

}  // namespace wexlet
