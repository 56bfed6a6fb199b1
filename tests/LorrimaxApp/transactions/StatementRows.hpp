#pragma once
// Statement rows and a locked quarter for the review screen tests.
#include <cstdint>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet::testing {

// An AUD row of "Statement.csv" whose bank description is the merchant text unless given.
inline Transaction statementRow(const char* merchant, Date date, std::int64_t cents, std::vector<std::string> tags = {},
                                const char* description = nullptr) {
    Transaction t;
    t.source.filename = "Statement.csv";
    t.source.date = date;
    t.source.description = description ? description : merchant;
    t.source.amount = cents;
    t.source.account = "Everyday";
    t.merchant = merchant;
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

// Q1 FY2024 (July to September 2024) of the business workspace, locked.
inline BASPeriod lockedFirstQuarter() {
    BASPeriod quarter;
    quarter.year = 2024;
    quarter.quarter = 1;
    quarter.locked = true;
    quarter.status = "Locked";
    return quarter;
}

}  // namespace wexlet::testing
