#pragma once
// Reading back a written workbook with an independent reader: openpyxl under Debian's
// interpreter. Store and application tests share it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestFiles.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet::testing {

// Every sheet of a workbook as openpyxl (Debian's interpreter) reads it:
// [[name, [[cell, ...], ...]], ...], cells as text ("" for empty ones).
inline Json workbookCells(const std::filesystem::path& book) {
    const auto script = std::filesystem::temp_directory_path() / ("wexlet-read-" + UUID::random().text() + ".py");
    const auto output = script.string() + ".json";
    testfiles::writeFile(script, R"(
import json, sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
print(json.dumps([[ws.title, [["" if c is None else str(c) for c in r] for r in ws.iter_rows(values_only=True)]]
                  for ws in wb.worksheets]))
)");
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + book.string() + "' > '" + output + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    const std::string text = testfiles::readFile(output);
    std::filesystem::remove(script);
    std::filesystem::remove(output);
    return Json::parse(text.empty() ? "null" : text);
}

}  // namespace wexlet::testing
