/*
 * Reads the first worksheet of an .xlsx archive into a table of text cells.
 * Workbook::readXLSXData() checks the archive's directory, then parses the shared strings, the
 * workbook, its relationships and the worksheet: the workbook names the first sheet's id, the
 * relationships turn it into a path, and the cells look up the shared strings. Each part gets its
 * own SheetXML, which Expat feeds through the callbacks below. An event that cannot accept its
 * input sets refusal, which stops the parser; parse() throws once Expat has returned.
 */
#include <expat.h>

#include <cstring>
#include <fstream>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/SheetXML.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxCore/formats/ZipArchive.hpp"

namespace wexlet {

namespace {

// This bounds what one part may unpack to; expandedLimit bounds the sum of the sizes the directory
// declares for its members.
constexpr std::uint64_t partLimit = 100'000'000;
constexpr std::uint64_t expandedLimit = 100'000'000;
// The last column a worksheet can have (XFD).
constexpr std::int64_t lastColumn = 16383;
// Cells (padding included) and rows of one worksheet: far beyond any statement, but a
// bound, so a small part of far-apart cell references cannot demand gigabytes.
constexpr std::size_t cellLimit = 10'000'000;

// Expat passes names and values in turn, ended by a null, hence the steps of two. The value
// belongs to Expat and lasts for the callback, so callers copy what they keep.
const char* attribute(const char** attributes, const char* name) {
    for (std::size_t k = 0; attributes[k]; k += 2)
        if (std::strcmp(attributes[k], name) == 0) return attributes[k + 1];
    return nullptr;
}

std::string readWholeFile(const std::filesystem::path& url) {
    const std::uintmax_t size = std::filesystem::file_size(url);
    std::ifstream in(url, std::ios::binary);
    if (!in) throw std::filesystem::filesystem_error("Cannot read file", url, std::make_error_code(std::errc::permission_denied));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw std::filesystem::filesystem_error("Cannot read file", url, std::make_error_code(std::errc::io_error));
    // A file that shrank after it was measured gives fewer bytes; the unread zeros are cut off.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A shared-string index: a whole decimal number, optionally signed, without blanks.
std::optional<std::size_t> sharedIndex(std::string_view text, std::size_t count) {
    // With a count of 12, "+3" gives 3 and "-0" gives 0, while "-1", "12" and an empty text give
    // nothing.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::size_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(text[i] - '0');
        if (value >= count) return std::nullopt;  // also keeps the value from overflowing
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

// What the callbacks get as user data. Expat keeps its address, so it must not move while the
// parser lives; Parser holds it as a member and cannot be copied.
struct ParseContext {
    XML_Parser parser;
    SheetXML* sheet;
};

// Once an event has refused the part, nothing more is read.
void stopIfRefused(const ParseContext& context) {
    // XML_FALSE makes the stop final. Expat may still deliver an event or so afterwards, which is
    // why the SheetXML handlers return at once when refusal is set.
    if (context.sheet->refusal) XML_StopParser(context.parser, XML_FALSE);
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    const auto& context = *static_cast<ParseContext*>(user);
    context.sheet->startElement(name, attributes);
    stopIfRefused(context);
}
void XMLCALL onEnd(void* user, const XML_Char* name) {
    const auto& context = *static_cast<ParseContext*>(user);
    context.sheet->endElement(name);
    stopIfRefused(context);
}
// The text is not null-terminated, and Expat may hand over one run of text in several calls, so
// characters() appends.
void XMLCALL onCharacters(void* user, const XML_Char* text, int length) {
    static_cast<ParseContext*>(user)->sheet->characters(std::string_view(text, static_cast<std::size_t>(length)));
}

// A document type or an entity declaration could define entities whose expansion
// multiplies the text; workbook parts never need one.
void XMLCALL onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    const auto& context = *static_cast<ParseContext*>(user);
    context.sheet->refusal = "Malformed workbook XML.";
    stopIfRefused(context);
}
void XMLCALL onEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    const auto& context = *static_cast<ParseContext*>(user);
    context.sheet->refusal = "Malformed workbook XML.";
    stopIfRefused(context);
}

// Ties the Expat parser to a scope: it is freed on every way out of SheetXML::parse(), exceptions
// included.
class Parser {
public:
    explicit Parser(SheetXML& sheet) : context_{XML_ParserCreate(nullptr), &sheet} {
        if (!context_.parser) throw std::bad_alloc();
        XML_SetUserData(context_.parser, &context_);
        XML_SetElementHandler(context_.parser, onStart, onEnd);
        XML_SetCharacterDataHandler(context_.parser, onCharacters);
        XML_SetStartDoctypeDeclHandler(context_.parser, onDoctype);
        XML_SetEntityDeclHandler(context_.parser, onEntity);
        XML_SetParamEntityParsing(context_.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Parser() { XML_ParserFree(context_.parser); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    XML_Parser get() const { return context_.parser; }

private:
    ParseContext context_;
};

// A part's bytes; a stored part is read where it lies in the file rather than copied.
ZipArchive::Extraction extracted(const std::optional<ZipArchive>& archive, const std::string& path, bool missingAllowed,
                                 bool& missing) {
    // Tells an absent part from an empty one. missingAllowed excuses absence alone: a part that is
    // there but oversized or unreadable still throws. A result read in place needs the archive's
    // bytes to stay alive.
    missing = false;
    const ZipArchive::Member* member = archive ? archive->find(path) : nullptr;
    if (!member) {
        missing = true;
        if (missingAllowed) return {};
        throw AppError::message("Unreadable or oversized XLSX component: " + path);
    }
    auto result = archive->extractInPlace(*member, partLimit);
    switch (result.outcome) {
        case ZipArchive::Outcome::ok: return result;
        case ZipArchive::Outcome::oversized: throw AppError::message("Oversized XLSX component: " + path);
        case ZipArchive::Outcome::missing:
        case ZipArchive::Outcome::unreadable: break;
    }
    throw AppError::message("Unreadable or oversized XLSX component: " + path);
}

}  // namespace

void SheetXML::parse(std::string_view bytes) {
    Parser parser(*this);
    XML_Status status = XML_STATUS_OK;
    // Expat takes lengths as int; parts are at most 100,000,000 bytes, but feed in pieces
    // anyway so no length can overflow.
    constexpr std::size_t piece = 1 << 26;
    std::size_t at = 0;
    // Runs at least once, so an empty part also reaches Expat as a finished document and fails as
    // malformed instead of passing with no rows.
    do {
        const std::size_t length = std::min(piece, bytes.size() - at);
        const bool last = at + length == bytes.size();
        status = XML_Parse(parser.get(), bytes.data() + at, static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
        at += length;
        if (refusal && status == XML_STATUS_OK) status = XML_STATUS_ERROR;
    } while (status == XML_STATUS_OK && at < bytes.size());
    // Tested before the status: stopping the parser is itself reported as an error, and the
    // general message would hide the reason.
    if (refusal) throw AppError::message(*refusal);
    if (status != XML_STATUS_OK) throw AppError::message("Malformed workbook XML.");
}

void SheetXML::startElement(const char* name, const char** attributes) {
    if (refusal) return;
    // The element whose text is collected. Every end tag clears it, so the blanks and line breaks
    // between elements are dropped.
    current = name;
    if (std::strcmp(name, "workbookPr") == 0) {
        const char* flag = attribute(attributes, "date1904");
        date1904 = flag && (std::strcmp(flag, "1") == 0 || std::strcmp(flag, "true") == 0);
    }
    // The first sheet element with an "r:id" wins. The prefix is part of the name here, because
    // the parser was created without namespace handling.
    if (std::strcmp(name, "sheet") == 0 && !firstSheetID) {
        if (const char* id = attribute(attributes, "r:id")) firstSheetID = id;
    }
    if (std::strcmp(name, "Relationship") == 0 && attributes[0]) {
        const char* id = attribute(attributes, "Id");
        const char* target = attribute(attributes, "Target");
        if (id && target) relationships[id] = target;
    }
    // A formatted string has several t elements inside one si; their texts are joined in string,
    // so "Open" and "ing" give "Opening".
    if (std::strcmp(name, "si") == 0) {
        string.clear();
        inString = true;
    }
    if (std::strcmp(name, "row") == 0) row.clear();
    if (std::strcmp(name, "c") == 0) {
        const char* t = attribute(attributes, "t");
        type = t ? t : "";
        value.clear();
        column = 0;
        // Letters count as digits of base 26 starting at 1, and row digits are skipped: "BC12"
        // gives 2, then 2 * 26 + 3 = 55, less one is column 54. A cell without a reference is read
        // as "A", column 0.
        const char* reference = attribute(attributes, "r");
        for (const char* p = reference ? reference : "A"; *p; ++p) {
            char letter = *p;
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
            if (letter < 'A' || letter > 'Z') continue;
            column = column * 26 + (letter - 'A' + 1);
            // Beyond XFD: refuse before the number can overflow or a row grow unbounded.
            if (column - 1 > lastColumn) {
                refusal = "The worksheet has a cell beyond its last column (XFD).";
                return;
            }
        }
        column = column > 0 ? column - 1 : 0;
    }
}

// Reports through refusal instead of throwing, so callers must test it before they allocate.
void SheetXML::hold(std::size_t bytes) {
    held += bytes;
    if (held > budget) refusal = worksheetTooLarge;
}

void SheetXML::characters(std::string_view text) {
    if (refusal) return;
    // A t inside si belongs to the shared string; elsewhere it is a cell's inline text and goes to
    // value, like the content of v.
    if (current == "t") {
        (inString ? string : value).append(text);
    } else if (current == "v") {
        value.append(text);
    }
}

void SheetXML::endElement(const char* name) {
    if (refusal) return;
    if (std::strcmp(name, "si") == 0) {
        // The place in strings is the index cells refer to, so an empty string is added too.
        strings.push_back(std::move(string));
        string.clear();
        inString = false;
    } else if (std::strcmp(name, "c") == 0) {
        const auto position = static_cast<std::size_t>(column);
        // Columns that were skipped become empty cells: after A, a cell in D adds 4 - 1 = 3, two
        // of them padding. A cell left of the row's end replaces what is there and adds none.
        if (row.size() < position + 1) {
            const std::size_t added = position + 1 - row.size();
            cellCount += added;
            if (cellCount > cellLimit) {
                refusal = worksheetTooLarge;
                return;
            }
            hold(added * cellCost(0));
            if (refusal) return;
            row.resize(position + 1);
        }
        // A shared string is copied into every cell that points at it: counted each time.
        const std::string* text = &value;
        // For a shared string, value holds the index as text. An index that is not a number or is
        // out of range leaves the cell empty.
        if (type == "s") {
            const auto index = sharedIndex(value, shared.size());
            static const std::string none;
            text = index ? &shared[*index] : &none;
        }
        hold(text->size());
        if (refusal) return;
        // The cell's own text can be moved, but a shared string is copied, since other cells may
        // point at it.
        row[position] = text == &value ? std::move(value) : *text;
    } else if (std::strcmp(name, "row") == 0) {
        // The row counts as one by itself, so a flood of empty rows meets the limits as well.
        cellCount += 1;
        if (cellCount > cellLimit) {
            refusal = worksheetTooLarge;
            return;
        }
        hold(sizeof row);
        if (refusal) return;
        rows.push_back(std::move(row));
        // A moved-from vector has no specified content; clearing it gives the next row a known
        // start.
        row.clear();
    }
    current.clear();
}

// The temporary string lives until the call returns, and the table owns its text, so nothing
// points into it afterwards.
Table Workbook::readXLSX(const std::filesystem::path& url) { return readXLSXData(readWholeFile(url)); }

Table Workbook::readXLSXData(std::string_view bytes) {
    // The directory is read from its end record; a file that is not an archive has no
    // members, which fails at the workbook part as an unreadable component.
    const std::optional<ZipArchive> archive = ZipArchive::open(bytes);
    if (archive) {
        // Judged by the directory's declared sizes, before any member is unpacked.
        std::uint64_t total = 0;
        for (const auto& member : archive->members()) {
            total += member.uncompressedSize;
            if (total > expandedLimit) throw AppError::message("Expanded workbook exceeds 100 MB.");
            if (member.encrypted()) throw AppError::message("Encrypted workbook: save an unencrypted copy first.");
        }
    }

    bool missing = false;
    SheetXML sharedStrings;
    // Only a missing string table is normal (workbooks of inline strings have none).
    if (const auto part = extracted(archive, "xl/sharedStrings.xml", true, missing); !missing) sharedStrings.parse(part.data());

    SheetXML workbook;
    workbook.parse(extracted(archive, "xl/workbook.xml", false, missing).data());
    if (workbook.date1904) throw AppError::message("1904-date workbooks need conversion to the 1900 date system or CSV.");

    SheetXML relationships;
    relationships.parse(extracted(archive, "xl/_rels/workbook.xml.rels", false, missing).data());
    if (!workbook.firstSheetID) throw AppError::message("No readable worksheet.");
    // The map is keyed by relationship Id, the same text as the sheet's "r:id".
    const auto target = relationships.relationships.find(*workbook.firstSheetID);
    if (target == relationships.relationships.end()) throw AppError::message("No readable worksheet.");

    const std::string& relative = target->second;
    // A leading slash means the archive's root, otherwise the target lies under xl/:
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet1.xml"
    // loses its slash.
    const std::string path = !relative.empty() && relative[0] == '/' ? relative.substr(1) : "xl/" + relative;
    if (path.find("..") != std::string::npos) throw AppError::message("Unsafe worksheet path.");

    SheetXML worksheet;
    // Budget and shared strings have to be in place before parse(): each cell is charged and its
    // string looked up as soon as it ends.
    worksheet.budget = rowBudget(bytes.size());
    worksheet.shared = std::move(sharedStrings.strings);
    worksheet.parse(extracted(archive, path, false, missing).data());
    // rows is a member, which return would copy; the move hands over the whole table.
    return std::move(worksheet.rows);
}

// Gives one member as a string of its own. The archive's bytes are local here, so the part is
// extracted into owned bytes and not read in place.
std::string Workbook::entry(const std::filesystem::path& url, const std::string& path, std::uint64_t maximumBytes) {
    const std::string bytes = readWholeFile(url);
    const std::optional<ZipArchive> archive = ZipArchive::open(bytes);
    const ZipArchive::Member* member = archive ? archive->find(path) : nullptr;
    if (!member) throw AppError::message("Unreadable or oversized XLSX component: " + path);
    auto result = archive->extract(*member, maximumBytes);
    if (result.outcome == ZipArchive::Outcome::oversized) throw AppError::message("Oversized XLSX component: " + path);
    if (result.outcome != ZipArchive::Outcome::ok) throw AppError::message("Unreadable or oversized XLSX component: " + path);
    return std::move(result.bytes);
}

}  // namespace wexlet
