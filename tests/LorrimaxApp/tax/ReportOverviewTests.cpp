// The grouped overview and the totals by owner and source: what they group, the order of the
// table, and the background computation that keeps only the newest run and says when a
// total cannot be formed.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QVBoxLayout>

#include <limits>

#include "../settings/TagRuleTestSupport.hpp"
#include "LongNames.hpp"
#include "kit/BarChart.hpp"
#include "kit/Kit.hpp"
#include "tax/ReportOverview.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// Builds a transaction in which only the amount, currency, owner and source vary. The amount is
// signed cents: a negative one counts as spending, so -100 gives 100 in expenses, while a positive
// one adds to a row's transactions and leaves its expenses alone.
Transaction spent(std::int64_t cents, std::string currency, std::optional<UUID> owner, std::optional<UUID> source) {
    Transaction t;
    t.merchant = "Shop";
    t.source.amount = cents;
    t.source.date = Calendar::date(2024, 9, 1);
    t.currency = std::move(currency);
    t.ownerID = owner;
    t.financialSourceID = source;
    return t;
}

// Flattens each row to its id and its expenses, such as "USD|Card 400". The rows keep their order,
// so comparing two lists checks the sorting as well as the grouping and the sums.
std::vector<std::string> ids(const ReportSummary& summary) {
    std::vector<std::string> out;
    for (const ReportSummaryRow& row : summary.rows) out.push_back(row.id() + " " + std::to_string(row.expenses));
    return out;
}

TEST(IdentityReportModel, NamesOwnersAndSourcesUnassignedWhenUnknown) {
    const UUID alex = UUID::random(), gone = UUID::random(), card = UUID::random(), twin = UUID::random();
    const auto owner = [](UUID id, std::string name) {
        OwnerEntity o;
        o.id = id;
        o.name = std::move(name);
        return o;
    };
    const auto source = [](UUID id, std::string name) {
        FinancialSource s;
        s.id = id;
        s.name = std::move(name);
        return s;
    };
    WorkflowData workflow;
    // Two owners sharing one id: the first one's name, and no stop.
    workflow.owners = {owner(alex, "Alex"), owner(alex, "Alex again"), owner(UUID::random(), "Jordan")};
    // Two different ids carry the name "Card", to show that rows are grouped by the name shown and
    // not by the id behind it.
    workflow.sources = {source(card, "Card"), source(twin, "Card")};

    AppData data;
    data.workflow = workflow;
    data.transactions.push_back(spent(-100, "AUD", alex, card));
    data.transactions.push_back(spent(-200, "AUD", gone, twin));  // an owner deleted since
    data.transactions.push_back(spent(-400, "USD", std::nullopt, twin));
    data.transactions.push_back(spent(50, "AUD", alex, std::nullopt));
    const TransactionFilter all;

    // The last argument chooses the grouping: true by owner, false by source. In AUD, Alex has
    // -100 and +50, so 100 in expenses. The id in gone matches no owner, so its 200 falls under
    // Unassigned, as does the USD amount without an owner. Larger expenses come first.
    const ReportSummary owners = IdentityReportModel::compute(data, all, true);
    EXPECT_EQ(ids(owners), (std::vector<std::string>{"USD|Unassigned 400", "AUD|Unassigned 200", "AUD|Alex 100"}));
    // Two sources with one name fall into one row per currency.
    const ReportSummary sources = IdentityReportModel::compute(data, all, false);
    // The AUD row for Card joins 100 from one source and 200 from the other. The +50 has no source
    // and spends nothing, yet it still gets its own row with 0.
    EXPECT_EQ(ids(sources), (std::vector<std::string>{"USD|Card 400", "AUD|Card 300", "AUD|Unassigned 0"}));
    // The same grand totals, split differently.
    EXPECT_EQ(owners.transactions, sources.transactions);

    // Without a workflow there are no names to look up, so both owner ids fall to Unassigned and
    // the AUD amounts merge: 100 + 200 = 300.
    AppData bare;
    bare.transactions = data.transactions;
    EXPECT_EQ(ids(IdentityReportModel::compute(bare, all, true)),
              (std::vector<std::string>{"USD|Unassigned 400", "AUD|Unassigned 300"}));

    // Renaming an owner changes the key although no transaction changed.
    const std::string before = IdentityReportModel::key(7, true, all, workflow);
    // Index 2 is Jordan, whom no transaction here refers to. The key changes even so, because it
    // covers the owners in the workflow and not just those in use.
    workflow.owners.edit(2).name = "Jordan S";
    EXPECT_NE(IdentityReportModel::key(7, true, all, workflow), before);
    EXPECT_NE(IdentityReportModel::key(7, false, all, workflow), IdentityReportModel::key(7, true, all, workflow));
}

TEST(ReportOverviewModel, ColumnClicksOrderTheRowsStably) {
    // The number after the currency is the count and the last one is the money out. "item 10" and
    // "Item 2" tie at 500 to test stability, and apple's 900 must not lift it above them.
    std::vector<ReportSummaryRow> rows{{"item 10", "AUD", 1, 0, 500}, {"Item 2", "AUD", 3, 0, 500},
                                       {"apple", "USD", 2, 900, 100}, {"banana", "AUD", 2, 0, 0}};
    // The order is a list of sort keys, the strongest first. It starts with the default key alone,
    // and clicked() returns the list to use next.
    std::vector<ReportSort> order{ReportSort{}};
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.name);
        return out;
    };
    ReportOverviewModel::sortRows(rows, order);  // money out, largest first; ties keep their order
    EXPECT_EQ(names(), (std::vector<std::string>{"item 10", "Item 2", "apple", "banana"}));
    // A click on a new column puts it in front and keeps the earlier keys behind it as
    // tie-breakers.
    order = ReportOverviewModel::clicked(order, ReportColumn::name);
    ReportOverviewModel::sortRows(rows, order);  // case-insensitive, digit runs by value
    EXPECT_EQ(names(), (std::vector<std::string>{"apple", "banana", "Item 2", "item 10"}));
    // A second click on the leading column reverses its direction instead of adding another key.
    order = ReportOverviewModel::clicked(order, ReportColumn::name);
    ReportOverviewModel::sortRows(rows, order);
    EXPECT_EQ(names(), (std::vector<std::string>{"item 10", "Item 2", "banana", "apple"}));
    // Counts start with the largest: Item 2 has 3, banana and apple have 2 each, and item 10 has
    // 1. The tie is settled by the name key, still descending from the click before, so banana
    // precedes apple.
    order = ReportOverviewModel::clicked(order, ReportColumn::count);
    ReportOverviewModel::sortRows(rows, order);  // by count, then the name order before
    EXPECT_EQ(names(), (std::vector<std::string>{"Item 2", "banana", "apple", "item 10"}));
    // Three clicks on top of the default key leave three keys and not four, because the repeated
    // click on the name replaced its own entry.
    EXPECT_EQ(order.size(), 3u);
}

// A demo library whose background work is queued and runs only when a test calls finish() or
// finishAll(), so that the states in between can be checked. The demo member must come before the
// store reference, which is bound to an object it holds.
struct Reports {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    std::shared_ptr<testing::HeldExecutor> held = std::make_shared<testing::HeldExecutor>();
    Reports() { store.setExecutor(held); }
    // The destructor body runs before the members go, so the executor is detached while the store
    // still exists.
    ~Reports() { store.setExecutor(nullptr); }
};

TEST(ReportOverview, OnlyTheNewestRunIsShownAndTheIndicatorWaitsForIt) {
    Reports r;
    ReportOverview view(r.demo.host.environment, TransactionFilter{});
    EXPECT_TRUE(view.loading());
    EXPECT_FALSE(view.body()->progress()->isHidden());
    EXPECT_EQ(view.body()->progress()->format(), "Preparing report…");
    EXPECT_TRUE(view.body()->emptyLabel()->isHidden());
    // An assertion and not an expectation, because the steps below count on exactly one job being
    // queued here.
    ASSERT_EQ(r.held->pending(), 1u);

    // The grouping changes before the first run is back: its title at once, its result dropped.
    view.setDimension("Tag");
    EXPECT_EQ(view.body()->table().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Tag");
    // A superseded run is not taken off the queue. Both jobs stay there, and the first result is
    // discarded when it arrives.
    ASSERT_EQ(r.held->pending(), 2u);
    r.held->finish();
    EXPECT_TRUE(view.loading());
    // The first job has finished by now, so a zero here shows that its result never reached the
    // view.
    EXPECT_EQ(view.summary().transactions, 0);
    r.held->finish();
    EXPECT_FALSE(view.loading());
    EXPECT_TRUE(view.body()->progress()->isHidden());
    const ReportSummary& summary = view.summary();
    // An empty filter lets each transaction of the library through, so the total must equal the
    // stored number.
    EXPECT_EQ(summary.transactions, std::int64_t(r.store.data().transactions.size()));
    ASSERT_FALSE(summary.rows.empty());
    EXPECT_EQ(view.transactionsTile()->valueLabel()->text().toStdString(), Text::integer(summary.transactions));
    EXPECT_FALSE(view.body()->chart()->bars().empty());
    // The chart draws at most ten bars, however many rows the table has.
    EXPECT_LE(view.body()->chart()->bars().size(), 10u);

    // Every new library recomputes: the filter's search reads owners, sources and receipts too.
    ASSERT_TRUE(r.store.perform("Change", [](AppData& d) { d.profile.role = "Chef"; }));
    EXPECT_EQ(r.held->pending(), 1u);
    r.held->finishAll();

    // No run is outstanding at this point, so the click sorts the rows already shown. Neighbours
    // may compare equal, since one name can have a row in more than one currency.
    view.sortBy(ReportColumn::name);
    const auto& shown = view.body()->table().rows();
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE(Text::localizedStandardCompare(shown[i - 1].name, shown[i].name), 0);
}

TEST(ReportOverview, AnEmptyFilterResultAndATotalTooLargeAreSaid) {
    Reports r;
    TransactionFilter none;
    none.search = "no such merchant anywhere";
    ReportOverview empty(r.demo.host.environment, none);
    r.held->finishAll();
    EXPECT_FALSE(empty.loading());
    EXPECT_FALSE(empty.body()->emptyLabel()->isHidden());
    EXPECT_EQ(empty.body()->emptyLabel()->text(), "No transactions match the current filters.");
    EXPECT_EQ(empty.transactionsTile()->valueLabel()->text(), "0");

    // Each amount fits in 64 bits, but two do not: the maximum is 2^63 - 1, so huge is 2^62 + 9
    // and twice that is 2^63 + 18. Both transactions share their merchant, currency and missing
    // owner, so they meet in one row under either grouping.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2 + 10;
    ASSERT_TRUE(r.store.perform("Add", [&](AppData& d) {
        d.transactions.push_back(spent(-huge, "AUD", std::nullopt, std::nullopt));
        d.transactions.push_back(spent(-huge, "AUD", std::nullopt, std::nullopt));
    })) << r.store.error().value_or("");
    ReportOverview overflow(r.demo.host.environment, TransactionFilter{});
    IdentityReportView owners(r.demo.host.environment, TransactionFilter{}, true);
    r.held->finishAll();
    // A total that cannot be formed replaces the whole table: the message is shown, the progress
    // ends and no partial rows remain.
    for (ReportBody* body : {overflow.body(), owners.body()}) {
        EXPECT_FALSE(body->failureLabel()->isHidden());
        EXPECT_EQ(body->failureLabel()->text(), Cents::outOfRange);
        EXPECT_TRUE(body->progress()->isHidden());
        EXPECT_EQ(body->table().rowCount(), 0);
    }
}

// At the smallest window, with long names: "Preparing report…" is drawn in words while the
// first run works, and an empty result's sentence lies over the table's rows, not below it.
TEST(ReportOverview, ThePreparingLineShowsItsWordsAndTheEmptyTextLiesOverTheTable) {
    Reports r;
    ASSERT_TRUE(testing::lengthenNames(r.store));
    // Runs whatever the renaming queued, so that the work pending later belongs to the view.
    r.held->finishAll();
    TransactionFilter none;
    none.search = "no such merchant anywhere";
    QWidget window;
    window.resize(960 - 200, 650 - 120);
    auto* column = new QVBoxLayout(&window);
    // The window is the view's parent and deletes it, so the test must not.
    auto* view = new ReportOverview(r.demo.host.environment, none, &window);
    column->addWidget(view);
    window.show();
    // Lets the layout settle before sizes are measured. The executor is held, so handling events
    // cannot finish the report.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->loading());
    QLabel* preparing = view->body()->preparingLabel();
    EXPECT_EQ(preparing->text(), "Preparing report…");
    EXPECT_TRUE(testing::shownInFull(preparing));
    // The label must be at least as wide as its text drawn on one line, so nothing is cut off.
    EXPECT_GE(preparing->width(), preparing->fontMetrics().horizontalAdvance(preparing->text()));
    EXPECT_TRUE(testing::shownInFull(view->body()->progress()));

    r.held->finishAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preparing->isHidden());
    QLabel* empty = view->body()->emptyLabel();
    QWidget* rows = view->body()->tableView()->viewport();
    ASSERT_TRUE(empty->isVisibleTo(&window));
    // The label is a child of the table's viewport, so its geometry and the viewport's rect below
    // use the same coordinates and can be compared directly.
    EXPECT_EQ(empty->parentWidget(), rows);
    EXPECT_GT(rows->height(), 100);
    EXPECT_TRUE(rows->rect().contains(empty->geometry()));
    // Two pixels of tolerance allow for rounding when the label is centred.
    EXPECT_LE(std::abs(empty->geometry().center().y() - rows->rect().center().y()), 2);
    EXPECT_GE(empty->width(), empty->fontMetrics().horizontalAdvance(empty->text()));

    IdentityReportView owners(r.demo.host.environment, TransactionFilter{}, true);
    const auto labels = owners.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == "Current transaction filters · currencies kept separate";
    }));
    // The picture is saved only when the variable names a folder. The checks do not depend on it.
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        window.grab().save(folder + QStringLiteral("/report-empty-over-table.png"));

    // A report's sheet title stays on one line where there is room beside it.
    view->openReport("Receipt Match Rate");
    ASSERT_NE(view->reportSheet(), nullptr);
    QCoreApplication::processEvents();
    const QLabel* title = nullptr;
    // The title has no accessor used here, so it is found by its text among the labels of the
    // sheet.
    for (const QLabel* label : view->reportSheet()->findChildren<QLabel*>())
        if (label->text() == "Receipt Match Rate") title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(testing::shownInFull(title));
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    // A height below two line spacings at the current width means that the title has not wrapped.
    EXPECT_LT(title->heightForWidth(title->width()), 2 * title->fontMetrics().lineSpacing());
    view->reportSheet()->accept();
}

TEST(ReportOverview, MoreReportsOpensTheChosenReportInASheet) {
    Reports r;
    ReportOverview view(r.demo.host.environment, TransactionFilter{});
    r.held->finishAll();
    view.openReport("Receipt Match Rate");
    ASSERT_NE(view.reportSheet(), nullptr);
    const auto labels = view.reportSheet()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Receipt Match Rate"; }));
    view.reportSheet()->accept();
    // The report chosen in the sheet is separate from the overview's own grouping, which is still
    // the default.
    EXPECT_EQ(view.dimension(), "Merchant");
}

TEST(IdentityReportView, RenamingAnOwnerRecomputesUnderTheNewName) {
    Reports r;
    IdentityReportView view(r.demo.host.environment, TransactionFilter{}, true);
    EXPECT_EQ(view.body()->table().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Owner");
    r.held->finishAll();
    ASSERT_FALSE(view.loading());
    // Copied by value before the change, because the rename below replaces the name in the store.
    const std::string owner = r.store.data().workflowOrDefault().owners.front().name;
    ASSERT_TRUE(r.store.changeWorkflow("Rename owner", [](WorkflowData& w) { w.owners.edit(0).name = "Renamed"; }));
    // The view reacts to the change at once, and the held executor keeps it in the loading state
    // until the next line lets the run finish.
    EXPECT_TRUE(view.loading());
    r.held->finishAll();
    // The new name must appear and the old one must be gone. Checking only for the old name would
    // also pass if the owner's rows had vanished.
    bool renamed = false;
    for (const ReportSummaryRow& row : view.summary().rows) {
        EXPECT_NE(row.name, owner);
        renamed = renamed || row.name == "Renamed";
    }
    EXPECT_TRUE(renamed);
    IdentityReportView sources(r.demo.host.environment, TransactionFilter{}, false);
    // The column title depends on the grouping alone, so it is right before the first run is back.
    EXPECT_EQ(sources.body()->table().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Financial source");
}

}  // namespace
}  // namespace wexlet
