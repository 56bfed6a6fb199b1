#pragma once
#include <compare>
#include <cstdint>

namespace wexlet {

// A point in time as the library stores it: seconds since 2001-01-01 00:00:00 UTC.
// Equality is exact; a fraction of a second makes a different instant.
struct Date {
    double seconds = 0;

    static constexpr double unixOffset = 978307200.0;  // 1970-01-01 to 2001-01-01

    static Date now();
    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixOffset}; }
    double unixSeconds() const { return seconds + unixOffset; }
    Date adding(double s) const { return Date{seconds + s}; }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace wexlet
