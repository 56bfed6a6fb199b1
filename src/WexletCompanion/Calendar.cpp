/*
 * Converts between instants and calendar fields, then formats and parses dates through patterns.
 * Calendar arithmetic runs on whole-day counts from 1970, while a Date's seconds count from 2001,
 * and date() bridges the two by subtracting referenceDays. A DatePattern is split into tokens
 * once, in its constructor; format and parse both walk that list, so a new token kind needs
 * handling in each. No time zone is applied in this arithmetic, and a day is a fixed 86400
 * seconds.
 */
#include "WexletCompanion/Calendar.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace wexlet {

// Goes through fromUnix because system_clock counts from 1970; the double duration keeps the
// fraction of a second.
Date Date::now() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return Date::fromUnix(duration_cast<duration<double>>(since).count());
}

namespace Calendar {

namespace {
constexpr std::int64_t secondsPerDay = 86400;
// Days from 1970-01-01 to 2001-01-01.
constexpr std::int64_t referenceDays = 11323;

// Howard Hinnant's civil-from-days.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Moves day zero to 1 March of year 0, so a leap day falls at the end of the counted year. For
    // 1970-01-01, z becomes 719468, which gives era 4, yoe 369 and doy 306, then month 1, day 1
    // and year 1969 + 1.
    z += 719468;
    // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
    // for negative z, which keeps doe within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365, so the last day of a leap year does
    // not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March span 153 days, so this maps the day of the year to a month index with
    // March as 0. Indexes 10 and 11 are January and February, which belong to the following civil
    // year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(year + (m <= 2 ? 1 : 0));
}
}  // namespace

// Inverse of civilFromDays, with the same March-based year. Nothing is validated: month must be
// 1..12, while a day past the month's end runs on, so 32 January gives the same count as 1
// February.
std::int64_t daysFromCivil(int year, int month, int day) {
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = static_cast<unsigned>(month > 2 ? month - 3 : month + 9);
    const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Returns 0 for a month outside 1..12. Century years are leap only when divisible by 400, so 2000
// has 29 days in February and 1900 has 28.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return lengths[static_cast<std::size_t>(month - 1)];
}

// The year itself is not limited; it only decides whether 29 February exists.
bool isValidDay(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

Civil civil(Date date) {
    const double unix = date.unixSeconds();
    // Rounds down before the cast, which would otherwise truncate toward zero and put half a
    // second before 1970 into 1970.
    const double whole = std::floor(unix);
    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / secondsPerDay;
    std::int64_t rest = total % secondsPerDay;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1
    // second, days 0 and rest -1 become days -1 and rest 86399, which is 23:59:59 on 31 December
    // 1969.
    if (rest < 0) {
        rest += secondsPerDay;
        days -= 1;
    }
    Civil c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>((rest % 3600) / 60);
    c.second = static_cast<int>(rest % 60);
    // 1970-01-01 was a Thursday (5 with Sunday = 1).
    std::int64_t weekday = (days + 4) % 7;
    // The remainder is negative for days before -4: day -5 gives -1, which becomes 6 and is stored
    // as 7, Saturday.
    if (weekday < 0) weekday += 7;
    c.weekday = static_cast<int>(weekday) + 1;
    return c;
}

// Sums the fields without checking them, so hour 25 lands in the next day. Midnight on 2001-01-01
// gives 0 seconds.
Date date(int year, int month, int day, int hour, int minute, int second) {
    const std::int64_t days = daysFromCivil(year, month, day) - referenceDays;
    return Date{static_cast<double>(days * secondsPerDay + hour * 3600 + minute * 60 + second)};
}

Date startOfDay(Date value) {
    const Civil c = civil(value);
    return date(c.year, c.month, c.day);
}

// Works on a running month count and keeps the time of day, fraction included. Clamping loses the
// original day: 31 January 2023 plus one month is 28 February, and one more month from there is 28
// March. To build a monthly series, add to the first date each time.
Date addingMonths(Date value, int months) {
    const Civil c = civil(value);
    int total = c.year * 12 + (c.month - 1) + months;
    // Rounds down for negative totals so that month stays within 1..12: a total of -1 gives year
    // -1 and month 12.
    int year = total >= 0 ? total / 12 : (total - 11) / 12;
    int month = total - year * 12 + 1;
    int day = std::min(c.day, daysInMonth(year, month));
    const double within = value.seconds - startOfDay(value).seconds;
    return Date{date(year, month, day).seconds + within};
}

Date addingDays(Date value, int days) { return Date{value.seconds + static_cast<double>(days) * secondsPerDay}; }

// Counts calendar dates crossed, not 24-hour spans: 23:59 to 00:01 the next day is 1. The result
// is negative when b falls on an earlier day than a.
std::int64_t daysBetween(Date a, Date b) {
    const Civil ca = civil(a);
    const Civil cb = civil(b);
    return daysFromCivil(cb.year, cb.month, cb.day) - daysFromCivil(ca.year, ca.month, ca.day);
}

}  // namespace Calendar

// ---- Date patterns ------------------------------------------------------------------

namespace {

constexpr std::array<const char*, 12> longMonths{"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 12> shortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Australian and British English abbreviate three months differently.
constexpr std::array<const char*, 12> commonwealthShortMonths{"Jan", "Feb", "Mar", "Apr", "May", "June",
                                                              "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> longWeekdays{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 7> shortWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// month must be 1..12, as civil() supplies it, because the index is not checked.
const char* shortMonth(DateLocale locale, int month) {
    const auto index = static_cast<std::size_t>(month - 1);
    return (locale == DateLocale::enAU || locale == DateLocale::enGB) ? commonwealthShortMonths[index] : shortMonths[index];
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive prefix match of an ASCII word at text[pos].
bool matchWord(std::string_view text, std::size_t pos, std::string_view word) {
    // Needs pos <= text.size(), or the unsigned subtraction wraps. parse keeps to this by
    // advancing pos only over text it has matched.
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(text[pos + i]) != lowerAscii(word[i])) return false;
    return true;
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

int currentYear() { return Calendar::civil(Date::now()).year; }

}  // namespace

DatePattern::DatePattern(std::string pattern, DateLocale locale) : pattern_(std::move(pattern)), locale_(locale) {
    // Reads the member, because the parameter has already been moved from.
    const std::string& p = pattern_;
    std::size_t i = 0;
    // Joins neighbouring literal pieces into one token, so "h 'o''clock'" becomes an hour token
    // and the single literal " o'clock".
    auto pushLiteral = [&](const std::string& text) {
        if (!tokens_.empty() && tokens_.back().kind == Kind::literal)
            tokens_.back().text += text;
        else
            tokens_.push_back({Kind::literal, 0, text});
    };
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\'') {
            // A doubled quote stands for one quote character, both here and inside quoted text.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                pushLiteral("'");
                i += 2;
                continue;
            }
            std::string literal;
            ++i;
            // Quoted text with no closing quote runs to the end of the pattern.
            while (i < p.size()) {
                if (p[i] == '\'') {
                    if (i + 1 < p.size() && p[i + 1] == '\'') {
                        literal += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += p[i++];
            }
            pushLiteral(literal);
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // The run length of a repeated letter selects the token kind for years, months and
            // weekdays, and is kept as the width for numeric fields.
            std::size_t run = 1;
            while (i + run < p.size() && p[i + run] == c) ++run;
            const int width = static_cast<int>(run);
            switch (c) {
                case 'y':
                case 'u':
                    tokens_.push_back({width == 2 ? Kind::year2 : (width == 4 ? Kind::year4 : Kind::yearAny), width, {}});
                    break;
                case 'M':
                case 'L':
                    tokens_.push_back({width >= 4 ? Kind::monthLong : (width == 3 ? Kind::monthShort : Kind::monthNumber), width, {}});
                    break;
                case 'd': tokens_.push_back({Kind::day, width, {}}); break;
                case 'E': tokens_.push_back({width >= 4 ? Kind::weekdayLong : Kind::weekdayShort, width, {}}); break;
                case 'H': tokens_.push_back({Kind::hour24, width, {}}); break;
                case 'h': tokens_.push_back({Kind::hour12, width, {}}); break;
                case 'm': tokens_.push_back({Kind::minute, width, {}}); break;
                case 's': tokens_.push_back({Kind::second, width, {}}); break;
                case 'a': tokens_.push_back({Kind::ampm, width, {}}); break;
                // Letters without a meaning here stay in the pattern as literal text, the whole
                // run at once.
                default: pushLiteral(std::string(run, c)); break;
            }
            i += run;
            continue;
        }
        pushLiteral(std::string(1, c));
        ++i;
    }
}

std::string DatePattern::format(Date date) const {
    const Calendar::Civil c = Calendar::civil(date);
    std::string out;
    char buffer[16];
    auto number = [&](int value, int width) {
        // The width is a minimum: zeros are added but longer values keep their digits, so year
        // 2024 with width 1 prints "2024". The buffer limits a field to 15 characters.
        std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
        out += buffer;
    };
    for (const Token& t : tokens_) {
        switch (t.kind) {
            case Kind::literal: out += t.text; break;
            case Kind::year4: number(c.year, 4); break;
            // The second modulo keeps the result within 0..99 for negative years: -1 gives 99.
            case Kind::year2: number(((c.year % 100) + 100) % 100, 2); break;
            case Kind::yearAny: number(c.year, t.width); break;
            case Kind::monthNumber: number(c.month, t.width); break;
            case Kind::monthShort: out += shortMonth(locale_, c.month); break;
            case Kind::monthLong: out += longMonths[static_cast<std::size_t>(c.month - 1)]; break;
            case Kind::day: number(c.day, t.width); break;
            case Kind::weekdayShort: out += shortWeekdays[static_cast<std::size_t>(c.weekday - 1)]; break;
            case Kind::weekdayLong: out += longWeekdays[static_cast<std::size_t>(c.weekday - 1)]; break;
            case Kind::hour24: number(c.hour, t.width); break;
            // Hours 0 and 12 both print as 12, and 13 prints as 1.
            case Kind::hour12: number(c.hour % 12 == 0 ? 12 : c.hour % 12, t.width); break;
            case Kind::minute: number(c.minute, t.width); break;
            case Kind::second: number(c.second, t.width); break;
            case Kind::ampm: out += c.hour < 12 ? "am" : "pm"; break;
        }
    }
    return out;
}

// Consumes text token by token and returns nullopt at the first mismatch. Range checks wait until
// the end, since the day limit depends on month and year, which may come later in the pattern.
std::optional<Date> DatePattern::parse(std::string_view text) const {
    // -1 marks a field the pattern did not supply; readNumber yields no negative values, so the
    // two cannot be confused.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    int hour12 = -1;
    bool pm = false, sawAmPm = false;
    std::size_t pos = 0;

    auto isNumeric = [](Kind k) {
        return k == Kind::year4 || k == Kind::year2 || k == Kind::yearAny || k == Kind::monthNumber || k == Kind::day ||
               k == Kind::hour24 || k == Kind::hour12 || k == Kind::minute || k == Kind::second;
    };
    // Reads as many digits as it can up to maxDigits. pos and out change only on success.
    auto readNumber = [&](std::size_t minDigits, std::size_t maxDigits, int& out) {
        std::size_t n = 0;
        int value = 0;
        while (pos + n < text.size() && n < maxDigits && isDigitChar(text[pos + n])) {
            value = value * 10 + (text[pos + n] - '0');
            ++n;
        }
        if (n < minDigits) return false;
        pos += n;
        out = value;
        return true;
    };

    for (std::size_t ti = 0; ti < tokens_.size(); ++ti) {
        const Token& t = tokens_[ti];
        // A numeric field directly followed by another takes exactly its own width.
        const bool abutting = ti + 1 < tokens_.size() && isNumeric(tokens_[ti + 1].kind);
        // With pattern "Hmm", the hour touches the minute and takes one digit, so "930" reads as
        // 9:30. With "H:mm", the hour may take one or two digits.
        auto fieldDigits = [&](std::size_t natural) {
            return abutting ? std::max<std::size_t>(static_cast<std::size_t>(t.width), 1) : natural;
        };
        switch (t.kind) {
            case Kind::literal:
                // Literals must match exactly, case included. substr stops at the end of the text,
                // so input that is too short compares unequal.
                if (text.substr(pos, t.text.size()) != t.text) return std::nullopt;
                pos += t.text.size();
                break;
            case Kind::year4:
                if (!readNumber(4, 4, year)) return std::nullopt;
                break;
            case Kind::year2: {
                int yy = 0;
                if (!readNumber(2, 2, yy)) return std::nullopt;
                // Two-digit years fall in the 100 years that start 80 years before the current
                // one. If that is 2025, start is 1945: 45 gives 1945, while 44 first gives 1944
                // and moves to 2044. The same text can therefore parse differently in a later
                // year.
                const int start = currentYear() - 80;
                int candidate = start - (start % 100) + yy;
                if (candidate < start) candidate += 100;
                year = candidate;
                break;
            }
            case Kind::yearAny:
                // The number is taken as written, with no century added: "24" means the year 24.
                if (!readNumber(1, abutting ? static_cast<std::size_t>(std::max(t.width, 1)) : 4, year)) return std::nullopt;
                break;
            case Kind::monthNumber:
                if (!readNumber(abutting ? fieldDigits(2) : 1, fieldDigits(2), month)) return std::nullopt;
                break;
            case Kind::day:
                if (!readNumber(abutting ? fieldDigits(2) : 1, fieldDigits(2), day)) return std::nullopt;
                break;
            case Kind::hour24:
                if (!readNumber(abutting ? fieldDigits(2) : 1, fieldDigits(2), hour)) return std::nullopt;
                break;
            case Kind::hour12:
                if (!readNumber(abutting ? fieldDigits(2) : 1, fieldDigits(2), hour12)) return std::nullopt;
                break;
            case Kind::minute:
                if (!readNumber(abutting ? fieldDigits(2) : 1, fieldDigits(2), minute)) return std::nullopt;
                break;
            case Kind::second:
                if (!readNumber(abutting ? fieldDigits(2) : 1, fieldDigits(2), second)) return std::nullopt;
                break;
            case Kind::monthShort:
            case Kind::monthLong: {
                // Longest name first, so "June" is not read as "Jun" followed by "e".
                int found = -1;
                std::size_t length = 0;
                for (int m = 1; m <= 12; ++m) {
                    const auto index = static_cast<std::size_t>(m - 1);
                    // Both short spellings are tried whatever the locale, so "Sep" and "Sept" each
                    // parse; locale_ affects only formatting. The long form repeats its name to
                    // share the loop.
                    const std::array<std::string_view, 2> names =
                        t.kind == Kind::monthLong
                            ? std::array<std::string_view, 2>{longMonths[index], longMonths[index]}
                            : std::array<std::string_view, 2>{commonwealthShortMonths[index], shortMonths[index]};
                    for (std::string_view word : names) {
                        if (word.size() > length && matchWord(text, pos, word)) {
                            found = m;
                            length = word.size();
                        }
                    }
                }
                if (found < 0) return std::nullopt;
                month = found;
                pos += length;
                break;
            }
            case Kind::weekdayShort:
            case Kind::weekdayLong: {
                // The weekday name is skipped but not compared with the date, so a wrong weekday
                // does not make parsing fail.
                std::size_t length = 0;
                for (std::size_t w = 0; w < 7; ++w) {
                    std::string_view word = t.kind == Kind::weekdayLong ? longWeekdays[w] : shortWeekdays[w];
                    if (word.size() > length && matchWord(text, pos, word)) length = word.size();
                }
                if (length == 0) return std::nullopt;
                pos += length;
                break;
            }
            case Kind::ampm:
                if (matchWord(text, pos, "am")) {
                    sawAmPm = true;
                    pm = false;
                } else if (matchWord(text, pos, "pm")) {
                    sawAmPm = true;
                    pm = true;
                } else {
                    return std::nullopt;
                }
                pos += 2;
                break;
        }
    }
    // Leftover text after the last token is a failure.
    if (pos != text.size()) return std::nullopt;
    // Missing parts default to 1 January 2000. As 2000 is a leap year, "29 Feb" is accepted by a
    // pattern without a year.
    if (year < 0) year = 2000;
    if (month < 0) month = 1;
    if (day < 0) day = 1;
    // A 12-hour field overrides a 24-hour one. Taking it modulo 12 turns 12 am into 0 and 12 pm
    // into 12; with no am/pm marker the hour counts as morning. The marker has no effect on a
    // 24-hour field alone.
    if (hour12 >= 0) {
        if (hour12 < 1 || hour12 > 12) return std::nullopt;
        hour = hour12 % 12 + ((sawAmPm && pm) ? 12 : 0);
    }
    // Must come before date(), which would silently turn 30 February into a day in March.
    if (!Calendar::isValidDay(year, month, day)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return Calendar::date(year, month, day, hour, minute, second);
}

}  // namespace wexlet
