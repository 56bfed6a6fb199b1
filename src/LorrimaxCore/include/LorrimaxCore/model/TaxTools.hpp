/*
 * Value records for tax-tool entries and for the asset register, each with a list that ties its
 * members to stored names. An entry's estimate has no member of its own: it is worked out on
 * demand from `method` and the numbers. Links to other records are held as ids.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// One working-from-home or car estimate entry.
struct TaxToolRecord {
    UUID id = UUID::random();
    // A fixed default, not taken from `date`; setting one leaves the other as it was.
    std::int64_t year = 2024;
    std::string tool = "WFH";
    Date date = Date::now();
    std::string label;
    // Its text picks the path in estimate(). The default is neither "Actual cost" nor "Logbook",
    // so a new entry goes through units x rate, and with both at 0 its estimate is 0 whatever
    // `cost` holds.
    std::string method = "Fixed rate";
    double units = 0;
    double rate = 0;
    std::int64_t cost = 0;
    // Applied to `cost` only: under "Logbook", 20000 cents at 50 gives 10000.
    std::int64_t workPercent = 100;
    std::vector<UUID> evidenceIDs;
    std::string notes;

    // units x rate in cents, in floating point, guarded against negatives, NaN and
    // overflow (0), rounded half away from zero.
    std::int64_t safeRateResult() const;
    // The entry's estimate: the work share of cost for "Actual cost" and "Logbook",
    // else safeRateResult.
    std::int64_t estimate() const;
};

// One entry of the asset register.
struct Asset {
    UUID id = UUID::random();
    std::string name;
    Date date = Date::now();
    std::int64_t cost = 0;
    std::string supplier;
    // Empty means no link; otherwise only the id is held and the record must be looked up.
    std::optional<UUID> transactionID;
    std::optional<UUID> receiptID;
    std::int64_t workPercent = 100;
    std::int64_t businessPercent = 100;
    std::string category = "Equipment";
    std::string treatment = "Needs accountant";
    std::string method = "Unconfirmed";
    double effectiveLife = 0;
    std::optional<Date> disposalDate;
    std::string notes;
};

template <>
struct Fields<TaxToolRecord> {
    using T = TaxToolRecord;
    // The quoted names are the stored ones, so a member can be renamed alone, while changing its
    // quoted name breaks the match with data already stored.
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("year", &T::year), field("tool", &T::tool), field("date", &T::date),
        field("label", &T::label), field("method", &T::method), field("units", &T::units), field("rate", &T::rate),
        field("cost", &T::cost), field("workPercent", &T::workPercent), field("evidenceIDs", &T::evidenceIDs),
        field("notes", &T::notes));
};
WEXLET_COMPILED_CODEC(TaxToolRecord)
template <>
struct Fields<Asset> {
    using T = Asset;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("name", &T::name), field("date", &T::date), field("cost", &T::cost),
        field("supplier", &T::supplier), field("transactionID", &T::transactionID), field("receiptID", &T::receiptID),
        field("workPercent", &T::workPercent), field("businessPercent", &T::businessPercent),
        field("category", &T::category), field("treatment", &T::treatment), field("method", &T::method),
        field("effectiveLife", &T::effectiveLife), field("disposalDate", &T::disposalDate), field("notes", &T::notes));
};
WEXLET_COMPILED_CODEC(Asset)

inline bool operator==(const TaxToolRecord& a, const TaxToolRecord& b) { return valuesEqual(a, b); }
inline bool operator==(const Asset& a, const Asset& b) { return valuesEqual(a, b); }

}  // namespace wexlet
