/*
 * Holds the plain records for income, monthly budgets and savings reserves, with the tables that
 * tie each member to a text key. The structs carry no logic of their own: a Fields specialization
 * lists pairs of key and member pointer, WEXLET_COMPILED_CODEC is then applied to the type, and
 * equality goes through valuesEqual. Nothing here checks that the amounts of a record agree with
 * one another, so code that fills one has to see to that.
 */
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// One income entry, usually a payslip.
struct IncomeRecord {
    // Evaluated for each record built without an explicit id, so two default records differ, while
    // a copy keeps the id of its source.
    UUID id = UUID::random();
    std::optional<UUID> ownerID;
    std::optional<UUID> receiptID;
    std::string employer;
    Date date = Date::now();
    std::optional<Date> periodStart;
    std::optional<Date> periodEnd;
    std::optional<std::map<std::string, std::string>> extractionSources;
    std::optional<std::vector<std::string>> extractionWarnings;
    std::int64_t gross = 0;
    std::int64_t withholding = 0;
    std::int64_t net = 0;
    std::int64_t pension = 0;
    std::int64_t allowances = 0;
    std::int64_t deductions = 0;
    // Empty is distinct from 0 here; the plain amounts above cannot make that distinction.
    std::optional<std::int64_t> ytdGross;
    std::optional<std::int64_t> ytdWithheld;
    std::string state = "Extracted";
    std::optional<UUID> transactionID;
    std::string currency = "AUD";
    std::string notes;
};

// One monthly budget by dimension ("Tag", "Merchant", "Category", "Workspace").
struct BudgetRecord {
    UUID id = UUID::random();
    std::string name;
    std::string dimension = "Tag";
    std::string match;
    std::int64_t monthly = 0;
    // Starts empty, unlike the currency of an IncomeRecord, which starts as "AUD".
    std::string currency;
};

// One savings reserve.
struct ReserveRecord {
    UUID id = UUID::random();
    std::string name;
    std::int64_t target = 0;
    std::int64_t setAside = 0;
    std::string currency;
};

template <>
struct Fields<IncomeRecord> {
    using T = IncomeRecord;
    // Keys are paired with members by hand: a member added to the struct but not here stays out of
    // the list, and a renamed key no longer matches data stored under the old one.
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("ownerID", &T::ownerID), field("receiptID", &T::receiptID),
        field("employer", &T::employer), field("date", &T::date), field("periodStart", &T::periodStart),
        field("periodEnd", &T::periodEnd), field("extractionSources", &T::extractionSources),
        field("extractionWarnings", &T::extractionWarnings), field("gross", &T::gross),
        field("withholding", &T::withholding), field("net", &T::net), field("pension", &T::pension),
        field("allowances", &T::allowances), field("deductions", &T::deductions), field("ytdGross", &T::ytdGross),
        field("ytdWithheld", &T::ytdWithheld), field("state", &T::state), field("transactionID", &T::transactionID),
        field("currency", &T::currency), field("notes", &T::notes));
};
WEXLET_COMPILED_CODEC(IncomeRecord)
template <>
struct Fields<BudgetRecord> {
    using T = BudgetRecord;
    static constexpr auto list =
        std::make_tuple(field("id", &T::id), field("name", &T::name), field("dimension", &T::dimension),
                        field("match", &T::match), field("monthly", &T::monthly), field("currency", &T::currency));
};
WEXLET_COMPILED_CODEC(BudgetRecord)
template <>
struct Fields<ReserveRecord> {
    using T = ReserveRecord;
    static constexpr auto list = std::make_tuple(field("id", &T::id), field("name", &T::name), field("target", &T::target),
                                                 field("setAside", &T::setAside), field("currency", &T::currency));
};
WEXLET_COMPILED_CODEC(ReserveRecord)

inline bool operator==(const IncomeRecord& a, const IncomeRecord& b) { return valuesEqual(a, b); }
inline bool operator==(const BudgetRecord& a, const BudgetRecord& b) { return valuesEqual(a, b); }
// These operators are inline because a header included by several source files would otherwise
// define them more than once.
inline bool operator==(const ReserveRecord& a, const ReserveRecord& b) { return valuesEqual(a, b); }

}  // namespace wexlet
