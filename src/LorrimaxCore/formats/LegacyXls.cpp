/*
 * Turns the bytes of a binary .xls workbook into a table of text cells, taking the first
 * worksheet. read() walks the workbook stream's records once, front to back; each has a 16-bit
 * type, a 16-bit length and a body. Shared strings are collected as they pass, so their table has
 * to come before the cells that index it. Cell records become text in a CellTable, which counts
 * memory against a budget and at the end lays the sparse cells out as full rows. Formulas, 1904
 * dates, passwords and continued records are refused with an AppError rather than skipped.
 */
#include "LorrimaxCore/formats/LegacyXLS.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
#include "LorrimaxCore/formats/CompoundFile.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::LegacyXLS {

namespace {

using Bytes::u16;
using Bytes::u32;

constexpr std::uint16_t recordEOF = 0x0A;
constexpr std::uint16_t recordDate1904 = 0x22;
constexpr std::uint16_t recordFilePass = 0x2F;
constexpr std::uint16_t recordContinue = 0x3C;
constexpr std::uint16_t recordSST = 0xFC;
constexpr std::uint16_t recordBOF = 0x809;
constexpr std::uint16_t recordFormula = 0x06;
constexpr std::uint16_t recordMulRK = 0xBD;
constexpr std::uint16_t recordLabelSST = 0xFD;
constexpr std::uint16_t recordNumber = 0x203;
constexpr std::uint16_t recordLabel = 0x204;
constexpr std::uint16_t recordRK = 0x27E;
constexpr std::uint16_t worksheetSubstream = 0x10;
constexpr std::uint16_t biff8 = 0x0600;
constexpr std::uint16_t lastColumn = 255;

[[noreturn]] void invalidColumns() { throw AppError::message("Invalid XLS columns."); }

// The low 32 bits come first and the high ones four bytes on; memcpy turns the joined bits into a
// double without breaking the aliasing rules.
double doubleAt(std::string_view body, std::size_t offset) {
    const std::uint64_t bits = static_cast<std::uint64_t>(u32(body, offset)) | (static_cast<std::uint64_t>(u32(body, offset + 4)) << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK number keeps its value in the upper 30 bits and two flags below: bit 1 marks an integer
// rather than a shortened double, bit 0 a division by 100. For 0x4D3 both are set: 0x4D3 is 1235,
// shifted right by two it is 308, and the result is 3.08.
double rkValue(std::uint32_t rk) {
    double value = 0;
    if (rk & 0x02) {
        // The cast to signed comes before the shift, so the sign is kept: 0xFFFFFFFE gives -1.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The 30 bits are the top of a double whose other 34 bits are zero; the flags must be
        // masked off or they would join the fraction.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// The shortest text that reads back as the same number, in plain notation with at least
// one fractional digit for ordinary magnitudes (12.5, 45123.0), else with an exponent.
std::string numberText(double value) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    // These bounds also keep the fixed form within the buffer: 1e300 written in plain notation
    // would need over 300 digits.
    const bool plain = std::isfinite(value) && (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16));
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    // to_chars writes 45123 without a point. The ".0" added here is what wholeNumberForm() takes
    // off again when the rows are made.
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

// A text that reads in full as a number and ends in ".0" loses the fraction: 45123.0
// becomes 45123, as spreadsheet programs show whole numbers.
std::string wholeNumberForm(std::string text) {
    if (text.size() < 3 || text.compare(text.size() - 2, 2, ".0") != 0) return text;
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus, so "+5.0" is read without its sign and becomes
    // "5".
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number has to fill the whole text: "1.2.0" stops at the second point and stays as it is.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return text;
    // The largest double has 309 digits before the point, so 400 bytes hold every finite value.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

std::string latin1(std::string_view bytes) { return Text::decode(bytes, Text::Encoding::latin1).value_or(""); }

// Appends the strings of one SST record. An entry is a character count, a flag byte, optional
// counts, the characters, then formatting runs and extension data. Just the characters are kept,
// but the rest must be measured exactly, since the next entry starts right behind it.
void readSharedStrings(std::string_view body, std::vector<std::string>& strings) {
    const std::uint32_t count = u32(body, 4);
    if (count > 999'999) throw AppError::message("XLS string table too large.");
    std::size_t position = 8;
    for (std::uint32_t k = 0; k < count; ++k) {
        // The count and the flag byte take three bytes; without this test the direct read of
        // body[position + 2] could run past the end.
        if (position + 3 > body.size()) throw AppError::message("Invalid XLS shared string.");
        const std::size_t characters = u16(body, position);
        const auto flags = static_cast<unsigned char>(body[position + 2]);
        position += 3;
        std::size_t runs = 0;
        std::size_t extension = 0;
        if (flags & 0x08) {
            runs = u16(body, position);
            position += 2;
        }
        if (flags & 0x04) {
            extension = u32(body, position);
            position += 4;
        }
        // Five 16-bit characters with two formatting runs take 10 + 8 = 18 bytes.
        const std::size_t characterBytes = (flags & 0x01) ? characters * 2 : characters;
        const std::size_t total = characterBytes + 4 * runs + extension;
        // The position is tested first: an optional count may have moved it past the end, and the
        // subtraction would then wrap to a huge number.
        if (position > body.size() || body.size() - position < total)
            throw AppError::message("Unsupported continued XLS string. Save as XLSX.");
        const std::string_view text = body.substr(position, characterBytes);
        // A string that cannot be decoded is still added, as an empty one, so that the indexes of
        // those after it do not shift.
        strings.push_back((flags & 0x01) ? Text::decode(text, Text::Encoding::utf16le).value_or("") : latin1(text));
        position += total;
    }
}

// Gathers cells in any order, then makes the rows once. Text and padding are charged to the same
// running total, from which nothing is given back.
class CellTable {
public:
    explicit CellTable(std::size_t budget) : budget_(budget) {}

    // A cell set twice keeps the later text but is charged both times.
    void set(std::uint16_t row, std::uint16_t column, std::string text) {
        if (column > lastColumn) invalidColumns();
        // Every LABELSST cell holds its own copy of the shared string: count each one.
        charge(cellCost(text.size()));
        cells_[row][column] = std::move(text);
    }

    // Makes the full table and empties the cells, so it can be called once, as the last step. A
    // single cell at row 2, column 3 gives three rows: two with one empty cell each and one with
    // four cells, the last of them filled.
    Table rows() {
        // Row numbers are 16-bit, so the 100,000-row limit cannot be reached.
        if (cells_.empty()) throw AppError::message("No supported XLS worksheet data.");
        const std::size_t last = cells_.rbegin()->first;
        // The rows hold every row up to the last and every cell up to each row's last:
        // count those blanks before making them.
        std::size_t blanks = (last + 1) * sizeof(std::vector<std::string>);
        // A row with two cells, the last in column 5, adds 6 - 2 = 4 blanks.
        for (const auto& [row, columns] : cells_)
            blanks += (static_cast<std::size_t>(columns.rbegin()->first) + 1 - columns.size()) * cellCost(0);
        charge(blanks);
        Table out(last + 1, std::vector<std::string>(1));
        for (auto& [row, columns] : cells_) {
            auto& cells = out[row];
            cells.resize(static_cast<std::size_t>(columns.rbegin()->first) + 1);
            // This covers label text as well as numbers: a label "7.0" becomes "7".
            for (auto& [column, text] : columns) cells[column] = wholeNumberForm(std::move(text));
            columns.clear();
        }
        return out;
    }

private:
    void charge(std::size_t bytes) {
        held_ += bytes;
        if (held_ > budget_) throw AppError::message(worksheetTooLarge);
    }

    // Ordered maps, because rows() takes the last row and each row's last column from their ends.
    std::map<std::uint16_t, std::map<std::uint16_t, std::string>> cells_;
    std::size_t budget_;
    std::size_t held_ = 0;
};

}  // namespace

Table read(std::string_view bytes) {
    const std::string stream = CompoundFile::workbookStream(bytes);
    // A view into stream, which therefore has to live as long as the walk and every record body.
    const std::string_view records = stream;

    std::vector<std::string> shared;
    CellTable cells(rowBudget(bytes.size()));
    bool inWorksheet = false;
    bool worksheetDone = false;
    std::optional<bool> isBIFF8;  // from the first BOF record's version

    // Fewer than four bytes at the end cannot hold a record header and end the walk without an
    // error.
    for (std::size_t p = 0; p + 4 <= records.size();) {
        const std::uint16_t type = u16(records, p);
        const std::size_t length = u16(records, p + 2);
        if (records.size() - (p + 4) < length) throw AppError::message("Truncated BIFF record.");
        const std::string_view body = records.substr(p + 4, length);
        // Moved on before the record is handled, so each continue or break below goes on with the
        // next one.
        p += 4 + length;

        switch (type) {
            case recordEOF:
                // An end record counts when a worksheet was open; the one closing the workbook's
                // global part leaves worksheetDone false.
                worksheetDone = worksheetDone || inWorksheet;
                inWorksheet = false;
                continue;
            case recordDate1904:
                if (u16(body, 0) == 1) throw AppError::message("Convert 1904 date system to 1900 or export CSV.");
                continue;
            case recordFilePass: throw AppError::message("Password-protected XLS is unsupported.");
            case recordContinue:
                throw AppError::message("This legacy workbook has continued BIFF records. Save it as XLSX for lossless import.");
            case recordSST: readSharedStrings(body, shared); continue;
            case recordBOF:
                if (!isBIFF8) isBIFF8 = u16(body, 0) == biff8;
                if (u16(body, 2) == worksheetSubstream) {
                    // A second worksheet's start ends the reading, so nothing in later sheets can
                    // cause a refusal.
                    if (worksheetDone) return cells.rows();
                    inWorksheet = true;
                }
                continue;
            default: break;
        }
        if (!inWorksheet) continue;

        const std::uint16_t row = u16(body, 0);
        const std::uint16_t column = u16(body, 2);
        switch (type) {
            case recordFormula:
                throw AppError::message("Formula cells in XLS require conversion to values or XLSX before import.");
            case recordMulRK: {
                // Row, column and last column take six bytes and one entry six more, so 12 is the
                // least that holds a value. The test also keeps length - 2 from wrapping.
                if (length < 12) break;
                const std::uint16_t lastInRecord = u16(body, length - 2);
                if (lastInRecord < column || lastInRecord > lastColumn) invalidColumns();
                // Six bytes per column between the first column and the last: a shorter
                // record does not hold the values it claims.
                const std::size_t count = static_cast<std::size_t>(lastInRecord - column) + 1;
                // Columns 2 to 4 are three values and need 6 + 18 = 24 bytes.
                if (length < 6 + 6 * count) invalidColumns();
                for (std::size_t k = 0; k < count; ++k)
                    cells.set(row, static_cast<std::uint16_t>(column + k), numberText(rkValue(u32(body, 6 + 6 * k))));
                break;
            }
            case recordLabelSST: {
                // Tested before the lookup, so a bad column is reported ahead of a bad string
                // index.
                if (column > lastColumn) invalidColumns();
                const std::uint32_t index = u32(body, 6);
                if (index >= shared.size()) throw AppError::message("Invalid XLS shared string index.");
                cells.set(row, column, shared[index]);
                break;
            }
            case recordNumber: cells.set(row, column, numberText(doubleAt(body, 6))); break;
            case recordLabel: {
                // The character count is at offset 6. In BIFF8 the option byte follows at 8 and
                // the text at 9; earlier versions have the text at 8.
                const std::size_t characters = u16(body, 6);
                std::string text;
                if (isBIFF8.value_or(false)) {
                    // BIFF8 strings carry an option byte: bit 0 set means 16-bit characters.
                    const bool wide = body.size() > 8 && (static_cast<unsigned char>(body[8]) & 0x01);
                    const std::string_view chars = Bytes::slice(body, 9, wide ? characters * 2 : characters);
                    text = wide ? Text::decode(chars, Text::Encoding::utf16le).value_or("") : latin1(chars);
                } else {
                    text = latin1(Bytes::slice(body, 8, characters));
                }
                cells.set(row, column, std::move(text));
                break;
            }
            case recordRK: cells.set(row, column, numberText(rkValue(u32(body, 6)))); break;
            default: break;
        }
    }
    return cells.rows();
}

}  // namespace wexlet::LegacyXLS
