// The text of floating-point cells: tool units and rates, chart widths.
#include <gtest/gtest.h>

#include <charconv>
#include <limits>

#include "LorrimaxCore/formats/CellText.hpp"

using namespace wexlet;

namespace {

TEST(CellText, DecimalsAreTheShortestTextThatReadsBackWithOneDecimalForWholeNumbers) {
    struct Case {
        double value;
        const char* text;
    };
    // The pairs 1e15 and 1e16, and 0.0001 and 0.00001, stand on either side of the change to
    // exponent form. The sum 0.1 + 0.2 is not the double nearest to 0.3, so it needs 17 digits to
    // read back unchanged.
    const Case cases[] = {
        {100000, "100000.0"},
        {200000, "200000.0"},
        {1e6, "1000000.0"},
        {1e15, "1000000000000000.0"},
        {0.0001, "0.0001"},
        {12, "12.0"},
        {0.5, "0.5"},
        {0.67, "0.67"},
        {0, "0.0"},
        {-2.5, "-2.5"},
        {-100000, "-100000.0"},
        {123456.789, "123456.789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {0.00001, "1e-05"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = CellText::decimal(c.value);
        EXPECT_EQ(text, c.text);
        // Starting at 0 makes text that cannot be parsed fail the comparison for the nonzero
        // values, since from_chars leaves its target alone on an error.
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, c.value);
    }
}

}  // namespace
