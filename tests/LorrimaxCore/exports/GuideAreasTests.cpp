/*
 * Checks the fixed list of guide areas: its order and texts, and that the area names work as
 * lookup keys in ExpenseCandidates::terms.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/exports/ExpenseCandidates.hpp"
#include "LorrimaxCore/exports/GuideAreas.hpp"

using namespace wexlet;

TEST(GuideAreas, TwelveAreasInDisplayOrderWithStoredTexts) {
    const auto& areas = guideAreas();
    const std::vector<std::string> names{"Working from home",      "Car expenses",      "Computers & technology",
                                         "Phone & internet",       "Self-education",    "Tools & equipment",
                                         "Travel expenses",        "Clothing & laundry", "Professional memberships",
                                         "Donations",              "Tax affairs",       "Other work expenses"};
    // A fatal check, because the loops and fixed indexes below would otherwise read past the end
    // of a shorter list.
    ASSERT_EQ(areas.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(areas[i].name, names[i]);
    EXPECT_EQ(areas[3].detail, "Support the work-related share and check overlap with any WFH fixed-rate claim.");
    EXPECT_EQ(areas[5].icon, "wrench.and.screwdriver");
    // Only the last three suit every role; keywords are lower case.
    for (std::size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i].roles.empty(), i >= 9) << areas[i].name;
        for (const auto& role : areas[i].roles)
            for (const char c : role) EXPECT_FALSE(c >= 'A' && c <= 'Z') << role;
    }
    // The loop above shows that the first area has roles, yet it equals an area without any, so
    // equality doesn't depend on the roles.
    EXPECT_EQ(areas.front(), (GuideArea{"Working from home", "", "", {}}));
}

TEST(GuideAreas, NamesAreTheKeysOfTheirSearchTerms) {
    // A misspelt name would silently fall back to the default terms.
    const std::vector<std::string> fallback{"work", "office"};
    for (const auto& area : guideAreas()) {
        // The one area that is meant to get the default terms; for the others, getting them means
        // that the name has no entry of its own.
        if (area.name == "Other work expenses")
            EXPECT_EQ(ExpenseCandidates::terms(area.name), fallback);
        else
            EXPECT_NE(ExpenseCandidates::terms(area.name), fallback) << area.name;
    }
}
