/*
 * Builds the two text files of the accountant pack as strings: the readme and an SVG bar chart of
 * tag totals. Neither function touches the disk. Names placed in the chart go through escaped
 * first, while amounts and positions are formatted here from numbers.
 */
#include <algorithm>

#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/formats/CellText.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::AccountantPackage {

namespace {

// Stored text as SVG character data: markup characters become entity references and
// characters XML cannot carry (controls, non-characters, invalid bytes) are dropped, so
// the chart is always well-formed and shows names as text, never as markup.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Text::codePoints(text)) {
        // This drops tabs and line breaks too, although XML itself permits them.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) continue;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: Text::appendUTF8(out, c);
        }
    }
    return out;
}

}  // namespace

// draft changes only the status line; the issues are listed either way. The messages are separated
// by newlines and the closing notice brings its own, so with no issues a blank line precedes the
// notice.
std::string readMe(const std::string& summary, bool draft, const std::vector<WorkflowIssue>& issues) {
    std::string out = summary + "\n";
    out += draft ? "DRAFT\n" : "Preparation checks complete\n";
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (i > 0) out += "\n";
        out += issues[i].message;
    }
    out +=
        "\nNo income or bank deposits have been added twice. YTD payslip figures are reference only. The graphical tag "
        "breakdown contains overlapping categories.";
    return out;
}

std::string tagChart(const std::vector<std::pair<std::string, std::int64_t>>& totals, const std::string& currency) {
    const auto n = static_cast<std::int64_t>(totals.size());
    // Starting at 1 keeps the divisor above zero when the list is empty or has no positive total.
    std::int64_t scale = 1;
    for (const auto& [tag, total] : totals) scale = std::max(scale, total);
    if (scale < 2) scale = 1;

    // Each tag takes 35 units of height and the title and margins 80. Three tags give 185, and the
    // third bar spans 109 to 131.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"" + std::to_string(35 * n + 80) + "\">";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>";
    svg += "<text x=\"16\" y=\"23\" font-size=\"16\">Potential work-related spend by tag (" + escaped(currency) +
           "; tags overlap)</text>";
    for (std::int64_t i = 0; i < n; ++i) {
        const auto& [tag, total] = totals[static_cast<std::size_t>(i)];
        const std::string textY = std::to_string(35 * i + 55);
        // The largest total fills 450 units: totals of 20000 and 5000 give bars of 450 and 112.5.
        // As bars start at 190, the longest ends at 640, short of the amount printed at 655.
        const double width = static_cast<double>(total) / static_cast<double>(scale) * 450;
        svg += "<text x=\"16\" y=\"" + textY + "\" font-size=\"13\">" + escaped(tag) + "</text>";
        svg += "<rect x=\"190\" y=\"" + std::to_string(35 * i + 39) + "\" width=\"" + CellText::decimal(width) +
               "\" height=\"22\" rx=\"3\" fill=\"#3482ed\"/>";
        svg += "<text x=\"655\" y=\"" + textY + "\" font-size=\"12\">" + Money::plain(total) + "</text>";
    }
    svg += "</svg>";
    return svg;
}

}  // namespace wexlet::AccountantPackage
