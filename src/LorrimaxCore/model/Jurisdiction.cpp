/*
 * Holds the tax-year rules of four countries and the date formatting that goes with them. A static
 * table supplies the start of the year, locale, authority, currency and date pattern, and year
 * ranges, labels and quarters are all derived from that start. Category mappings exist for every
 * country, but tax bands and income tax only for Australia in a limited span of years; other
 * requests throw. Money is in whole cents, and a range ends on the first day after it.
 */
#include "LorrimaxCore/model/Jurisdiction.hpp"

#include <unicode/udat.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

std::string guidanceURL(Country country) {
    switch (country) {
        case Country::australia: return "https://www.ato.gov.au/individuals-and-families";
        case Country::canada: return "https://www.canada.ca/en/services/taxes/income-tax/personal-income-tax.html";
        case Country::uk: return "https://www.gov.uk/income-tax";
        case Country::us: return "https://www.irs.gov/individuals";
    }
    return {};
}

std::string rateSourceURL() { return "https://www.legislation.gov.au/C2004A03285/2026-07-01/text"; }

const std::vector<std::string>& libraryCurrencies() {
    static const std::vector<std::string> codes{"AUD", "CAD", "GBP", "USD"};
    return codes;
}

namespace {

struct CountryData {
    int startMonth;
    int startDay;
    const char* locale;
    const char* authority;
    const char* currency;
    const char* datePattern;
};

// The rows are function statics, so the returned reference stays valid for the life of the
// program. A value outside the enumeration falls back to the Australian row.
const CountryData& data(Country country) {
    static const CountryData australia{7, 1, "en_AU", "ATO", "AUD", "dd/MM/yyyy"};
    static const CountryData canada{1, 1, "en_CA", "CRA", "CAD", "dd/MM/yyyy"};
    static const CountryData uk{4, 6, "en_GB", "HMRC", "GBP", "dd/MM/yyyy"};
    static const CountryData us{1, 1, "en_US", "IRS", "USD", "MM/dd/yyyy"};
    switch (country) {
        case Country::australia: return australia;
        case Country::canada: return canada;
        case Country::uk: return uk;
        case Country::us: return us;
    }
    return australia;
}

DateLocale dateLocale(Country country) {
    switch (country) {
        case Country::australia: return DateLocale::enAU;
        case Country::canada: return DateLocale::enCA;
        case Country::uk: return DateLocale::enGB;
        case Country::us: return DateLocale::enUS;
    }
    return DateLocale::enAU;
}

struct BuiltInMapping {
    const char* tag;
    const char* functional;
    const char* taxCategory;
};

// Tag and functional group are used for every country; the tax category is read only for
// Australia, and mappings() substitutes a review note elsewhere.
constexpr std::array<BuiltInMapping, 12> builtInMappings{{
    {"Petrol", "Vehicle / Transport", "Car expenses"},
    {"Fuel", "Vehicle / Transport", "Car expenses"},
    {"Tolls", "Travel / Transport", "Travel expenses"},
    {"Parking", "Travel / Transport", "Travel expenses"},
    {"Travel", "Travel / Transport", "Travel expenses"},
    {"Phone", "Communication", "Other work-related expenses"},
    {"Internet", "Communication", "Other work-related expenses"},
    {"Software", "Technology", "Other work-related expenses"},
    {"Training", "Education", "Self-education expenses"},
    {"Memberships", "Professional fees", "Other work-related expenses"},
    {"WFH", "Home office", "Other work-related expenses"},
    {"Equipment", "Technology", "Assets — review treatment"},
}};

// Gate shared by taxBands and incomeTax. Widening the years also means extending the rate choice
// in taxBands, which would otherwise apply its last rate to them.
bool hasAustralianBands(Country country, std::int64_t year) {
    return country == Country::australia && year >= 2024 && year <= 2027;
}

}  // namespace

// For the UK, year 2025 runs from 6 April 2025 up to, but not including, 6 April 2026.
DayRange LocalJurisdiction::range(std::int64_t year) const {
    const CountryData& d = data(country);
    return {Calendar::date(static_cast<int>(year), d.startMonth, d.startDay),
            Calendar::date(static_cast<int>(year + 1), d.startMonth, d.startDay)};
}

std::int64_t LocalJurisdiction::year(Date containing) const {
    const int y = Calendar::civil(containing).year;
    // A day before the start of its calendar year's tax year belongs to the previous one: in the
    // UK 5 April 2026 gives 2025, while 6 April 2026 gives 2026.
    return containing < range(y).start ? y - 1 : y;
}

namespace LocalYears {

std::string yearLabel(Country country, std::int64_t year) {
    // The last day decides the form of the label. Canada's 2025 ends on 31 December 2025 and
    // prints "2025"; Australia's ends on 30 June 2026 and prints "2025–26".
    const int endYear = Calendar::civil(lastDay(LocalJurisdiction(country).range(year))).year;
    if (endYear == year) return std::to_string(year);
    // The second remainder keeps the result in 0 to 99 for negative years too, and the padding
    // below turns 2100 into "00".
    const int shortYear = ((endYear % 100) + 100) % 100;
    return std::to_string(year) + "\u2013" + (shortYear < 10 ? "0" : "") + std::to_string(shortYear);
}

DayRange period(Country country, std::int64_t year, std::optional<int> quarter) {
    const DayRange whole = LocalJurisdiction(country).range(year);
    if (!quarter) return whole;
    if (*quarter < 1 || *quarter > 4) throw std::out_of_range("A financial year has quarters 1 to 4.");
    // Quarters count from the start of the tax year, not from January: UK 2025 quarter 4 runs from
    // 6 January 2026 up to 6 April 2026.
    const Date start = Calendar::addingMonths(whole.start, 3 * (*quarter - 1));
    return {start, Calendar::addingMonths(start, 3)};
}

// The range end is exclusive, so the last day inside it is one day of 86,400 seconds earlier.
Date lastDay(const DayRange& range) { return range.end.adding(-86'400); }

}  // namespace LocalYears

// Builds a fresh list on each call and stamps the requested year on every row without checking it,
// so mappings exist even for years that have no tax bands.
std::vector<CategoryMapping> LocalJurisdiction::mappings(std::int64_t year) const {
    std::vector<CategoryMapping> out;
    out.reserve(builtInMappings.size());
    for (const auto& row : builtInMappings) {
        CategoryMapping m;
        m.tag = row.tag;
        m.functional = row.functional;
        m.country = country;
        m.year = year;
        m.parent = CategoryMapping::defaultParent;
        if (country == Country::australia) {
            m.taxCategory = row.taxCategory;
            m.source = "ATO employee work-expense guide · checked 2026-09-29";
        } else {
            m.taxCategory = authority() + " — review local treatment";
            m.source = "Organisation only; no deduction eligibility inferred";
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<IncomeTaxBand> LocalJurisdiction::taxBands(std::int64_t year) const {
    if (!hasAustralianBands(country, year)) throw AppError::message("Tax brackets are not available for this country/year.");
    // The rate of the second band is the only figure that varies by year: 16 percent for 2024 and
    // 2025, 15 for 2026 and 14 for 2027.
    const std::int64_t second = year <= 2025 ? 16 : (year == 2026 ? 15 : 14);
    // Limits are in cents and rates in whole percent. Each upper limit equals the next lower one,
    // so no income is skipped or taxed twice, and the last band is open-ended.
    return {{0, 1820000, 0}, {1820000, 4500000, second}, {4500000, 13500000, 30}, {13500000, 19000000, 37}, {19000000, std::nullopt, 45}};
}

// Taxes each slice of income at its own band's rate. For 2025 a taxable 5,000,000 cents gives
// 2,680,000 x 16 plus 500,000 x 30, which is 57,880,000, so the result is 578,800 cents.
std::int64_t LocalJurisdiction::incomeTax(std::int64_t gross, std::int64_t deductions, std::int64_t year) const {
    if (!hasAustralianBands(country, year))
        throw AppError::message("An authoritative tax-rate model for this country/year is not installed. Your records and "
                                "accountant pack remain available.");
    if (gross < 0 || deductions < 0) throw AppError::message("Income and deductions must be non-negative.");
    // With both amounts known to be non-negative the subtraction cannot overflow; deductions above
    // the income give a taxable amount of zero, not a negative tax.
    const std::int64_t taxable = gross - deductions > 0 ? gross - deductions : 0;
    // Sum in hundredths of a cent times rate, exactly; round once at the end.
    Int128 sum = 0;  // cents x rate
    for (const auto& band : taxBands(year)) {
        const std::int64_t top = band.upper ? std::min(*band.upper, taxable) : taxable;
        // Negative when the income ends below this band, which then adds nothing.
        const std::int64_t part = top - band.lower;
        if (part > 0) sum += static_cast<Int128>(part) * band.rate;
    }
    // sum / 100, a half rounding up (the sum is never negative).
    return static_cast<std::int64_t>((sum * 2 + 100) / 200);
}

std::string LocalJurisdiction::locale() const { return data(country).locale; }
std::string LocalJurisdiction::authority() const { return data(country).authority; }
std::string LocalJurisdiction::defaultCurrency() const { return data(country).currency; }
std::string LocalJurisdiction::defaultDateFormat() const { return data(country).datePattern; }

namespace LocalFormatting {

std::optional<Date> parseDate(std::string_view text, const std::string& format) {
    // The import preview reads every row with the same pattern: keep one per thread.
    thread_local std::unordered_map<std::string, std::unique_ptr<DatePattern>> cache;
    auto& slot = cache[format];
    // A fixed locale keeps month names in imported text independent of the user's country, unlike
    // date() below, which follows the setup.
    if (!slot) slot = std::make_unique<DatePattern>(format, DateLocale::enUSPOSIX);
    return slot->parse(text);
}

std::string date(Date value, const UserSetup& setup) {
    return DatePattern(setup.dateFormat, dateLocale(setup.country)).format(value);
}

// Writes the day in the medium style of the current locale. If ICU fails at either step, the plain
// yyyy-MM-dd text is returned instead.
std::string abbreviatedDay(Date day) {
    const std::string locale = Text::currentLocale();
    UErrorCode status = U_ZERO_ERROR;
    static const UChar utc[] = u"UTC";
    // The zone is fixed to UTC so that the machine's own zone cannot shift the printed day.
    UDateFormat* format = udat_open(UDAT_NONE, UDAT_MEDIUM, locale.c_str(), utc, 3, nullptr, 0, &status);
    if (U_FAILURE(status)) {
        if (format) udat_close(format);
        return Day::text(day);
    }
    UChar buffer[128];
    // ICU takes milliseconds since the epoch. Text longer than the buffer sets a failure status,
    // which leads to the fallback below.
    const int32_t length = udat_format(format, day.unixSeconds() * 1000.0, buffer, 128, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status)) return Day::text(day);
    std::string out;
    for (int32_t i = 0; i < std::min<int32_t>(length, 128);) {
        UChar32 c = 0;
        // Advances i itself, by two units for a surrogate pair, which is why the loop header has
        // no increment.
        U16_NEXT(buffer, i, std::min<int32_t>(length, 128), c);
        Text::appendUTF8(out, static_cast<char32_t>(c));
    }
    return out;
}

}  // namespace LocalFormatting

}  // namespace wexlet
