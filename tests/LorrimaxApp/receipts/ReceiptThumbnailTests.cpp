// Receipt thumbnails: the first-in-first-out cache of 256, its collision-free keys, the one
// worker that skips jobs of views that moved on, and the renderer behind the checked opener.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "AppTestSupport.hpp"
#include "receipts/ReceiptThumbnails.hpp"
#include "TestFiles.hpp"

namespace wexlet {
namespace {

namespace fs = std::filesystem;

// A renderer that counts its calls and draws a picture for every path but "missing".
struct CountingRenderer {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    ThumbnailCache::Renderer renderer() const {
        return [calls = calls](const ThumbnailSource& source) -> std::optional<QImage> {
            ++*calls;
            if (source.storedPath.find("missing") != std::string::npos) return std::nullopt;
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        };
    }
};

ThumbnailSource source(int number, const std::string& hash = "DEMO") {
    return {"/library", "Receipts/2024-08/" + std::to_string(number) + ".pdf", hash};
}

TEST(ThumbnailCache, KeepsTheLast256FirstInFirstOut) {
    CountingRenderer counting;
    ThumbnailCache cache(counting.renderer());
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(cache.thumbnail(source(i)));
    EXPECT_EQ(*counting.calls, 256);
    // Asking again renders nothing; a hit on the oldest does not protect it.
    EXPECT_TRUE(cache.thumbnail(source(0)));
    EXPECT_EQ(*counting.calls, 256);
    EXPECT_EQ(cache.size(), 256u);

    // The 257th evicts the first.
    EXPECT_TRUE(cache.thumbnail(source(256)));
    EXPECT_EQ(cache.size(), 256u);
    EXPECT_FALSE(cache.cached(source(0).key()));
    EXPECT_TRUE(cache.cached(source(1).key()));
    // Asked again, the first renders anew and becomes the newest: the next new one evicts 1.
    EXPECT_TRUE(cache.thumbnail(source(0)));
    EXPECT_EQ(*counting.calls, 258);
    EXPECT_TRUE(cache.thumbnail(source(257)));
    EXPECT_FALSE(cache.cached(source(1).key()));
    EXPECT_TRUE(cache.cached(source(0).key()));
    EXPECT_LE(cache.bytes(), 256u * 100'000u);
}

TEST(ThumbnailCache, FailuresAreNotKeptAndKeysNeverCollide) {
    CountingRenderer counting;
    ThumbnailCache cache(counting.renderer());
    const ThumbnailSource missing{"/library", "Receipts/missing.pdf", "DEMO"};
    EXPECT_FALSE(cache.thumbnail(missing));
    EXPECT_FALSE(cache.thumbnail(missing));
    EXPECT_EQ(*counting.calls, 2);
    EXPECT_EQ(cache.size(), 0u);

    // A new digest at the same path is a new entry; the old one stays.
    EXPECT_TRUE(cache.thumbnail(source(1, "aaaa")));
    EXPECT_TRUE(cache.thumbnail(source(1, "bbbb")));
    EXPECT_EQ(cache.size(), 2u);
    // Path and digest are kept apart: "…/ab" + "DEMO" is not "…/a" + "bDEMO".
    const ThumbnailSource first{"/library", "Receipts/ab", "DEMO"};
    const ThumbnailSource second{"/library", "Receipts/a", "bDEMO"};
    EXPECT_NE(first.key(), second.key());
    EXPECT_TRUE(cache.thumbnail(first));
    EXPECT_TRUE(cache.thumbnail(second));
    EXPECT_EQ(*counting.calls, 6);
}

// A renderer that holds every job until released, to see what the worker does meanwhile.
struct GatedRenderer {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int started = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    ThumbnailCache::Renderer renderer() const {
        return [gate = gate](const ThumbnailSource&) -> std::optional<QImage> {
            std::unique_lock lock(gate->mutex);
            ++gate->started;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
            QImage image(2, 2, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        };
    }
    void waitForStart() const {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->started > 0; });
    }
    void release() const {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    }
};

TEST(ThumbnailLoader, SkipsTheJobsOfAViewThatMovedOnAndDeliversTheRest) {
    GatedRenderer gated;
    ThumbnailLoader loader(gated.renderer());
    QObject context;
    const auto list = loader.newRequester();
    const auto panel = loader.newRequester();
    std::vector<std::string> delivered;
    const auto record = [&](const std::string& key, const std::optional<QImage>& image) {
        if (image) delivered.push_back(key);
    };
    EXPECT_FALSE(loader.request(list, source(1), &context, record));
    gated.waitForStart();
    // While 1 renders, the list asks for 2 and 3 and then shows other rows; the panel asks for 4.
    EXPECT_FALSE(loader.request(list, source(2), &context, record));
    EXPECT_FALSE(loader.request(list, source(2), &context, record));  // asked twice, queued once
    EXPECT_FALSE(loader.request(list, source(3), &context, record));
    EXPECT_FALSE(loader.request(panel, source(4), &context, record));
    loader.moveOn(list);
    gated.release();
    ASSERT_TRUE(testing::processUntil([&] { return !loader.working() && delivered.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<std::string>{source(4).key()});
    EXPECT_EQ(loader.skipped(), 2u);
    // The one that was rendered before the view moved on is cached, and answers at once now.
    EXPECT_TRUE(loader.request(list, source(1), &context, record));
}

TEST(ThumbnailLoader, NothingArrivesForAViewThatIsGone) {
    GatedRenderer gated;
    ThumbnailLoader loader(gated.renderer());
    bool called = false;
    {
        QObject context;
        loader.request(loader.newRequester(), source(9), &context, [&](const std::string&, const std::optional<QImage>&) {
            called = true;
        });
        gated.waitForStart();
    }
    gated.release();
    ASSERT_TRUE(testing::processUntil([&] { return !loader.working(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// A one-page PDF whose page is filled red: its thumbnail must keep the colour.
std::string redPage() {
    const std::string content = "1 0 0 rg 0 0 200 300 re f";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct StoredOriginals : ::testing::Test {
    testfiles::TemporaryFolder root;
    testfiles::TemporaryFolder outside;
    fs::path folder = root.path() / "Receipts" / "2024-08";
    void SetUp() override { fs::create_directories(folder); }
    void copy(const std::string& fixture, const std::string& name) {
        fs::copy_file(fs::path(WEXLET_RECEIPT_FIXTURES) / fixture, folder / name);
    }
    std::optional<QImage> render(const std::string& name) { return renderReceiptThumbnail({root.path(), "Receipts/2024-08/" + name, "x"}); }
};

TEST_F(StoredOriginals, PdfFirstPagesInColourAndImagesUpright) {
    testfiles::writeFile(folder / "red.pdf", redPage());
    testfiles::writeFile(folder / "RED.PDF", redPage());
    copy("receipt-sideways.jpg", "sideways.jpg");
    copy("receipt.jpg", "upright.jpeg");

    for (const char* name : {"red.pdf", "RED.PDF"}) {
        SCOPED_TRACE(name);
        const auto page = render(name);
        ASSERT_TRUE(page);
        // 200 x 300 points fitted into 104 x 132.
        EXPECT_EQ(page->size(), QSize(88, 132));
        const QColor centre = page->pixelColor(page->width() / 2, page->height() / 2);
        EXPECT_GT(centre.red(), 200);
        EXPECT_LT(centre.green(), 60);
        EXPECT_LT(centre.blue(), 60);
    }
    // Stored a quarter turned with orientation 6: shown upright, as the upright original is.
    const auto upright = render("upright.jpeg");
    const auto sideways = render("sideways.jpg");
    ASSERT_TRUE(upright && sideways);
    EXPECT_EQ(std::max(upright->width(), upright->height()), 160);
    const QSize stored = QImageReader(QString::fromStdString((folder / "sideways.jpg").string())).size();
    ASSERT_NE(stored.width() > stored.height(), upright->width() > upright->height());
    EXPECT_EQ(sideways->size(), upright->size());
    // Alike pixel for pixel, within the JPEG's noise.
    double difference = 0;
    for (int y = 0; y < upright->height(); ++y)
        for (int x = 0; x < upright->width(); ++x)
            difference += std::abs(qGray(upright->pixel(x, y)) - qGray(sideways->pixel(x, y)));
    EXPECT_LT(difference / (upright->width() * upright->height()), 12.0);
}

TEST_F(StoredOriginals, NothingIsReadOutsideTheCheckedOpener) {
    testfiles::writeFile(outside / "elsewhere.pdf", redPage());
    fs::create_symlink(outside / "elsewhere.pdf", folder / "link.pdf");
    testfiles::writeFile(folder / "launch.desktop", "[Desktop Entry]\nExec=sh\n");
    testfiles::writeFile(folder / "broken.pdf", "not a PDF at all");
    const std::string escape = "../../" + outside.path().filename().string() + "/elsewhere.pdf";
    for (const std::string& name : {escape, std::string("link.pdf"), std::string("launch.desktop"), std::string("broken.pdf"),
                                    std::string("absent.png")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(render(name));
    }
}

}  // namespace
}  // namespace wexlet
