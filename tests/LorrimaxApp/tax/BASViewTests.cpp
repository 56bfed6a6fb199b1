// The BAS quarter screen over a real Store: the year's quarters from one pass, the checklist
// and lock, the figures with their drill-down, the lodgment record and its deferred saves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>

#include "../AppTestSupport.hpp"
#include "../settings/TagRuleTestSupport.hpp"
#include "LongNames.hpp"
#include "tax/TaxTransactionRows.hpp"
#include "kit/BrandTheme.hpp"
#include "settings/SettingsView.hpp"
#include "tax/BASView.hpp"
#include "shell/ContentModel.hpp"
#include "kit/Kit.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TransactionInspector.hpp"
#include "TestDoubles.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::processUntil;

// The amount is in cents and its sign gives the direction: negative is money paid out. The tag
// puts the row in the scope of a business whose workspace is named Business, as the fixture below
// leaves it. GST is marked as confirmed, but no receipt or tax invoice is set, so a purchase made
// this way still has an exception.
Transaction businessRow(const std::string& merchant, std::int64_t cents, Date date, TransactionKind kind,
                        GSTTreatment gst, std::int64_t businessPercent = 100) {
    Transaction t;
    t.source.date = date;
    t.source.amount = cents;
    t.source.description = merchant;
    t.source.filename = "statement.csv";
    t.merchant = merchant;
    t.currency = "AUD";
    t.tags = {"Business"};
    t.kind = kind;
    t.gst = gst;
    t.gstConfirmed = true;
    t.businessPercent = businessPercent;
    return t;
}

// A scratch library whose registered business holds the given rows.
struct BusinessLibrary {
    // The library comes first because the store reference needs it. The window comes last and is
    // therefore destroyed first, so a view it owns is gone before the library and the environment
    // that view uses.
    testing::ScratchLibrary library;
    Store& store = *library.store;
    QWidget window;

    // Expects rather than asserts, because a fatal assertion returns from its function with a
    // value, which a constructor does not allow. The store's error is attached as the message if
    // the setup is refused.
    explicit BusinessLibrary(const std::vector<Transaction>& rows, bool registered = true) {
        EXPECT_TRUE(store.perform("Set up", [&](AppData& d) {
            d.business.registered = registered;
            for (const Transaction& row : rows) d.transactions.push_back(row);
        })) << store.error().value_or("");
    }
};

QString chipText(QAbstractButton* card) { return card->findChild<Chip*>()->text(); }

// The line of a quarter card that counts its transactions.
QString cardCount(QAbstractButton* card) {
    // The leading space in the searched ending requires something before the word. The card uses
    // the plural for one row too, so "1 transactions" is found. A card without such a line gives a
    // null string, which matches no expected count.
    for (QLabel* label : card->findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral(" transactions"))) return label->text();
    return {};
}

// The tiles are in the order of the form: index 0 is G1, 1 is 1A and 2 is 1B.
QString tileValue(BASView& view, int index) { return view.tile(index)->findChild<Metric*>()->valueLabel()->text(); }

QString aud(std::int64_t cents) { return QString::fromStdString(Money::currency(cents, "AUD")); }

// Clears every BAS exception of the demo's first quarter, as a user reviewing it would.
void resolveFirstQuarter(Store& store) {
    const auto rows = BASService::rows(store.data(), 2024, 1);
    std::set<UUID> ids;
    // The ids are gathered before the edit, so the change below reaches the rows of this quarter
    // and leaves the rest of the library as it was.
    for (const Transaction& row : rows) ids.insert(row.id);
    const UUID receipt = UUID::random();
    ASSERT_TRUE(store.perform("Resolve exceptions", [&](AppData& d) {
        d.transactions.modify_if([&](const Transaction& t) { return ids.contains(t.id); },
                                 [&](Transaction& t) {
                                     t.gst = GSTTreatment::gst;
                                     // The kind follows the sign of the amount, so a row of -5000
                                     // becomes a purchase and one of 5000 a sale. Only outgoing
                                     // rows without evidence are given a receipt, and they all
                                     // share one made-up id.
                                     t.kind = t.source.amount > 0 ? TransactionKind::sale : TransactionKind::purchase;
                                     t.gstConfirmed = true;
                                     t.taxInvoice = true;
                                     t.duplicateResolved = true;
                                     if (t.source.amount < 0 && t.receiptIDs.empty()) t.receiptIDs = {receipt};
                                 });
    })) << store.error().value_or("");
    // The rows are read again because the earlier list was taken before the change. Should one
    // still have an exception, the assertion names its merchant and ends this helper only.
    for (const Transaction& row : BASService::rows(store.data(), 2024, 1))
        ASSERT_TRUE(BASService::exceptions(row).empty()) << row.merchant;
}

TEST(BASScreenModel, OnePassGivesTheEnginesRowsFiguresAndEveryTagOfTheLibrary) {
    testing::DemoLibrary demo;
    // A tag only a transaction carries, and a workspace tag nothing carries.
    ASSERT_TRUE(demo.store->perform("Tag", [](AppData& d) {
        d.transactions.edit(0).tags.push_back("Only on a row");
        d.business.workspace = "Example Studio";
    }));
    const AppData& data = demo.store->data();
    // The builder is handed the revision and a function that looks up the record of a quarter. The
    // 7 is an arbitrary number that has to come back unchanged in the model.
    const auto model = BASScreenModel::build(data, 2024, 7, [&](int q) { return demo.store->period(2024, q); });
    EXPECT_EQ(model.revision, 7);
    for (int q = 1; q <= 4; ++q) {
        SCOPED_TRACE(q);
        const auto expected = BASService::rows(data, 2024, q);
        const auto& shown = model.quarter(q).rows;
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_GT(shown.size(), 0u);
        // Comparing ids index by index fixes the order as well as the content: the model may not
        // sort or group the rows differently from the service.
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].id, expected[i].id);
        EXPECT_EQ(*model.quarter(q).figures, BASService::figures(expected));
        EXPECT_EQ(model.quarter(q).lockIssues, BASService::lockIssues(expected, data.business, demo.store->period(2024, q)));
    }
    const auto& entries = model.workspaceEntries;
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Only on a row"), entries.end());
    // The workspace is listed exactly once, and the entries are sorted even though the tag from
    // the row was added last.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Example Studio"), 1);

    // A later build over the same transactions takes the rows over and reads the records
    // afresh; a changed transaction list is passed over again.
    BASPeriod ticked = demo.store->period(2024, 1);
    // Saving a record leaves the transactions alone. That is the case in which the previous model,
    // passed as the last argument, may lend its rows to the new one.
    ticked.checks = {"Confirm imports"};
    ASSERT_TRUE(demo.store->savePeriod(ticked));
    const auto reused = BASScreenModel::build(demo.store->data(), 2024, 8,
                                              [&](int q) { return demo.store->period(2024, q); }, &model);
    // This asks whether both lists hold the very same record, not merely equal ones, so it fails
    // if the rows were computed again. The checks and lock issues beside them must still come from
    // the record saved just now.
    EXPECT_TRUE(reused.quarter(1).rows.sameRecord(0, model.quarter(1).rows, 0));
    EXPECT_EQ(reused.quarter(1).period.checks, ticked.checks);
    EXPECT_EQ(reused.quarter(1).lockIssues,
              BASService::lockIssues(reused.quarter(1).rows, data.business, demo.store->period(2024, 1)));
    const UUID firstID = model.quarter(1).rows[0].id;
    ASSERT_TRUE(demo.store->perform("Exclude", [&](AppData& d) {
        d.transactions.modify_if([&](const Transaction& t) { return t.id == firstID; }, [](Transaction& t) { t.excluded = true; });
    }));
    const auto rebuilt = BASScreenModel::build(demo.store->data(), 2024, 9,
                                               [&](int q) { return demo.store->period(2024, q); }, &reused);
    // The excluded row must be gone although a previous model was offered. Reusing its rows here
    // would leave the count one too high.
    EXPECT_EQ(rebuilt.quarter(1).rows.size(), model.quarter(1).rows.size() - 1);

    BusinessLibrary empty({});
    ASSERT_TRUE(empty.store.perform("Rename", [](AppData& d) { d.business.workspace = "Nobody uses this"; }));
    const auto bare = BASScreenModel::build(empty.store.data(), 2024, 0, [&](int q) { return empty.store.period(2024, q); });
    // With no transactions at all, the workspace name is still among the entries, so the picker
    // can show the current choice.
    EXPECT_NE(std::find(bare.workspaceEntries.begin(), bare.workspaceEntries.end(), "Nobody uses this"),
              bare.workspaceEntries.end());
    EXPECT_EQ(BASModel::cardStatus(bare.quarter(1)), (BASModel::ChipText{"Not Started", BASModel::Colour::orange}));
    EXPECT_EQ(BASModel::scopeLine(bare, 2),
              "Scope: business tag Nobody uses this · FY 2024 Q2 · 0 transactions · Net " + Money::currency(0, "AUD"));
}

TEST(BASModel, TextsAndStatesOfTheScreen) {
    EXPECT_EQ(BASModel::checklistSubtitle(2, 2024), "Q2 • FY2024–2025");
    EXPECT_EQ(BASModel::exceptionLine(0), "0 transactions have unresolved exceptions");
    EXPECT_EQ(BASModel::exportTitle(2), "Export Q2 pack…");
    // The financial year starts in July, so the second quarter of 2024 runs from October to
    // December of that same year.
    EXPECT_EQ(BASModel::dateLine(Day::range(2024, 2)), "2024-10-01 – 2024-12-31");
    // The net is GST on sales less GST on purchases: 1500 - 2000 gives -500 cents, a negative
    // amount.
    EXPECT_EQ(BASModel::netTitle(BASFigures{0, 0, 1500, 2000}), "Estimated net GST  " + Money::currency(-500, "AUD"));
    EXPECT_EQ(BASModel::statusOptions(true).front(), "Locked");
    EXPECT_EQ(BASModel::statusOptions(false),
              (std::vector<std::string>{"Not Started", "In Progress", "Needs Review", "Ready", "Prepared", "Lodged"}));
    EXPECT_EQ(BASModel::gstChip(GSTTreatment::review), (BASModel::ChipText{"Review", BASModel::Colour::orange}));
    EXPECT_EQ(BASModel::gstChip(GSTTreatment::inputTaxed), (BASModel::ChipText{"Input taxed", BASModel::Colour::accent}));

    struct Profile {
        const char* basis;
        const char* frequency;
        const char* reporting;
        bool supported;
    };
    // Each refused profile differs from the supported one in a single setting, so every one of the
    // three conditions is shown to matter on its own.
    for (const Profile& p : {Profile{"Cash", "Quarterly", "Simpler BAS", true}, Profile{"Cash", "Monthly", "Simpler BAS", false},
                             Profile{"Accrual", "Quarterly", "Simpler BAS", false}, Profile{"Cash", "Quarterly", "Full BAS", false}}) {
        BusinessProfile business;
        business.basis = p.basis;
        business.frequency = p.frequency;
        business.reporting = p.reporting;
        EXPECT_EQ(BASModel::supported(business), p.supported) << p.basis << p.frequency << p.reporting;
    }

    struct Guide {
        const char* page;
        int step;
        std::optional<BASModel::GuideAction> action;
    };
    // A step number counts only together with its page: step 2 sets a drill under "BAS
    // Preparation" and does nothing under "Reports". Step 0 has no drill, and steps 1 and 7 lead
    // to the same list.
    const Guide guides[] = {
        {"BAS Preparation", 0, BASModel::GuideAction{true, std::nullopt, false}},
        {"BAS Preparation", 1, BASModel::GuideAction{false, "All", true}},
        {"BAS Preparation", 2, BASModel::GuideAction{false, "Missing evidence", true}},
        {"BAS Preparation", 3, BASModel::GuideAction{false, "Exceptions", true}},
        {"BAS Preparation", 7, BASModel::GuideAction{false, "All", true}},
        {"Reports", 2, std::nullopt},
    };
    for (const Guide& g : guides) EXPECT_EQ(BASModel::guideAction(g.page, g.step), g.action) << g.page << g.step;

    // Ticking appends; clearing removes every occurrence; both mean "In Progress".
    BASPeriod period;
    period.status = "Lodged";
    // The step stands in the list twice, so clearing it must filter the list rather than erase the
    // first match. Starting from "Lodged" shows that a tick or its removal takes the status back.
    period.checks = {"Reconcile", "Export", "Reconcile"};
    const BASPeriod cleared = BASModel::checklistToggle(period, "Reconcile", false);
    EXPECT_EQ(cleared.checks, std::vector<std::string>{"Export"});
    EXPECT_EQ(cleared.status, "In Progress");
    EXPECT_EQ(BASModel::checklistToggle(cleared, "BAS summary", true).checks,
              (std::vector<std::string>{"Export", "BAS summary"}));
}

TEST(BASView, FiguresOfAHandComputedQuarterAndTheirDrillDown) {
    const Date day = Calendar::date(2024, 8, 10);
    BusinessLibrary fixture({
        businessRow("Invoice 1", 110000, day, TransactionKind::sale, GSTTreatment::gst),       // GST 100.00
        businessRow("Export sale", 50000, day, TransactionKind::sale, GSTTreatment::free),     // no GST
        businessRow("Refund to client", -22000, day, TransactionKind::salesRefund, GSTTreatment::gst),  // GST -20.00
        businessRow("Bank fees", -20000, day, TransactionKind::purchase, GSTTreatment::inputTaxed),     // no credit
        businessRow("Phone", -11000, day, TransactionKind::purchase, GSTTreatment::gst, 60),            // credit 6.00
        businessRow("Stock", -33000, day, TransactionKind::purchase, GSTTreatment::gst),                // credit 30.00
        businessRow("Supplier refund", 5500, day, TransactionKind::purchaseRefund, GSTTreatment::gst),  // credit -5.00
        businessRow("Owner transfer", -99900, day, TransactionKind::transfer, GSTTreatment::none),
    });
    BASView view(fixture.library.host.environment, 2024, 1, &fixture.window);
    // GST is one eleventh of an amount that includes it: 110000 / 11 = 10000 cents. For Phone the
    // credit is 11000 / 11 = 1000, of which the 60 percent business share leaves 600. The net
    // title is 1A less 1B: 8000 - 3100 = 4900.
    EXPECT_EQ(tileValue(view, 0), aud(138000));  // G1: 1,100 + 500 - 220
    EXPECT_EQ(tileValue(view, 1), aud(8000));    // 1A: 100 - 20
    EXPECT_EQ(tileValue(view, 2), aud(3100));    // 1B: 6 + 30 - 5
    EXPECT_EQ(view.netPanel()->titleLabel()->text().toStdString(), "Estimated net GST  " + Money::currency(4900, "AUD"));
    // The net of the scope line is the plain sum of all eight signed amounts, including the
    // transfer that the GST figures leave out: 143500 for the three sales rows and the refund
    // received, less the outgoings, comes to -20400.
    EXPECT_EQ(view.scopeLabel()->text().toStdString(),
              "Scope: business tag Business · FY 2024 Q1 · 8 transactions · Net " + Money::currency(-20400, "AUD"));
    // The window is not shown in this test, so isVisible would be false for every widget.
    // isVisibleTo asks whether the label would appear if the view did.
    EXPECT_FALSE(view.currencyLabel()->isVisibleTo(&view));

    // G1 and 1A drill to the sales side, 1B to the purchases side.
    view.tile(2)->click();
    EXPECT_EQ(view.drill(), "Purchases");
    // The four are Bank fees, Phone, Stock and Supplier refund; the sales side has the two sales
    // and the refund to the client. The transfer belongs to neither, so the two lists add up to
    // seven of the eight rows.
    EXPECT_EQ(view.shownRows().size(), 4u);
    view.tile(1)->click();
    EXPECT_EQ(view.drill(), "Sales");
    EXPECT_EQ(view.shownRows().size(), 3u);
    EXPECT_EQ(view.rowsTable()->model()->rowCount(), 3);
    view.setDrill("Missing evidence");
    // No row here has a receipt, and five of them have a negative amount. That matches the count,
    // which also shows that this list is not limited to purchases.
    EXPECT_EQ(view.shownRows().size(), 5u);
    // The last column holds the "Review" buttons (the exceptions are a line under each row).
    EXPECT_EQ(view.rowsTable()->model()->index(0, view.rowsTable()->model()->columnCount() - 1).data().toString(), "Review");

    // A quarter without rows: nothing to drill, nothing to bulk-classify.
    view.selectQuarter(2);
    // The chosen drill survives a change of quarter, so the empty text has to appear for a filter
    // the user picked earlier.
    EXPECT_EQ(view.drill(), "Missing evidence");
    EXPECT_TRUE(view.emptyLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.emptyLabel()->text(), "No transactions in this view.");
    EXPECT_FALSE(view.bulkButton()->isEnabled());
    EXPECT_EQ(chipText(view.card(2)), "Not Started");
}

// A row that several exceptions block shows them all, joined by " · ", in an orange caption
// line under the row across the table's width (no column of its own that cuts them), also
// with a 120-character merchant in a page of the smallest window.
TEST(BASView, EveryExceptionOfARowShowsInItsCaptionLine) {
    const Date day = Calendar::date(2024, 8, 10);
    // An unknown kind and a GST treatment still under review give this row several exceptions at
    // once, which is what makes its line long enough to wrap. The second row has none and serves
    // as the comparison.
    Transaction blocked = businessRow(testing::longName("Harbour supplies", false), -5500, day, TransactionKind::unknown,
                                      GSTTreatment::review);
    BusinessLibrary fixture({blocked, businessRow("Invoice 1", 110000, day, TransactionKind::sale, GSTTreatment::gst)});
    fixture.window.resize(960 - 200, 650 - 90);
    auto* column = new QVBoxLayout(&fixture.window);
    // The window owns the view, so there is nothing to delete here. Unlike in the tests before, it
    // is shown and its events are processed, because column widths, row heights and the wrapping
    // depend on a finished layout.
    auto* view = new BASView(fixture.library.host.environment, 2024, 1, &fixture.window);
    column->addWidget(view);
    fixture.window.show();
    view->setDrill("All");
    QCoreApplication::processEvents();
    QTableView* table = view->rowsTable();
    for (int c = 0; c < table->model()->columnCount(); ++c)
        EXPECT_NE(table->model()->headerData(c, Qt::Horizontal).toString(), "Exceptions");
    int blockedRow = -1;
    int cleanRow = -1;
    // The conditional picks which of the two variables receives the index, so the test does not
    // depend on the order in which the view lists the rows. An index left at -1 is caught by the
    // assertions below.
    for (std::size_t i = 0; i < view->shownRows().size(); ++i)
        (view->shownRows()[i].merchant == blocked.merchant ? blockedRow : cleanRow) = int(i);
    ASSERT_GE(blockedRow, 0);
    ASSERT_GE(cleanRow, 0);
    const std::vector<std::string> texts = BASService::exceptions(view->shownRows()[std::size_t(blockedRow)]);
    ASSERT_GE(texts.size(), 3u);
    // The expected text is built from the exceptions of the service, with the separator placed
    // only between two of them. A change in their wording therefore does not break this test, but
    // a missing or reordered one does.
    std::string expected;
    for (const std::string& text : texts) expected += (expected.empty() ? "" : " · ") + text;
    const QString line = table->model()->index(blockedRow, 1).data(TransactionRowsModel::exceptionLineRole).toString();
    EXPECT_EQ(line.toStdString(), expected);
    EXPECT_EQ(table->model()->index(cleanRow, 1).data(TransactionRowsModel::exceptionLineRole).toString(), QString());

    // The row makes room for the whole wrapped line; a row without exceptions keeps its height.
    EXPECT_LE(table->width(), fixture.window.width());
    EXPECT_EQ(table->rowHeight(cleanRow), TransactionRowsDelegate::lineHeight);
    const int caption = TransactionRowsDelegate::captionHeight(line, table->viewport()->width() - 12);
    // This guards the comparison that follows: with a caption height near zero, a row of normal
    // height would pass it without showing any line.
    EXPECT_GE(caption, table->fontMetrics().height() / 2);
    EXPECT_GE(table->rowHeight(blockedRow), TransactionRowsDelegate::lineHeight + caption);

    // The line is drawn in orange under the row, past its first column too.
    table->scrollTo(table->model()->index(blockedRow, 0));
    QCoreApplication::processEvents();
    const QImage shot = table->viewport()->grab().toImage();
    // The scanned band starts a few pixels above the caption and ends a few below it, which leaves
    // room for small offsets. It is held inside the image, since pixelColor needs valid
    // coordinates.
    const int top = table->rowViewportPosition(blockedRow) + TransactionRowsDelegate::lineHeight - 4;
    const QColor orange = BrandTheme::warning();
    int inFirst = 0;
    int beyondFirst = 0;
    for (int y = std::max(0, top); y < std::min(shot.height(), top + caption + 4); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // The three channel differences are summed and a total below 90 counts as orange.
            // Smoothed edges of letters are blends with the background and would fail an exact
            // comparison.
            if (std::abs(pixel.red() - orange.red()) + std::abs(pixel.green() - orange.green()) +
                    std::abs(pixel.blue() - orange.blue()) < 90)
                ++(x < table->columnWidth(0) ? inFirst : beyondFirst);
        }
    EXPECT_GT(inFirst, 0);
    EXPECT_GT(beyondFirst, 0);

    // A cell repainted alone (as the one under the pointer is) keeps its part of the line.
    const QRect merchantCell = table->visualRect(table->model()->index(blockedRow, 1));
    QImage alone(table->viewport()->size(), QImage::Format_ARGB32);
    // The image starts out white, so an orange pixel can only come from the painting limited to
    // the region of this one cell. A delegate that drew the caption only along with the first
    // column would leave none.
    alone.fill(Qt::white);
    table->viewport()->render(&alone, QPoint(), QRegion(merchantCell));
    int inCell = 0;
    for (int y = std::max(merchantCell.top(), top); y <= merchantCell.bottom(); ++y)
        for (int x = merchantCell.left(); x <= merchantCell.right(); ++x) {
            const QColor pixel = alone.pixelColor(x, y);
            if (std::abs(pixel.red() - orange.red()) + std::abs(pixel.green() - orange.green()) +
                    std::abs(pixel.blue() - orange.blue()) < 90)
                ++inCell;
        }
    EXPECT_GT(inCell, 0);
    // The picture is written only when the environment names a folder for it, so an ordinary run
    // leaves no files behind.
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        fixture.window.grab().save(folder + QStringLiteral("/bas-exception-lines-960x650.png"));
}

// A quarter's list holds thousands of rows: its columns still fit the widest text wherever that
// row stands (here far below the first thousand), and rows with the same exception line make
// the same room for its wrapped caption, again when the table narrows.
TEST(TransactionRows, ALongListsColumnsFitItsWidestRowsAndCaptionRowsFollowTheWidth) {
    const Date day = Calendar::date(2024, 8, 10);
    // The copies are identical apart from the rows changed below. The widest amount stands at
    // index 1400 and one blocked row at 1450, so a width or height measured from the first
    // thousand rows alone would miss both.
    std::vector<Transaction> list(1500, businessRow("Invoice", 1200, day, TransactionKind::sale, GSTTreatment::gst));
    constexpr int wide = 1400;
    list[wide].source.amount = 12'345'678'900;
    const std::vector<int> blocked{3, 700, 1450};
    for (const int row : blocked) {
        list[std::size_t(row)].kind = TransactionKind::unknown;
        list[std::size_t(row)].gst = GSTTreatment::review;
    }
    QWidget window;
    window.resize(900, 500);
    auto* column = new QVBoxLayout(&window);
    auto* model = new TransactionRowsModel({TransactionColumn::date, TransactionColumn::merchant, TransactionColumn::gst,
                                            TransactionColumn::amount, TransactionColumn::exceptions,
                                            TransactionColumn::review},
                                           &window);
    QTableView* table = TransactionRows::table(model, nullptr, &window);
    column->addWidget(table);
    window.show();
    model->setRows(RecordList<Transaction>(list));
    QCoreApplication::processEvents();

    // This is the position of the amount in the column list given to the model above, so it has to
    // move if that list is reordered.
    constexpr int amount = 3;
    const QString widest = model->index(wide, amount).data().toString();
    EXPECT_EQ(widest.toStdString(), Money::currency(12'345'678'900, "AUD"));
    // The column must be wider than the bare text, because the cell needs some margin around it to
    // avoid cutting the amount.
    EXPECT_GT(table->columnWidth(amount), table->fontMetrics().horizontalAdvance(widest));

    const QString line = model->exceptionLine(blocked.front());
    ASSERT_FALSE(line.isEmpty());
    // A function rather than a value, since it reads the width of the viewport at each call. The
    // same formula then serves before and after the window is narrowed.
    const auto expectedHeight = [&] {
        return TransactionRowsDelegate::lineHeight +
               TransactionRowsDelegate::captionHeight(line, table->viewport()->width() - 12) + 4;
    };
    const int atFullWidth = expectedHeight();
    for (const int row : blocked) {
        EXPECT_EQ(model->exceptionLine(row), line);
        EXPECT_EQ(table->rowHeight(row), atFullWidth) << row;
    }
    // Row 4 directly follows a blocked row and keeps the plain height, so the extra room goes to
    // the rows with a caption and not to their neighbours.
    EXPECT_EQ(table->rowHeight(4), TransactionRowsDelegate::lineHeight);

    window.resize(260, 500);
    // The resize reaches the table through its events. They have to run before the expected height
    // is computed, or it would still be based on the old width. In the narrow table the same line
    // wraps more often, so the height must grow.
    QCoreApplication::processEvents();
    const int narrowed = expectedHeight();
    EXPECT_GT(narrowed, atFullWidth);
    for (const int row : blocked) EXPECT_EQ(table->rowHeight(row), narrowed) << row;
}

TEST(BASView, AnotherCurrencyIsNamedBesideTheFiguresAndAnOverflowIsShownAsItsSentence) {
    const Date day = Calendar::date(2024, 8, 10);
    Transaction usd = businessRow("US client", 20000, day, TransactionKind::sale, GSTTreatment::free);
    usd.currency = "USD";
    BusinessLibrary fixture({businessRow("Invoice 1", 110000, day, TransactionKind::sale, GSTTreatment::gst), usd});
    BASView view(fixture.library.host.environment, 2024, 1, &fixture.window);
    // The amounts are listed side by side, one for each currency, and not added together. The note
    // beside them is needed because the tiles do count the US dollars as Australian ones.
    const std::string perCurrency = Money::currency(110000, "AUD") + ", " + Money::currency(20000, "USD");
    EXPECT_TRUE(view.currencyLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.currencyLabel()->text().toStdString(),
              "This quarter holds rows in other currencies than AUD; the figures count their amounts as AUD. Net by "
              "currency: " + perCurrency);
    EXPECT_EQ(view.scopeLabel()->text().toStdString(),
              "Scope: business tag Business · FY 2024 Q1 · 2 transactions · Net " + perCurrency);

    // Each amount fits, but together they exceed the largest 64-bit value by exactly one: half of
    // the maximum, rounded down, plus one, taken twice. The smallest overflow is enough to replace
    // the total with the sentence and the tile with a dash.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    BusinessLibrary overflowing({businessRow("Big 1", huge, day, TransactionKind::sale, GSTTreatment::free),
                                 businessRow("Big 2", huge, day, TransactionKind::sale, GSTTreatment::free)});
    BASView big(overflowing.library.host.environment, 2024, 1, &overflowing.window);
    EXPECT_EQ(big.currencyLabel()->text(), "These amounts are too large to total exactly.");
    EXPECT_EQ(big.netPanel()->titleLabel()->text(), "Estimated net GST  These amounts are too large to total exactly.");
    EXPECT_EQ(tileValue(big, 0), QString::fromUtf8("—"));
}

// The quarters of a large library take longer than a redraw may: after a change of its rows
// they are rebuilt on the executor while the page keeps the figures it shows, and a rebuild
// that a later change has overtaken never replaces what the later one brings.
TEST(BASView, AChangedLibrarysQuartersAreRebuiltOnTheExecutorAndAnOvertakenRebuildIsDropped) {
    const Date day = Calendar::date(2024, 8, 10);
    BusinessLibrary fixture({businessRow("Invoice 1", 110000, day, TransactionKind::sale, GSTTreatment::gst)});
    BASView view(fixture.library.host.environment, 2024, 1, &fixture.window);
    // This executor keeps the work it is given until the test releases it, so the moment between a
    // change and its result can be examined. It is installed after the view has built its first
    // figures, which therefore need no release.
    auto held = std::make_shared<testing::HeldExecutor>();
    fixture.store.setExecutor(held);
    view.buildAtOnceBelow = 0;  // as for a library of many thousand transactions
    const auto addSale = [&](const std::string& merchant, std::int64_t cents) {
        ASSERT_TRUE(fixture.store.perform("Add", [&](AppData& d) {
            d.transactions.push_back(businessRow(merchant, cents, day, TransactionKind::sale, GSTTreatment::gst));
        }));
    };
    // Checks the tile, the count on the card and the progress bar together. The three have to
    // agree, as the page must not mix old figures with a new count while a rebuild is pending.
    const auto shows = [&](std::int64_t sales, const char* count, bool updating) {
        EXPECT_EQ(tileValue(view, 0), aud(sales));
        EXPECT_EQ(cardCount(view.card(1)), QString::fromUtf8(count));
        EXPECT_EQ(view.updatingBar()->isVisibleTo(&view), updating);
    };
    shows(110000, "1 transactions", false);

    addSale("Invoice 2", 220000);
    EXPECT_EQ(held->pending(), 1u);
    shows(110000, "1 transactions", true);
    addSale("Invoice 3", 330000);
    EXPECT_EQ(held->pending(), 2u);
    // The jobs are released oldest first. This one knows only two invoices and would show 330000,
    // so the figures staying at 110000 prove that its result was discarded. The bar stays because
    // the newer job is still waiting.
    held->finish();  // the first rebuild, overtaken by the second: dropped
    shows(110000, "1 transactions", true);
    held->finish();
    // All three invoices appear in one step: 110000 + 220000 + 330000 = 660000.
    shows(660000, "3 transactions", false);
    EXPECT_EQ(view.model().revision, fixture.store.dataRevision());

    // A tick changes the records alone: drawn at once, from the quarters already built.
    ASSERT_TRUE(view.toggleStep(BASService::steps[0], true));
    // The limit of 0 is still in force, so a rebuild of the rows would have gone to the executor.
    // An empty queue shows that the quarters were reused and only the record was read again.
    EXPECT_EQ(held->pending(), 0u);
    EXPECT_EQ(view.model().revision, fixture.store.dataRevision());
    EXPECT_TRUE(view.stepToggle(0)->isChecked());
    shows(660000, "3 transactions", false);
}

TEST(BASView, LockBlockersAreJoinedOneLineEachInOrder) {
    const std::string unsupported =
        "Unsupported BAS profile: figures are a draft only. This build supports GST-registered quarterly cash-basis "
        "Simpler BAS.";
    // The purchase is dated in July and the registration becomes the first of August, which brings
    // up the sentence on rows that predate it. It also lacks evidence, and that makes it the one
    // unresolved exception.
    Transaction early = businessRow("Early", -5000, Calendar::date(2024, 7, 15), TransactionKind::purchase, GSTTreatment::gst);
    BusinessLibrary fixture({early}, false);
    ASSERT_TRUE(fixture.store.perform("Register late", [](AppData& d) { d.business.registrationDate = Calendar::date(2024, 8, 1); }));
    struct Case {
        int quarter;
        std::string blockers;
    };
    const Case cases[] = {
        {1, unsupported + "\n1 transactions have unresolved BAS exceptions.\nTransactions predate the GST registration "
                          "date; review the reporting scope.\nComplete the preparation checklist before locking."},
        {2, unsupported + "\nNo transactions in scope.\nComplete the preparation checklist before locking."},
    };
    BASView view(fixture.library.host.environment, 2024, 1, &fixture.window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarter);
        view.selectQuarter(c.quarter);
        // The error is cleared for each quarter, so the text compared below must come from this
        // click and not from the one before. The button stays enabled with blockers present,
        // because clicking it is how the user learns what they are.
        fixture.store.setError(std::nullopt);
        EXPECT_TRUE(view.lockButton()->isEnabled());
        view.lockButton()->click();
        EXPECT_EQ(fixture.store.error(), c.blockers);
        EXPECT_FALSE(fixture.store.period(2024, c.quarter).locked);
    }
    EXPECT_EQ(chipText(view.card(1)), "Needs Review");
}

TEST(BASView, ADemoQuarterIsPreparedLockedGuardedAndReopened) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    BASView view(demo.host.environment, 2024, 1, &demo.window);
    EXPECT_EQ(chipText(view.card(1)), "Needs Review");
    for (std::size_t i = 0; i < BASService::steps.size(); ++i) EXPECT_FALSE(view.stepToggle(i)->isChecked());

    // A tick is a stored record "In Progress".
    view.stepToggle(0)->click();
    EXPECT_EQ(store.period(2024, 1).status, "In Progress");
    EXPECT_EQ(store.period(2024, 1).checks, std::vector<std::string>{"Confirm imports"});
    EXPECT_EQ(store.notice(), "Update BAS review");

    resolveFirstQuarter(store);
    EXPECT_EQ(view.exceptionLabel()->text(), "0 transactions have unresolved exceptions");
    // The first step was ticked above, and this loop stops before the last one. The quarter still
    // becomes ready and can be locked, so the last step is not a condition for locking.
    for (std::size_t i = 1; i + 1 < BASService::steps.size(); ++i) view.stepToggle(i)->click();
    EXPECT_EQ(chipText(view.card(1)), "Ready");
    const auto rows = BASService::rows(store.data(), 2024, 1);
    // The figures are taken after the exceptions are resolved and before the lock, so they are
    // what the snapshot has to contain.
    const BASFigures figures = BASService::figures(rows);

    view.lockButton()->click();
    const BASPeriod locked = store.period(2024, 1);
    ASSERT_TRUE(locked.locked) << store.error().value_or("");
    EXPECT_EQ(locked.status, "Locked");
    EXPECT_EQ(locked.snapshot, figures);
    EXPECT_EQ(locked.snapshotRows.size(), rows.size());
    EXPECT_EQ(chipText(view.card(1)), "Locked");
    EXPECT_TRUE(view.lockedPanel()->isVisibleTo(&view));
    EXPECT_EQ(view.lockedPanel()->titleLabel()->text(), "Quarter locked");
    EXPECT_FALSE(view.lockButton()->isEnabled());
    EXPECT_FALSE(view.stepToggle(0)->isEnabled());
    // Once locked, everything that could alter the prepared quarter is disabled: the steps, the
    // status and the bulk classification. "Locked" is then offered as the first entry of the
    // status picker.
    EXPECT_FALSE(view.statusPicker()->isEnabled());
    EXPECT_EQ(view.statusPicker()->itemText(0), "Locked");
    EXPECT_FALSE(view.bulkButton()->isEnabled());

    // An edit of one of its transactions is refused.
    Transaction edited = rows[0];
    edited.notes = "changed";
    EXPECT_FALSE(store.update(edited));
    EXPECT_EQ(store.error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");

    // So is an import that adds a row to it.
    const auto csv = demo.scratch.path() / "late.csv";
    // The stream is a temporary, destroyed at the end of this statement. That closes the file, so
    // its text is complete when the import reads it on the next line.
    std::ofstream(csv) << "Date,Description,Amount\n2024-08-20,LATE SUPPLIER,-45.00\n";
    ImportPreview preview = ImportService::read(csv);
    preview.rebuild(store.data().transactions);
    std::unordered_map<UUID, ImportTagChoice> choices;
    // The imported row is tagged with the workspace of the business and dated in August, so it
    // would belong to the locked quarter. With another tag it would be out of scope and would not
    // test the lock.
    for (const Transaction& row : preview.transactions) choices[row.id] = ImportTagChoice{"Example Studio", true};
    const auto before = store.data().transactions.size();
    EXPECT_FALSE(store.commit({preview}, false, choices, false));
    EXPECT_EQ(store.error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    EXPECT_EQ(store.data().transactions.size(), before);

    // A change let through underneath: the tiles keep the snapshot, the list and cards are live.
    ASSERT_TRUE(store.perform("Outside change", std::nullopt, true, true, [&](AppData& d) {
        Transaction extra = rows[0];
        // A fresh id makes this a further row instead of a second copy of an existing one. As a
        // sale of 9999.00 it would visibly raise the first tile if that were computed from the
        // live rows.
        extra.id = UUID::random();
        extra.source.amount = 999900;
        extra.kind = TransactionKind::sale;
        d.transactions.push_back(extra);
    }));
    EXPECT_EQ(tileValue(view, 0), aud(figures.sales));
    EXPECT_EQ(view.shownRows().size(), rows.size() + 1);
    EXPECT_EQ(view.lockedPanel()->titleLabel()->text(), "This quarter has changed since it was locked.");
    EXPECT_EQ(view.card(1)->findChildren<QLabel*>().back()->text(), QStringLiteral("%1 transactions").arg(rows.size() + 1));

    // The lodgment record stays open while locked.
    view.lodgedButton()->click();
    // Recording the lodgment changes the status but leaves the lock on, so being locked cannot be
    // judged by the status text alone.
    EXPECT_EQ(store.period(2024, 1).status, "Lodged");
    EXPECT_TRUE(store.period(2024, 1).locked);
    EXPECT_EQ(view.lodgmentLabel()->text().toStdString(), "Lodgment date: " + Day::text(ContentModel::localToday()));

    // A blank reason is refused; a written one reopens and archives the snapshot.
    view.reopenField()->setText(" \t ");
    view.reopenButton()->click();
    EXPECT_EQ(store.error(), "Record why this quarter is being reopened.");
    EXPECT_TRUE(store.period(2024, 1).locked);
    view.reopenField()->setText("Late supplier invoice");
    view.reopenButton()->click();
    const BASPeriod reopened = store.period(2024, 1);
    EXPECT_FALSE(reopened.locked);
    EXPECT_EQ(reopened.status, "In Progress");
    // The search gives a pointer to the audit entry, or null when there is none. The reason the
    // user wrote is kept in the entry together with the id of the reopened record.
    const AuditEvent* archived = store.data().audit.find_if([](const AuditEvent& e) { return e.action == "Archived BAS snapshot"; });
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->after, "Late supplier invoice");
    EXPECT_EQ(archived->entityID, reopened.id);
    EXPECT_FALSE(view.lockedPanel()->isVisibleTo(&view));
    EXPECT_EQ(view.reopenField()->text(), "Late supplier invoice");
    EXPECT_EQ(view.notesField()->text().toStdString(), reopened.note);
    EXPECT_TRUE(view.stepToggle(0)->isEnabled());
    // After reopening, the tile follows the live rows again and so includes the sale that was
    // added while the snapshot was shown.
    EXPECT_EQ(tileValue(view, 0), aud(BASService::figures(BASService::rows(store.data(), 2024, 1)).sales));
}

TEST(BASView, LodgmentTextsAreSavedAfterAPauseAsOneStepAndKeepATickMadeMeanwhile) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    BASView view(demo.host.environment, 2024, 2, &demo.window);

    // Each saved change raises the data revision, which makes it a counter of saves for the checks
    // below.
    const auto revision = store.dataRevision();
    QTest::keyClicks(view.referenceField(), "ABC");
    EXPECT_EQ(store.dataRevision(), revision);  // nothing saved while typing
    ASSERT_TRUE(processUntil([&] { return store.period(2024, 2).reference == "ABC"; }));
    // Waiting for another full pause gives a second save the time to happen. The revision having
    // risen by exactly one proves that the three typed letters were stored in a single step.
    QTest::qWait(DeferredTextField::pauseMilliseconds + 100);
    EXPECT_EQ(store.dataRevision(), revision + 1);
    EXPECT_EQ(store.notice(), "Update BAS review");

    // A tick while a note waits: both end up in the record.
    QTest::keyClicks(view.notesField(), "Paid by card");
    // The tick saves the record while the typed note is still waiting. Writing back a copy of the
    // record from before would lose one of the two, so the note, the tick and the earlier
    // reference are all checked afterwards.
    view.stepToggle(2)->click();
    EXPECT_EQ(view.notesField()->text(), "Paid by card");  // the tick's redraw keeps the typing
    ASSERT_TRUE(processUntil([&] { return store.period(2024, 2).note == "Paid by card"; }));
    EXPECT_EQ(store.period(2024, 2).checks, std::vector<std::string>{"Review sales"});
    EXPECT_EQ(store.period(2024, 2).reference, "ABC");

    // Return saves at once; changing quarter saves what is still waiting in the one typed in.
    QTest::keyClicks(view.referenceField(), "-1");
    QTest::keyClick(view.referenceField(), Qt::Key_Return);
    EXPECT_EQ(store.period(2024, 2).reference, "ABC-1");
    QTest::keyClicks(view.notesField(), ".");
    // The waiting text has to be stored before the fields switch to the new quarter. Otherwise the
    // full stop would be lost or would end up in the note of the third quarter, which must stay
    // empty.
    view.selectQuarter(3);
    EXPECT_EQ(store.period(2024, 2).note, "Paid by card.");
    EXPECT_EQ(store.period(2024, 3).note, "");
    EXPECT_EQ(view.notesField()->text(), "");

    // Leaving the page before the pause still saves what was typed.
    auto leaving = std::make_unique<BASView>(demo.host.environment, 2024, 4, &demo.window);
    QTest::keyClicks(leaving->referenceField(), "Q4-REF");
    // Destroying the view is what triggers the save here, as no events run between the last key
    // and the check.
    leaving.reset();
    EXPECT_EQ(store.period(2024, 4).reference, "Q4-REF");
}

TEST(BASView, RecordLodgedTodayRecordsTheLocalCalendarDay) {
    const char* previous = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = previous ? previous : "";
    setenv("TZ", "Australia/Sydney", 1);
    // The C library is told to read the variable again. Without this call, local time could still
    // follow the zone that was set before.
    tzset();
    // 07:00 on 10 March 2026 in Sydney is still 9 March at UTC.
    const Date morning = Calendar::date(2026, 3, 9, 20, 0);
    const BASPeriod lodged = BASModel::lodgedToday(BASPeriod{}, ContentModel::localDay(morning));
    EXPECT_EQ(BASModel::lodgmentLine(lodged), "Lodgment date: 2026-03-10");
    EXPECT_EQ(lodged.status, "Lodged");
    // A variable that was not set is removed again rather than set to an empty text, since the two
    // do not mean the same. The zone is reloaded afterwards so that later tests see the old one.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(BASModel::lodgmentLine(BASPeriod{}), "");
}

TEST(BASView, ARefusedWorkspaceChangeRestoresThePickerAndGuideStepsAct) {
    testing::DemoLibrary demo;
    // The locked quarter is what makes the change of workspace below refusable; the view is
    // created afterwards and so starts out with it.
    demo.lockFirstQuarter();
    BASView view(demo.host.environment, 2024, 1, &demo.window);
    QComboBox* picker = view.workspacePicker();
    EXPECT_EQ(picker->currentText(), "Example Studio");
    const int other = picker->findText(QStringLiteral("Travel"));
    ASSERT_GE(other, 0);
    picker->setCurrentIndex(other);
    // QComboBox emits activated when a user picks an entry but not for setCurrentIndex, so the
    // signal is sent by hand. The picker already shows the other tag by then, and the refusal has
    // to put it back.
    emit picker->activated(other);
    EXPECT_EQ(demo.store->error(), "Reopen locked quarters before changing the business workspace or accounting basis.");
    EXPECT_EQ(picker->currentText(), "Example Studio");
    EXPECT_EQ(demo.store->data().business.workspace, "Example Studio");

    demo.host.guide.go("Reports", 2);
    // The request is meant for another page, so this view keeps its drill and opens no sheet, even
    // though step 2 of its own page would change the list.
    EXPECT_EQ(view.drill(), "All");
    EXPECT_EQ(view.openSheet(), nullptr);
    demo.host.guide.go("BAS Preparation", 2);
    EXPECT_EQ(view.drill(), "Missing evidence");
    demo.host.guide.go("BAS Preparation", 0);
    ASSERT_NE(view.openSheet(), nullptr);
    EXPECT_EQ(view.openSheet()->objectName(), "basSettings");
    EXPECT_NE(view.openSheet()->findChild<QPushButton*>(), nullptr);
    // Opening the settings leaves the list as the earlier step set it, because step 0 brings no
    // drill of its own.
    EXPECT_EQ(view.drill(), "Missing evidence");

    // "Review" opens the transaction editor made by the screen factory, on its "GST" tab;
    // dismissing the sheet with unsaved edits asks first ("Keep editing" keeps it).
    auto panels = std::make_shared<testing::ScriptedPanels>();
    demo.store->setPanels(panels);
    const UUID first = view.shownRows()[0].id;
    view.review(first);
    Sheet* sheet = view.openSheet();
    EXPECT_EQ(sheet->objectName(), "basInspector");
    auto* editor = sheet->findChild<TransactionInspector*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->tabs()->selection(), "GST");
    editor->gstField()->setText(QStringLiteral("1.00"));
    Q_EMIT editor->gstField()->textEdited(QStringLiteral("1.00"));
    // Confirms that the typed amount registered as a change. Without one, dismissing the sheet
    // would have nothing to ask and the rest of the test would prove little.
    ASSERT_TRUE(editor->editor().isDirty());
    // The answers count from 0 in the order save, discard, keep editing, so 2 keeps the sheet
    // open.
    panels->alertAnswers = {std::size_t{2}};
    sheet->reject();
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Save transaction changes before closing?");
}

// "Done", Escape and the close button of the BAS settings sheet ask about unsaved business
// edits: "Keep editing" stays, "Save" stores them, "Discard" drops them; untouched, it closes.
TEST(BASView, TheSettingsSheetAsksBeforeDroppingBusinessEdits) {
    testing::DemoLibrary demo;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    demo.store->setPanels(panels);
    BASView view(demo.host.environment, 2024, 1, &demo.window);
    const std::string stored = demo.store->data().business.name;
    struct Case {
        const char* name;
        std::size_t answer;  // Save, Discard, Keep editing
        bool closes;
        std::string storedAfter;
    };
    // The case that saves comes last. It changes the stored name, while the two before it expect
    // the name the library started with.
    const Case cases[] = {
        {"keep editing", 2, false, stored},
        {"discard", 1, true, stored},
        {"save", 0, true, stored + " Pty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.openSettings();
        Sheet* sheet = view.openSheet();
        ASSERT_NE(sheet, nullptr);
        auto* settings = sheet->findChild<SettingsView*>();
        ASSERT_NE(settings, nullptr);
        QTest::keyClicks(settings->nameField(), QStringLiteral(" Pty"));
        panels->alertAnswers = {c.answer};
        // The button is found by its text because the sheet gives no direct access to it here; if
        // it were missing, no question would be recorded and the count below would fail.
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Done")) button->click();
        ASSERT_EQ(panels->alerts.size(), 1u);
        EXPECT_EQ(panels->alerts[0].title, BusinessSettings::closeQuestion);
        EXPECT_EQ(sheet->isVisible(), !c.closes);
        EXPECT_EQ(demo.store->data().business.name, c.storedAfter);
        panels->alerts.clear();
        // After "keep editing" the sheet is still open and has to go before the next case opens
        // its own. It is ended with done rather than reject, since rejecting asks about unsaved
        // edits and the scripted answer has already been used.
        if (sheet->isVisible()) sheet->done(QDialog::Rejected);
    }
    // Nothing typed: Escape closes at once.
    view.openSettings();
    Sheet* untouched = view.openSheet();
    // Escape rejects a dialog, so it takes the path that asks when there are edits. With nothing
    // typed, no alert may be recorded and the sheet is gone as soon as the key is handled.
    QTest::keyClick(untouched, Qt::Key_Escape);
    EXPECT_FALSE(untouched->isVisible());
    EXPECT_TRUE(panels->alerts.empty());
}

}  // namespace
}  // namespace wexlet
