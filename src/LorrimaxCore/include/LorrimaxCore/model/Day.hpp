#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Date.hpp"

namespace wexlet {

// A half-open range of days: start belongs to it, end does not.
struct DayRange {
    Date start;
    Date end;
    bool contains(Date d) const { return d >= start && d < end; }
    friend bool operator==(const DayRange&, const DayRange&) = default;
};

// Days (midnight UTC) and the Australian financial year, which starts on 1 July.
namespace Day {

// Tries, in order: "yyyy-MM-dd", "d/M/yyyy", "d/M/yy", "d-M-yyyy", "d MMM yyyy",
// "d MMMM yyyy", "yyyy/MM/dd", "d-MMM-yy"; nothing when none fits the trimmed text.
std::optional<Date> parse(std::string_view text);

// The calling thread's shared formatter for a pattern ("en_AU", UTC, strict).
const DatePattern& formatter(const std::string& pattern);

// The "yyyy-MM-dd" text of a day.
std::string text(Date date);

// Financial year, named by the calendar year in which it starts.
int fy(Date date);
// Quarter of the financial year: July-September is 1.
int quarter(Date date);
// A financial year, or one of its quarters.
DayRange range(std::int64_t year, std::optional<std::int64_t> quarter = std::nullopt);

}  // namespace Day

}  // namespace wexlet
