/*
 * Tests LegacyXLS::read on fixtures and on workbooks assembled byte by byte here. Small helpers
 * produce BIFF records, workbook() joins them into a stream, and file() has CompoundFileBuilder
 * wrap that stream in a compound file. outcome() then turns either the rows or the AppError
 * message into one string, so a case table can hold successes and refusals side by side. The
 * damage tests overwrite bytes at fixed offsets, so they depend on the builder's sector order:
 * table 0, directory 1, then the stream's data.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
#include "LorrimaxCore/formats/LegacyXLS.hpp"
#include "TestFiles.hpp"

using namespace wexlet;

namespace {

constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
constexpr std::uint32_t freeSector = 0xFFFFFFFF;
constexpr std::uint32_t tableSector = 0xFFFFFFFD;

// Overwrites four bytes in place, lowest first, so the string must already reach at + 4;
// operator[] does not grow it. Bytes::put32 is the one that appends.
void put32At(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
}
void put16At(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A compound file holding one stream, laid out as the format prescribes: header, one
// allocation-table sector, the directory (root and the stream), then the stream's
// sectors, or for a small stream the mini stream and its table.
struct CompoundFileBuilder {
    std::string streamName = "Workbook";
    std::string stream;
    // The sector size is 1 << sectorShift: 9 gives 512 bytes, 12 gives 4,096. The header takes up
    // one block of the same size.
    int sectorShift = 9;
    bool root = true;

    std::string build() const {
        const std::size_t size = std::size_t{1} << sectorShift;
        // Streams below 4,096 bytes go into the mini stream; 4,096 is the first size stored in
        // ordinary sectors. The header states the same cutoff at offset 56, and the two must
        // agree.
        const bool mini = stream.size() < 4096;
        std::vector<std::string> sectors;  // after the header, sector 0 first
        std::vector<std::uint32_t> table;
        // Cuts bytes into zero-padded sectors, chains them in the table and returns the first
        // one's number. sectors and table grow together, so a table index is the number of the
        // sector it describes. A 4,096-byte stream in 512-byte sectors takes sectors 2 to 9:
        // table[2] is 3, and so on up to table[9], which stays endOfChain.
        auto add = [&](std::string bytes) {
            std::vector<std::uint32_t> numbers;
            // The bound of at least 1 gives empty input one zeroed sector, so numbers.front() has
            // something to return.
            for (std::size_t at = 0; at < std::max<std::size_t>(bytes.size(), 1); at += size) {
                std::string sector = bytes.substr(std::min(at, bytes.size()), size);
                sector.resize(size, '\0');
                numbers.push_back(static_cast<std::uint32_t>(sectors.size()));
                sectors.push_back(std::move(sector));
                table.push_back(endOfChain);
            }
            for (std::size_t k = 0; k + 1 < numbers.size(); ++k) table[numbers[k]] = numbers[k + 1];
            return numbers.front();
        };
        sectors.emplace_back(size, '\0');  // the allocation table, filled in at the end
        table.push_back(tableSector);

        std::string directory(size, '\0');
        // Reserves sector 1 while still blank, because the entries need start sectors that are
        // known only further down; the finished directory is copied over it later.
        const std::uint32_t directoryStart = add(directory);
        std::uint32_t streamStart = endOfChain, miniStart = endOfChain, miniTableStart = endOfChain;
        if (mini) {
            std::string miniStream = stream;
            // Rounds up to whole 64-byte mini sectors: a 50-byte stream gives (50 + 63) / 64 * 64
            // = 64, and an empty one stays empty.
            miniStream.resize((stream.size() + 63) / 64 * 64, '\0');
            if (!miniStream.empty()) miniStart = add(miniStream);
            std::string miniTable;
            const std::size_t miniSectors = miniStream.size() / 64;
            for (std::size_t k = 0; k < miniSectors; ++k) {
                // Each mini sector points to the next and the last ends the chain. There are at
                // most 64 of them (4,095 bytes rounded up), so their table is 256 bytes at most
                // and fits in one sector.
                const std::uint32_t next = k + 1 < miniSectors ? static_cast<std::uint32_t>(k + 1) : endOfChain;
                Bytes::put32(miniTable, next);
            }
            if (!miniTable.empty()) miniTableStart = add(miniTable);
            // Counted in mini sectors, not file sectors: the stream fills the mini stream from its
            // beginning.
            streamStart = miniSectors ? 0 : endOfChain;
        } else {
            streamStart = add(stream);
        }

        // Fills one 128-byte directory entry. Writing characters to even offsets of the zeroed
        // directory makes UTF-16 of an ASCII name, and the length at offset 64 counts bytes with
        // the terminator: "Workbook" gives 2 * 8 + 2 = 18. The high half of the stream length, at
        // offset 124, stays zero.
        auto entry = [&](std::size_t index, const std::string& name, int type, std::uint32_t start, std::uint64_t length) {
            const std::size_t at = index * 128;
            for (std::size_t k = 0; k < name.size(); ++k) directory[at + 2 * k] = name[k];
            put16At(directory, at + 64, static_cast<std::uint16_t>(2 * name.size() + 2));
            directory[at + 66] = static_cast<char>(type);
            for (std::size_t o : {68, 72, 76}) put32At(directory, at + o, freeSector);
            put32At(directory, at + 116, start);
            put32At(directory, at + 120, static_cast<std::uint32_t>(length));
        };
        // The root entry's start sector is where the mini stream lies. With root false its type is
        // 1 instead of 5, so a small stream cannot be located.
        entry(0, "Root Entry", root ? 5 : 1, miniStart, 0);
        entry(1, streamName, 2, streamStart, stream.size());
        sectors[directoryStart] = directory;

        std::string fat;
        // One table sector covers size / 4 sectors: 128 of 512 bytes (64 KB) or 1,024 of 4,096
        // bytes (4 MB). Entries past that are not written, so a larger stream needs the larger
        // shift.
        for (std::size_t k = 0; k < size / 4; ++k) Bytes::put32(fat, k < table.size() ? table[k] : freeSector);
        sectors[0] = fat;

        std::string header(size, '\0');
        header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        put16At(header, 24, 0x3E);
        put16At(header, 26, sectorShift == 12 ? 4 : 3);
        put16At(header, 28, 0xFFFE);
        put16At(header, 30, static_cast<std::uint16_t>(sectorShift));
        put16At(header, 32, 6);
        put32At(header, 44, 1);
        put32At(header, 48, directoryStart);
        put32At(header, 56, 4096);
        put32At(header, 60, miniTableStart);
        put32At(header, 64, miniTableStart == endOfChain ? 0 : 1);
        put32At(header, 68, endOfChain);
        put32At(header, 76, 0);
        for (std::size_t k = 1; k < 109; ++k) put32At(header, 76 + 4 * k, freeSector);
        std::string file = header;
        for (const auto& s : sectors) file += s;
        return file;
    }
};

// BIFF records.
std::string record(std::uint16_t type, const std::string& body) {
    // The length is narrowed to 16 bits, so a body must stay below 65,536 bytes for the record to
    // be read back whole.
    std::string out;
    Bytes::put16(out, type);
    Bytes::put16(out, static_cast<std::uint16_t>(body.size()));
    return out + body;
}
std::string u16s(std::initializer_list<std::uint16_t> values) {
    std::string out;
    for (auto v : values) Bytes::put16(out, v);
    return out;
}
// The substream is 0x05 for the globals, 0x10 for a worksheet and 0x20 for a chart. Version 0x0600
// is BIFF8 and 0x0500 is BIFF5, which lays out a LABEL differently.
std::string bof(std::uint16_t substream, std::uint16_t version = 0x0600) { return record(0x809, u16s({version, substream, 0, 0})); }
std::string eof() { return record(0x0A, ""); }
std::string number(std::uint16_t row, std::uint16_t column, double value) {
    std::string body = u16s({row, column, 0});
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes::put32(body, static_cast<std::uint32_t>(bits));
    Bytes::put32(body, static_cast<std::uint32_t>(bits >> 32));
    return record(0x203, body);
}
std::string rk(std::uint16_t row, std::uint16_t column, std::uint32_t value) {
    std::string body = u16s({row, column, 0});
    Bytes::put32(body, value);
    return record(0x27E, body);
}
// The last column closes the body, and lastAdjust falsifies it: first 5 with two values and -3
// writes 5 + 2 - 1 - 3 = 3, which lies before the start. The negative adjustment wraps as size_t
// and comes out right when narrowed to 16 bits.
std::string mulrk(std::uint16_t row, std::uint16_t first, const std::vector<std::uint32_t>& values, int lastAdjust = 0) {
    std::string body = u16s({row, first});
    for (auto v : values) {
        Bytes::put16(body, 0);
        Bytes::put32(body, v);
    }
    Bytes::put16(body, static_cast<std::uint16_t>(first + values.size() - 1 + static_cast<std::size_t>(lastAdjust)));
    return record(0xBD, body);
}
std::string sst(const std::vector<std::string>& rawStrings) {
    std::string body;
    Bytes::put32(body, static_cast<std::uint32_t>(rawStrings.size()));
    Bytes::put32(body, static_cast<std::uint32_t>(rawStrings.size()));
    for (const auto& s : rawStrings) body += s;
    return record(0xFC, body);
}
// An 8-bit shared string without runs or extension.
std::string plainString(const std::string& text) { return u16s({static_cast<std::uint16_t>(text.size())}) + std::string(1, '\0') + text; }
// index counts from 0 into the strings given to sst(). The record is 14 bytes long, which the
// expansion test relies on to cut a run of them between records.
std::string labelsst(std::uint16_t row, std::uint16_t column, std::uint32_t index) {
    std::string body = u16s({row, column, 0});
    Bytes::put32(body, index);
    return record(0xFD, body);
}
std::string cellRecord(std::uint16_t type, std::uint16_t row, std::uint16_t column, const std::string& rest = "") {
    return record(type, u16s({row, column, 0}) + rest);
}

// RK of an integer, optionally divided by 100.
std::uint32_t rkInteger(std::int32_t value, bool hundredths = false) {
    // Bit 1 marks an integer and bit 0 a division by 100, with the value above them: 1234 in
    // hundredths is 1234 * 4 + 3 = 4939 and reads as 12.34. The cast comes first so that negative
    // values shift as unsigned bits.
    return (static_cast<std::uint32_t>(value) << 2) | 0x02u | (hundredths ? 0x01u : 0u);
}
// RK holding the high 30 bits of a double.
std::uint32_t rkDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The two low bits are cleared because they are the flags. Only doubles whose low 34 bits are
    // zero survive exactly, as 45123.0 and -0.75 do.
    return static_cast<std::uint32_t>(bits >> 32) & 0xFFFFFFFCu;
}

std::string workbook(const std::string& globals, const std::string& sheet, std::string more = "") {
    return bof(0x05) + globals + eof() + bof(0x10) + sheet + eof() + more;
}

std::string file(const std::string& stream, std::string name = "Workbook", int shift = 9, bool root = true) {
    CompoundFileBuilder builder;
    builder.stream = stream;
    builder.streamName = std::move(name);
    builder.sectorShift = shift;
    builder.root = root;
    return builder.build();
}

// A row holding one empty cell shows as []. Exceptions other than AppError are not caught here and
// fail the test.
std::string outcome(const std::string& bytes) {
    try {
        const Table rows = LegacyXLS::read(bytes);
        std::string text;
        for (const auto& row : rows) {
            for (const auto& cell : row) text += "[" + cell + "]";
            text += "\n";
        }
        return text;
    } catch (const AppError& error) {
        return error.what();
    }
}

// The literal is split after \x93 because a hex escape takes in every hex digit that follows and
// would swallow 2003.
const std::string notBIFF = "XLS must be an Excel 97\xE2\x80\x93" "2003 BIFF workbook. Save HTML/XML spreadsheets as XLSX or CSV.";

}  // namespace

TEST(LegacyXLS, ReadsWorkbooksSavedByLibreOffice) {
    // Numbers arrive as text without trailing zeros, and dates as day numbers: 45510.75 is a day
    // at 18:00. Rows end at their last filled cell, so their lengths differ, and a blank row is a
    // single empty string.
    EXPECT_EQ(LegacyXLS::read(testfiles::readFile(testfiles::fixture("workbooks/statement-libreoffice.xls"))),
              (Table{{"Date", "Description", "Debit", "Credit", "Balance"},
                     {"45505", "EFTPOS WOOLWORTHS 1234 SYDNEY AU", "45.1", "", "1954.9"},
                     {"45506", "SALARY ACME PTY LTD", "", "2500", "4454.9"},
                     {"45507", "Caf\xC3\xA9 Cr\xC3\xA8me, Melbourne", "4.5", "", "4450.4"},
                     {"45509", "TRANSFER TO 062-000 12345678", "1000", "", "3450.4"},
                     {"45510.75", "UBER *TRIP 0.00 < & >", "23.75", "", "3426.65"},
                     {""},
                     {"Closing balance", "", "", "", "", "", "3426.65"}}));
    EXPECT_EQ(outcome(testfiles::readFile(testfiles::fixture("workbooks/formula-libreoffice.xls"))),
              "Formula cells in XLS require conversion to values or XLSX before import.");
    EXPECT_EQ(outcome(testfiles::readFile(testfiles::fixture("workbooks/date1904-libreoffice.xls"))),
              "Convert 1904 date system to 1900 or export CSV.");
}

TEST(LegacyXLS, FindsTheWorkbookStreamInTheContainer) {
    const std::string sheet = number(0, 0, 5);
    const std::string small = workbook("", sheet);
    // Built first only to be measured: it is 50 bytes, so the padding body is 4096 - 50 - 4 =
    // 4,042 bytes, the 4 being the padding record's own head. The two padded streams lie on either
    // side of the mini-stream cutoff.
    std::string exactly4096 = workbook("", sheet);
    // Pad the globals with an ignored record so the stream is exactly 4096 bytes.
    exactly4096 = workbook(record(0x00E1, std::string(4096 - exactly4096.size() - 4, 'x')), sheet);
    ASSERT_EQ(exactly4096.size(), 4096u);
    std::string just4095 = workbook(record(0x00E1, std::string(4095 - small.size() - 4, 'x')), sheet);
    ASSERT_EQ(just4095.size(), 4095u);

    struct Case {
        const char* name;
        std::string bytes;
        std::string result;
    };
    // The ZIP and HTML inputs are longer than 512 bytes, so their content and not their length
    // gets them refused, while the 511-byte input starts correctly but is shorter than a header.
    const Case cases[] = {
        {"mini stream", file(small), "[5]\n"},
        {"4,096-byte stream through the allocation table", file(exactly4096), "[5]\n"},
        {"4,095-byte stream through the mini stream", file(just4095), "[5]\n"},
        {"4,096-byte sectors", file(exactly4096, "Workbook", 12), "[5]\n"},
        {"4,096-byte sectors, mini stream", file(small, "Workbook", 12), "[5]\n"},
        {"stream named Book", file(small, "Book"), "[5]\n"},
        {"other letter case does not count", file(small, "WORKBOOK"), "Workbook stream missing."},
        {"small stream without a root entry", file(small, "Workbook", 9, false), "Missing XLS mini stream."},
        {"511 bytes", file(small).substr(0, 511), notBIFF},
        {"ZIP file", "PK\x03\x04" + std::string(1000, '\0'), notBIFF},
        {"HTML file", "<html><body><table></table></body></html>" + std::string(600, ' '), notBIFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.bytes), c.result);
    }
}

TEST(LegacyXLS, RefusesDamagedContainers) {
    // The 50-byte stream goes through the mini stream, so the file is five 512-byte blocks:
    // header, table (sector 0), directory (1), mini stream (2) and mini table (3). Sector n starts
    // at 512 + n * 512.
    const std::string good = file(workbook("", number(0, 0, 5)));
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string message;
    };
    // The offsets follow from that layout: 512 + 4 * 1 is the directory's entry in the table, and
    // 512 + 512 + 128 + 120 is the low half of the size in the second directory entry. Small
    // offsets are header fields: 30 and 32 the two shifts, 48 the directory's start, 68 the start
    // of the DIFAT chain.
    const Case cases[] = {
        {"sector shift 10", [](std::string& f) { put16At(f, 30, 10); }, "Unsupported XLS sector format."},
        {"mini sector shift 7", [](std::string& f) { put16At(f, 32, 7); }, "Unsupported XLS sector format."},
        // The directory (sector 1) points back at itself.
        {"chain that loops", [](std::string& f) { put32At(f, 512 + 4 * 1, 1); }, "Corrupt XLS stream."},
        {"chain beyond the table", [](std::string& f) { put32At(f, 512 + 4 * 1, 5000); }, "Corrupt XLS stream."},
        {"DIFAT chain that loops",
         [](std::string& f) {
             // Sector 4 becomes a DIFAT sector whose next DIFAT sector is itself.
             f.resize(512 + 5 * 512 + 512, '\0');
             // Byte 3,072 is the start of sector 5. Its 127 entries name no table sector, and its
             // last four bytes, at 508, lead back to sector 5.
             const std::size_t at = 512 + 5 * 512;
             for (std::size_t k = 0; k < 127; ++k) put32At(f, at + 4 * k, freeSector);
             put32At(f, at + 508, 5);
             put32At(f, 68, 5);
         },
         "Corrupt XLS allocation table."},
        {"DIFAT sector outside the file", [](std::string& f) { put32At(f, 68, 900); }, "Truncated XLS."},
        {"no directory", [](std::string& f) { put32At(f, 48, endOfChain); }, "Workbook stream missing."},
        {"stream size above the limit", [](std::string& f) { put32At(f, 512 + 512 + 128 + 120, 100'000'000); }, "Workbook stream missing."},
        {"stream size with a high half", [](std::string& f) { put32At(f, 512 + 512 + 128 + 124, 1); }, "Workbook stream missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = good;
        c.damage(damaged);
        EXPECT_EQ(outcome(damaged), c.message);
    }
}

TEST(LegacyXLS, ReadsCellRecords) {
    struct Case {
        const char* name;
        std::string stream;
        std::string result;
    };
    // Row, column, format, a count of 2 characters, then flag 1 for 16-bit text. The length 4 is
    // given because the literal contains a zero byte.
    std::string wideLabel = u16s({0, 0, 0, 2}) + std::string(1, '\x01') + std::string("\xAC\x20\x41\x00", 4);  // "€A"
    // Rows count from 0, so cells in rows 2 and 4 give five rows. In shared strings, flag 0x08
    // announces 4 bytes per run after the text, and 0x04 a block of the stated size; unless both
    // are skipped, the next string starts in the wrong place. The string 7.0 comes back as 7. A
    // BIFF8 LABEL has a flag byte at offset 8 of its body, where BIFF5 text already begins.
    const Case cases[] = {
        {"cells only in rows 2 and 4", workbook("", number(2, 0, 1) + number(4, 1, 2)), "[]\n[]\n[1]\n[]\n[][2]\n"},
        {"whole and fractional numbers", workbook("", number(0, 0, 5.0) + number(0, 1, 12.25) + number(0, 2, -2.0) + number(0, 3, 1e20)),
         "[5][12.25][-2][1e+20]\n"},
        {"RK integer in hundredths", workbook("", rk(0, 0, rkInteger(1234, true))), "[12.34]\n"},
        {"RK high half of a double", workbook("", rk(0, 0, rkDouble(45123.0)) + rk(0, 1, rkDouble(-0.75))), "[45123][-0.75]\n"},
        {"MULRK sets its columns in order", workbook("", mulrk(0, 1, {rkInteger(1), rkInteger(2), rkInteger(3)})), "[][1][2][3]\n"},
        {"shared strings with rich text and phonetic blocks",
         workbook(sst({plainString("plain"),
                       u16s({4}) + std::string(1, '\x08') + u16s({1}) + "rich" + std::string(4, 'r'),
                       u16s({3}) + std::string(1, '\x04') + std::string("\x02\x00\x00\x00", 4) + "ext" + "pp",
                       u16s({2}) + std::string(1, '\x01') + std::string("\xE9\x00\x20\x00", 4),
                       plainString("7.0")}),
                  labelsst(0, 0, 0) + labelsst(0, 1, 1) + labelsst(0, 2, 2) + labelsst(0, 3, 3) + labelsst(0, 4, 4)),
         "[plain][rich][ext][\xC3\xA9 ][7]\n"},
        {"BIFF8 LABEL with 8-bit characters",
         workbook("", record(0x204, u16s({0, 0, 0, 5}) + std::string(1, '\0') + "caf\xE9!")), "[caf\xC3\xA9!]\n"},
        {"BIFF8 LABEL with 16-bit characters", workbook("", record(0x204, wideLabel)), "[\xE2\x82\xAC" "A]\n"},
        {"BIFF5 LABEL from offset 8",
         bof(0x05, 0x0500) + eof() + bof(0x10, 0x0500) + record(0x204, u16s({0, 0, 0, 5}) + "caf\xE9!") + eof(),
         "[caf\xC3\xA9!]\n"},
        {"1900 date system", workbook(record(0x22, u16s({0})), number(0, 0, 1)), "[1]\n"},
        {"blank and boolean cells stay empty and do not count",
         workbook("", number(0, 0, 1) + cellRecord(0x201, 3, 0) + cellRecord(0x205, 4, 2, std::string("\x01\x00", 2))), "[1]\n"},
        {"chart and second worksheet are not read",
         workbook("", number(0, 0, 1), bof(0x20) + number(5, 5, 9) + eof() + bof(0x10) + cellRecord(0x06, 0, 0) + eof()), "[1]\n"},
        {"embedded chart ends the worksheet", workbook("", number(0, 0, 1) + bof(0x20) + eof() + number(3, 0, 2)), "[1]\n"},
        {"later record replaces a cell", workbook("", number(0, 0, 1) + number(0, 0, 2)), "[2]\n"},
        {"cells before the worksheet are skipped", bof(0x05) + number(0, 0, 1) + eof() + bof(0x10) + number(1, 0, 2) + eof(), "[]\n[2]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(file(c.stream)), c.result);
    }
}

TEST(LegacyXLS, RefusesWhatItCannotReadFaithfully) {
    std::vector<std::uint32_t> many(257, rkInteger(1));
    struct Case {
        const char* name;
        std::string stream;
        std::string message;
    };
    // Columns 0 to 255 are accepted, so seven values from column 250 end one too far, at 256. The
    // oversized string table claims 1,000,000 strings in an eight-byte body. Cutting the 50-byte
    // stream at 35 leaves the NUMBER record, which starts at 28, with 3 of its 14 body bytes.
    const Case cases[] = {
        {"encrypted", workbook(record(0x2F, u16s({1})), number(0, 0, 1)), "Password-protected XLS is unsupported."},
        {"continued record in the globals", workbook(record(0x3C, "x"), number(0, 0, 1)),
         "This legacy workbook has continued BIFF records. Save it as XLSX for lossless import."},
        {"1904 dates", workbook(record(0x22, u16s({1})), number(0, 0, 1)), "Convert 1904 date system to 1900 or export CSV."},
        {"formula", workbook("", number(0, 0, 1) + cellRecord(0x06, 1, 0, std::string(14, '\0'))),
         "Formula cells in XLS require conversion to values or XLSX before import."},
        {"MULRK ending at column 256", workbook("", mulrk(0, 250, {1, 1, 1, 1, 1, 1, 1})), "Invalid XLS columns."},
        {"MULRK ending before it starts", workbook("", mulrk(0, 5, {1, 1}, -3)), "Invalid XLS columns."},
        {"MULRK claiming more columns than it holds", workbook("", mulrk(0, 0, {1, 1}, 200)), "Invalid XLS columns."},
        {"MULRK of 257 columns", workbook("", mulrk(0, 0, many)), "Invalid XLS columns."},
        // A single record must not ask for 65,536 columns either.
        {"NUMBER beyond column 255", workbook("", number(0, 256, 1)), "Invalid XLS columns."},
        {"RK at column 65535", workbook("", rk(0, 65535, rkInteger(1))), "Invalid XLS columns."},
        {"LABEL beyond column 255", workbook("", record(0x204, u16s({0, 300, 0, 1}) + std::string(1, '\0') + "x")), "Invalid XLS columns."},
        {"LABELSST beyond column 255", workbook(sst({plainString("a")}), labelsst(0, 256, 0)), "Invalid XLS columns."},
        {"string index beyond the table", workbook(sst({plainString("a")}), labelsst(0, 0, 1)), "Invalid XLS shared string index."},
        {"string table too large", workbook(record(0xFC, std::string("\0\0\0\0\x40\x42\x0F\x00", 8)), ""),
         "XLS string table too large."},
        {"string header cut off", workbook(record(0xFC, std::string("\0\0\0\0\x01\0\0\0\x05\0", 10)), ""), "Invalid XLS shared string."},
        {"string running past its record", workbook(sst({u16s({10}) + std::string(1, '\0') + "short"}), ""),
         "Unsupported continued XLS string. Save as XLSX."},
        {"record body cut off", workbook("", number(0, 0, 1)).substr(0, 35), "Truncated BIFF record."},
        {"no cells", workbook("", ""), "No supported XLS worksheet data."},
        {"only blank cells", workbook("", cellRecord(0x201, 0, 0)), "No supported XLS worksheet data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(file(c.stream)), c.message);
    }
}

TEST(LegacyXLS, ToleratesATableListNamingOneSectorThousandsOfTimes) {
    // 2,000 DIFAT sectors, each naming sector 0 as an allocation-table sector 127 times:
    // read naively that is a table of 32 million entries from a 1 MB file.
    std::string damaged = file(workbook("", number(0, 0, 5)));
    // The number of the next sector to be appended: 2,560 / 512 = 5 blocks, less the header, gives
    // 4.
    const auto first = static_cast<std::uint32_t>(damaged.size() / 512 - 1);
    for (std::uint32_t k = 0; k < 2000; ++k) {
        std::string sector;
        for (int e = 0; e < 127; ++e) Bytes::put32(sector, 0);
        // The 128th word of each sector links to the next, and the last ends the chain, so the
        // list is long but does not loop.
        Bytes::put32(sector, k + 1 < 2000 ? first + k + 1 : endOfChain);
        damaged += sector;
    }
    put32At(damaged, 68, first);
    EXPECT_EQ(outcome(damaged), "[5]\n");
}

// Cells that all copy one long shared string, or blanks up to a far last column, would
// expand a small file to hundreds of megabytes; the rows' cost is kept to a small
// multiple of the file.
TEST(LegacyXLS, RefusesCellsThatExpandFarPastTheFile) {
    const std::string tooLarge = "The worksheet is too large to import.";
    EXPECT_EQ(outcome(testfiles::readFile(testfiles::fixture("workbooks/expansion-labelsst.xls"))), tooLarge);

    std::string farColumns;
    // Each 18-byte record would widen its row to 256 cells: 20,000 rows make 5,120,000 cells from
    // 360,000 bytes.
    for (std::uint16_t r = 0; r < 20000; ++r) farColumns += number(r, 255, 1);
    std::string copies;
    // Row by row, ten cells each, so the first 20 records are exactly rows 0 and 1. In full, 3,000
    // records of 14 bytes would copy 24 million characters from a string stored once.
    for (std::uint16_t r = 0; r < 300; ++r)
        for (std::uint16_t c = 0; c < 10; ++c) copies += labelsst(r, c, 0);
    const std::string longText(8000, 'y');
    struct Case {
        const char* name;
        std::string stream;
        std::string result;
    };
    const Case cases[] = {
        {"blanks up to column 255 in 20,000 rows", workbook("", farColumns), tooLarge},
        {"3,000 copies of an 8,000-character string", workbook(sst({plainString(longText)}), copies), tooLarge},
        // Within the budget the same shapes still read.
        {"20 copies of a short string", workbook(sst({plainString("EFTPOS")}), copies.substr(0, 14 * 20)),
         "[EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS]\n"
         "[EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS][EFTPOS]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 360,000-byte stream needs over 700 sectors of 512 bytes, but the builder's single
        // table sector covers 128 of those; with 4,096-byte sectors it fits.
        EXPECT_EQ(outcome(file(c.stream, "Workbook", 12)), c.result);
    }
}
