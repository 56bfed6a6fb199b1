// The Import page, the export page and their shared history, offscreen over a real library.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "AppTestSupport.hpp"
#include "ImportTestSupport.hpp"
#include "imports/ExportView.hpp"
#include "imports/ImportHub.hpp"
#include "imports/ImportTagReview.hpp"
#include "imports/ImportView.hpp"
#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "TestDoubles.hpp"
#include "TestFiles.hpp"

namespace wexlet {
namespace {

using testing::statement;

// Each test gets a new fixture object, and with it its own library, panels and source, so nothing
// imported or locked in one test is seen by another.
struct History : ::testing::Test {
    testing::ScratchLibrary library;
    // Bound to the store inside library, so it must stay declared after library: members are
    // initialised in the order of their declaration.
    Store& store = *library.store;
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    FinancialSource source;

    // The panels are shared with the store, so a test can queue answers before a click and read
    // afterwards what was asked. The source made here is the one import gives to each preview.
    void SetUp() override {
        store.setPanels(panels);
        source = testing::addOwnerAndSource(store, "Ann", "Everyday");
    }

    // Imports a fixture as the wizard would, every row tagged with `tags` when given.
    void import(const std::string& fixture, const std::string& tags = "") {
        // The order matters: the owner and source are set, then rebuild runs against the
        // transactions already in the library, and the tag choices are made last, so their keys
        // are the ids of the rows that commit receives.
        ImportPreview preview = ImportService::read(statement(fixture));
        preview.ownerID = source.ownerID;
        preview.financialSourceID = source.id;
        preview.rebuild(store.data().transactions);
        TagChoices choices;
        // Without tags the choices stay empty, and the tests count such rows as still to be
        // tagged.
        if (!tags.empty())
            for (const Transaction& row : preview.transactions) choices[row.id] = ImportTagChoice{tags, true};
        ASSERT_TRUE(store.commit({preview}, false, choices, false)) << store.error().value_or("");
    }
    // Writes a locked period for the current business workspace straight into the data. Year 2024
    // and quarter 1 are what the refusal sentences call "Q1 FY2024", so the texts expected below
    // depend on these two values.
    void lockFirstQuarterOf2024() {
        ASSERT_TRUE(store.perform("Lock quarter", std::nullopt, true, true, [](AppData& data) {
            BASPeriod period;
            period.business = data.business.workspace;
            period.year = 2024;
            period.quarter = 1;
            period.locked = true;
            period.status = "Locked";
            data.periods.push_back(period);
        }));
    }
    // Answers the open deletion confirmation.
    static void answer(ImportHistoryList* list, bool confirm) {
        // The box is reached through the list and its button by the exact label, so a change of
        // wording there must be made here too, or the question stays unanswered.
        QMessageBox* box = list->confirmation();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == (confirm ? "Delete import and its transactions" : "Cancel")) button->click();
    }
};

TEST_F(History, ImportPageCountsFilesPartitionsAndRowsToTag) {
    bool importing = false, reviewing = false;
    // The first callback is the request for the wizard and the second the one for Fast Review. The
    // flags start false, so the guide steps at the end can show which request was made.
    ImportHub hub(library.host.environment, [&] { importing = true; }, [&] { reviewing = true; });
    EXPECT_EQ(hub.tileValues(), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_FALSE(hub.reviewButton()->isEnabled());
    EXPECT_EQ(hub.historyLineText(), "0 source files · 0 account partitions");
    EXPECT_TRUE(hub.history()->emptyStateShown());

    import(testing::twoAccounts);
    import(testing::tsv, "Business");
    // Two files; 5 + 2 = 7 transactions; 5 still to tag, because only the two tab-separated rows
    // were imported with "Business".
    EXPECT_EQ(hub.tileValues(), (std::vector<std::string>{"2", "7", "5"}));
    // The history has one row per account partition and not per file: two for the two-account file
    // and one for the other make the three rows checked below.
    EXPECT_EQ(hub.historyLineText(), "2 source files · 3 account partitions");
    EXPECT_TRUE(hub.reviewButton()->isEnabled());
    ASSERT_EQ(hub.history()->rows().size(), 3u);
    // Latest import first.
    EXPECT_EQ(hub.history()->rows()[0].filename, "tab-separated.tsv");

    // A search of the account text, case-insensitive; one that matches nothing shows the empty state.
    hub.setTab("History");
    // rows() holds what the search leaves, here one of three. The history line goes on counting
    // the whole library, as the check after the fruitless search shows.
    hub.searchField()->setText("card 9876");
    ASSERT_EQ(hub.history()->rows().size(), 1u);
    EXPECT_EQ(hub.history()->rows()[0].account, "Card 9876");
    hub.searchField()->setText("nothing like it");
    EXPECT_TRUE(hub.history()->emptyStateShown());
    EXPECT_EQ(hub.historyLineText(), "2 source files · 3 account partitions");

    // Guide steps: 0 asks for the wizard, 1 opens History, 2 Fast Review; other pages are ignored.
    hub.setTab("Import statements");
    library.host.guide.go("Import", 1);
    EXPECT_EQ(hub.tab(), "History");
    // Step 0 of another page must do nothing, although the same step of "Import" asks for the
    // wizard. Asking for the wizard also leaves the tab where it was, on History.
    library.host.guide.go("Import wizard", 0);
    EXPECT_FALSE(importing);
    library.host.guide.go("Import", 0);
    EXPECT_TRUE(importing);
    EXPECT_EQ(hub.tab(), "History");
    library.host.guide.go("Import", 2);
    EXPECT_TRUE(reviewing);
}

TEST_F(History, DeletingEitherRowOfATwoAccountFileRemovesTheWholeFile) {
    // Both rows of the two-account file are tried, one per pass, since a deletion started from
    // either account must take the same five transactions.
    for (std::size_t pick : {0u, 1u}) {
        SCOPED_TRACE(pick);
        import(testing::twoAccounts);
        import(testing::tsv);
        ImportHub hub(library.host.environment, {}, {});
        ImportHistoryList* list = hub.history();
        std::size_t row = 0;
        // Finds the row numbered pick among those of two-accounts.csv. With pick 1, the first
        // match compares 0 with 1 and goes on, the second compares 1 with 1 and stops. Other files
        // do not advance seen. Without a match, row ends at the size, which the next check
        // catches.
        for (std::size_t seen = 0; row < list->rows().size(); ++row)
            if (list->rows()[row].filename == "two-accounts.csv" && seen++ == pick) break;
        ASSERT_LT(row, list->rows().size());
        list->askDelete(row);
        // The count of 5 is that of the whole file and not of the chosen account, so the question
        // tells the user the full extent of the deletion.
        EXPECT_EQ(list->confirmation()->informativeText().toStdString(),
                  "Remove two-accounts.csv and 5 transactions. External files, receipts and audit history are retained. "
                  "Restore is available in Settings → Recovery. Locked BAS records cannot be deleted.");
        answer(list, true);
        EXPECT_EQ(store.notice(), "Delete imported statement");
        // 7 transactions less the 5 of the deleted file leave the 2 tab-separated ones.
        EXPECT_EQ(store.data().transactions.size(), 2u);
        ASSERT_EQ(list->rows().size(), 1u);
        EXPECT_EQ(list->rows()[0].filename, "tab-separated.tsv");
        // Clean up for the next pick.
        ASSERT_TRUE(store.deleteImport(list->rows()[0].fileID));
    }
}

TEST_F(History, ARefusedDeletionOnALockedQuarterKeepsTheRowsAndShowsTheError) {
    import(testing::twoAccounts, "Business");
    // The lock comes after the import, so the quarter is closed over rows already in the library.
    // They are tagged "Business", the workspace the period belongs to.
    lockFirstQuarterOf2024();
    const ContentState state("Import / Export");
    ExportView page(library.host.environment, state, {});
    ImportHistoryList* list = page.history();
    ASSERT_EQ(list->rows().size(), 2u);
    list->askDelete(0);
    // The export page asks the same question as the Import page in longer words, so the two texts
    // are checked separately.
    EXPECT_EQ(list->confirmation()->informativeText().toStdString(),
              "Remove two-accounts.csv and 5 transactions from the library, across all accounts in this import? "
              "Receipts, audit history and a recovery copy of the original are retained. Your external file is "
              "unchanged. Recovery is available in the sidebar, including after restarting. Session Undo is also "
              "available. Locked BAS records cannot be deleted.");
    answer(list, true);
    // The question closes even when the store refuses, and the refusal is reported through the
    // store's error. All five transactions stay: a locked quarter stops the whole deletion and not
    // just its own rows.
    EXPECT_EQ(list->confirmation(), nullptr);
    EXPECT_EQ(list->rows().size(), 2u);
    EXPECT_EQ(store.data().transactions.size(), 5u);
    EXPECT_EQ(store.error(), std::optional<std::string>("Q1 FY2024 is locked. Reopen it with an adjustment note before editing."));
}

// At the smallest window: the file name is each row's headline over its details, the warnings
// an orange caption line only where a batch has some, "Original" and "Delete…" drawn as
// buttons inside the list; with nothing to list, the "tray" image and its title lie centred
// over the list.
TEST_F(History, HistoryRowsAndTheEmptyStateAtTheSmallestWindow) {
    ImportHub hub(library.host.environment, {}, {});
    // Leaves 760 by 560 for the page, out of a window of 960 by 650.
    hub.resize(960 - 200, 650 - 90);
    hub.show();
    hub.setTab("History");
    // The layout is settled by events, so they must run before anything is measured.
    QCoreApplication::processEvents();
    QTableView* table = hub.history()->table();
    QWidget* empty = hub.history()->emptyState();
    ASSERT_TRUE(empty->isVisible());
    // The empty state is a child of the viewport and fills it, so its position is in the
    // viewport's own coordinates and it covers the list without a place in the layout.
    EXPECT_EQ(empty->parentWidget(), table->viewport());
    EXPECT_EQ(empty->geometry(), table->viewport()->rect());
    EXPECT_GT(table->viewport()->height(), 150);
    auto* image = empty->findChild<QLabel*>(QStringLiteral("emptyImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_TRUE(testing::shownInFull(image));
    // The image's position is relative to its own parent, so it is mapped to the viewport before
    // the centres are compared. The 2 pixels allowed take up whole-number rounding.
    const QRect imageAt(image->mapTo(table->viewport(), QPoint(0, 0)), image->size());
    EXPECT_LE(std::abs(imageAt.center().x() - table->viewport()->width() / 2), 2);

    import(testing::twoAccounts);
    // The warnings are written directly into the two batches, one with two and one with none, so
    // exactly one of the two rows must show the orange line.
    ASSERT_TRUE(store.perform("Warn", [](AppData& data) {
        data.batches.edit(0).warnings = {"Row 4: no date", "Row 9: no amount"};
        data.batches.edit(1).warnings.clear();
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(empty->isVisible());
    ASSERT_EQ(table->model()->rowCount(), 2);
    const QFontMetrics headline(styledFont(TextStyle::headline));
    const QFontMetrics caption(styledFont(TextStyle::caption));
    for (int row = 0; row < 2; ++row) {
        const QModelIndex statement = table->model()->index(row, 0);
        EXPECT_EQ(statement.data().toString().toStdString(), hub.history()->rows()[std::size_t(row)].filename);
        // Both rows must have room for a headline and two caption lines with 10 pixels to spare,
        // whether or not they have a warning.
        EXPECT_GE(table->rowHeight(row), headline.height() + 2 * caption.height() + 10);
        const bool warned = !hub.history()->rows()[std::size_t(row)].warnings.empty();
        // This role carries the warnings joined by " · ", and an empty text for a row without any.
        EXPECT_EQ(statement.data(Qt::UserRole + 2).toString().toStdString(),
                  warned ? "Row 4: no date · Row 9: no amount" : "");
        // Columns 1 and 2 hold the painted buttons. Each must lie fully inside the viewport, so
        // that no scrolling is needed to reach it, and be at least as wide as its label.
        for (int column = 1; column < 3; ++column) {
            const QRect cell = table->visualRect(table->model()->index(row, column));
            EXPECT_TRUE(table->viewport()->rect().contains(cell)) << row << "," << column;
            EXPECT_GE(cell.width(), table->fontMetrics().horizontalAdvance(table->model()->index(row, column).data().toString()));
        }
    }
    // The orange line is drawn for the warned row only.
    const QImage shot = table->viewport()->grab().toImage();
    const QColor orange = BrandTheme::warning();
    // Counts the pixels of a row's first cell that are close to the warning colour. The
    // differences of red, green and blue are added up: 20 + 30 + 39 = 89 counts, 30 + 30 + 30 = 90
    // does not. The tolerance lets in the blended edges of thin letters. The loops also stop at
    // the image's edge, as the cell may reach past it.
    const auto orangeIn = [&](int row) {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom() && y < shot.height(); ++y)
            for (int x = cell.left(); x <= cell.right() && x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                count += std::abs(pixel.red() - orange.red()) + std::abs(pixel.green() - orange.green()) +
                             std::abs(pixel.blue() - orange.blue()) < 90;
            }
        return count;
    };
    // The list's order need not be that of the batches, so the warned row is looked up instead of
    // taken to be row 0.
    const int warnedRow = hub.history()->rows()[0].warnings.empty() ? 1 : 0;
    EXPECT_GT(orangeIn(warnedRow), 0);
    EXPECT_EQ(orangeIn(1 - warnedRow), 0);
    // A click on the painted "Delete…" button asks.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 2)).center());
    // The buttons are painted and are not widgets, so the click goes to the viewport at the middle
    // of the cell, and the open question is the proof that it was understood.
    ASSERT_NE(hub.history()->confirmation(), nullptr);
    answer(hub.history(), false);
    // The picture is kept only when the variable names a folder; otherwise the test writes none.
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        hub.grab().save(folder + QStringLiteral("/import-history-960x650.png"));
}

TEST_F(History, RowsShowLocalDatesAndTheCheckedOpener) {
    import(testing::twoAccounts);
    // A reference into the store's data. It is read only before the "Tamper" change below, which
    // edits that same record.
    const ImportBatch& batch = store.data().batches[0];
    // The export page ends the line with the first 16 characters of the file's hash, where the
    // Import page has the date of the import.
    EXPECT_EQ(ImportHistoryModel::detailLine(ImportHistoryModel::Wording::exportPage, batch),
              batch.account + " • " + std::to_string(batch.count) + " rows • " + batch.sha256.substr(0, 16));
    // unixOffset turns the stored seconds into Unix time, and the date is then taken in local
    // time. An import at 23:00 UTC therefore shows the next day for a user ten hours ahead.
    const QDate local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(batch.importedAt.seconds + Date::unixOffset)).date();
    EXPECT_EQ(ImportHistoryModel::detailLine(ImportHistoryModel::Wording::importPage, batch),
              batch.account + " · " + std::to_string(batch.count) + " imported rows · " +
                  ImportHistoryModel::abbreviatedDate(local, QLocale()));
    // The locale's abbreviated style: the long form without its weekday, the month shortened.
    const std::pair<QLocale, const char*> days[] = {{QLocale(QLocale::English, QLocale::Australia), "27 Dec 2026"},
                                                    {QLocale(QLocale::English, QLocale::UnitedStates), "Dec 27, 2026"},
                                                    {QLocale(QLocale::English, QLocale::UnitedKingdom), "27 Dec 2026"}};
    for (const auto& [locale, text] : days)
        EXPECT_EQ(ImportHistoryModel::abbreviatedDate(QDate(2026, 12, 27), locale), text) << locale.name().toStdString();

    ImportHub hub(library.host.environment, {}, {});
    hub.history()->openOriginal(0);
    // desktop.files collects the paths handed over for opening, so its size tells whether an
    // opening took place.
    ASSERT_EQ(library.desktop.files.size(), 1u);
    EXPECT_EQ(library.desktop.files[0], store.root() / batch.storedPath);
    // A stored path that leaves the library folder is refused with a sentence, never opened.
    ASSERT_TRUE(store.perform("Tamper", [](AppData& data) { data.batches.edit(0).storedPath = "../../etc/passwd"; }));
    // Looks for the row whose path was changed, as either of the two may come first. The count
    // staying at 1 afterwards shows that nothing more was opened.
    const std::size_t row = hub.history()->rows()[0].storedPath == "../../etc/passwd" ? 0 : 1;
    hub.history()->openOriginal(row);
    EXPECT_EQ(library.desktop.files.size(), 1u);
    EXPECT_TRUE(store.error().has_value());
}

TEST_F(History, ExportWritesTheTickedColumnsInCanonicalOrderAndReadsBack) {
    import(testing::twoAccounts, "Business");
    // A formula-looking description must reach the file as text.
    ASSERT_TRUE(store.perform("Rename", [](AppData& data) { data.transactions.edit(0).merchant = "=HYPERLINK(\"x\")"; }));
    ContentState state("Import / Export");
    state.filter.from = "2024-01-01";
    state.filter.to = "2025-12-31";
    ExportView page(library.host.environment, state, {});
    // Tagged records are part of the page's rows, also as the guide's sheet over the
    // Transactions page, whose own list hides them.
    EXPECT_EQ(page.rows().size(), 5u);
    // The same state with another page name. All five rows are tagged, so the Transactions list
    // shows none of them while the export still takes all five.
    ContentState onTransactions = state;
    onTransactions.page = "Transactions";
    EXPECT_EQ(ContentModel::rows(store.data(), onTransactions, *library.preferences).size(), 0u);
    EXPECT_EQ(ExportPageModel::pageRows(store.data(), onTransactions).size(), 5u);
    EXPECT_EQ(page.subtitleText(), "5 transactions · Current transaction search/date/status filters, including tagged records. Choose columns below.");
    EXPECT_EQ(page.selected().size(), 27u);
    // All 27 columns start ticked, so they are cleared first to make the four below the whole
    // choice.
    for (QCheckBox* toggle : page.columnToggles()) toggle->setChecked(false);
    // Ticked out of order; written in the canonical order.
    for (const char* name : {"Currency", "Amount", "Merchant", "Date"})
        for (QCheckBox* toggle : page.columnToggles())
            if (toggle->text() == name) toggle->setChecked(true);
    EXPECT_EQ(ExportPageModel::columns(page.selected()), (std::vector<std::string>{"Date", "Merchant", "Amount", "Currency"}));
    EXPECT_TRUE(ExportPageModel::columns({}).empty());
    // Choosing every field gives back ExportService::fields unchanged, so that list is the
    // canonical order. Choosing none gives no columns.
    EXPECT_EQ(ExportPageModel::columns({ExportService::fields.begin(), ExportService::fields.end()}), ExportService::fields);

    testfiles::TemporaryFolder folder;
    for (const std::string format : {"csv", "xlsx"}) {
        SCOPED_TRACE(format);
        // Both answers must be queued before the click, because the export asks its questions
        // while the click is handled. The check after the loop makes sure none was left unused.
        panels->alertAnswers.push_back(0);
        panels->saveAnswers.push_back(folder / ("out." + format));
        (format == "csv" ? page.csvButton() : page.excelButton())->click();
        EXPECT_EQ(panels->saveNames.back(), "wexlet_Transactions." + format);
        EXPECT_EQ(store.notice(), "Exported 5 transactions");
        // The guard: the CSV cell does not begin with "=", the workbook cell is text, not a formula.
        const std::string reader =
            format == "csv"
                ? "import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig'))); "
                  "guard=[r[1][0] for r in rows if 'HYPERLINK' in r[1]]"
                : "import openpyxl,sys; sheet=openpyxl.load_workbook(sys.argv[1]).active; "
                  "rows=[[('' if c is None else str(c)) for c in r] for r in sheet.iter_rows(values_only=True)]; "
                  "guard=[c.data_type for r in sheet.iter_rows() for c in r if 'HYPERLINK' in str(c.value)]";
        int status = 0;
        // The script is passed inside double quotes, so it must itself use single quotes only.
        const std::string out = testfiles::run("/usr/bin/python3 -c \"" + reader +
                                                   "; print(rows[0]); print(len(rows)); print(guard)\" " +
                                                   (folder / ("out." + format)).string(),
                                               status);
        EXPECT_EQ(status, 0) << out;
        // The header and five transactions make 6 rows.
        EXPECT_NE(out.find("['Date', 'Merchant', 'Amount', 'Currency']\n6\n"), std::string::npos) << out;
        // The last list printed is guard. The CSV cell begins with an apostrophe, which Python
        // prints between double quotes; the workbook cell has type 's' for text, where a formula
        // would give 'f'.
        EXPECT_EQ(out.substr(out.rfind('[')), format == "csv" ? "[\"'\"]\n" : "['s']\n") << out;
    }
    EXPECT_TRUE(panels->allAnswered());
}

TEST_F(History, TheSavedWorkspaceScopeTakesTheWorkspaceRowsOnly) {
    import(testing::twoAccounts);
    import(testing::tsv, "Tax");
    ContentState state("Import / Export");
    ExportView page(library.host.environment, state, {});
    page.setUseSavedScope(true);
    const auto active = store.activeWorkspace();
    ASSERT_TRUE(active.has_value());
    // The expected rows come from the workspace itself instead of a fixed number, so the page must
    // agree with whatever the active workspace selects.
    EXPECT_EQ(page.rows().size(), active->rows(store.data(), false).size());
    EXPECT_EQ(page.scopeLineText(), active->summary());
    EXPECT_EQ(page.subtitleText(), std::to_string(page.rows().size()) + " transactions · Saved workspace scope. Choose columns below.");

    // Every workspace closed: no rows, and the hint.
    ASSERT_TRUE(store.perform("Close all", [](AppData& data) {
        // With all of them closed no workspace is active, so the scope line turns into the hint
        // and the row count falls to 0. The column choice is separate from the scope and keeps its
        // 27.
        for (std::size_t i = 0; i < data.workspaces->size(); ++i) data.workspaces->edit(i).closed = true;
    }));
    EXPECT_EQ(page.scopeLineText(), "Create a workspace first.");
    EXPECT_EQ(page.subtitleText(), "0 transactions · Saved workspace scope. Choose columns below.");
    EXPECT_EQ(page.selected().size(), 27u);
}

TEST_F(History, ARefusalOnALockedQuarterKeepsTheWizardItsFilesAndShowsTheSentence) {
    import(testing::tsv, "Business");  // August 2024 already in the library
    lockFirstQuarterOf2024();
    auto wizard = std::make_unique<ImportView>(library.host.environment, nullptr);
    // The unique_ptr owns the wizard, so it must not also delete itself on closing, or it would be
    // destroyed twice.
    wizard->setAttribute(Qt::WA_DeleteOnClose, false);
    wizard->show();
    wizard->load({statement(testing::twoAccounts)});
    // Follows the user's order: load the file, tick the acknowledgement, then open the tag review,
    // which the rest of the test works on.
    wizard->acknowledgeToggle()->setChecked(true);
    wizard->reviewButton()->click();
    ImportTagReviewView* review = wizard->tagReview();
    ASSERT_NE(review, nullptr);
    // With no groups the loop below would tag nothing, and the import would not be tried with the
    // "Business" tag.
    ASSERT_FALSE(review->groups().empty());
    for (const ImportTagGroup& group : review->groups()) {
        review->setGroupText(group.id, "Business");
        review->useGroupTags(group.id);
    }
    review->importButton()->click();
    // The refusal appears in the review itself and the store's error stays empty, unlike the
    // refused deletion above, which reports through store.error().
    EXPECT_EQ(review->failureText().toStdString(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    EXPECT_FALSE(store.error().has_value());
    // Just the two rows from before the lock, so nothing of the refused import was added.
    EXPECT_EQ(store.data().transactions.size(), 2u);
    EXPECT_TRUE(review->isVisible());
    // The preview is still loaded and the result is still 0, so the wizard has not finished and
    // the user can go on from where the refusal came.
    EXPECT_EQ(wizard->state().previews.size(), 1u);
    EXPECT_EQ(wizard->result(), 0);
}

}  // namespace
}  // namespace wexlet
