/*
 * Holds the tax-side records: a personal profile, a business profile, a quarter's figures and the
 * quarter itself. A BASPeriod can carry its own copies of the business profile, the figures and
 * the transaction rows, so it can keep values that differ from the current ones. Each type has a
 * Fields table of keys and member pointers and compares through valuesEqual; no rule between
 * members is enforced here.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// The person's situation, used to tailor the deduction guidance.
struct TaxProfile {
    std::string state = "Victoria";
    std::string role;
    std::string industry;
    std::string employment = "Employee (PAYG)";
    std::string arrangement = "Office + Working from home";
};

// The business and its BAS settings.
struct BusinessProfile {
    // Seconds are counted from 1 January 2001 UTC: 8,582 days lie between that day and 1 July
    // 2024, and 8,582 * 86,400 = 741,484,800.
    static constexpr double defaultRegistrationSeconds = 741484800;  // 1 July 2024, 00:00 UTC

    std::string name = "My business";
    std::string abn;
    bool registered = false;
    Date registrationDate{defaultRegistrationSeconds};
    std::string workspace = "Business";
    std::string basis = "Cash";
    std::string frequency = "Quarterly";
    std::string reporting = "Simpler BAS";
    std::string agent;
};

// The figures of a quarter in cents: G1, purchases, 1A and 1B.
struct BASFigures {
    std::int64_t sales = 0;
    std::int64_t purchases = 0;
    std::int64_t gstSales = 0;
    std::int64_t gstPurchases = 0;
};

// One GST quarter of the business.
struct BASPeriod {
    UUID id = UUID::random();
    std::string business = "Business";
    std::int64_t year = 0;
    // Starts at a valid quarter while year starts at 0; neither is range-checked here.
    std::int64_t quarter = 1;
    std::string status = "Not Started";
    // A plain flag: setting it neither fills lockedAt and the snapshots nor stops later writes to
    // the period, so the code that locks must do both itself.
    bool locked = false;
    std::optional<BusinessProfile> businessProfileSnapshot;
    // Empty means no figures were kept, which differs from a BASFigures whose four amounts are 0.
    std::optional<BASFigures> snapshot;
    // Assigning another RecordList shares its records at little cost. A later edit() on the source
    // list copies the record first, so the rows held here keep their earlier contents.
    RecordList<Transaction> snapshotRows;
    std::optional<Date> lockedAt;
    std::vector<std::string> checks;
    std::string note;
    std::optional<Date> lodgmentDate;
    std::string reference;
    std::int64_t payment = 0;
};

template <>
struct Fields<TaxProfile> {
    using T = TaxProfile;
    static constexpr auto list =
        std::make_tuple(field("state", &T::state), field("role", &T::role), field("industry", &T::industry),
                        field("employment", &T::employment), field("arrangement", &T::arrangement));
};
WEXLET_COMPILED_CODEC(TaxProfile)
template <>
struct Fields<BusinessProfile> {
    using T = BusinessProfile;
    static constexpr auto list = std::make_tuple(
        field("name", &T::name), field("abn", &T::abn), field("registered", &T::registered),
        field("registrationDate", &T::registrationDate), field("workspace", &T::workspace), field("basis", &T::basis),
        field("frequency", &T::frequency), field("reporting", &T::reporting), field("agent", &T::agent));
};
WEXLET_COMPILED_CODEC(BusinessProfile)
template <>
struct Fields<BASFigures> {
    using T = BASFigures;
    static constexpr auto list = std::make_tuple(field("sales", &T::sales), field("purchases", &T::purchases),
                                                 field("gstSales", &T::gstSales), field("gstPurchases", &T::gstPurchases));
};
template <>
struct Fields<BASPeriod> {
    using T = BASPeriod;
    // The nested profile, figures and rows each sit under a single key, so their own types decide
    // how they are encoded; the rows use the RecordList codec and become an array.
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("business", &T::business), field("year", &T::year), field("quarter", &T::quarter),
        field("status", &T::status), field("locked", &T::locked),
        field("businessProfileSnapshot", &T::businessProfileSnapshot), field("snapshot", &T::snapshot),
        field("snapshotRows", &T::snapshotRows), field("lockedAt", &T::lockedAt), field("checks", &T::checks),
        field("note", &T::note), field("lodgmentDate", &T::lodgmentDate), field("reference", &T::reference),
        field("payment", &T::payment));
};
WEXLET_COMPILED_CODEC(BASPeriod)

inline bool operator==(const TaxProfile& a, const TaxProfile& b) { return valuesEqual(a, b); }
inline bool operator==(const BusinessProfile& a, const BusinessProfile& b) { return valuesEqual(a, b); }
inline bool operator==(const BASFigures& a, const BASFigures& b) { return valuesEqual(a, b); }
// Comparing periods includes the kept rows, where the RecordList codec can skip records that both
// sides share.
inline bool operator==(const BASPeriod& a, const BASPeriod& b) { return valuesEqual(a, b); }

}  // namespace wexlet
