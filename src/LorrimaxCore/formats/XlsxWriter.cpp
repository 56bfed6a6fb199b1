/*
 * Turns tables of text into an XLSX package on disk. Workbook::write checks the row and cell
 * counts, settles the sheet names and builds the small XML parts in memory, then streams each
 * worksheet through a ZipWriter into an AtomicFileWriter, which it commits last. A sheet's number
 * ties its pieces together: the same k appears in its part name, content type, sheetId and
 * relationship id, so the loops that write them must agree. Cell text is filtered, then cut, then
 * escaped, and the count of cut cells travels back to the caller.
 */
#include <set>
#include <string>

#include "LorrimaxCore/model/AppError.hpp"

#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxCore/formats/ZipArchive.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

constexpr const char* declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* relationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
// Serves twice: as the namespace of the r prefix, and as the stem of relationship types, to which
// write adds "/officeDocument" or "/worksheet".
constexpr const char* officeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The length of a valid UTF-8 sequence at i, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t c = 0;
    // C0 and C1 could only start overlong forms and F5 and above would pass U+10FFFF, so none of
    // them is accepted. ASCII returns 0 as well; xmlCharacters deals with it before calling.
    if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; c = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { length = 3; c = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { length = 4; c = b0 & 0x07; }
    else return 0;
    // Tested before the loop, so a sequence cut off by the end of the text is not read past it.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC,
        // the euro sign.
        c = (c << 6) | (b & 0x3F);
    }
    // The first byte alone cannot rule these out: E0 80 80 decodes to 0, ED A0 80 to the surrogate
    // D800 and F4 90 80 80 to 0x110000. Two-byte forms need no test, since C2 already starts at
    // 0x80.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    // U+FFFE and U+FFFF are not XML characters either.
    if (c == 0xFFFE || c == 0xFFFF) return 0;
    return length;
}

// The text with what XML 1.0 cannot hold removed: control characters other than tab,
// line feed and carriage return, and U+FFFE/U+FFFF; a byte that is not UTF-8 becomes
// U+FFFD. Without this one odd cell makes the whole file unreadable.
std::string xmlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            // sequenceLength gives 0 for broken bytes and also for U+FFFE and U+FFFF, which are
            // well formed as EF BF BE and EF BF BF. Telling them apart drops such a character
            // whole instead of turning it into three replacement characters.
            const bool nonCharacter = b == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
                                      (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
            if (nonCharacter) {
                i += 3;
                continue;
            }
            out += "\xEF\xBF\xBD";
            // Only one byte is passed over, so decoding resumes as early as possible: E2 82 41
            // gives two U+FFFD and then A.
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// True when xmlCharacters would return the text unchanged because it is ASCII without forbidden
// controls. Callers test this first to skip the decoding. False does not mean the text is invalid:
// any accented letter gives false too.
bool isPlainXML(std::string_view text) {
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r')) return false;
    }
    return true;
}

// Markup characters escaped. A carriage return is written as a reference because XML
// readers turn a raw one into a line feed; in an attribute the same holds for tab and
// line feed, which readers turn into blanks.
void appendEscaped(std::string& out, std::string_view text, bool attribute = false) {
    // Start of the stretch not yet copied; plain characters are appended in runs, not one by one.
    // For a&b, the & copies a, adds the reference and sets run to 2, and the append after the loop
    // copies b.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
            case '&': replacement = "&amp;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '"': replacement = "&quot;"; break;
            case '\r': replacement = "&#13;"; break;
            case '\t': if (attribute) replacement = "&#9;"; break;
            case '\n': if (attribute) replacement = "&#10;"; break;
            default: break;
        }
        if (!replacement) continue;
        out.append(text, run, i - run);
        out += replacement;
        run = i + 1;
    }
    // If the last character was replaced, run equals text.size(), which append takes as an empty
    // stretch.
    out.append(text, run, std::string_view::npos);
}

// The bytes of the longest start of valid UTF-8 text that has at most limit UTF-16
// units; a character outside the Basic Multilingual Plane counts two and is never split.
std::size_t utf16Prefix(std::string_view text, std::size_t limit) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Continuation bytes add nothing, so the limit can only be crossed at a first byte and the
        // returned index lies between characters. With a limit of 3 and two four-byte characters,
        // units go to 2 and then 4, so the cut is at byte 4 and one unit stays unused.
        if ((b & 0xC0) == 0x80) continue;
        units += b >= 0xF0 ? 2 : 1;
        if (units > limit) return i;
    }
    return text.size();
}

// Has to count exactly as utf16Prefix does, because cutToUnits tests the length with this one and
// may cut with the other.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Control characters dropped, the text cut to what a cell holds, then escaped. Returns
// whether it was cut.
bool appendText(std::string& out, std::string_view text) {
    std::string clean;
    if (!isPlainXML(text)) {
        clean = xmlCharacters(text);
        // From here text views clean, which is why clean is declared outside the block.
        text = clean;
    }
    bool cut = false;
    // UTF-8 never has fewer bytes than UTF-16 has units, so short text needs no counting. More
    // bytes need not mean a cut: 20,000 three-byte characters are 60,000 bytes but 20,000 units,
    // so keep equals the size and cut stays false.
    if (text.size() > Workbook::cellCharacters) {
        const std::size_t keep = utf16Prefix(text, Workbook::cellCharacters);
        cut = keep < text.size();
        text = text.substr(0, keep);
    }
    // Escaping follows the cut, so the limit counts the characters of the cell and not the longer
    // references, and no reference can be split.
    appendEscaped(out, text);
    return cut;
}

// "^-?\d+\.\d{2}$": an optional minus, digits, a point and exactly two digits.
bool isNumberCell(std::string_view s) {
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    const std::size_t digitsStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // The length test comes before the reads of s[i] to s[i + 2]. For -12.50 the digits stop at i
    // = 3 with three characters left; 12.5 leaves two and 1,200.00 stops at the comma with seven
    // left, so both become text cells.
    if (i == digitsStart || s.size() - i != 3 || s[i] != '.') return false;
    return s[i + 1] >= '0' && s[i + 1] <= '9' && s[i + 2] >= '0' && s[i + 2] <= '9';
}

}  // namespace

// Cuts between graphemes, so a letter is not parted from its combining marks. A grapheme that
// would cross the limit is left out whole, and the result may be shorter than the limit.
std::string Workbook::cutToUnits(const std::string& text, std::size_t limit) {
    if (utf16Length(text) <= limit) return text;
    std::string out;
    std::size_t units = 0;
    for (const std::string& character : Text::graphemes(text)) {
        units += utf16Length(character);
        if (units > limit) break;
        out += character;
    }
    // Reached with nothing kept when the first grapheme alone exceeds the limit. A cut between
    // code points then keeps part of it, where the loop would have given an empty string.
    if (out.empty()) out = text.substr(0, utf16Prefix(text, limit));
    return out;
}

namespace {

using Workbook::cutToUnits;

// A name spreadsheet applications keep: at most 31 UTF-16 units, none of / \ : * ? [ ]
// (each becomes "_"), no apostrophe first or last (also "_"), not empty.
std::string sheetName(const std::string& name, std::size_t position) {
    std::string clean = isPlainXML(name) ? name : xmlCharacters(name);
    // Replacing byte by byte cannot damage other characters, since an ASCII value does not occur
    // inside a multi-byte UTF-8 sequence.
    for (char& c : clean)
        if (std::string_view("/\\:*?[]").find(c) != std::string_view::npos) c = '_';
    clean = cutToUnits(clean, Workbook::sheetNameUnits);
    // Done after the cut, which can bring an inner apostrophe to the end. One unit replaces one
    // unit, so the length still holds.
    if (!clean.empty() && clean.front() == '\'') clean.front() = '_';
    if (!clean.empty() && clean.back() == '\'') clean.back() = '_';
    // Covers an empty name and one made only of characters that xmlCharacters drops; the third
    // sheet becomes Sheet3.
    if (clean.empty()) clean = "Sheet" + std::to_string(position);
    return clean;
}

// The sheets' names made valid, then unique as spreadsheet applications compare them
// (without regard to case): a repeated name ends in " (2)", " (3)", ... within 31 units.
std::vector<std::string> sheetNames(const std::vector<Workbook::Sheet>& sheets) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        std::string name = sheetName(sheets[k].name, k + 1);
        // Each try starts again from the sheet's own name, so suffixes do not pile up: Data, data
        // and DATA become Data, data (2) and DATA (3).
        for (std::size_t copy = 2; taken.count(Text::foldCase(name)); ++copy) {
            const std::string suffix = " (" + std::to_string(copy) + ")";
            // The suffix is ASCII, so its size is also its length in UTF-16 units. With 31 units,
            // " (2)" leaves 27 for the name and " (10)" leaves 26.
            name = cutToUnits(sheetName(sheets[k].name, k + 1), Workbook::sheetNameUnits - suffix.size()) + suffix;
        }
        taken.insert(Text::foldCase(name));
        names.push_back(std::move(name));
    }
    return names;
}

std::string attributeText(std::string_view text) {
    std::string out;
    appendEscaped(out, text, true);
    return out;
}

// Refuses rows a spreadsheet application could not hold whole.
void checkShape(const std::vector<Workbook::Sheet>& sheets) {
    for (const Workbook::Sheet& sheet : sheets) {
        // A sheet or row that is exactly full passes. write calls this before it creates its file
        // writer, so a refused table starts no output.
        if (sheet.rows.size() > Workbook::rowLimit)
            throw AppError::message("A worksheet has more than 1,048,576 rows, more than a spreadsheet can hold.");
        for (const auto& row : sheet.rows)
            if (row.size() > Workbook::columnLimit)
                throw AppError::message("A worksheet row has more than 16,384 cells, more than a spreadsheet can hold.");
    }
}

// The worksheet part streamed into the archive's open entry a piece at a time, so a
// sheet of any size costs one piece of memory besides its rows.
void writeWorksheet(const Table& rows, ZipWriter& zip, std::size_t& cutCells) {
    // The buffer is handed on only between rows, so it may exceed a piece by up to one row. The
    // reserve avoids regrowth in the usual case and is not a bound.
    constexpr std::size_t piece = 1 << 20;
    std::string xml;
    xml.reserve(piece + 4096);
    xml += declaration;
    xml += "<worksheet xmlns=\"";
    xml += mainNamespace;
    // Freezes row 1 and gives columns 1 to 30 a width of 22; further columns keep the default. The
    // schema fixes the order of sheetViews, cols and sheetData.
    xml += "\"><sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" state=\"frozen\"/>"
           "</sheetView></sheetViews><cols><col min=\"1\" max=\"30\" width=\"22\" customWidth=\"1\"/></cols><sheetData>";
    // Column letters repeat on every row; make them once.
    std::vector<std::string> columnLetters;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::string rowNumber = std::to_string(r + 1);
        xml += "<row r=\"";
        xml += rowNumber;
        xml += "\">";
        while (columnLetters.size() < row.size())
            columnLetters.push_back(Workbook::letters(static_cast<std::int64_t>(columnLetters.size())));
        for (std::size_t k = 0; k < row.size(); ++k) {
            const std::string& cell = row[k];
            xml += "<c r=\"";
            xml += columnLetters[k];
            xml += rowNumber;
            if (isNumberCell(cell)) {
                xml += "\"><v>";
                // A number cell holds only a minus, digits and a point, so it needs no escaping.
                xml += cell;
                xml += "</v></c>";
            } else {
                // The text sits in the cell itself, so the package needs no shared strings part.
                // The preserve attribute keeps leading and trailing blanks.
                xml += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
                cutCells += appendText(xml, cell) ? 1 : 0;
                xml += "</t></is></c>";
            }
        }
        xml += "</row>";
        if (xml.size() >= piece) {
            zip.append(xml);
            // The writer has added the bytes to its own buffer, so this one can be reused at once.
            xml.clear();
        }
    }
    xml += "</sheetData></worksheet>";
    zip.append(xml);
}

}  // namespace

// Takes a column counted from 0: 0 is A, 25 is Z, 26 is AA, 701 is ZZ. These letters have no zero
// digit, hence the m - 1 in each step. For column 27, m is 28: 27 % 26 gives B, m becomes 1, and A
// goes in front, making AB.
std::string Workbook::letters(std::int64_t column) {
    std::string out;
    std::int64_t m = column + 1;
    while (true) {
        out.insert(out.begin(), static_cast<char>('A' + (m - 1) % 26));
        if (m <= 26) break;
        m = (m - 1) / 26;
    }
    return out;
}

// Starts with a full stop because it continues a sentence that the caller leaves open; with no cut
// cells it is empty and can be appended without a test.
std::string Workbook::cutCellsNotice(std::size_t cells) {
    if (cells == 0) return "";
    return cells == 1 ? ". 1 cell was cut to 32,767 characters, the most a spreadsheet cell holds."
                      : ". " + std::to_string(cells) + " cells were cut to 32,767 characters, the most a spreadsheet cell holds.";
}

std::size_t Workbook::write(const std::vector<Sheet>& sheets, const std::filesystem::path& destination) {
    checkShape(sheets);
    const std::vector<std::string> names = sheetNames(sheets);
    const std::size_t n = sheets.size();
    std::vector<Entry> entries;
    entries.reserve(4 + n);

    std::string types = declaration;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // Without its own override a sheet would fall under the plain XML default above and not be
    // known as a worksheet.
    for (std::size_t k = 1; k <= n; ++k)
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(k) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    types += "</Types>";
    entries.push_back({"[Content_Types].xml", std::move(types)});

    // Readers start from this part: its relationship leads from the package root to the workbook.
    std::string packageRelationships = declaration;
    packageRelationships += std::string("<Relationships xmlns=\"") + relationshipsNamespace + "\"><Relationship Id=\"rId1\" Type=\"" +
                            officeRelationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    entries.push_back({"_rels/.rels", std::move(packageRelationships)});

    std::string workbook = declaration;
    workbook += std::string("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" + officeRelationships + "\"><sheets>";
    // The order of this list is the order of the sheet tabs, and r:id picks the relationship with
    // the same id in workbook.xml.rels.
    for (std::size_t k = 1; k <= n; ++k)
        workbook += "<sheet name=\"" + attributeText(names[k - 1]) + "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"rId" +
                    std::to_string(k) + "\"/>";
    workbook += "</sheets></workbook>";
    entries.push_back({"xl/workbook.xml", std::move(workbook)});

    std::string workbookRelationships = declaration;
    workbookRelationships += std::string("<Relationships xmlns=\"") + relationshipsNamespace + "\">";
    // Targets are relative to the folder of the workbook part, so they lack the xl/ that the
    // content types and archive entries carry.
    for (std::size_t k = 1; k <= n; ++k)
        workbookRelationships += "<Relationship Id=\"rId" + std::to_string(k) + "\" Type=\"" + officeRelationships +
                                 "/worksheet\" Target=\"worksheets/sheet" + std::to_string(k) + ".xml\"/>";
    workbookRelationships += "</Relationships>";
    entries.push_back({"xl/_rels/workbook.xml.rels", std::move(workbookRelationships)});

    // archive writes through file, so file has to be declared first and outlive it.
    AtomicFileWriter file(destination);
    ZipWriter archive(file);
    for (const Entry& entry : entries) archive.add(entry.path, entry.bytes);
    std::size_t cutCells = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        archive.begin("xl/worksheets/sheet" + std::to_string(k) + ".xml");
        writeWorksheet(sheets[k - 1].rows, archive, cutCells);
        archive.end();
    }
    // Writes the directory, so it must follow the last end and precede the commit. An exception
    // anywhere above leaves commit uncalled.
    archive.finish();
    file.commit();
    return cutCells;
}

}  // namespace wexlet
