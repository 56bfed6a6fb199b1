#include <gtest/gtest.h>
#include <zlib.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "TestFiles.hpp"

using namespace wexlet;
using wexlet::testfiles::TemporaryFolder;

namespace {

const std::string workbookXML =
    R"(<?xml version="1.0"?><workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const std::string relationshipsXML =
    R"(<?xml version="1.0"?><Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";

std::string sheet(const std::string& sheetData) { return "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"; }

// A stored archive of the usual parts, with the worksheet and any extra parts given.
std::string package(const std::string& worksheet, std::vector<Workbook::Entry> extra = {},
                    const std::string& workbook = workbookXML, const std::string& relationships = relationshipsXML) {
    std::vector<Workbook::Entry> entries = {{"xl/workbook.xml", workbook},
                                            {"xl/_rels/workbook.xml.rels", relationships},
                                            {"xl/worksheets/sheet1.xml", worksheet}};
    for (auto& e : extra) entries.push_back(std::move(e));
    return Workbook::zip(entries);
}

std::string refusal(const std::string& bytes) {
    try {
        Workbook::readXLSXData(bytes);
    } catch (const AppError& error) {
        return error.what();
    }
    return "accepted";
}

// The central directory header of the member named name.
std::size_t directoryHeader(const std::string& archive, const std::string& name) {
    const std::size_t end = archive.size() - 22;
    std::size_t at = Bytes::u32(archive, end + 16);
    while (at < end) {
        const std::size_t nameLength = Bytes::u16(archive, at + 28);
        if (archive.substr(at + 46, nameLength) == name) return at;
        at += 46 + nameLength;
    }
    return std::string::npos;
}

void patch32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

std::string rawDeflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A stored archive whose member named name is deflated instead; its uncompressed size
// is declared as the real one unless another is given.
std::string withDeflated(std::vector<Workbook::Entry> entries, const std::string& name,
                         std::optional<std::uint32_t> declaredSize = std::nullopt) {
    std::string plain;
    for (auto& e : entries)
        if (e.path == name) {
            plain = e.bytes;
            e.bytes = rawDeflate(e.bytes);
        }
    std::string archive = Workbook::zip(entries);
    const std::size_t header = directoryHeader(archive, name);
    const std::size_t local = Bytes::u32(archive, header + 42);
    for (std::size_t at : {header + 10, local + 8}) archive[at] = 8;  // deflated
    patch32(archive, header + 16, Workbook::crc(plain));
    patch32(archive, local + 14, Workbook::crc(plain));
    const auto size = declaredSize.value_or(static_cast<std::uint32_t>(plain.size()));
    patch32(archive, header + 24, size);
    patch32(archive, local + 22, size);
    return archive;
}

}  // namespace

TEST(XlsxReader, ReadsTheFirstSheetOfWorkbooksFromRealPrograms) {
    // The same statement as openpyxl wrote it (inline strings) and as LibreOffice Calc
    // saved it again (shared strings); the second sheet, shown on opening, is never read.
    const Table expected = {
        {"Date", "Description", "Debit", "Credit", "Balance"},
        {"45505", "EFTPOS WOOLWORTHS 1234 SYDNEY AU", "45.1", "", "1954.9"},
        {"45506", "SALARY ACME PTY LTD", "", "2500", "4454.9"},
        {"45507", "Caf\xC3\xA9 Cr\xC3\xA8me, Melbourne", "4.5", "", "4450.4"},
        {"45509", "TRANSFER TO 062-000 12345678", "1000", "", "3450.4"},
        {"45510.75", "UBER *TRIP 0.00 < & >", "23.75", "", "3426.65"},
        {"Closing balance", "", "", "", "", "", "3426.65"},
    };
    for (const char* name : {"workbooks/statement-openpyxl.xlsx", "workbooks/statement-libreoffice.xlsx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Workbook::readXLSX(testfiles::fixture(name)), expected);
    }
    // openpyxl's workbook in the 1904 date system is refused.
    try {
        Workbook::readXLSX(testfiles::fixture("workbooks/date1904-openpyxl.xlsx"));
        ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), "1904-date workbooks need conversion to the 1900 date system or CSV.");
    }
    // A formula cell gives its last computed value.
    EXPECT_EQ(Workbook::readXLSX(testfiles::fixture("workbooks/formula-libreoffice.xlsx")),
              (Table{{"Date", "Description", "Amount"}, {"45505", "Coffee", "-4.5"}, {"45506", "Total", "-4.5"}}));
}

TEST(XlsxReader, ReadsBackWhatTheWriterWrote) {
    const Table rows = {{"Date", "Amount", "Note"}, {"2024-08-15", "-12.34", "a < b & \"c\""}, {}, {"x"}};
    TemporaryFolder folder;
    Workbook::write({{"First", rows}, {"Second", {{"other"}}}}, folder / "book.xlsx");
    EXPECT_EQ(Workbook::readXLSX(folder / "book.xlsx"), rows);
}

TEST(XlsxReader, PlacesCellsByTheirReferences) {
    const std::string strings =
        R"(<sst><si><t>zero</t></si><si><r><t>rich </t></r><r><t>text</t></r></si><si><t xml:space="preserve"> two </t></si></sst>)";
    struct Case {
        const char* name;
        std::string sheetData;
        Table rows;
    };
    const Case cases[] = {
        {"gap between A and C", R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1"><v>3</v></c></row>)", {{"1", "", "3"}}},
        {"first cell at C", R"(<row r="1"><c r="C1"><v>3</v></c></row>)", {{"", "", "3"}}},
        {"left-out rows are not added", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="3"><c r="A3"><v>3</v></c></row>)", {{"1"}, {"3"}}},
        {"row without cells", R"(<row r="1"/><row r="2"><c r="B2"><v>x</v></c></row>)", {{}, {"", "x"}}},
        {"lower-case reference", R"(<row><c r="b2"><v>x</v></c></row>)", {{"", "x"}}},
        {"no reference replaces column A", R"(<row><c r="A1"><v>1</v></c><c><v>2</v></c></row>)", {{"2"}}},
        {"shared strings and rich text", R"(<row><c t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)",
         {{"zero", "rich text", " two "}}},
        {"shared index out of range, negative or not a number",
         R"(<row><c r="A1" t="s"><v>3</v></c><c r="B1" t="s"><v>-1</v></c><c r="C1" t="s"><v>x</v></c><c r="D1" t="s"><v>+1</v></c></row>)",
         {{"", "", "", "rich text"}}},
        {"inline, boolean, error, formula and exponent cells",
         R"(<row><c r="A1" t="inlineStr"><is><t>in</t><t>line</t></is></c><c r="B1" t="b"><v>1</v></c><c r="C1" t="e"><v>#DIV/0!</v></c>)"
         R"(<c r="D1" t="str"><f>A1</f><v>cached</v></c><c r="E1"><v>1.5E-3</v></c></row>)",
         {{"inline", "1", "#DIV/0!", "cached", "1.5E-3"}}},
        {"character references", R"(<row><c r="A1" t="inlineStr"><is><t>Caf&#233; &amp; &#x1F4CA;</t></is></c></row>)",
         {{"Caf\xC3\xA9 & \xF0\x9F\x93\x8A"}}},
        {"namespace prefixes are not understood", R"(<x:row><x:c r="A1"><x:v>1</x:v></x:c></x:row>)", {}},
        {"last column XFD", R"(<row><c r="XFD1"><v>1</v></c></row>)", [] {
             Table t{std::vector<std::string>(16384)};
             t[0][16383] = "1";
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Workbook::readXLSXData(package(sheet(c.sheetData), {{"xl/sharedStrings.xml", strings}})), c.rows);
    }
}

TEST(XlsxReader, RefusesWithItsSentences) {
    auto workbookWith = [](const std::string& inside) {
        return "<workbook xmlns:r=\"r\">" + inside + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    };
    auto relationshipTo = [](const std::string& target) {
        return "<Relationships><Relationship Id=\"rId1\" Target=\"" + target + "\"/></Relationships>";
    };
    const std::string body = sheet(R"(<row><c r="A1"><v>1</v></c></row>)");
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"1904 dates as true", package(body, {}, workbookWith(R"(<workbookPr date1904="true"/>)")),
         "1904-date workbooks need conversion to the 1900 date system or CSV."},
        {"1904 dates as 1", package(body, {}, workbookWith(R"(<workbookPr date1904="1"/>)")),
         "1904-date workbooks need conversion to the 1900 date system or CSV."},
        {"1900 dates as 0", package(body, {}, workbookWith(R"(<workbookPr date1904="0"/>)")), "accepted"},
        {"1900 dates as false", package(body, {}, workbookWith(R"(<workbookPr date1904="false"/>)")), "accepted"},
        {"no sheet id", package(body, {}, "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"), "No readable worksheet."},
        {"sheet id without relationship", package(body, {}, workbookXML, relationshipTo("x").replace(19, 4, "rId9")),
         "No readable worksheet."},
        {"absolute target", package(body, {}, workbookXML, relationshipTo("/xl/worksheets/sheet1.xml")), "accepted"},
        {"target above the folder", package(body, {}, workbookXML, relationshipTo("../sheet1.xml")), "Unsafe worksheet path."},
        {"target through a parent", package(body, {}, workbookXML, relationshipTo("worksheets/../x.xml")), "Unsafe worksheet path."},
        {"missing worksheet", package(body, {}, workbookXML, relationshipTo("worksheets/sheet9.xml")),
         "Unreadable or oversized XLSX component: xl/worksheets/sheet9.xml"},
        {"document type", package("<!DOCTYPE worksheet>" + body), "Malformed workbook XML."},
        {"entity expansion",
         package(R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                 R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>&b;&b;&b;</t></is></c></row></sheetData></worksheet>)"),
         "Malformed workbook XML."},
        {"undefined entity", package(sheet(R"(<row><c t="inlineStr"><is><t>&nbsp;</t></is></c></row>)")), "Malformed workbook XML."},
        {"broken XML", package("<worksheet><sheetData><row></sheetData>"), "Malformed workbook XML."},
        {"empty part", package(""), "Malformed workbook XML."},
        {"cell beyond XFD", package(sheet(R"(<row><c r="XFE1"><v>1</v></c></row>)")),
         "The worksheet has a cell beyond its last column (XFD)."},
        {"column letters that would overflow", package(sheet(R"(<row><c r="ZZZZZZZZZZZZZZZZ1"><v>1</v></c></row>)")),
         "The worksheet has a cell beyond its last column (XFD)."},
        {"not a ZIP archive", std::string(2000, 'x'), "Unreadable or oversized XLSX component: xl/workbook.xml"},
        {"compound file (encrypted workbook)", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4000, '\0'),
         "Unreadable or oversized XLSX component: xl/workbook.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.bytes), c.message);
    }
}

TEST(XlsxReader, ChecksTheDirectoryBeforeExtractingAnything) {
    const std::string body = sheet(R"(<row><c r="A1"><v>1</v></c></row>)");
    // Sizes summing to exactly 100,000,000 pass; one byte more is refused.
    std::string archive = package(body, {{"xl/media/big.bin", "x"}});
    const std::size_t big = directoryHeader(archive, "xl/media/big.bin");
    std::uint32_t others = 0;
    for (const char* name : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"})
        others += Bytes::u32(archive, directoryHeader(archive, name) + 24);
    patch32(archive, big + 24, 100'000'000 - others);
    EXPECT_EQ(refusal(archive), "accepted");
    patch32(archive, big + 24, 100'000'001 - others);
    EXPECT_EQ(refusal(archive), "Expanded workbook exceeds 100 MB.");

    // Any member flagged as encrypted refuses the workbook, even one never read.
    std::string encrypted = package(body, {{"docProps/app.xml", "<x/>"}});
    encrypted[directoryHeader(encrypted, "docProps/app.xml") + 8] = 1;
    EXPECT_EQ(refusal(encrypted), "Encrypted workbook: save an unencrypted copy first.");

    // A member whose data happens to hold a directory signature and a huge size is data,
    // not a directory header.
    std::string lookalike("PK\x01\x02", 4);
    lookalike += std::string(20, '\0') + std::string("\xFF\xFF\xFF\xFF", 4) + std::string(40, '\0');
    EXPECT_EQ(refusal(package(body, {{"xl/media/image1.bin", lookalike}})), "accepted");
}

TEST(XlsxReader, TreatsSharedStringsByWhatWentWrong) {
    const std::string body = sheet(R"(<row><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row>)");
    // Missing: read without shared strings.
    EXPECT_EQ(Workbook::readXLSXData(package(body)), (Table{{"", "2"}}));

    // Damaged: its own message, not silently empty cells.
    std::string damaged = package(body, {{"xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>"}});
    patch32(damaged, directoryHeader(damaged, "xl/sharedStrings.xml") + 16, 0x12345678);  // CRC
    EXPECT_EQ(refusal(damaged), "Unreadable or oversized XLSX component: xl/sharedStrings.xml");

    // Too large: the part limit of 100,000,000 bytes, met while inflating (the directory
    // understates the size, so only the inflating can tell).
    const std::string huge = "<sst>" + std::string(100'000'000, ' ') + "</sst>";
    EXPECT_EQ(refusal(withDeflated({{"xl/workbook.xml", workbookXML},
                                    {"xl/_rels/workbook.xml.rels", relationshipsXML},
                                    {"xl/worksheets/sheet1.xml", body},
                                    {"xl/sharedStrings.xml", huge}},
                                   "xl/sharedStrings.xml", 1000)),
              "Oversized XLSX component: xl/sharedStrings.xml");

    // Malformed XML in it is passed on.
    EXPECT_EQ(refusal(package(body, {{"xl/sharedStrings.xml", "<sst><si>"}})), "Malformed workbook XML.");
}

TEST(XlsxReader, RefusesASheetOfFarApartCellsBeforeItExhaustsMemory) {
    std::string rows;
    for (int r = 1; r <= 700; ++r) rows += "<row><c r=\"XFD" + std::to_string(r) + "\"><v>1</v></c></row>";
    EXPECT_EQ(refusal(package(sheet(rows))), "The worksheet is too large to import.");
}

// Every cell pointing at one long shared string holds its own copy: counted against a
// budget of a small multiple of the file, and refused past it.
TEST(XlsxReader, RefusesSharedStringsThatExpandFarPastTheFile) {
    const std::string tooLarge = "The worksheet is too large to import.";
    EXPECT_EQ(refusal(testfiles::readFile(testfiles::fixture("workbooks/expansion-shared-string.xlsx"))), tooLarge);

    auto copies = [](int count) {
        std::string rows;
        for (int r = 1; r <= count; ++r) rows += "<row><c t=\"s\"><v>0</v></c></row>";
        return sheet(rows);
    };
    const std::string strings = "<sst><si><t>" + std::string(100'000, 'x') + "</t></si></sst>";
    struct Case {
        const char* name;
        std::string bytes;
        std::string result;
    };
    const Case cases[] = {
        {"2,000 copies of a 100,000-character string, deflated",
         withDeflated({{"xl/workbook.xml", workbookXML},
                       {"xl/_rels/workbook.xml.rels", relationshipsXML},
                       {"xl/worksheets/sheet1.xml", copies(2000)},
                       {"xl/sharedStrings.xml", strings}},
                      "xl/sharedStrings.xml"),
         tooLarge},
        // Stored, the file is as large as one copy: a few copies still read.
        {"3 copies, stored", package(copies(3), {{"xl/sharedStrings.xml", strings}}), "accepted"},
        {"300 copies, stored", package(copies(300), {{"xl/sharedStrings.xml", strings}}), tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.bytes), c.result);
    }
}

TEST(XlsxReader, ExtractsExactlyTheNamedMemberWithinItsLimit) {
    TemporaryFolder folder;
    const std::string text = "0123456789";
    testfiles::writeFile(folder / "a.xlsx", withDeflated({{"xl/a.xml", text}, {"xl/b.xml", "other"}}, "xl/a.xml"));
    EXPECT_EQ(Workbook::entry(folder / "a.xlsx", "xl/a.xml", 10), text);
    auto message = [&](const std::string& path, std::uint64_t limit) {
        try {
            Workbook::entry(folder / "a.xlsx", path, limit);
        } catch (const AppError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message("xl/a.xml", 9), "Oversized XLSX component: xl/a.xml");
    // Names are never patterns or options.
    for (const char* path : {"xl/*.xml", "xl/?.xml", "-x", "XL/A.XML", "xl/a.xml "})
        EXPECT_EQ(message(path, 100), std::string("Unreadable or oversized XLSX component: ") + path);

    // A deflated member cut short is unreadable.
    std::string cut = withDeflated({{"xl/a.xml", std::string(5000, 'q') + text}}, "xl/a.xml");
    const std::size_t header = directoryHeader(cut, "xl/a.xml");
    const std::uint32_t compressed = Bytes::u32(cut, header + 20);
    patch32(cut, header + 20, compressed / 2);
    testfiles::writeFile(folder / "cut.xlsx", cut);
    try {
        Workbook::entry(folder / "cut.xlsx", "xl/a.xml", 1 << 20);
        ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), "Unreadable or oversized XLSX component: xl/a.xml");
    }
}
