/*
 * Checks two text builders of the accountant pack, the read-me and the SVG tag chart, without
 * writing a pack. Exact strings pin the markup and layout, while parsedChart sends charts through
 * Python's XML parser, so that escaping is judged by what a reader gets back. The parsed children
 * are the background, the title, then a label, a bar and an amount per tag; the indices used in
 * the tests rest on that order.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"

using namespace wexlet;
using exports_test::TempFolder;

namespace {

using Totals = std::vector<std::pair<std::string, std::int64_t>>;

const std::string caution =
    "No income or bank deposits have been added twice. YTD payslip figures are reference only. The graphical tag "
    "breakdown contains overlapping categories.";

// The chart as an XML parser reads it: root attributes and, per element, tag, attributes
// and text.
Json parsedChart(const std::string& svg) {
    // The script takes a path, so the chart goes through a file; folder stays in scope until
    // python has returned.
    TempFolder folder;
    exports_test::writeFile(folder / "chart.svg", svg);
    static const char* script = R"(
import json, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
out = {'root': root.tag, 'attrib': root.attrib, 'children': []}
for child in root:
    out['children'].append([child.tag.replace(ns, ''), child.attrib, child.text])
print(json.dumps(out))
)";
    return exports_test::python(script, {(folder / "chart.svg").string()});
}

}  // namespace

TEST(AccountantPackTexts, ReadMeLines) {
    // One issue has a transaction id and the blocking flag, the other has neither. The read-me
    // prints just the messages, in the given order.
    const std::vector<WorkflowIssue> issues{{UUID::random(), "Choose a tag", true}, {std::nullopt, "Missing evidence", false}};
    EXPECT_EQ(AccountantPackage::readMe("Tax · 2024-07-01 – 2025-06-30", true, issues),
              "Tax · 2024-07-01 – 2025-06-30\nDRAFT\nChoose a tag\nMissing evidence\n" + caution);
    // Without issues their place stays as an empty line, hence the two line breaks before the
    // closing text.
    EXPECT_EQ(AccountantPackage::readMe("Tax", false, {}), "Tax\nPreparation checks complete\n\n" + caution);
}

TEST(AccountantPackTexts, ChartGeometryAndScale) {
    EXPECT_EQ(AccountantPackage::tagChart({}, "AUD"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"80\">"
              "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
              "<text x=\"16\" y=\"23\" font-size=\"16\">Potential work-related spend by tag (AUD; tags overlap)</text></svg>");

    // The height is 80 plus 35 per tag, so three tags give 185. Bars scale to the largest amount
    // at a width of 450: 50000 of 100000 cents gives 225.0.
    EXPECT_EQ(AccountantPackage::tagChart({{"Fuel", 100000}, {"Phone", 50000}, {"Zero", 0}}, "AUD"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"185\">"
              "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
              "<text x=\"16\" y=\"23\" font-size=\"16\">Potential work-related spend by tag (AUD; tags overlap)</text>"
              "<text x=\"16\" y=\"55\" font-size=\"13\">Fuel</text>"
              "<rect x=\"190\" y=\"39\" width=\"450.0\" height=\"22\" rx=\"3\" fill=\"#3482ed\"/>"
              "<text x=\"655\" y=\"55\" font-size=\"12\">1000.00</text>"
              "<text x=\"16\" y=\"90\" font-size=\"13\">Phone</text>"
              "<rect x=\"190\" y=\"74\" width=\"225.0\" height=\"22\" rx=\"3\" fill=\"#3482ed\"/>"
              "<text x=\"655\" y=\"90\" font-size=\"12\">500.00</text>"
              "<text x=\"16\" y=\"125\" font-size=\"13\">Zero</text>"
              "<rect x=\"190\" y=\"109\" width=\"0.0\" height=\"22\" rx=\"3\" fill=\"#3482ed\"/>"
              "<text x=\"655\" y=\"125\" font-size=\"12\">0.00</text></svg>");

    // Bars are children 3, 6 and 9, and index 1 of a child holds its attributes. The largest total
    // is 1 cent, so both one-cent bars take the full 450.
    const Json small = parsedChart(AccountantPackage::tagChart({{"a", 0}, {"b", 1}, {"c", 1}}, "AUD"));
    EXPECT_EQ(small["children"][3][1]["width"], "0.0");
    EXPECT_EQ(small["children"][6][1]["width"], "450.0") << "totals below 2 cents use a scale of 1";
    EXPECT_EQ(small["children"][9][1]["width"], "450.0");
    // 1 of 3 cents gives 450 / 3 = 150.0.
    const Json third = parsedChart(AccountantPackage::tagChart({{"a", 3}, {"b", 1}}, "AUD"));
    EXPECT_EQ(third["children"][6][1]["width"], "150.0");
}

TEST(AccountantPackTexts, ChartIsWellFormedWhateverTheStoredTexts) {
    // XML 1.0 does not permit the characters 1 and 31 even in escaped form, so they have to be
    // removed, not encoded. With them and 127 gone, the spaces on either side stand next to each
    // other.
    const std::string hostile = "R&D <b>\"bold\"</b> > \x01\x1f\x7f end";
    const std::string currency = "AUD</text><script>alert(1)</script>";
    const std::string svg = AccountantPackage::tagChart({{hostile, 1234}, {"Caf\u00e9 \u2013 \u65e5\u672c", 5}}, currency);
    EXPECT_NE(svg.find("R&amp;D &lt;b&gt;&quot;bold&quot;&lt;/b&gt; &gt;  end"), std::string::npos) << svg;

    const Json chart = parsedChart(svg);
    EXPECT_EQ(chart["root"], "{http://www.w3.org/2000/svg}svg");
    // Two tags give a height of 80 + 2 * 35 = 150 and 2 + 2 * 3 = 8 children.
    EXPECT_EQ(chart["attrib"]["height"], "150");
    ASSERT_EQ(chart["children"].size(), 8u) << "no element came from stored text";
    EXPECT_EQ(chart["children"][1][2], "Potential work-related spend by tag (AUD</text><script>alert(1)</script>; tags overlap)");
    EXPECT_EQ(chart["children"][2][2], "R&D <b>\"bold\"</b> >  end") << "control characters are dropped";
    EXPECT_EQ(chart["children"][4][2], "12.34");
    EXPECT_EQ(chart["children"][5][2], "Caf\u00e9 \u2013 \u65e5\u672c");
}
