#include "LorrimaxCore/formats/CellText.hpp"

#include <charconv>
#include <cmath>

#include "LorrimaxCore/model/Day.hpp"

namespace wexlet::CellText {

std::string decimal(double value) {
    // Plain notation for ordinary magnitudes, even where an exponent would be shorter
    // ("100000.0", not "1e+05"); the exponent form only from 1e16 up and below 0.0001.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    char buffer[64];
    const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // "1e+16", "inf" and "nan" already read back as they are.
    if (text.find_first_of(".ein") == std::string::npos) text += ".0";
    return text;
}

std::string day(Date date) { return Day::formatter("yyyy-MM-dd").format(date); }

std::string instant(Date date) { return Day::formatter("yyyy-MM-dd'T'HH:mm:ss'Z'").format(date); }

}  // namespace wexlet::CellText
