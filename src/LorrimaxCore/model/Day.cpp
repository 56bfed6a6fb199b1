/*
 * Converts between text and dates, and between dates and financial years that start on 1 July and
 * are named by their starting year. Pattern objects are kept per thread and built on first use.
 */
#include "LorrimaxCore/model/Day.hpp"

#include <array>
#include <memory>
#include <unordered_map>

#include "WexletCompanion/Text.hpp"

namespace wexlet::Day {

namespace {
constexpr std::array<const char*, 8> acceptedPatterns{"yyyy-MM-dd", "d/M/yyyy",   "d/M/yy",     "d-M-yyyy",
                                                      "d MMM yyyy", "d MMMM yyyy", "yyyy/MM/dd", "d-MMM-yy"};
}

const DatePattern& formatter(const std::string& pattern) {
    // Formatters are made once per pattern and thread and never shared between threads.
    thread_local std::unordered_map<std::string, std::unique_ptr<DatePattern>> cache;
    auto& slot = cache["Lorrimax.date." + pattern];
    if (!slot) slot = std::make_unique<DatePattern>(pattern, DateLocale::enAU);
    return *slot;
}

std::optional<Date> parse(std::string_view text) {
    const std::string trimmed = Text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    thread_local std::array<std::unique_ptr<DatePattern>, 8> patterns;
    // Patterns are tried in table order and the first match wins, so reordering the table can
    // change how an ambiguous text is read.
    for (std::size_t i = 0; i < acceptedPatterns.size(); ++i) {
        if (!patterns[i]) patterns[i] = std::make_unique<DatePattern>(acceptedPatterns[i], DateLocale::enAU);
        if (auto day = patterns[i]->parse(trimmed)) return day;
    }
    return std::nullopt;
}

std::string text(Date date) {
    thread_local const DatePattern dayPattern("yyyy-MM-dd", DateLocale::enAU);
    return dayPattern.format(date);
}

int fy(Date date) {
    // 30 June 2026 belongs to year 2025, 1 July 2026 to year 2026.
    const auto c = Calendar::civil(date);
    return c.month >= 7 ? c.year : c.year - 1;
}

int quarter(Date date) {
    const int m = Calendar::civil(date).month;
    // Shifts July to 0 before dividing by three: July gives 0 and quarter 1, January gives 6 and
    // quarter 3, June gives 11 and quarter 4.
    return ((m + 5) % 12) / 3 + 1;
}

DayRange range(std::int64_t year, std::optional<std::int64_t> q) {
    const Date yearStart = Calendar::date(static_cast<int>(year), 7, 1);
    if (!q) return {yearStart, Calendar::addingMonths(yearStart, 12)};
    // The end is the first day after the range: year 2025 with quarter 3 runs from 1 January 2026
    // up to 1 April 2026.
    const Date start = Calendar::addingMonths(yearStart, static_cast<int>(3 * (*q - 1)));
    return {start, Calendar::addingMonths(start, 3)};
}

}  // namespace wexlet::Day
