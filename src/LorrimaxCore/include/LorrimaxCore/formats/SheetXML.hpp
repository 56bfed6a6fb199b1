#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/formats/Table.hpp"

namespace wexlet {

// What the XLSX reader collects from one XML part: the shared strings, the first
// sheet's relationship id, the workbook's relationships, the 1904 flag, or a worksheet's
// rows. Names are matched exactly as written (no namespace processing).
class SheetXML {
public:
    std::vector<std::string> shared;  // handed in before a worksheet is parsed
    // What a worksheet's rows may cost (rowBudget); past it the part is refused.
    std::size_t budget = static_cast<std::size_t>(-1);
    std::vector<std::string> strings;
    Table rows;
    std::map<std::string, std::string> relationships;
    std::optional<std::string> firstSheetID;
    bool date1904 = false;

    // Fills the instance from one part. Throws AppError "Malformed workbook XML." for XML
    // the parser rejects and for any document type or entity declaration, so no entity
    // can be expanded.
    void parse(std::string_view bytes);

    // Parser events; public for the parser's callbacks.
    void startElement(const char* name, const char** attributes);
    void characters(std::string_view text);
    void endElement(const char* name);

    // Set by an event that refuses the part; the parse then stops.
    std::optional<std::string> refusal;

private:
    std::string current;
    std::string string;
    std::string value;
    std::string type;
    std::int64_t column = 0;
    std::vector<std::string> row;
    bool inString = false;
    std::size_t cellCount = 0;
    std::size_t held = 0;  // what the rows cost so far, as rowBudget counts it
    void hold(std::size_t bytes);
};

}  // namespace wexlet
