#include "LorrimaxCore/CellText.hpp"

#include <charconv>

#include "LorrimaxCore/Day.hpp"

namespace wexlet::CellText {

std::string decimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // "1e+16", "inf" and "nan" already read back as they are.
    if (text.find_first_of(".ein") == std::string::npos) text += ".0";
    return text;
}

std::string day(Date date) { return Day::formatter("yyyy-MM-dd").format(date); }

std::string instant(Date date) { return Day::formatter("yyyy-MM-dd'T'HH:mm:ss'Z'").format(date); }

}  // namespace wexlet::CellText
