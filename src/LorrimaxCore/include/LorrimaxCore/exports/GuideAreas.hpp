#pragma once
#include <string>
#include <vector>

namespace wexlet {

// One of the fixed deduction areas the personal-tax guide works through. Its name is its
// identity and the key of its search terms (ExpenseCandidates::terms).
struct GuideArea {
    std::string name;
    std::string icon;    // the system symbol shown beside the name
    std::string detail;  // one sentence of guidance
    std::vector<std::string> roles;  // lower-case keywords of the roles it suits; none: every role

    friend bool operator==(const GuideArea& a, const GuideArea& b) { return a.name == b.name; }
};

// The twelve areas in display order; constant program data, never stored in a library.
const std::vector<GuideArea>& guideAreas();

}  // namespace wexlet
