// The receipts page and its evidence panel, offscreen over the demo library and the receipt
// fixtures: month sections, the focus rule, drops, thumbnails and the checked opener.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "../settings/TagRuleTestSupport.hpp"
#include "kit/WrappingLabel.hpp"
#include "LongNames.hpp"
#include "receipts/ReceiptEditor.hpp"
#include "receipts/ReceiptEvidenceInspector.hpp"
#include "receipts/ReceiptThumbnails.hpp"
#include "receipts/ReceiptsView.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "TestDoubles.hpp"
#include "TestFiles.hpp"

namespace wexlet {
namespace {

namespace fs = std::filesystem;

struct ReceiptsPage : ::testing::Test {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    std::unique_ptr<ReceiptsView> page;

    void SetUp() override {
        store.setPanels(panels);
        page = std::make_unique<ReceiptsView>(demo.host.environment, std::nullopt, &demo.window);
        page->resize(1100, 700);
        demo.window.show();
    }
    void TearDown() override { page.reset(); }

    std::vector<std::string> headings() const {
        std::vector<std::string> out;
        for (const auto& item : page->model()->items())
            if (!item.receipt) out.push_back(item.heading);
        return out;
    }
    void drop(QWidget* target, const std::vector<fs::path>& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        urls.push_back(QUrl(QStringLiteral("https://example.com/receipt.pdf")));
        mime.setUrls(urls);
        // A drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        EXPECT_TRUE(event.isAccepted());
    }
    // Points the receipt's stored path elsewhere, as a crafted library could.
    void storePath(const UUID& id, const std::string& path) {
        ASSERT_TRUE(store.perform("Craft path", [&](AppData& d) {
            d.receipts.modify_if([&](const Receipt& r) { return r.id == id; }, [&](Receipt& r) { r.storedPath = path; });
        }));
    }
};

TEST_F(ReceiptsPage, ShowsTheDemoReceiptsByMonthWithTheFocusedOnesLinkedTransaction) {
    const auto& receipts = store.data().receipts;
    ASSERT_GE(receipts.size(), 3u);
    std::set<std::string, std::greater<>> months;
    for (const Receipt& r : receipts) months.insert(Day::text(r.date).substr(0, 7));
    EXPECT_EQ(headings(), std::vector<std::string>(months.begin(), months.end()));
    EXPECT_EQ(page->shownLine().toStdString(), std::to_string(receipts.size()) + " shown");
    EXPECT_EQ(page->unmatchedLine(), QStringLiteral("0 unmatched"));

    // The newest receipt is focused and the panel names its transaction.
    ASSERT_TRUE(page->focusedID());
    const Receipt focused = *page->shown().receipts.front();
    EXPECT_EQ(*page->focusedID(), focused.id);
    const Transaction* linked =
        store.data().transactions.find_if([&](const Transaction& t) { return t.id == *focused.transactionID; });
    ASSERT_NE(linked, nullptr);
    auto* panel = page->panel();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->titleText().toStdString(), focused.merchant);
    EXPECT_EQ(panel->matchLabelText(), QStringLiteral("Matched"));
    EXPECT_EQ(panel->linkedMerchantText().toStdString(), linked->merchant);
    EXPECT_EQ(panel->linkedDetailText().toStdString(), Day::text(linked->source.date) + " · " + linked->source.account);
    EXPECT_EQ(panel->typeText(), QStringLiteral("Receipt"));

    // Deleting the transaction clears the link; a link to a transaction the library does not
    // hold shows as unavailable, without a match label.
    ASSERT_TRUE(store.deleteTransactions({linked->id}));
    EXPECT_EQ(panel->linkForm(), ReceiptListModel::LinkForm::unmatched);
    EXPECT_EQ(panel->matchLabelText(), QStringLiteral("Unmatched"));
    EXPECT_EQ(panel->linkNoteText(), QStringLiteral("Review the receipt and choose a transaction to link."));
    ASSERT_TRUE(store.perform("Dangling link", [&](AppData& d) {
        d.receipts.modify_if([&](const Receipt& r) { return r.id == focused.id; }, [](Receipt& r) { r.transactionID = UUID::random(); });
    }));
    EXPECT_EQ(panel->linkForm(), ReceiptListModel::LinkForm::unavailable);
    EXPECT_EQ(panel->linkNoteText(), QStringLiteral("Linked transaction unavailable"));
    EXPECT_EQ(panel->matchLabelText(), QString());
    EXPECT_EQ(panel->linkedMerchantText(), QString());

    // The demo's colour thumbnail of the focused receipt arrives off the user-interface thread.
    EXPECT_TRUE(testing::processUntil([&] { return panel->thumbnail()->showsCurrent(); }));
}

// With 120-character merchants at the smallest window, the panel's title and its linked
// transaction's merchant take two whole lines each, the second ending in "…" (the whole name
// in the tooltip): never a line cut through its middle.
TEST_F(ReceiptsPage, TheEvidencePanelEndsLongNamesOnTheirSecondLine) {
    ASSERT_TRUE(testing::lengthenNames(store));
    page->resize(960 - 200, 650 - 90);
    page->show();
    QCoreApplication::processEvents();
    auto* panel = page->panel();
    ASSERT_FALSE(panel->isHidden());
    int checked = 0;
    for (WrappingLabel* label : panel->findChildren<WrappingLabel*>()) {
        if (!label->isVisibleTo(panel) || label->text().size() < qsizetype(testing::longNameLength)) continue;
        SCOPED_TRACE(label->text().toStdString());
        ++checked;
        const QStringList lines = label->lines(label->width());
        EXPECT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
        EXPECT_TRUE(label->cut());
        // Both lines are drawn whole: the label is as tall as its two lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        for (const QString& line : lines) EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width());
    }
    EXPECT_GE(checked, 2);
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        page->grab().save(folder + QStringLiteral("/receipts-evidence-960x650.png"));
}

TEST_F(ReceiptsPage, AFilterChangeMovesTheFocusAndAnEmptyResultExplainsItself) {
    const auto& all = page->shown().receipts;
    ASSERT_GE(all.size(), 2u);
    const Receipt older = *all.back();
    page->setFocusedID(all.front()->id);
    page->setSearch(older.merchant);
    ASSERT_FALSE(page->shown().receipts.empty());
    EXPECT_EQ(page->focusedID(), page->shown().receipts.front()->id);
    EXPECT_EQ(page->panel()->receiptID(), page->focusedID());

    page->setSearch("no receipt has this text");
    EXPECT_TRUE(page->emptyStateShown());
    EXPECT_EQ(page->emptyTitle(), QStringLiteral("No matching documents"));
    EXPECT_EQ(page->focusedID(), std::nullopt);
    EXPECT_TRUE(page->panel()->isHidden());
    EXPECT_EQ(page->shownLine(), QStringLiteral("0 shown"));

    // A range error shows as the empty state and in red under the controls, the row hidden.
    page->setSearch("");
    page->setDates("16/08/2024", "15/08/2024");
    EXPECT_TRUE(page->dateRow()->isHidden());
    EXPECT_EQ(page->emptyTitle(), QStringLiteral("Check the date range"));
    EXPECT_EQ(page->emptyDescription(), QStringLiteral("From date must precede To date."));
    EXPECT_FALSE(page->rangeErrorLabel()->isHidden());
    EXPECT_EQ(page->rangeErrorLabel()->text(), QStringLiteral("From date must precede To date."));

    // The grid shows the same receipts without month headings.
    page->setDates("", "");
    page->setGroup("Thumbnails");
    EXPECT_EQ(page->list()->viewMode(), QListView::IconMode);
    EXPECT_TRUE(headings().empty());
    EXPECT_EQ(page->model()->rowCount(), static_cast<int>(store.data().receipts.size()));
}

TEST_F(ReceiptsPage, DroppedReceiptsAreAttachedRecognisedAndThumbnailed) {
    const fs::path fixtures = WEXLET_RECEIPT_FIXTURES;
    testfiles::TemporaryFolder outside;
    testfiles::writeFile(outside / "launch.desktop", "[Desktop Entry]\nExec=sh\n");
    const std::size_t before = store.data().receipts.size();
    // A PDF, an oriented JPEG and a TIFF named ".tif" on the page; a launcher and a GIF on a
    // row are refused with a sentence, and nothing of them is stored.
    drop(page.get(), {fixtures / "text-layer.pdf", fixtures / "receipt-sideways.jpg", fixtures / "receipt.tif"});
    ASSERT_TRUE(testing::processUntil([&] { return store.data().receipts.size() == before + 3 && !store.busy(); }, 60000));
    for (const fs::path& refused : {outside / "launch.desktop", fixtures / "receipt.gif"}) {
        drop(page->list()->viewport(), {refused});
        EXPECT_EQ(store.error(), "“" + refused.filename().string() +
                                     "” is not a receipt file. Add PDF, PNG, JPEG, HEIC, HEIF or TIFF files.");
    }
    EXPECT_EQ(store.data().receipts.size(), before + 3);

    for (const char* name : {"text-layer.pdf", "receipt-sideways.jpg", "receipt.tif"}) {
        SCOPED_TRACE(name);
        const Receipt* added = store.data().receipts.find_if([&](const Receipt& r) { return r.filename == name; });
        ASSERT_NE(added, nullptr);
        EXPECT_FALSE(added->text.empty());
        EXPECT_EQ(added->confidence, "OCR suggestion — verify");
        page->setFocusedID(added->id);
        ReceiptThumbnailView* thumbnail = page->panel()->thumbnail();
        ASSERT_TRUE(testing::processUntil([&] { return thumbnail->showsCurrent(); }));
        // The fixture receipt is wider than tall once turned upright.
        if (std::string(name) == "receipt-sideways.jpg") {
            EXPECT_GT(thumbnail->image().width(), thumbnail->image().height());
        }
        // The row draws the same picture from the shared cache.
        const int row = page->model()->rowOf(added->id);
        ASSERT_GE(row, 0);
        EXPECT_TRUE(testing::processUntil([&] {
            return !page->model()->index(row).data(ReceiptRowsModel::thumbnailRole).value<QImage>().isNull();
        }));
    }
}

TEST_F(ReceiptsPage, OriginalsOpenOnlyThroughTheCheckedOpener) {
    const Receipt receipt = *page->shown().receipts.front();
    testfiles::TemporaryFolder outside;
    testfiles::writeFile(outside / "elsewhere.pdf", "%PDF-1.4");
    const fs::path folder = store.root() / fs::path(receipt.storedPath).parent_path();
    fs::create_symlink(outside / "elsewhere.pdf", folder / "link.pdf");
    testfiles::writeFile(folder / "launch.desktop", "[Desktop Entry]\nExec=sh\n");
    const std::string month = fs::path(receipt.storedPath).parent_path().string();
    const std::string unsafe = "” is not a plain file inside the library folder. It was not opened.";
    struct Case {
        std::string storedPath;
        std::string sentence;
    };
    const std::string escape = "Receipts/../../" + outside.path().filename().string() + "/elsewhere.pdf";
    const Case cases[] = {
        {escape, "The original “" + escape + unsafe},
        {month + "/link.pdf", "The original “" + month + "/link.pdf" + unsafe},
        {month + "/launch.desktop",
         "Only receipt and statement files open from the library (PDF, PNG, JPEG, HEIC, HEIF, TIFF, CSV, TSV, TXT, XLSX "
         "and XLS)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedPath);
        storePath(receipt.id, c.storedPath);
        page->setFocusedID(receipt.id);
        store.setError(std::nullopt);
        page->panel()->openButton()->click();
        EXPECT_EQ(store.error(), c.sentence);
        EXPECT_TRUE(demo.desktop.files.empty());
    }
    storePath(receipt.id, receipt.storedPath);
    page->panel()->openButton()->click();
    ASSERT_EQ(demo.desktop.files.size(), 1u);
    EXPECT_EQ(fs::canonical(demo.desktop.files[0]), fs::canonical(store.root() / receipt.storedPath));
}

TEST_F(ReceiptsPage, ReviewReceiptOpensTheEditorAndGuideStepsAct) {
    page->panel()->reviewButton()->click();
    ASSERT_NE(page->editor(), nullptr);
    EXPECT_EQ(page->editor()->working().id, *page->focusedID());
    page->editor()->done();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->editor(), nullptr);

    // Step 3 shows unmatched receipts only; step 0 opens the chooser.
    demo.host.guide.go("Receipts", 3);
    EXPECT_EQ(page->filters().status, "Unmatched");
    EXPECT_EQ(page->statusPicker()->currentText(), QStringLiteral("Unmatched"));
    panels->fileAnswers.push_back({});
    demo.host.guide.go("Receipts", 0);
    EXPECT_EQ(panels->filePanels.size(), 1u);
    demo.host.guide.go("Import", 1);
    EXPECT_EQ(page->filters().status, "Unmatched");
}


TEST_F(ReceiptsPage, TheThumbnailGridFillsItsColumnsBesideThePanel) {
    page->resize(1180, 720);
    page->setGroup("Thumbnails");
    QCoreApplication::processEvents();
    const int rows = page->model()->rowCount();
    ASSERT_GE(rows, 3);
    // Cards of at least 240 side by side, in rows of equal height.
    const QRect first = page->list()->visualRect(page->model()->index(0));
    const QRect second = page->list()->visualRect(page->model()->index(1));
    EXPECT_GE(first.width(), 240);
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.right());
    EXPECT_FALSE(page->panel()->isHidden());
    // Every visible card gets its picture from the worker.
    EXPECT_TRUE(testing::processUntil([&] {
        page->list()->viewport()->repaint();
        for (int row = 0; row < std::min(rows, 6); ++row)
            if (page->model()->index(row).data(ReceiptRowsModel::thumbnailRole).value<QImage>().isNull()) return false;
        return page->panel()->thumbnail()->showsCurrent();
    }));
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) page->grab().save(folder + QStringLiteral("/receipts-thumbnail-grid.png"));
}

// A delivery repaints every row of its original once; an original that gives no picture
// (missing, unreadable) is asked for once by this list, not again by the repaint of its own
// delivery, and again by the next list, which shows it once it can be read.
TEST(ReceiptRowsModel, ThumbnailsRepaintTheirRowsAndAPicturelessOriginalIsAskedForOnce) {
    std::atomic<int> renders{0};
    // The worker holds each picture until the rows have first been asked for, so a fast
    // delivery cannot answer a later row of the same original before the test looks.
    std::atomic<bool> release{false};
    std::atomic<bool> restored{false};
    ThumbnailLoader loader([&](const ThumbnailSource& source) -> std::optional<QImage> {
        ++renders;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (source.storedPath == "Receipts/missing.pdf" && !restored) return std::nullopt;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    });
    ReceiptRowsModel model("/library", loader);
    const auto receipt = [](const char* path, const char* hash) {
        Receipt r;
        r.storedPath = path;
        r.sha256 = hash;
        return std::make_shared<const Receipt>(std::move(r));
    };
    model.setItems({{"July 2024", nullptr},
                    {{}, receipt("Receipts/missing.pdf", "m")},
                    {{}, receipt("Receipts/a.pdf", "a")},
                    {{}, receipt("Receipts/b.pdf", "b")},
                    {{}, receipt("Receipts/a.pdf", "a")}});
    std::vector<int> repainted;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) {
        repainted.push_back(from.row());
    });
    const auto picture = [&](int row) { return model.index(row).data(ReceiptRowsModel::thumbnailRole).value<QImage>(); };
    for (int row = 1; row <= 4; ++row) EXPECT_TRUE(picture(row).isNull());
    release = true;
    ASSERT_TRUE(testing::processUntil([&] { return repainted.size() == 3 && !loader.working(); }));
    QCoreApplication::processEvents();
    std::sort(repainted.begin(), repainted.end());
    EXPECT_EQ(repainted, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(renders, 3);
    for (int row = 2; row <= 4; ++row) EXPECT_FALSE(picture(row).isNull());

    for (int paint = 0; paint < 3; ++paint) EXPECT_TRUE(picture(1).isNull());
    QCoreApplication::processEvents();
    EXPECT_FALSE(loader.working());
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(repainted.size(), 3u);

    // The original is back (restored from a backup, say): the next list tries it again.
    restored = true;
    model.setItems({{{}, receipt("Receipts/missing.pdf", "m")}, {{}, receipt("Receipts/a.pdf", "a")}});
    repainted.clear();
    EXPECT_TRUE(picture(0).isNull());
    ASSERT_TRUE(testing::processUntil([&] { return !repainted.empty() && !loader.working(); }));
    EXPECT_EQ(renders, 4);
    EXPECT_FALSE(picture(0).isNull());
    EXPECT_FALSE(picture(1).isNull());
}

TEST(RestrictedReceiptsPage, ShowsOnlyItsTransactionsReceiptsAndAClickEdits) {
    testing::DemoLibrary demo;
    const Receipt& first = demo.store->data().receipts[0];
    ReceiptsView page(demo.host.environment, std::set<UUID>{*first.transactionID}, &demo.window);
    ASSERT_EQ(page.shown().receipts.size(), 1u);
    EXPECT_EQ(page.panel(), nullptr);
    const int row = page.model()->rowOf(first.id);
    ASSERT_GE(row, 0);
    EXPECT_FALSE(page.model()->index(row).data(ReceiptRowsModel::focusedRole).toBool());
    emit page.list()->clicked(page.model()->index(row));
    ASSERT_NE(page.editor(), nullptr);
    EXPECT_EQ(page.editor()->working().id, first.id);
    // Guide requests for the page do nothing here.
    demo.host.guide.go("Receipts", 3);
    EXPECT_EQ(page.filters().status, "All");
}

}  // namespace
}  // namespace wexlet
