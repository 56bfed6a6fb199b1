/*
 * Gives the search words for an expense area, or two general words when the area is not in the
 * table.
 */
#include "LorrimaxCore/exports/ExpenseCandidates.hpp"

#include <array>
#include <string_view>

namespace wexlet::ExpenseCandidates {

namespace {
// The view is sound because the names are string literals, which last as long as the program.
struct Area {
    std::string_view name;
    std::vector<std::string> terms;
};
}  // namespace

std::vector<std::string> terms(const std::string& area) {
    // Built on the first call. The array size must follow the number of entries: with a size too
    // large, the spare entries would have empty names and match an empty area.
    static const std::array<Area, 11> areas{{
        {"Working from home", {"electricity", "energy", "internet", "stationery"}},
        {"Computers & technology", {"computer", "laptop", "apple", "software", "adobe", "officeworks"}},
        {"Phone & internet", {"phone", "internet", "telstra", "optus", "mobile"}},
        {"Car expenses", {"fuel", "petrol", "ampol", "shell", "parking", "toll"}},
        {"Self-education", {"course", "training", "education", "university"}},
        {"Tools & equipment", {"tools", "equipment", "bunnings", "officeworks"}},
        {"Travel expenses", {"travel", "flight", "qantas", "hotel", "uber", "taxi"}},
        {"Clothing & laundry", {"uniform", "protective", "laundry"}},
        {"Professional memberships", {"membership", "union", "association"}},
        {"Donations", {"donation", "charity"}},
        {"Tax affairs", {"accountant", "tax agent", "tax return"}},
    }};
    // The match is exact, so "donations" in lower case gets the general words.
    for (const auto& a : areas)
        if (a.name == area) return a.terms;
    return {"work", "office"};
}

}  // namespace wexlet::ExpenseCandidates
