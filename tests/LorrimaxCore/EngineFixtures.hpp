#pragma once
// Small builders for the engine tests: a transaction on a day with an amount.
#include <string>
#include <vector>

#include "LorrimaxCore/model/Transaction.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::testing {

inline Transaction row(int year, int month, int day, std::int64_t cents, std::string merchant = "Shop",
                       std::vector<std::string> tags = {}) {
    Transaction t;
    t.source.date = Calendar::date(year, month, day);
    t.source.amount = cents;
    t.source.description = "SHOP 123";
    t.source.account = "Everyday";
    t.source.filename = "statement.csv";
    t.merchant = std::move(merchant);
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

inline UUID fixedID(int n) {
    UUID id;
    id.bytes[15] = static_cast<std::uint8_t>(n);
    id.bytes[6] = 0x40;
    return id;
}

}  // namespace wexlet::testing
