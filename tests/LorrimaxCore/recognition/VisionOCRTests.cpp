#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/recognition/VisionOCR.hpp"
#include "WexletCompanion/Uuid.hpp"

using namespace wexlet;
namespace fs = std::filesystem;

namespace {

fs::path fixture(const char* name) { return fs::path(WEXLET_RECEIPT_FIXTURES) / name; }

std::optional<Date> day(int y, int m, int d) { return Calendar::date(y, m, d); }

// Files made for one test: copies under other names, cut-off and empty files.
class ScratchFolder {
public:
    ScratchFolder() : root_(fs::temp_directory_path() / ("wexlet-ocr-" + UUID::random().text())) { fs::create_directories(root_); }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path copy(const fs::path& from, const char* name, std::uintmax_t keepBytes = UINTMAX_MAX) const {
        std::ifstream in(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (keepBytes < bytes.size()) bytes.resize(keepBytes);
        return write(name, bytes);
    }
    fs::path write(const char* name, const std::string& bytes) const {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
        return root_ / name;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

std::string thrown(const fs::path& file) {
    try {
        VisionOCR::extract(file);
    } catch (const AppError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// ---- Picking the values from a text ----

TEST(ReceiptValues, TotalAndGSTComeFromTheLastMatchingLine) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> amount, gst;
    };
    const Case cases[] = {
        {"Subtotal 10.00\nGST 1.00\nTotal $11.00", 1100, 100},
        // Only the last total line counts, even when it has no amount and an earlier one does.
        {"Total 12.00\nGST 1.20\nTotal due", std::nullopt, 120},
        {"Subtotal 10.00\nSUBTOTAL 12.00", std::nullopt, std::nullopt},
        {"Total 2 items 11.00", 1100, std::nullopt},
        {"TOTAL 1,234.50", 123450, std::nullopt},
        // The right-hand amount of a line; a minus sign is not part of it.
        {"Total 11.00 15.00", 1500, std::nullopt},
        {"Total -$5.00", 500, std::nullopt},
        // Amounts need two decimals, and a match Money.parse refuses gives nothing.
        {"Total 11", std::nullopt, std::nullopt},
        {"Total 11.5", std::nullopt, std::nullopt},
        {"Total 1,23.45", std::nullopt, std::nullopt},
        // The last GST line stops the search, amount or not.
        {"GST 3.35\nGST reg. no. 12", std::nullopt, std::nullopt},
        {"Total 11.00\nIncludes gst of $1.00", 1100, 100},
        // Both rules read a line mentioning both words.
        {"GST 1.00\nTotal incl. GST 11.00", 1100, 1100},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto picked = VisionOCR::pickValues(c.text);
        EXPECT_EQ(picked.amount, c.amount);
        EXPECT_EQ(picked.gst, c.gst);
    }
}

TEST(ReceiptValues, DateIsTheFirstMatchWhenDayParseAcceptsIt) {
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    const Case cases[] = {
        {"Receipt\nDate: 15/08/2024", day(2024, 8, 15)},
        {"Issued 2024-08-15 10:31", day(2024, 8, 15)},
        {"1/2/24 sale", day(2024, 2, 1)},
        // A first match in month/day order is refused, and the later date is not tried.
        {"08/15/2024\nPaid 16/08/2024", std::nullopt},
        // Digits run into letters or further digits: no word boundary, no date.
        {"Ref 123/08/2024", std::nullopt},
        {"No date here 15.08.2024", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VisionOCR::pickValues(c.text).date, c.date);
    }
}

TEST(ReceiptValues, MerchantAndABNAreWholeLinesAsWritten) {
    struct Case {
        const char* text;
        const char* merchant;
        const char* abn;
    };
    const Case cases[] = {
        {"Corner Hardware\nabn 51 824 753 556\nABN 11 000 000 000", "Corner Hardware", "abn 51 824 753 556"},
        // Empty lines are dropped, but a line of spaces is a line and is kept untrimmed.
        {"\n\n   \nCorner Hardware", "   ", ""},
        {"\r\n  Café Nero  \r\nTotal 5.00", "  Café Nero  ", ""},
        // Every newline character ends a line: NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR, form feed.
        {"Shop\u2028ABN 1\u2029x", "Shop", "ABN 1"},
        {"Shop\u0085Tabn\fx", "Shop", "Tabn"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto picked = VisionOCR::pickValues(c.text);
        EXPECT_EQ(picked.merchant, c.merchant);
        EXPECT_EQ(picked.abn, c.abn);
    }
}

// A text layer can hold a whole page as one line; a long run of digits is read in one pass.
TEST(ReceiptValues, ALongLineOfDigitsIsReadPromptly) {
    const std::string text = "Total " + std::string(200'000, '1') + " 11.00\nGST " + std::string(200'000, ',') + "1.00";
    const auto start = std::chrono::steady_clock::now();
    const auto picked = VisionOCR::pickValues(text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(picked.amount, 1100);
    EXPECT_EQ(picked.gst, 100);
}

TEST(ReceiptValues, TextIsKeptAsGiven) {
    const std::string text = "\nShop\r\n\nTotal 5.00\n";
    EXPECT_EQ(VisionOCR::pickValues(text).text, text);
}

// ---- Reading files ----

TEST(ReceiptReading, RecognisesTheValuesOfARenderedReceipt) {
    // One receipt as phone pictures, scans and PDFs: the picked values must all come through.
    const char* files[] = {"receipt.png",          "receipt.jpg",           "receipt.heic", "receipt.tif",
                           "receipt-sideways.jpg", "receipt-sideways.heic", "scanned.pdf",  "numbered-scan.pdf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto read = VisionOCR::extract(fixture(name));
        EXPECT_EQ(read.merchant, "CORNER HARDWARE PTY LTD");
        EXPECT_EQ(read.abn, "ABN 51 824 753 556");
        EXPECT_EQ(read.date, day(2024, 8, 15));
        EXPECT_EQ(read.amount, 3690);
        EXPECT_EQ(read.gst, 335);
        // Only the first image of a TIFF is read; its second page holds another total.
        EXPECT_EQ(read.text.find("99.99"), std::string::npos);
    }
}

TEST(ReceiptReading, ReadsOnSeveralThreadsAtOnce) {
    // Callers read receipts on background threads; each thread has its own engine.
    const char* files[] = {"receipt.png", "scanned.pdf", "receipt.heic"};
    std::vector<std::optional<std::int64_t>> totals(3);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < totals.size(); ++i)
        readers.emplace_back([&, i] { totals[i] = VisionOCR::extract(fixture(files[i])).amount; });
    for (auto& reader : readers) reader.join();
    for (const auto& total : totals) EXPECT_EQ(total, 3690);
}

TEST(ReceiptReading, ARecognizerFailureIsPassedOnWhole) {
    // A thread whose engine cannot find its model: the engine's own sentence comes out, and no
    // partial text of the pages before it.
    const char* installed = std::getenv("TESSDATA_PREFIX");
    const std::string previous = installed ? installed : "";
    setenv("TESSDATA_PREFIX", "/nonexistent/tessdata/", 1);
    std::string image, pdf;
    std::thread([&] {
        image = thrown(fixture("receipt.png"));
        pdf = thrown(fixture("numbered-scan.pdf"));
    }).join();
    if (installed)
        setenv("TESSDATA_PREFIX", previous.c_str(), 1);
    else
        unsetenv("TESSDATA_PREFIX");
    const char* sentence = "Text recognition is unavailable because the English language data could not be loaded.";
    EXPECT_EQ(image, sentence);
    EXPECT_EQ(pdf, sentence);
    // Text layers need no engine.
    std::thread([&] { EXPECT_EQ(thrown(fixture("text-layer.pdf")), "(no error)"); }).join();
}

TEST(ReceiptReading, PdfTextLayersAreUsedWithoutRecognition) {
    // The layers are invisible, as a scanner writes them: recognising the pages would find nothing.
    const auto read = VisionOCR::extract(fixture("text-layer.pdf"));
    EXPECT_EQ(read.text, "Northside Energy quarterly account\nUsage charges for July to September\nTotal due $214.60 by 30/09/2024\n");
    EXPECT_EQ(read.merchant, "Northside Energy quarterly account");
    EXPECT_EQ(read.amount, 21460);
    EXPECT_EQ(read.date, day(2024, 9, 30));

    // A layer of 30 characters or fewer is taken for a scan: that page is recognised, and is blank.
    EXPECT_EQ(VisionOCR::extract(fixture("threshold.pdf")).text, "\n" + std::string(31, 'y') + "\n");

    // The extension decides, in any letter case.
    ScratchFolder scratch;
    EXPECT_EQ(VisionOCR::extract(scratch.copy(fixture("text-layer.pdf"), "STATEMENT.PDF")).text, read.text);
}

TEST(ReceiptReading, OnlyTheFirstTwentyPagesAreRead) {
    std::string expected;
    for (int page = 1; page <= 20; ++page) expected += "Statement page " + std::to_string(page) + " of 25, balance 100.00\n";
    EXPECT_EQ(VisionOCR::extract(fixture("twenty-five-pages.pdf")).text, expected);

    std::string archive;
    for (int page = 1; page <= 20; ++page) archive += "A page of a very long archive of statements\n";
    EXPECT_EQ(VisionOCR::extract(fixture("five-thousand-pages.pdf")).text, archive);
}

TEST(ReceiptReading, ADocumentWithoutPagesGivesNothing) {
    EXPECT_EQ(VisionOCR::extract(fixture("no-pages.pdf")), ReceiptExtraction{});
}

TEST(ReceiptReading, RefusesFilesItCannotRead) {
    ScratchFolder scratch;
    struct Case {
        const char* what;
        fs::path file;
        const char* message;
    };
    const Case cases[] = {
        {"encrypted", fixture("encrypted.pdf"), "Unable to read PDF."},
        {"empty", scratch.write("empty.pdf", ""), "Unable to read PDF."},
        {"cut short", scratch.copy(fixture("scanned.pdf"), "cut.pdf", 9000), "Unable to read PDF."},
        {"not a PDF", scratch.copy(fixture("receipt.png"), "receipt.pdf"), "Unable to read PDF."},
        {"missing", scratch.root() / "missing.pdf", "Unable to read PDF."},
        {"PDF named as an image", scratch.copy(fixture("text-layer.pdf"), "statement.png"), "Unsupported image."},
        {"empty image", scratch.write("empty.jpg", ""), "Unsupported image."},
        {"cut-off image", scratch.copy(fixture("receipt.png"), "cut.png", 100), "Unsupported image."},
        {"text", scratch.write("notes.txt", "Total 12.00 and some more words\n"), "Unsupported image."},
        {"no extension", scratch.write("receipt", ""), "Unsupported image."},
        {"folder", scratch.root(), "Unsupported image."},
        {"PNG claiming 10001 x 10000", fixture("huge.png"), "Unsupported image."},
        {"JPEG claiming 60000 x 60000", fixture("huge.jpg"), "Unsupported image."},
        // Its decoder unpacks every frame before any size can be checked.
        {"GIF", fixture("receipt.gif"), "Unsupported image."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(thrown(c.file), c.message);
    }
}
