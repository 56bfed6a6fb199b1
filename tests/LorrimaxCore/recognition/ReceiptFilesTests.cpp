#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "LorrimaxCore/recognition/ImageDecoder.hpp"
#include "LorrimaxCore/recognition/PdfDocument.hpp"
#include "LorrimaxCore/recognition/TextRecognizer.hpp"

using namespace wexlet;
namespace fs = std::filesystem;

// Fontconfig, which the PDF renderer asks for fonts, keeps its first configuration for the life of
// the process (the same few hundred bytes however many pages are drawn); the leak check would
// report it at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

fs::path fixture(const std::string& name) { return fs::path(WEXLET_RECEIPT_FIXTURES) / name; }

bool dark(const Bitmap& b, int x, int y) { return b.at(x, y) < 64; }
bool light(const Bitmap& b, int x, int y) { return b.at(x, y) > 192; }

}  // namespace

TEST(ImageDecoder, TurnsEveryExifOrientationUpright) {
    // Each file stores the same 60 x 40 picture differently; shown upright, its black block is top left.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const auto image = ImageDecoder::decodeFirstImage(fixture("orientation-" + std::to_string(orientation) + ".jpg"));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 60);
        ASSERT_EQ(image->height, 40);
        EXPECT_TRUE(dark(*image, 8, 5));
        EXPECT_TRUE(light(*image, 50, 5));
        EXPECT_TRUE(light(*image, 8, 34));
        EXPECT_TRUE(light(*image, 50, 34));
    }
}

TEST(ImageDecoder, LaysTransparentPicturesOnWhite) {
    const auto image = ImageDecoder::decodeFirstImage(fixture("transparent.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(0, 0), 255);
    EXPECT_EQ(image->at(20, 10), 0);
}

TEST(ImageDecoder, DecodesPhoneAndScannerFormats) {
    // The receipt is 672 x 528 in every format; the sideways files store it 528 x 672 and say how
    // to turn it: EXIF in the JPEG, an irot property in the HEIC, the orientation tag in the TIFF.
    for (const char* name : {"receipt.png", "receipt.jpg", "receipt.heic", "receipt.tif", "receipt-sideways.jpg",
                             "receipt-sideways.heic", "receipt-sideways.tif"}) {
        SCOPED_TRACE(name);
        const auto image = ImageDecoder::decodeFirstImage(fixture(name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 672);
        EXPECT_EQ(image->height, 528);
        EXPECT_EQ(image->pixels.size(), 672u * 528u);
    }
}

TEST(PdfDocument, PageTextKeepsPrintedLinesAndIsAbsentWithoutText) {
    const auto statement = PdfDocument::open(fixture("text-layer.pdf"));
    ASSERT_TRUE(statement);
    EXPECT_FALSE(statement->isLocked());
    EXPECT_EQ(statement->pageCount(), 3);
    EXPECT_EQ(statement->pageText(2), "Total due $214.60 by 30/09/2024");
    EXPECT_EQ(statement->pageText(3), std::nullopt);
    EXPECT_EQ(statement->pageText(-1), std::nullopt);

    const auto scan = PdfDocument::open(fixture("scanned.pdf"));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->pageText(0), std::nullopt);
    EXPECT_EQ(PdfDocument::open(fixture("numbered-scan.pdf"))->pageText(0), "Page 1");
}

TEST(PdfDocument, LockedDocumentsOpenButShowNothing) {
    const auto locked = PdfDocument::open(fixture("encrypted.pdf"));
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked());
    EXPECT_EQ(locked->pageCount(), 0);
    EXPECT_EQ(locked->pageText(0), std::nullopt);
    EXPECT_EQ(locked->thumbnail(0, 1600, 2200), std::nullopt);
}

TEST(PdfDocument, ThumbnailsFitTheRequestedSizeInTheirOwnProportions) {
    struct Case {
        const char* file;
        int page, width, height;
    };
    const Case cases[] = {
        {"scanned.pdf", 0, 1554, 2200},   // A4 portrait: the height limits
        {"landscape.pdf", 0, 1600, 1130},  // A4 landscape: the width limits
        {"landscape.pdf", 1, 1600, 1130},  // portrait turned by its /Rotate entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " page " << c.page);
        const auto document = PdfDocument::open(fixture(c.file));
        ASSERT_TRUE(document);
        const auto page = document->thumbnail(c.page, 1600, 2200);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->width, c.width);
        EXPECT_EQ(page->height, c.height);
        EXPECT_EQ(page->pixels.size(), static_cast<std::size_t>(c.width) * c.height);
        EXPECT_EQ(page->at(0, 0), 255);  // white paper
    }
    EXPECT_EQ(PdfDocument::open(fixture("scanned.pdf"))->thumbnail(1, 1600, 2200), std::nullopt);
}

TEST(TextRecognizer, AnEngineLoadsOnceAndServesTheNextCallerOnAnyThread) {
    TextRecognizer* first = nullptr;
    {
        const auto lease = TextRecognizer::borrow();
        first = &*lease;
        // A second caller while the first one works gets an engine of its own.
        const auto other = TextRecognizer::borrow();
        EXPECT_NE(&*other, first);
    }
    // Both went back to the idle list (the last returned on top); a caller on another thread
    // reuses them instead of loading the model again.
    std::set<TextRecognizer*> reused;
    std::thread([&] {
        const auto a = TextRecognizer::borrow();
        const auto b = TextRecognizer::borrow();
        reused = {&*a, &*b};
    }).join();
    EXPECT_EQ(reused.size(), 2u);
    EXPECT_TRUE(reused.count(first));
}

TEST(TextRecognizer, BlankAndTinyPicturesHaveNoLines) {
    const auto lease = TextRecognizer::borrow();
    auto& recognizer = *lease;
    for (const int side : {1, 5, 300}) {
        SCOPED_TRACE(side);
        Bitmap blank{side, side, 0, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 255)};
        EXPECT_TRUE(recognizer.recognize(blank).empty());
    }
    const auto receipt = ImageDecoder::decodeFirstImage(fixture("receipt.png"));
    ASSERT_TRUE(receipt);
    const auto lines = recognizer.recognize(*receipt);
    ASSERT_EQ(lines.size(), 10u);  // the receipt's blank line is no line
    EXPECT_EQ(lines.back(), "Total $36.90");
}
