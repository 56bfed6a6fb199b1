#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// The official income-tax guidance page for individuals of the country's tax authority.
std::string guidanceURL(Country country);
// The legislation register's text of the Australian income-tax rates that the built-in bands
// follow (the version in force from 1 July 2026).
std::string rateSourceURL();
// The currencies a library keeps, those of its four countries, ascending: "AUD", "CAD",
// "GBP", "USD".
const std::vector<std::string>& libraryCurrencies();

// One band of a progressive income-tax scale, in cents; no upper bound for the top band.
struct IncomeTaxBand {
    std::int64_t lower = 0;
    std::optional<std::int64_t> upper;
    std::int64_t rate = 0;
    friend bool operator==(const IncomeTaxBand&, const IncomeTaxBand&) = default;
};

// Everything that changes with the user's country.
struct LocalJurisdiction {
    Country country = Country::australia;

    explicit LocalJurisdiction(Country c) : country(c) {}

    // Financial year N, half-open: its start and the start of year N+1.
    DayRange range(std::int64_t year) const;
    // The financial year that contains a date.
    std::int64_t year(Date containing) const;
    // The twelve built-in category mappings for this country and year.
    std::vector<CategoryMapping> mappings(std::int64_t year) const;
    // Australian resident bands 2024-2027; throws AppError otherwise.
    std::vector<IncomeTaxBand> taxBands(std::int64_t year) const;
    // Base income tax in cents; throws AppError.
    std::int64_t incomeTax(std::int64_t gross, std::int64_t deductions, std::int64_t year) const;

    std::string locale() const;
    std::string authority() const;
    std::string defaultCurrency() const;
    std::string defaultDateFormat() const;
};

// The user's local financial years as every screen names and divides them.
namespace LocalYears {
// "2024" when the year is a calendar year; otherwise its first calendar year, an en dash and
// the last two digits of the calendar year of its last day ("2024–25").
std::string yearLabel(Country country, std::int64_t year);
// The financial year, or its quarter 1 to 4: three calendar months from 3 × (quarter − 1)
// months after the year's start. Throws std::out_of_range for another quarter.
DayRange period(Country country, std::int64_t year, std::optional<int> quarter = std::nullopt);
// The last day inside a half-open range (its end less one day).
Date lastDay(const DayRange& range);
}  // namespace LocalYears

namespace LocalFormatting {
// Strict parse of the whole text (not trimmed) in a pattern, "en_US_POSIX", UTC.
std::optional<Date> parseDate(std::string_view text, const std::string& format);
// A date in the user's pattern and the locale of the user's country.
std::string date(Date date, const UserSetup& setup);
// A stored day (midnight UTC) in the current locale's abbreviated date style, without time
// of day, read at UTC so it is the same calendar day in every time zone ("10 May 2025").
std::string abbreviatedDay(Date day);
}  // namespace LocalFormatting

}  // namespace wexlet
