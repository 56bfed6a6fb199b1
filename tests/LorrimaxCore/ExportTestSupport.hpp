#pragma once
// Shared builders and real-reader helpers of the export tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Json.hpp"
#include "TestFiles.hpp"

namespace exports_test {

using namespace wexlet;

inline Transaction row(std::int64_t amount, Date date, TransactionKind kind = TransactionKind::purchase,
                       std::vector<std::string> tags = {"Business"}) {
    Transaction t;
    t.source.amount = amount;
    t.source.date = date;
    t.source.filename = "statement.csv";
    t.source.description = "CARD PURCHASE";
    t.source.account = "Cheque";
    t.merchant = "Merchant";
    t.currency = "AUD";
    t.kind = kind;
    t.tags = std::move(tags);
    t.modifiedAt = Date{700000000};
    return t;
}

inline Date day(int y, int m, int d) { return Calendar::date(y, m, d); }

using TempFolder = wexlet::testfiles::TemporaryFolder;
using wexlet::testfiles::readFile;
using wexlet::testfiles::writeFile;

// Runs a Python script with Debian's interpreter (which has openpyxl) and returns its
// standard output parsed as JSON; the test fails when the script fails.
inline Json python(const std::string& script, const std::vector<std::string>& args) {
    TempFolder scratch;
    const auto scriptPath = scratch / "reader.py";
    const auto outputPath = scratch / "out.json";
    writeFile(scriptPath, script);
    std::string command = "/usr/bin/python3 '" + scriptPath.string() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " > '" + outputPath.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    const std::string text = readFile(outputPath);
    return Json::parse(text.empty() ? "null" : text);
}

// Every sheet of an XLSX workbook, as openpyxl reads it: [[name, [[cell, ...], ...]], ...],
// numbers as numbers and empty cells as null.
inline Json workbook(const std::filesystem::path& path) {
    static const char* script = R"(
import json, sys
from openpyxl import load_workbook
wb = load_workbook(open(sys.argv[1], "rb"))  # any file name, as a spreadsheet program would open it
out = []
for ws in wb.worksheets:
    rows = [list(r) for r in ws.iter_rows(values_only=True)]
    out.append([ws.title, rows, ws.freeze_panes])
print(json.dumps(out, default=str))
)";
    return python(script, {path.string()});
}

// The rows of a CSV file, as Python's csv module reads them.
inline Json csvRows(const std::filesystem::path& path) {
    static const char* script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    print(json.dumps([row for row in csv.reader(f)]))
)";
    return python(script, {path.string()});
}

// Sheet names of a workbook read back, in order.
inline std::vector<std::string> sheetNames(const Json& book) {
    std::vector<std::string> names;
    for (const auto& sheet : book) names.push_back(sheet[0].get<std::string>());
    return names;
}

inline const Json& sheet(const Json& book, const std::string& name) {
    for (const auto& s : book)
        if (s[0].get<std::string>() == name) return s[1];
    static const Json none = Json::array();
    ADD_FAILURE() << "no sheet " << name;
    return none;
}

// A cell read back by openpyxl as the text it was written from: numbers in the money
// form, empty cells as "".
inline std::string cellText(const Json& cell) {
    if (cell.is_null()) return "";
    if (cell.is_string()) return cell.get<std::string>();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", cell.get<double>());
    return buffer;
}

// A whole sheet's rows as texts.
inline std::vector<std::vector<std::string>> sheetTexts(const Json& rows) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) {
        std::vector<std::string> cells;
        for (const auto& c : r) cells.push_back(cellText(c));
        // openpyxl pads short rows to the sheet's width; trailing empties carry nothing.
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        out.push_back(std::move(cells));
    }
    return out;
}

}  // namespace exports_test
