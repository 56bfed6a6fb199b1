// The single-report screen over a real Store: each kind's rows as a table, the general
// reports with their chart, and a filter that fails validation.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "../AppTestSupport.hpp"
#include "TestDoubles.hpp"
#include "kit/BarChart.hpp"
#include "kit/Kit.hpp"
#include "tax/ReportsView.hpp"
#include "kit/Sheet.hpp"
#include "tax/TaxTransactionRows.hpp"
#include "transactions/TransactionInspector.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

// Builds an AUD row whose kind follows the sign of the amount: above zero is a sale, zero or below
// is a purchase. It has a category and a file name by default, so a test that needs a row without
// a category must clear it.
Transaction reportRow(const std::string& merchant, std::int64_t cents, Date date) {
    Transaction t;
    t.source.date = date;
    t.source.amount = cents;
    t.source.description = merchant;
    t.source.filename = "card.csv";
    t.merchant = merchant;
    t.currency = "AUD";
    t.category = "General";
    t.kind = cents > 0 ? TransactionKind::sale : TransactionKind::purchase;
    return t;
}

// Two financial years of rows: sales with GST in August 2023 and August 2024, a purchase in
// February 2024, three unresolved possible duplicates and a resolved one, two receipts (one
// linked), a reimbursement and an uncategorised row.
struct ReportLibrary {
    // The library comes first because the store reference below is bound to an object it holds.
    testing::ScratchLibrary library;
    Store& store = *library.store;
    QWidget window;
    // Kept as a member because the possible duplicates made in the constructor point to its id.
    Transaction original = reportRow("Original", -5000, Calendar::date(2024, 9, 1));

    ReportLibrary() {
        // The GST in an amount is one eleventh of it: 1000 of the 11000 here, 2000 of the 22000 in
        // 2024 and 500 of the 5500 for the supplies. The quarter checks build on these figures.
        Transaction sale2023 = reportRow("Client 2023", 11000, Calendar::date(2023, 8, 5));
        sale2023.gst = GSTTreatment::gst;
        sale2023.tags = {"Business", "Tax"};
        Transaction sale2024 = reportRow("Client 2024", 22000, Calendar::date(2024, 8, 5));
        sale2024.gst = GSTTreatment::gst;
        sale2024.tags = {"Business"};
        Transaction supplies = reportRow("Supplies", -5500, Calendar::date(2024, 2, 10));
        supplies.gst = GSTTreatment::gst;
        // The tax status makes this purchase one that needs evidence. The receipt linked below is
        // what keeps it off the evidence list until a test removes the link.
        supplies.tax = TaxStatus::potential;
        supplies.reimbursement = 1200;
        Transaction in50 = reportRow("Refund in", 5000, Calendar::date(2024, 9, 10));
        Transaction out20 = reportRow("Small out", -2000, Calendar::date(2024, 9, 12));
        Transaction out50 = reportRow("Older out", -5000, Calendar::date(2024, 9, 2));
        Transaction settled = reportRow("Settled", -9000, Calendar::date(2024, 9, 3));
        // All four point to the original, but the last is then marked as resolved, so three are
        // left to review.
        for (Transaction* d : {&in50, &out20, &out50, &settled}) d->duplicateOf = original.id;
        settled.duplicateResolved = true;
        Transaction uncategorised = reportRow("Mystery", -700, Calendar::date(2024, 9, 4));
        uncategorised.category.clear();
        Receipt linked;
        linked.filename = "a.pdf";
        // The link is stored on both sides: the receipt names the transaction, and the transaction
        // lists the receipt. The match rate is worked out from the receipts, the evidence list
        // from the transaction's own list, so setting one side would leave the other report wrong.
        linked.transactionID = supplies.id;
        supplies.receiptIDs = {linked.id};
        Receipt loose;
        loose.filename = "b.pdf";
        // The rows are copied into the library, so they must be complete before this call. Later
        // changes to the local objects would not reach the store.
        EXPECT_TRUE(store.perform("Set up", [&](AppData& d) {
            for (const Transaction& t : {original, sale2023, sale2024, supplies, in50, out20, out50, settled, uncategorised})
                d.transactions.push_back(t);
            d.receipts.push_back(linked);
            d.receipts.push_back(loose);
        })) << store.error().value_or("");
    }

    // Reduces rows to their merchants in the order given, so a comparison checks the sorting too.
    std::vector<std::string> merchants(const RecordList<Transaction>& rows) const {
        std::vector<std::string> out;
        for (const Transaction& t : rows) out.push_back(t.merchant);
        return out;
    }
};

// A filter whose start date cannot be read. Such a filter must select nothing; falling back to no
// limit would show the whole library as if it had been filtered.
TransactionFilter failingFilter() {
    TransactionFilter filter;
    filter.from = "not a date";
    return filter;
}

TEST(ReportsModel, EachReportListsItsRows) {
    ReportLibrary fixture;
    const AppData& data = fixture.store.data();
    const auto rows = ReportsModel::filtered(data, TransactionFilter{});
    ASSERT_EQ(rows.size(), 9u);

    // By magnitude, largest first: 50.00 in before 20.00 out; equal magnitudes newest first.
    EXPECT_EQ(fixture.merchants(ReportsModel::duplicateRows(rows)),
              (std::vector<std::string>{"Refund in", "Older out", "Small out"}));
    // The supplies are marked for tax but have their receipt, so nothing is missing yet.
    EXPECT_EQ(fixture.merchants(ReportsModel::evidenceRows(rows, "Business")), std::vector<std::string>{});
    EXPECT_EQ(fixture.merchants(ReportsModel::unclassified(rows)), std::vector<std::string>{"Mystery"});
    EXPECT_EQ(fixture.merchants(ReportsModel::reimbursements(rows)), std::vector<std::string>{"Supplies"});
    EXPECT_EQ(ReportsModel::tiles(rows), (ReportsModel::Tiles{9, 2, 5}));

    // GST by quarter goes by month alone: August of both years is quarter 1.
    const auto quarters = ReportsModel::gstByQuarter(rows);
    // August 2023 and August 2024 fall together in the first entry: 1000 + 2000 = 3000 cents on
    // sales. February belongs to the third quarter of a financial year that starts in July, so its
    // 500 of credits are at index 2.
    EXPECT_EQ(quarters[0].figures->gstSales, 3000);
    EXPECT_EQ(quarters[2].figures->gstPurchases, 500);
    EXPECT_EQ(ReportsModel::gstLine(quarters[0]), "GST on sales " + Money::currency(3000, "AUD") + " • Credits " +
                                                      Money::currency(0, "AUD") + " • Net " + Money::currency(3000, "AUD"));
    // A quarter without any GST still has its full line, with zeros for amounts.
    EXPECT_EQ(ReportsModel::gstLine(quarters[1]), "GST on sales " + Money::currency(0, "AUD") + " • Credits " +
                                                      Money::currency(0, "AUD") + " • Net " + Money::currency(0, "AUD"));

    // The match rate ignores the filter.
    EXPECT_EQ(ReportsModel::matchRate(data.receipts), "1 / 2");
    // The filter here fails, which empties the other reports, yet one of two receipts still counts
    // as matched.
    EXPECT_EQ(ReportsModel::Result::build(data, "Reports", failingFilter(), "Receipt Match Rate", 1).matchRate, "1 / 2");
    // With no receipts the text is "0 / 0", a pair of counts and not a ratio, so nothing is
    // divided by zero.
    EXPECT_EQ(ReportsModel::matchRate({}), "0 / 0");

    EXPECT_EQ(ReportsModel::dimension("Spend by Tag"), "Tag");
    EXPECT_EQ(ReportsModel::dimension("Spend by Merchant"), "Merchant");
    // A name that is not recognised falls back to grouping by category.
    EXPECT_EQ(ReportsModel::dimension("Anything else"), "Category");
    EXPECT_EQ(ReportsModel::content("Reports"), ReportsModel::Content::general);
    EXPECT_EQ(ReportsModel::content("Missing Periods"), ReportsModel::Content::coverage);
}

TEST(ReportsModel, HistoryIsNewestFirstAndEqualDatesKeepTheirStoredOrder) {
    RecordList<AuditEvent> audit;
    // Three events share the time 100 and are stored as first, second, third, with a later and an
    // earlier event between them. Only a stable sort keeps those three in that sequence.
    for (const auto& [action, seconds] : std::vector<std::pair<std::string, double>>{
             {"first", 100}, {"second", 100}, {"latest", 500}, {"oldest", 10}, {"third", 100}}) {
        AuditEvent event;
        event.action = action;
        event.date = Date{seconds};
        event.before = "{}";
        event.after = "{\"a\":1}";
        audit.push_back(event);
    }
    std::vector<std::string> actions;
    // The order is a list of positions in the audit list, not copies of the events, so it holds
    // only while that list is unchanged.
    for (const std::size_t i : ReportsModel::historyOrder(audit)) actions.push_back(audit[i].action);
    EXPECT_EQ(actions, (std::vector<std::string>{"latest", "first", "second", "third", "oldest"}));
    // A field absent from one side is written as "(none)": here "a" exists only after the change.
    EXPECT_EQ(ReportsModel::historyDetail(audit[0]), "a\nBefore: (none)\nAfter: 1");
}

// Audit detail names the fields that differ, each before and after: whole records, records of
// only the changed fields, and texts that are not records.
TEST(ReportsModel, AuditDetailNamesTheFieldsThatDifferEachBeforeAndAfter) {
    using Changes = std::vector<ReportsModel::AuditChange>;
    // One comparison with its expected changes. The name is used only to say which case failed.
    struct Case {
        const char* name;
        std::string before, after;
        Changes changes;
    };
    Json rows = Json::array();
    for (int i = 0; i < 5000; ++i) rows.push_back(Json{{"id", i}, {"amount", -1000 - i}});
    // The same compact text serves to build the expected excerpt: its first 240 characters, then
    // its full length and the number of entries, so a list of 5000 rows takes up one short line.
    const std::string rowsText = rows.dump();
    const std::string manyRows = Json{{"locked", true}, {"snapshotRows", rows}}.dump();
    // Objects are compared key by key, and a nested difference gets a path such as "s.q"; the
    // equal "s.p" is left out. A list counts as one value. When either text is not a record, the
    // two texts are given whole as a single change with an empty field name.
    const Case cases[] = {
        {"changed, added and nested fields, in key order",
         R"({"a":1,"b":"x","gone":[1],"s":{"p":1,"q":2}})",
         R"({"a":1,"b":"y","n":true,"s":{"p":1,"q":3}})",
         {{"b", "\"x\"", "\"y\""}, {"gone", "[1]", "(none)"}, {"n", "(none)", "true"}, {"s.q", "2", "3"}}},
        {"only the changed fields of a record", R"({"status":"Draft"})", R"({"status":"Lodged"})",
         {{"status", "\"Draft\"", "\"Lodged\""}}},
        {"a new record", "New record", R"({"a":1})", {{"", "New record", R"({"a":1})"}}},
        {"a deleted record", R"({"a":1})", "Deleted", {{"", R"({"a":1})", "Deleted"}}},
        {"plain texts", "Open", "Locked", {{"", "Open", "Locked"}}},
        {"equal records", R"({"a":[1,2]})", R"({"a":[1,2]})", {}},
        {"a list of rows is cut to its start and its size", R"({"locked":false,"snapshotRows":[]})", manyRows,
         {{"locked", "false", "true"},
          {"snapshotRows", "[]",
           rowsText.substr(0, 240) + "… (" + Text::integer(std::int64_t(rowsText.size())) + " characters) · " +
               Text::integer(5000) + " entries"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportsModel::auditChanges(c.before, c.after), c.changes);
    }

    AuditEvent event;
    event.before = R"({"a":1,"b":"x"})";
    event.after = R"({"a":2,"b":"y"})";
    EXPECT_EQ(ReportsModel::historyDetail(event), "a\nBefore: 1\nAfter: 2\n\nb\nBefore: \"x\"\nAfter: \"y\"");
    // Equal texts give no changes, and the detail says so in words instead of staying blank.
    event.after = event.before;
    EXPECT_EQ(ReportsModel::historyDetail(event), "No field changed.");
    Json before = Json::object(), after = Json::object();
    // Each field goes from 0 to 1, and there are five more than the limit, so the closing line has
    // to count exactly those five.
    for (std::size_t i = 0; i < ReportsModel::historyDetailLimit + 5; ++i) {
        before["f" + std::to_string(1000 + i)] = 0;
        after["f" + std::to_string(1000 + i)] = 1;
    }
    event.before = before.dump();
    event.after = after.dump();
    EXPECT_TRUE(ReportsModel::historyDetail(event).ends_with("\n\n… and 5 more changed fields"));
}

TEST(ReportsView, EachKindShowsItsRowsAsATable) {
    ReportLibrary fixture;
    auto& environment = fixture.library.host.environment;

    // The views live on the stack but have the fixture's window as parent. They are declared after
    // the fixture, so they are destroyed first and leave the window before it would delete its
    // children.
    ReportsView duplicates(environment, "Duplicate Transactions", TransactionFilter{}, "", &fixture.window);
    EXPECT_EQ(duplicates.headlineLabel()->text(), "3 records requiring review");
    const QAbstractItemModel* table = duplicates.rowsTable()->model();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->index(0, 0).data().toString(), "Refund in");
    EXPECT_EQ(table->index(0, 1).data().toString(), "2024-09-10");
    EXPECT_EQ(table->index(0, 2).data().toString().toStdString(), Money::currency(5000, "AUD"));
    EXPECT_EQ(table->index(0, 3).data().toString(), "card.csv");
    EXPECT_EQ(table->index(0, 4).data().toString(), "Review");

    ReportsView evidence(environment, "Evidence Required", TransactionFilter{}, "", &fixture.window);
    EXPECT_EQ(evidence.headlineLabel()->text(), "0 records requiring review");
    // Marking the supplies for tax without its receipt puts it on the list at once.
    ASSERT_TRUE(fixture.store.perform("Unlink", [](AppData& d) {
        d.transactions.modify_if([](const Transaction& t) { return t.merchant == "Supplies"; },
                                 [](Transaction& t) { t.receiptIDs.clear(); });
    }));
    EXPECT_EQ(evidence.headlineLabel()->text(), "1 records requiring review");
    EXPECT_EQ(evidence.rowsTable()->model()->index(0, 0).data().toString(), "Supplies");

    ReportsView history(environment, "History", TransactionFilter{}, "", &fixture.window);
    const auto& audit = fixture.store.data().audit;
    // The history has one row for each audit event, including those that the fixture's own changes
    // left behind.
    ASSERT_EQ(history.historyModel()->rowCount(), int(audit.size()));
    // A reference into the store's audit list, so nothing may change the store until the last
    // comparison with it below.
    const AuditEvent& newest = audit[ReportsModel::historyOrder(audit).front()];
    EXPECT_EQ(history.historyModel()->index(0, 0).data().toString().toStdString(), newest.action);
    history.historyTable()->setCurrentIndex(history.historyModel()->index(0, 0));
    // Selecting a row does not open the detail; the button does. The window was never shown, so
    // visibility is asked relative to the view, where isVisible() would be false either way.
    EXPECT_FALSE(history.detailLabel()->isVisibleTo(&history));
    history.detailButton()->click();
    EXPECT_TRUE(history.detailLabel()->isVisibleTo(&history));
    EXPECT_EQ(history.detailLabel()->text().toStdString(), ReportsModel::historyDetail(newest));

    ReportsView coverage(environment, "Missing Periods", TransactionFilter{}, "", &fixture.window);
    // Only the start is compared, since what follows depends on the dates in the library.
    EXPECT_TRUE(coverage.coverageLabel()->text().startsWith(
        "Coverage is inferred from transaction dates, not proof of complete statements."));
}

// The audit event of a large locked quarter holds the whole period before and after: the detail
// compares it on the executor, and shows only what changed, briefly.
TEST(ReportsView, AuditDetailOfALargeQuarterIsComparedOffTheWindowAndShownBriefly) {
    ReportLibrary fixture;
    auto held = std::make_shared<testing::HeldExecutor>();
    BASPeriod quarter;
    quarter.year = 2024;
    quarter.quarter = 1;
    // The rows are there for bulk: they make the stored text long enough to pass the size up to
    // which a comparison is made at once.
    for (int i = 0; i < 3000; ++i) quarter.snapshotRows.push_back(reportRow("Row " + std::to_string(i), -100 - i, Calendar::date(2024, 8, 1)));
    // An event as earlier versions stored it: the whole period before and after.
    AuditEvent stored;
    stored.action = "Record lodgment [BAS]";
    stored.entityID = quarter.id;
    // The two texts are taken around a single assignment, so the reference is the only field that
    // differs, from empty to "REF-1".
    stored.before = jsonText(quarter);
    quarter.reference = "REF-1";
    stored.after = jsonText(quarter);
    ASSERT_TRUE(fixture.store.perform("Keep event", [&](AppData& d) { d.audit.push_back(stored); }));
    // Set after the library is ready, so the changes above are not held back.
    fixture.store.setExecutor(held);

    ReportsView history(fixture.library.host.environment, "History", TransactionFilter{}, "", &fixture.window);
    // Finishes what opening the view queued, so that the job counted later can only be the
    // comparison.
    held->finishAll();
    const auto& audit = fixture.store.data().audit;
    const std::vector<std::size_t> order = ReportsModel::historyOrder(audit);
    // The row is looked up by its action, because its place depends on the dates of the other
    // events. It stays -1 until found, and the assertion below stops the test if there is no
    // match.
    int row = -1;
    for (std::size_t i = 0; i < order.size() && row < 0; ++i)
        if (audit[order[i]].action == "Record lodgment [BAS]") row = int(i);
    ASSERT_GE(row, 0);
    // Confirms that the text is over the limit. A smaller one would not exercise the background
    // path.
    ASSERT_GT(audit[order[std::size_t(row)]].after.size(), ReportsModel::historyDetailInline);
    // The detail is opened first, so it is the selection in the next line that starts the
    // comparison.
    history.detailButton()->click();
    history.historyTable()->setCurrentIndex(history.historyModel()->index(row, 0));
    EXPECT_EQ(history.detailLabel()->text(), "Comparing before and after…");
    ASSERT_EQ(held->pending(), 1u);
    held->finishAll();
    // The 3000 rows are equal on both sides and so are left out, however long the stored texts
    // are.
    EXPECT_EQ(history.detailLabel()->text(), "reference\nBefore: \"\"\nAfter: \"REF-1\"");
    fixture.store.setExecutor(nullptr);
}

// The tables of the list kinds take the height of a tall page instead of leaving it empty.
TEST(ReportsView, AListsTableFillsATallPage) {
    ReportLibrary fixture;
    for (const char* kind : {"Duplicate Transactions", "Evidence Required", "History"}) {
        // No parent is given, so the view is a window of its own and takes the tall size set
        // below.
        ReportsView view(fixture.library.host.environment, kind, TransactionFilter{}, "");
        view.resize(900, 1200);
        view.show();
        // The condition is never true, so this handles events for the whole time allowed and lets
        // the layout settle.
        testing::processUntil([] { return false; }, 20);
        QTableView* table = std::string(kind) == "History" ? view.historyTable() : view.rowsTable();
        ASSERT_NE(table, nullptr) << kind;
        // The table's lower edge in the view's coordinates. It has to lie within 120 pixels of the
        // bottom of the 1200, so below 1080.
        const int bottom = table->mapTo(&view, QPoint(0, table->height())).y();
        EXPECT_GT(bottom, 1200 - 120) << kind;
    }
}

TEST(ReportsView, GeneralReportsShowTilesTheChosenReportAndItsChart) {
    ReportLibrary fixture;
    ReportsView view(fixture.library.host.environment, "Reports", TransactionFilter{}, "", &fixture.window);
    EXPECT_EQ(view.report(), "Spend by Merchant");
    EXPECT_EQ(view.reportPicker()->currentText(), "Spend by Merchant");
    EXPECT_EQ(view.tile(0)->valueLabel()->text(), "9");
    EXPECT_EQ(view.tile(1)->valueLabel()->text(), "2");
    EXPECT_EQ(view.tile(2)->valueLabel()->text(), "5");
    ASSERT_NE(view.summaryTable(), nullptr);
    // Settled spends 9000 cents, ahead of 5500 for Supplies. A resolved duplicate still counts as
    // spending.
    EXPECT_EQ(view.summaryTable()->model()->index(0, 0).data().toString(), "Settled");  // the largest spending
    ASSERT_NE(view.chart(), nullptr);
    EXPECT_EQ(view.chart()->bars().front().label, "Settled");
    // Each table row has its bar, including merchants with income only.
    EXPECT_EQ(view.chart()->bars().size(), std::size_t(view.summaryTable()->model()->rowCount()));

    // A transaction with two tags counts under both; an income-only group spends zero.
    view.selectReport("Spend by Tag");
    const QAbstractItemModel* tags = view.summaryTable()->model();
    QStringList names;
    for (int row = 0; row < tags->rowCount(); ++row) names << tags->index(row, 0).data().toString();
    EXPECT_TRUE(names.contains("Business"));
    EXPECT_TRUE(names.contains("Tax"));
    const int tax = int(names.indexOf("Tax"));
    // The tag Tax is only on the 2023 sale, which is income of 11000, so the group is listed with
    // zero spent.
    EXPECT_EQ(tags->index(tax, 2).data().toString().toStdString(), Money::currency(0, "AUD"));

    view.selectReport("GST by Quarter");
    ASSERT_NE(view.reportLine(3), nullptr);
    EXPECT_EQ(view.reportLine(0)->text().toStdString(), ReportsModel::gstLine(view.result().quarters[0]));
    EXPECT_EQ(view.chart()->bars().size(), 4u);

    view.selectReport("Receipt Match Rate");
    EXPECT_EQ(view.reportLine(0)->text(), "1 / 2");

    view.selectReport("Reimbursements");
    ASSERT_EQ(view.rowsTable()->model()->rowCount(), 1);
    // The column shows the 1200 to be paid back and not the 5500 of the purchase.
    EXPECT_EQ(view.rowsTable()->model()->index(0, 1).data().toString().toStdString(), Money::currency(1200, "AUD"));

    // "Review" opens the transaction editor in a sheet.
    fixture.window.resize(900, 900);
    view.setGeometry(0, 0, 900, 900);
    fixture.window.show();
    // The click below needs a window on screen with its cells laid out; before that, the cell's
    // rectangle could not be relied on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    QTableView* rows = view.rowsTable();
    const QRect cell = rows->visualRect(rows->model()->index(0, 2));
    // Item views take mouse input through their viewport, and visualRect() gives positions in its
    // coordinates, so the click goes there and not to the table itself.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_NE(view.openSheet(), nullptr);
    EXPECT_EQ(view.openSheet()->objectName(), "reportInspector");
    auto* editor = view.openSheet()->findChild<TransactionInspector*>();
    ASSERT_NE(editor, nullptr);
    // The editor opens on the tab for tags and tax, where this report's follow-up is done.
    EXPECT_EQ(editor->tabs()->selection(), "Tags & Tax");
}

TEST(ReportsView, AReportIsComputedOffTheInterfaceThreadAndOnlyTheNewestRunIsShown) {
    ReportLibrary fixture;
    auto executor = std::make_shared<testing::HeldExecutor>();
    // Set before the view is built, so that its first run is held as well.
    fixture.store.setExecutor(executor);
    ReportsView view(fixture.library.host.environment, "Reports", TransactionFilter{}, "", &fixture.window);
    EXPECT_EQ(view.tile(0)->valueLabel()->text(), "0");
    // Two library changes while the first run is still out: only the last result shows.
    ASSERT_TRUE(fixture.store.perform("Exclude one", [](AppData& d) { d.transactions.edit(0).excluded = true; }));
    ASSERT_TRUE(fixture.store.perform("Exclude another", [](AppData& d) { d.transactions.edit(1).excluded = true; }));
    // One run from opening the view and one for each change. The older ones are not cancelled but
    // finish and are then ignored.
    ASSERT_EQ(executor->pending(), 3u);
    executor->finish();
    executor->finish();
    EXPECT_EQ(view.tile(0)->valueLabel()->text(), "0");
    executor->finish();
    // Nine rows less the two excluded. A result taken from the second run would show 8.
    EXPECT_EQ(view.tile(0)->valueLabel()->text(), "7");
    // The result carries the revision it was computed from, which must be the store's current one.
    EXPECT_EQ(view.result().revision, fixture.store.dataRevision());
}

TEST(ReportsView, AFailingFilterGivesZeroEverywhere) {
    ReportLibrary fixture;
    auto& environment = fixture.library.host.environment;
    ReportsView general(environment, "Spend", failingFilter(), "Spend by Category", &fixture.window);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(general.tile(i)->valueLabel()->text(), "0");
    EXPECT_EQ(general.summaryTable()->model()->rowCount(), 0);
    general.selectReport("GST by Quarter");
    // The figures are present for each quarter even when no row was selected, so they can be read
    // without a check and equal the default of zeros.
    for (const auto& quarter : general.result().quarters) EXPECT_EQ(*quarter.figures, BASFigures{});
    ReportsView duplicates(environment, "Duplicate Transactions", failingFilter(), "", &fixture.window);
    EXPECT_EQ(duplicates.headlineLabel()->text(), "0 records requiring review");
    EXPECT_EQ(duplicates.rowsTable()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace wexlet
