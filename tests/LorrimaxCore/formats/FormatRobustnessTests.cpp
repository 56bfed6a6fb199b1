// Damaged and crafted files: every reader either reads them or refuses them with a
// sentence; nothing else may happen (the sanitizer build checks memory as well).
#include <gtest/gtest.h>

#include <random>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/formats/LegacyXLS.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxCore/formats/ZipArchive.hpp"
#include "TestFiles.hpp"

using namespace wexlet;

namespace {

// A few random edits: overwritten bytes, a cut, a repeated or removed stretch.
std::string mutated(std::string bytes, std::mt19937& random) {
    // An empty string has no position to edit, and random() % 0 would be undefined.
    if (bytes.empty()) return bytes;
    const int edits = 1 + static_cast<int>(random() % 4);
    // A removal or a cut at position 0 can empty the string midway, so emptiness is tested again
    // before another position is drawn.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        // The stretch is 1 to 64 bytes and never runs past the end: with 100 bytes and a position
        // of 90, the length is 1 to 10.
        const std::size_t length = 1 + random() % std::min<std::size_t>(64, bytes.size() - at);
        switch (random() % 5) {
            case 0: bytes[at] = static_cast<char>(random()); break;
            // Flips a single bit, a smaller change than the overwritten byte above.
            case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
            case 2: bytes.erase(at, length); break;
            case 3: bytes.insert(at, bytes.substr(at, length)); break;
            case 4: bytes.resize(at); break;
        }
    }
    return bytes;
}

// Takes the reader as a callable so that all formats share one rule: returning or throwing
// AppError passes, another standard exception fails the test. What was read is not looked at.
template <class Read>
void expectReadOrRefused(const std::string& bytes, Read read) {
    try {
        read(bytes);
    } catch (const AppError&) {
        // a refusal with a sentence
    } catch (const std::exception& error) {
        FAIL() << "unexpected failure: " << error.what();
    }
}

}  // namespace

TEST(FormatRobustness, XlsxReaderSurvivesDamagedArchivesAndParts) {
    // A fixed seed gives the same edits on each run, so a failing round can be repeated.
    std::mt19937 random(20240815);
    for (const char* name : {"workbooks/statement-libreoffice.xlsx", "workbooks/statement-openpyxl.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string original = testfiles::readFile(testfiles::fixture(name));
        // The archive itself.
        for (int k = 0; k < 600; ++k)
            expectReadOrRefused(mutated(original, random), [](const std::string& b) { Workbook::readXLSXData(b); });
        // Damaged XML inside an intact archive.
        const auto archive = ZipArchive::open(original);
        // Stops the test here if the fixture did not open, because the next lines dereference the
        // archive.
        ASSERT_TRUE(archive);
        std::vector<Workbook::Entry> entries;
        for (const auto& member : archive->members()) entries.push_back({member.name, archive->extract(member, 1 << 24).bytes});
        for (int k = 0; k < 1500; ++k) {
            // Each round starts from a fresh copy, so damage does not build up and a failure comes
            // from one part only.
            auto damaged = entries;
            auto& part = damaged[random() % damaged.size()];
            part.bytes = mutated(part.bytes, random);
            // Zipping again after the edit keeps the container consistent, so the damage reaches
            // the code that reads the parts.
            expectReadOrRefused(Workbook::zip(damaged), [](const std::string& b) { Workbook::readXLSXData(b); });
        }
    }
}

TEST(FormatRobustness, LegacyReaderSurvivesDamagedFiles) {
    std::mt19937 random(19970101);
    for (const char* name : {"workbooks/statement-libreoffice.xls", "workbooks/formula-libreoffice.xls"}) {
        SCOPED_TRACE(name);
        const std::string original = testfiles::readFile(testfiles::fixture(name));
        // The edits hit raw bytes of the whole file, with no second stage for inner parts as in
        // the test above.
        for (int k = 0; k < 3000; ++k) expectReadOrRefused(mutated(original, random), [](const std::string& b) { LegacyXLS::read(b); });
    }
}

TEST(FormatRobustness, CsvReaderSurvivesArbitraryText) {
    std::mt19937 random(42);
    const std::string original = testfiles::readFile(testfiles::fixture("statements/debit-credit-bom.csv"));
    // An edit can leave a quote open or split a multi-byte character; the first may be refused,
    // and neither may cause another kind of exception.
    for (int k = 0; k < 3000; ++k) expectReadOrRefused(mutated(original, random), [](const std::string& b) { CSV::parse(b); });
}
