#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WexletCompanion/Date.hpp"

namespace wexlet {

// Gregorian calendar at UTC: every day computation of the library uses it, never the
// user's time zone.
namespace Calendar {

struct Civil {
    int year = 2001;
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 1;  // 1 = Sunday ... 7 = Saturday
};

std::int64_t daysFromCivil(int year, int month, int day);
bool isValidDay(int year, int month, int day);
int daysInMonth(int year, int month);

Civil civil(Date date);
Date date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
Date startOfDay(Date date);
Date addingMonths(Date date, int months);
Date addingDays(Date date, int days);
// Whole calendar days from a to b (b - a), both taken at their UTC day.
std::int64_t daysBetween(Date a, Date b);

}  // namespace Calendar

// The locales whose English month and weekday names the date patterns use.
enum class DateLocale { enAU, enUSPOSIX, enCA, enGB, enUS };

// A date pattern in the usual field letters (yyyy, yy, M, MM, MMM, MMMM, d, dd, EEE,
// EEEE, HH, H, h, mm, ss, a, quoted literals), formatting and strictly parsing at UTC.
// Parsing matches the whole text: a "yyyy" field takes exactly four digits, numeric
// month and day fields take digits only, and month names are matched without regard
// to letter case, in the locale's own form or as the plain three-letter abbreviation.
// Two-digit years fall in the hundred years that start 80 years before today.
class DatePattern {
public:
    explicit DatePattern(std::string pattern, DateLocale locale = DateLocale::enAU);

    std::optional<Date> parse(std::string_view text) const;
    std::string format(Date date) const;
    const std::string& pattern() const { return pattern_; }

private:
    enum class Kind { literal, year4, year2, yearAny, monthNumber, monthShort, monthLong, day,
                      weekdayShort, weekdayLong, hour24, hour12, minute, second, ampm };
    struct Token {
        Kind kind;
        int width = 0;
        std::string text;
    };
    std::string pattern_;
    DateLocale locale_;
    std::vector<Token> tokens_;
};

}  // namespace wexlet
