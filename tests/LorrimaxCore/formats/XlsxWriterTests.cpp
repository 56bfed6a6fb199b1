#include <gtest/gtest.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/model/Bytes.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxCore/formats/ZipArchive.hpp"
#include "TestFiles.hpp"
#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Json.hpp"

using namespace wexlet;
using wexlet::testfiles::TemporaryFolder;

namespace {

constexpr const char* declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The parts of a written workbook, by path, in archive order.
std::vector<std::pair<std::string, std::string>> parts(const std::string& archiveBytes) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto archive = ZipArchive::open(archiveBytes);
    if (!archive) return out;
    for (const auto& member : archive->members()) out.emplace_back(member.name, archive->extract(member, 1u << 30).bytes);
    return out;
}

std::string written(const std::vector<Workbook::Sheet>& sheets) {
    TemporaryFolder folder;
    Workbook::write(sheets, folder / "out.xlsx");
    return testfiles::readFile(folder / "out.xlsx");
}

std::string sheetData(const std::string& worksheetXML) {
    const auto start = worksheetXML.find("<sheetData>");
    const auto end = worksheetXML.find("</sheetData>");
    return worksheetXML.substr(start + 11, end - start - 11);
}

std::string workbookSheets(const std::string& workbookXML) {
    const auto start = workbookXML.find("<sheets>");
    const auto end = workbookXML.find("</sheets>");
    return workbookXML.substr(start + 8, end - start - 8);
}

// Python's zipfile reads every entry of the archive and checks its size and checksum: "ok",
// or what it found.
std::string anotherReadersCheck(const std::filesystem::path& archive) {
    int status = 0;
    const std::string output = testfiles::run(
        "/usr/bin/python3 -c 'import sys, zipfile; bad = zipfile.ZipFile(sys.argv[1]).testzip(); "
        "print(\"ok\" if bad is None else bad)' '" + archive.string() + "' 2>&1",
        status);
    return status == 0 && output == "ok\n" ? "ok" : output;
}

}  // namespace

TEST(XlsxWriter, WritesTheSmallestPackageInPartOrder) {
    const auto package = parts(written({{"Transactions", {{"Date", "Amount"}, {"2024-08-15", "-12.34"}}}, {"Notes", {}}}));
    ASSERT_EQ(package.size(), 6u);
    const char* names[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
    for (std::size_t k = 0; k < package.size(); ++k) EXPECT_EQ(package[k].first, names[k]);

    EXPECT_EQ(package[0].second,
              std::string(declaration) +
                  R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                  R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                  R"(<Default Extension="xml" ContentType="application/xml"/>)"
                  R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
                  R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
                  R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
                  R"(</Types>)");
    EXPECT_EQ(package[1].second,
              std::string(declaration) +
                  R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                  R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
                  R"(</Relationships>)");
    EXPECT_EQ(package[2].second,
              std::string(declaration) +
                  R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                  R"(<sheets><sheet name="Transactions" sheetId="1" r:id="rId1"/><sheet name="Notes" sheetId="2" r:id="rId2"/></sheets></workbook>)");
    EXPECT_EQ(package[3].second,
              std::string(declaration) +
                  R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                  R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
                  R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
                  R"(</Relationships>)");
    EXPECT_EQ(package[4].second,
              std::string(declaration) +
                  R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                  R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" state="frozen"/></sheetView></sheetViews>)"
                  R"(<cols><col min="1" max="30" width="22" customWidth="1"/></cols><sheetData>)"
                  R"(<row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve">Date</t></is></c>)"
                  R"(<c r="B1" t="inlineStr"><is><t xml:space="preserve">Amount</t></is></c></row>)"
                  R"(<row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve">2024-08-15</t></is></c><c r="B2"><v>-12.34</v></c></row>)"
                  R"(</sheetData></worksheet>)");
    // A sheet without rows keeps the frozen pane and the widths.
    EXPECT_NE(package[5].second.find(R"(<pane ySplit="1" topLeftCell="A2" state="frozen"/>)"), std::string::npos);
    EXPECT_EQ(sheetData(package[5].second), "");
}

// Every entry is deflated, so a workbook is small enough to send; both headers of an
// entry agree, and its data inflates to bytes of the recorded size and checksum.
TEST(XlsxWriter, DeflatesEntriesWithMatchingHeaders) {
    const std::string archive = written({{"A", {{"x"}}}, {"B", {{"y"}}}});
    using Bytes::u16;
    using Bytes::u32;
    const std::size_t end = archive.size() - 22;
    ASSERT_EQ(u32(archive, end), 0x06054B50u);
    EXPECT_EQ(u16(archive, end + 8), 6);
    EXPECT_EQ(u16(archive, end + 10), 6);
    EXPECT_EQ(u16(archive, end + 20), 0);
    std::size_t at = u32(archive, end + 16);
    EXPECT_EQ(at + u32(archive, end + 12), end);
    const auto opened = ZipArchive::open(archive);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->members().size(), 6u);
    std::size_t expectedLocal = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(u32(archive, at), 0x02014B50u);
        const std::size_t local = u32(archive, at + 42);
        EXPECT_EQ(local, expectedLocal);  // entries follow each other in list order
        ASSERT_EQ(u32(archive, local), 0x04034B50u);
        // Version, flags, method, time, date, CRC, sizes and name length agree.
        EXPECT_EQ(archive.substr(local + 4, 26), archive.substr(at + 6, 26));
        EXPECT_EQ(u16(archive, at + 6), 20);  // version needed: 2.0, deflate
        EXPECT_EQ(u16(archive, at + 8), 0);   // flags: no data descriptor, no encryption
        EXPECT_EQ(u16(archive, at + 10), 8);  // deflated
        EXPECT_EQ(u16(archive, at + 12), 0);  // time
        EXPECT_EQ(u16(archive, at + 14), 0);  // date
        const std::size_t nameLength = u16(archive, at + 28);
        const std::size_t compressed = u32(archive, at + 20);
        const ZipArchive::Extraction inflated = opened->extract(opened->members()[k], 1u << 20);
        ASSERT_EQ(inflated.outcome, ZipArchive::Outcome::ok);
        EXPECT_EQ(inflated.bytes.size(), u32(archive, at + 24));
        EXPECT_EQ(Workbook::crc(inflated.bytes), u32(archive, at + 16));
        expectedLocal = local + 30 + nameLength + compressed;
        at += 46 + nameLength;
    }
    EXPECT_EQ(expectedLocal, u32(archive, end + 16));  // the directory follows the last entry's data
}

TEST(XlsxWriter, TypesCellsAndEscapesText) {
    struct Case {
        const char* text;
        const char* xml;
    };
    const Case cases[] = {
        {"0.00", R"(<c r="A1"><v>0.00</v></c>)"},
        {"-12.34", R"(<c r="A1"><v>-12.34</v></c>)"},
        {"250.99", R"(<c r="A1"><v>250.99</v></c>)"},
        {"12.345", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">12.345</t></is></c>)"},
        {"12.3", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">12.3</t></is></c>)"},
        {"12", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">12</t></is></c>)"},
        {"-.50", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">-.50</t></is></c>)"},
        {"+1.00", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">+1.00</t></is></c>)"},
        {"1,234.50", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">1,234.50</t></is></c>)"},
        {"1.00 ", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">1.00 </t></is></c>)"},
        {"", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"></t></is></c>)"},
        {"a<b>&\"c\"'", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">a&lt;b&gt;&amp;&quot;c&quot;'</t></is></c>)"},
        {"&amp;", R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">&amp;amp;</t></is></c>)"},
        // Characters XML cannot hold would make the file unreadable; they are dropped.
        {"a\x01" "b\x0B\x0C\x1F" "c\td\ne", "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">abc\td\ne</t></is></c>"},
        {"x\xEF\xBF\xBFy\xFFz", "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">xy\xEF\xBF\xBDz</t></is></c>"},
        // A raw carriage return would come back as a line feed: it is written as a reference.
        {"a\rb\r\nc", "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&#13;b&#13;\nc</t></is></c>"},
        {"\r", "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">&#13;</t></is></c>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto package = parts(written({{"S", {{c.text}}}}));
        ASSERT_EQ(package.size(), 5u);
        EXPECT_EQ(sheetData(package[4].second), std::string("<row r=\"1\">") + c.xml + "</row>");
    }
}

TEST(XlsxWriter, PlacesRaggedAndEmptyRows) {
    const auto package = parts(written({{"S", {{"a"}, {}, {"1.00", "b"}}}}));
    EXPECT_EQ(sheetData(package[4].second),
              R"(<row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve">a</t></is></c></row>)"
              R"(<row r="2"></row>)"
              R"(<row r="3"><c r="A3"><v>1.00</v></c><c r="B3" t="inlineStr"><is><t xml:space="preserve">b</t></is></c></row>)");
}

TEST(XlsxWriter, MakesSheetNamesValidBeforeEscaping) {
    struct Case {
        std::string name;
        std::string attribute;
    };
    std::string emoji;
    for (int k = 0; k < 35; ++k) emoji += "\xF0\x9F\x93\x8A";
    const std::string flag = "\xF0\x9F\x87\xA6\xF0\x9F\x87\xBA";  // two code points, one character
    const Case cases[] = {
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
        {"Tax & BAS 2024-25 summary sheet", "Tax &amp; BAS 2024-25 summary sheet"},
        {"Owner's <sheet>", "Owner's &lt;sheet&gt;"},
        // Counted in UTF-16 units: an emoji takes two, and is never split.
        {emoji, emoji.substr(0, 15 * 4)},
        {std::string(30, 'a') + emoji, std::string(30, 'a')},
        {std::string(28, 'a') + flag, std::string(28, 'a')},
        {std::string(27, 'a') + flag, std::string(27, 'a') + flag},
        {"Tab\x01name", "Tabname"},
        // Characters spreadsheet applications refuse in a name, and apostrophes at its ends.
        {"a/b\\c:d*e?f[g]h", "a_b_c_d_e_f_g_h"},
        {"'Quoted'", "_Quoted_"},
        {"''", "__"},
        {std::string(30, 'a') + "'b", std::string(30, 'a') + "_"},
        // Attribute values lose tabs and line breaks to blanks unless written as references.
        {"Tab\tand\nbreak\r", "Tab&#9;and&#10;break&#13;"},
        {"", "Sheet1"},
        {"\x01", "Sheet1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = parts(written({{c.name, {}}}));
        EXPECT_EQ(workbookSheets(package[2].second), "<sheet name=\"" + c.attribute + "\" sheetId=\"1\" r:id=\"rId1\"/>");
    }
}

// Spreadsheet applications compare names without regard to case; a name repeated, or
// made equal by the cut, gets a number within the 31 units.
TEST(XlsxWriter, KeepsSheetNamesUnique) {
    const std::string longName(40, 'a');
    const auto package = parts(written({{"Transactions", {}}, {"TRANSACTIONS", {}}, {"transactions", {}},
                                        {longName, {}}, {longName + "b", {}}, {"Sheet5", {}}, {"", {}}}));
    EXPECT_EQ(workbookSheets(package[2].second),
              "<sheet name=\"Transactions\" sheetId=\"1\" r:id=\"rId1\"/>"
              "<sheet name=\"TRANSACTIONS (2)\" sheetId=\"2\" r:id=\"rId2\"/>"
              "<sheet name=\"transactions (3)\" sheetId=\"3\" r:id=\"rId3\"/>"
              "<sheet name=\"" + std::string(31, 'a') + "\" sheetId=\"4\" r:id=\"rId4\"/>"
              "<sheet name=\"" + std::string(27, 'a') + " (2)\" sheetId=\"5\" r:id=\"rId5\"/>"
              "<sheet name=\"Sheet5\" sheetId=\"6\" r:id=\"rId6\"/>"
              "<sheet name=\"Sheet7\" sheetId=\"7\" r:id=\"rId7\"/>");
}

// A cell holds at most 32,767 UTF-16 units; a longer text is cut there, never inside a
// surrogate pair, after the characters XML cannot hold are dropped and before escaping.
TEST(XlsxWriter, CutsCellsToWhatASpreadsheetHolds) {
    const std::string emoji = "\xF0\x9F\x93\x8A";
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
        std::size_t cut;
    };
    const Case cases[] = {
        {"at the limit", std::string(32767, 'a'), std::string(32767, 'a'), 0},
        {"one over", std::string(32768, 'a'), std::string(32767, 'a'), 1},
        {"a pair across the limit", std::string(32766, 'a') + emoji, std::string(32766, 'a'), 1},
        {"a pair ending at the limit", std::string(32765, 'a') + emoji, std::string(32765, 'a') + emoji, 0},
        {"dropped characters do not count", std::string(32767, 'a') + "\x01\x02", std::string(32767, 'a'), 0},
        {"escaped characters count once", std::string(32767, '&') + "&", std::string(32767, '&'), 1},
        {"two-byte characters count once", std::string(20000, 'a') + [] {
             std::string e;
             for (int k = 0; k < 13000; ++k) e += "\xC3\xA9";
             return e;
         }(), "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        EXPECT_EQ(Workbook::write({{"S", {{c.text, c.text}}}}, folder / "out.xlsx"), 2 * c.cut);
        const auto package = parts(testfiles::readFile(folder / "out.xlsx"));
        const std::string data = sheetData(package[4].second);
        const std::string open = "<t xml:space=\"preserve\">";
        const std::size_t start = data.find(open) + open.size();
        const std::string first = data.substr(start, data.find("</t>") - start);
        if (c.kept.empty()) {
            EXPECT_EQ(first.size(), 20000 + 2 * 12767u);
        } else {
            std::string escaped;
            for (char ch : c.kept) escaped += ch == '&' ? std::string("&amp;") : std::string(1, ch);
            EXPECT_EQ(first, escaped);
        }
    }
    EXPECT_EQ(Workbook::cutCellsNotice(0), "");
    EXPECT_EQ(Workbook::cutCellsNotice(1), ". 1 cell was cut to 32,767 characters, the most a spreadsheet cell holds.");
    EXPECT_EQ(Workbook::cutCellsNotice(3), ". 3 cells were cut to 32,767 characters, the most a spreadsheet cell holds.");
}

// Wider rows or longer sheets would lose cells in every spreadsheet application: refused
// before anything is written.
TEST(XlsxWriter, RefusesRowsASpreadsheetCannotHold) {
    TemporaryFolder folder;
    const auto destination = folder / "out.xlsx";
    auto refusal = [&](const Table& rows) {
        try {
            Workbook::write({{"Fine", {{"x"}}}, {"S", rows}}, destination);
        } catch (const AppError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(refusal({std::vector<std::string>(16384, "x")}), "accepted");
    std::filesystem::remove(destination);
    EXPECT_EQ(refusal({{"a"}, std::vector<std::string>(16385)}),
              "A worksheet row has more than 16,384 cells, more than a spreadsheet can hold.");
    EXPECT_EQ(refusal(Table(1'048'577)), "A worksheet has more than 1,048,576 rows, more than a spreadsheet can hold.");
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(XlsxWriter, EmptySheetListGivesTheFourFixedParts) {
    const auto package = parts(written({}));
    ASSERT_EQ(package.size(), 4u);
    EXPECT_EQ(workbookSheets(package[2].second), "");
}

TEST(XlsxWriter, ColumnLettersAndChecksums) {
    const std::pair<std::int64_t, const char*> columns[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [index, text] : columns) EXPECT_EQ(Workbook::letters(index), text);
    EXPECT_EQ(Workbook::crc(""), 0u);
    EXPECT_EQ(Workbook::crc("123456789"), 0xCBF43926u);
    EXPECT_EQ(Workbook::crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(XlsxWriter, ReplacesAtomicallyAndFailsCleanly) {
    TemporaryFolder folder;
    const auto destination = folder / "out.xlsx";
    testfiles::writeFile(destination, "old contents");
    Workbook::write({{"S", {{"new"}}}}, destination);
    EXPECT_EQ(testfiles::readFile(destination).substr(0, 2), "PK");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);

    const auto missing = folder / "no such folder" / "out.xlsx";
    EXPECT_THROW(Workbook::write({{"S", {{"x"}}}}, missing), std::filesystem::filesystem_error);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);
}

TEST(XlsxWriter, RefusesMoreEntriesThanTheZipFormatHolds) {
    std::vector<Workbook::Entry> entries(65536, Workbook::Entry{"x", ""});
    try {
        Workbook::zip(entries);
        ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), "The workbook is too large to save as an XLSX file.");
    }
    entries.pop_back();
    EXPECT_NO_THROW(Workbook::zip(entries));
}

// Another program reads every sheet name and cell back.
TEST(XlsxWriter, OpensInOpenpyxl) {
    TemporaryFolder folder;
    const auto destination = folder / "export.xlsx";
    const std::vector<Workbook::Sheet> sheets = {
        {"Transactions",
         {{"Date", "Description", "Amount", "Notes"},
          {"2024-08-15", "WOOLWORTHS 1234 SYDNEY", "-45.10", "Caf\xC3\xA9 & <b>\"quoted\"</b>"},
          {"2024-08-16", "Salary", "2500.00", "  leading and trailing  "},
          {"2024-08-17", "Control\x01" "chars\x1F" "dropped", "12.5", "line\nbreak\ttab"},
          {},
          {"", "", "0.00"}}},
        {"Tax & BAS \xF0\x9F\x93\x8A", {{"Owner's", "=SUM(A1)"}}},
        {"Empty", {}},
    };
    Workbook::write(sheets, destination);

    int status = 0;
    const std::string script = testfiles::fixture("workbooks/read_with_openpyxl.py").string();
    const std::string output = testfiles::run("/usr/bin/python3 '" + script + "' '" + destination.string() + "'", status);
    ASSERT_EQ(status, 0) << output;
    const Json read = Json::parse(output);
    const Json expected = Json::parse(R"json({"sheets":[
        {"name":"Transactions","frozen":"A2","rows":[
            ["Date","Description","Amount","Notes"],
            ["2024-08-15","WOOLWORTHS 1234 SYDNEY",-45.1,"Café & <b>\"quoted\"</b>"],
            ["2024-08-16","Salary",2500.0,"  leading and trailing  "],
            ["2024-08-17","Controlcharsdropped","12.5","line\nbreak\ttab"],
            [null,null,null,null],
            ["","",0.0,null]]},
        {"name":"Tax & BAS 📊","frozen":"A2","rows":[["Owner's","=SUM(A1)"]]},
        {"name":"Empty","frozen":"A2","rows":[]}]})json");
    EXPECT_EQ(read, expected) << read.dump(1);
}

// What spreadsheet applications would change or drop comes back from another program as
// it was written: carriage returns, cut cells, cut, cleaned and unique sheet names.
TEST(XlsxWriter, OpenpyxlReadsBackCellsAndNamesUnchanged) {
    const std::string emoji = "\xF0\x9F\x93\x8A";
    std::string emojiName;
    for (int k = 0; k < 20; ++k) emojiName += emoji;
    struct Case {
        const char* name;
        std::string sheet;
        std::string cell;
        std::string readSheet;
        std::string readCell;
    };
    const Case cases[] = {
        {"carriage return", "CR", "line\rbreak", "CR", "line\rbreak"},
        {"CR LF and a final CR", "CRLF", "a\r\nb\r", "CRLF", "a\r\nb\r"},
        {"a long cell", "Long", std::string(40000, 'x'), "Long", std::string(32767, 'x')},
        {"a pair across the cell limit", "Pair", std::string(32766, 'x') + emoji, "Pair", std::string(32766, 'x')},
        {"refused characters in the name", "a/b\\c:d*e?f[g]", "1", "a_b_c_d_e_f_g_", "1"},
        {"apostrophes at the ends", "'Quoted'", "2", "_Quoted_", "2"},
        {"a name repeated in other case", "cr", "3", "cr (2)", "3"},
        {"a name of emoji", emojiName, "4", emojiName.substr(0, 15 * 4), "4"},
    };
    std::vector<Workbook::Sheet> sheets;
    for (const auto& c : cases) sheets.push_back({c.sheet, {{c.cell}}});
    TemporaryFolder folder;
    const auto destination = folder / "cells.xlsx";
    EXPECT_EQ(Workbook::write(sheets, destination), 2u);

    int status = 0;
    const std::string script = testfiles::fixture("workbooks/read_with_openpyxl.py").string();
    const std::string output = testfiles::run("/usr/bin/python3 '" + script + "' '" + destination.string() + "'", status);
    ASSERT_EQ(status, 0) << output.substr(0, 2000);
    const Json read = Json::parse(output);
    ASSERT_EQ(read["sheets"].size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(read["sheets"][k]["name"], cases[k].readSheet);
        EXPECT_EQ(read["sheets"][k]["rows"], Json::array({Json::array({cases[k].readCell})}));
    }
}

// A sheet is streamed into its entry in pieces of about a megabyte and deflated on the way;
// the entry's header is completed afterwards, and the package reads back whole with
// matching headers, in this program and in others.
TEST(XlsxWriter, StreamsALargeSheetIntoItsEntry) {
    Table rows{{"Date", "Description", "Amount"}};
    for (int k = 0; k < 40000; ++k)
        rows.push_back({"2024-08-15", "EFTPOS WOOLWORTHS " + std::to_string(k) + " SYDNEY \xF0\x9F\x93\x8A", "-12.34"});
    TemporaryFolder folder;
    const auto destination = folder / "large.xlsx";
    Workbook::write({{"Transactions", rows}}, destination);
    const std::string archive = testfiles::readFile(destination);

    const auto opened = ZipArchive::open(archive);
    ASSERT_TRUE(opened);
    const ZipArchive::Member* sheet = opened->find("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(sheet);
    EXPECT_GT(sheet->uncompressedSize, 4u << 20);
    EXPECT_EQ(sheet->method, 8);
    EXPECT_LT(sheet->compressedSize, sheet->uncompressedSize / 8);
    EXPECT_LT(archive.size(), std::size_t{sheet->uncompressedSize} / 8);
    // The local header carries the same checksum and sizes as the directory.
    const std::size_t local = sheet->localHeaderOffset;
    EXPECT_EQ(Bytes::u16(archive, local + 8), 8);
    EXPECT_EQ(Bytes::u32(archive, local + 14), sheet->crc);
    EXPECT_EQ(Bytes::u32(archive, local + 18), sheet->compressedSize);
    EXPECT_EQ(Bytes::u32(archive, local + 22), sheet->uncompressedSize);

    EXPECT_EQ(Workbook::readXLSX(destination), rows);
    EXPECT_EQ(anotherReadersCheck(destination), "ok");
}

// Entries deflated in blocks come back whole at every size around the block boundaries, in
// this program and in Python's zipfile, given whole or in uneven pieces.
TEST(XlsxWriter, DeflatedBlocksJoinIntoOneStreamAtEverySize) {
    constexpr std::size_t block = ZipWriter::blockSize;
    const std::size_t sizes[] = {0, 1, block - 1, block, block + 1, 2 * block, 4 * block, 5 * block + 3, 9 * block + 7};
    std::uint64_t seed = 2463534242ull;
    auto bytesOf = [&](std::size_t size) {
        // Runs of repeated text between random bytes, so matches reach back across blocks.
        std::string out;
        out.reserve(size);
        while (out.size() < size) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            if (seed % 3 == 0)
                out += "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
            else
                out += static_cast<char>(seed >> 24);
        }
        out.resize(size);
        return out;
    };
    std::vector<std::string> contents;
    for (const std::size_t size : sizes) contents.push_back(bytesOf(size));

    TemporaryFolder folder;
    const auto destination = folder / "blocks.zip";
    {
        AtomicFileWriter file(destination);
        ZipWriter zip(file);
        for (std::size_t k = 0; k < contents.size(); ++k) {
            const std::string path = "entry" + std::to_string(k);
            if (k % 2 == 0) {
                zip.add(path, contents[k]);
                continue;
            }
            zip.begin(path);
            for (std::size_t at = 0; at < contents[k].size(); at += 700'001)
                zip.append(std::string_view(contents[k]).substr(at, 700'001));
            zip.end();
        }
        zip.finish();
        file.commit();
    }
    const std::string archive = testfiles::readFile(destination);
    const auto opened = ZipArchive::open(archive);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->members().size(), contents.size());
    for (std::size_t k = 0; k < contents.size(); ++k) {
        SCOPED_TRACE(sizes[k]);
        const ZipArchive::Member& member = opened->members()[k];
        EXPECT_EQ(member.method, 8);
        EXPECT_EQ(member.uncompressedSize, sizes[k]);
        const ZipArchive::Extraction inflated = opened->extract(member, 1u << 30);
        ASSERT_EQ(inflated.outcome, ZipArchive::Outcome::ok);
        EXPECT_TRUE(inflated.bytes == contents[k]);
    }
    EXPECT_EQ(anotherReadersCheck(destination), "ok");
}

// A disk that fills part-way through the sheet leaves the previous file and nothing else.
TEST(XlsxWriter, AFullDiskMidSheetLeavesThePreviousFile) {
    Table rows;
    // Texts that deflate poorly, so the sheet's entry stays larger than the point of failure.
    std::uint64_t seed = 88172645463325252ull;
    for (int k = 0; k < 40000; ++k) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        rows.push_back({"row " + std::to_string(seed), "-1.00"});
    }
    TemporaryFolder folder;
    const auto destination = folder / "out.xlsx";
    constexpr std::uint64_t failAfter = 300'000;
    Workbook::write({{"S", rows}}, folder / "whole.xlsx");
    ASSERT_GT(std::filesystem::file_size(folder / "whole.xlsx"), 2 * failAfter);
    std::filesystem::remove(folder / "whole.xlsx");

    testfiles::writeFile(destination, "old contents");
    DiskWrites::failAfter(failAfter);
    EXPECT_THROW(Workbook::write({{"S", rows}}, destination), std::filesystem::filesystem_error);
    DiskWrites::heal();
    EXPECT_EQ(testfiles::readFile(destination), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);
}
