/*
 * Turns the transactions that pass a filter into grouped totals of money in and out, shown as a
 * table with a bar chart. Two views share one body widget: the overview groups by merchant,
 * category or tag, adds count tiles and can be sorted, while the identity view first replaces
 * merchants with owner or source names. In both, a new data revision calls recompute(), which
 * builds a key from what the result depends on and starts a task if the key changed. The task's
 * summary or failure sentence then goes to the body. Sorting reuses the summary already held and
 * starts no task.
 */
#include "tax/ReportOverview.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

#include "kit/BarChart.hpp"
#include "kit/Kit.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace ReportOverviewModel {

const std::vector<std::string>& groupings() {
    static const std::vector<std::string> all{"Merchant", "Category", "Tag"};
    return all;
}

const std::vector<std::string>& moreReports() {
    static const std::vector<std::string> all{"GST by Quarter", "Receipt Match Rate", "Unclassified Transactions",
                                              "Reimbursements"};
    return all;
}

// Two equal keys mean the same result, so recompute() can skip the work. The filter goes in as
// JSON text to be compared by content, giving something like "7|Tag|" and the JSON. The sort order
// is left out because it is applied to the finished summary.
std::string key(std::int64_t revision, const std::string& dimension, const TransactionFilter& filter) {
    return std::to_string(revision) + "|" + dimension + "|" + jsonText(filter);
}

// The filter runs before the grouping, so the summary's counts for the tiles cover the same
// transactions as its rows.
ReportSummary compute(const AppData& data, const TransactionFilter& filter, const std::string& dimension) {
    return ReportSummary::build(filter.apply(data.transactions), dimension);
}

// The list is ordered by importance: the column clicked last leads and the earlier ones break
// ties. From expenses descending, a click on name gives name ascending, then expenses descending.
// A second click on name flips just its direction, and a click on expenses then gives expenses
// descending, then name descending.
std::vector<ReportSort> clicked(std::vector<ReportSort> order, ReportColumn column) {
    if (!order.empty() && order.front().column == column) {
        order.front().ascending = !order.front().ascending;
        return order;
    }
    // Takes out the column's older entry so that it stands in the list once. A second entry could
    // not decide anything, and the list would grow with the clicks. Its former direction is
    // forgotten.
    std::erase_if(order, [&](const ReportSort& sort) { return sort.column == column; });
    // Text columns start from A, figures from the largest.
    const bool text = column == ReportColumn::name || column == ReportColumn::currency;
    order.insert(order.begin(), ReportSort{column, text});
    return order;
}

namespace {

// Returns a negative number, zero or a positive number, as the text comparison does. Money is
// compared as plain integers whatever the currency, so 500 in one currency ranks above 400 in
// another.
int compareColumn(const ReportSummaryRow& a, const ReportSummaryRow& b, ReportColumn column) {
    // Compares instead of subtracting, because a difference of two 64-bit values can overflow and
    // need not fit the int returned.
    const auto numeric = [](std::int64_t x, std::int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (column) {
        case ReportColumn::name: return Text::localizedStandardCompare(a.name, b.name);
        case ReportColumn::currency: return Text::localizedStandardCompare(a.currency, b.currency);
        case ReportColumn::count: return numeric(a.count, b.count);
        case ReportColumn::income: return numeric(a.income, b.income);
        case ReportColumn::expenses: return numeric(a.expenses, b.expenses);
    }
    return 0;
}

}  // namespace

// The first column in which two rows differ decides. Rows equal in all listed columns keep their
// incoming order because the sort is stable, and an empty order changes nothing.
void sortRows(std::vector<ReportSummaryRow>& rows, const std::vector<ReportSort>& order) {
    std::stable_sort(rows.begin(), rows.end(), [&](const ReportSummaryRow& a, const ReportSummaryRow& b) {
        for (const ReportSort& sort : order) {
            const int c = compareColumn(a, b, sort.column);
            // Descending tests for c > 0 rather than negating the ascending test. Equal rows go on
            // to the next column and end at false, which keeps the comparison strict, as the sort
            // requires.
            if (c != 0) return sort.ascending ? c < 0 : c > 0;
        }
        return false;
    });
}

}  // namespace ReportOverviewModel

namespace IdentityReportModel {

// Owners and sources are part of the key because their names become the group labels: a renamed
// owner has to give a new key.
std::string key(std::int64_t revision, bool byOwner, const TransactionFilter& filter, const WorkflowData& workflow) {
    return std::to_string(revision) + "|" + (byOwner ? "true" : "false") + "|" + jsonText(filter) + "|" +
           jsonText(workflow.owners) + "|" + jsonText(workflow.sources);
}

// Writes the owner's or source's name into the merchant field of copies, so that the ordinary
// grouping by merchant yields a report by owner or source. The library's own transactions stay as
// they are. Two owners with the same name get the same label and can no longer be told apart by
// it.
RecordList<Transaction> relabel(const RecordList<Transaction>& transactions, const WorkflowData& workflow, bool byOwner) {
    std::unordered_map<UUID, std::string> names;
    // try_emplace keeps the first of two entries that share an id.
    if (byOwner)
        for (const OwnerEntity& owner : workflow.owners) names.try_emplace(owner.id, owner.name);
    else
        for (const FinancialSource& source : workflow.sources) names.try_emplace(source.id, source.name);
    std::vector<Transaction> copies;
    copies.reserve(transactions.size());
    for (const Transaction& t : transactions) {
        Transaction copy = t;
        const std::optional<UUID>& id = byOwner ? t.ownerID : t.financialSourceID;
        // A transaction without an id and one whose id is not in the workflow both end at
        // names.end(), and so both get the unassigned label instead of dropping out of the totals.
        const auto found = id ? names.find(*id) : names.end();
        copy.merchant = found != names.end() ? found->second : std::string(unassigned);
        copies.push_back(std::move(copy));
    }
    return RecordList<Transaction>(std::move(copies));
}

// The dimension is "Merchant" for both kinds of report, because relabel() has put the wanted name
// there.
ReportSummary compute(const AppData& data, const TransactionFilter& filter, bool byOwner) {
    return ReportSummary::build(relabel(filter.apply(data.transactions), data.workflowOrDefault(), byOwner), "Merchant");
}

}  // namespace IdentityReportModel

// ---- Table --------------------------------------------------------------------------------

ReportSummaryTable::ReportSummaryTable(std::vector<ReportColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

// The swap must lie between the two reset calls: they tell the attached view to drop what it knows
// of the old rows and read the new number of rows.
void ReportSummaryTable::setRows(std::vector<ReportSummaryRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Announces the whole header rather than looking up where the name column stands; the view then
// asks headerData() for the titles again.
void ReportSummaryTable::setNameTitle(const std::string& title) {
    nameTitle_ = title;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Finds where a column stands in this table, since the two views order theirs differently:
// currency is section 2 in the overview and 1 in the identity report. A column the table lacks
// gives -1.
int ReportSummaryTable::section(ReportColumn column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column) return int(i);
    return -1;
}

// A valid parent means a cell is asked for children. A table has none, so both counts are 0 there,
// as Qt expects of a flat model.
int ReportSummaryTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int ReportSummaryTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant ReportSummaryTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const ReportSummaryRow& row = rows_[std::size_t(index.row())];
    const ReportColumn column = columns_[std::size_t(index.column())];
    // Marks the two amount columns, which get the fixed-width font as well as right alignment. The
    // count is aligned right too but keeps the normal font.
    const bool money = column == ReportColumn::income || column == ReportColumn::expenses;
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case ReportColumn::name: return qs(row.name);
                case ReportColumn::currency: return qs(row.currency);
                case ReportColumn::count: return qs(Text::integer(row.count));
                // Amounts are worded in the row's own currency, so rows of different currencies
                // can stand in one table.
                case ReportColumn::income: return qs(Text::currency(row.income, row.currency));
                case ReportColumn::expenses: return qs(Text::currency(row.expenses, row.currency));
            }
            return {};
        case Qt::TextAlignmentRole:
            if (money || column == ReportColumn::count) return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            if (money) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
            return {};
        default: return {};
    }
}

QVariant ReportSummaryTable::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range is tested before the section is used as an index below. Other roles and the
    // vertical header get an empty value, which leaves them to the view's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
    switch (columns_[std::size_t(section)]) {
        case ReportColumn::name: return qs(nameTitle_);
        case ReportColumn::count: return QStringLiteral("Transactions");
        case ReportColumn::currency: return QStringLiteral("Currency");
        case ReportColumn::income: return QStringLiteral("Money in");
        case ReportColumn::expenses: return QStringLiteral("Money out");
    }
    return {};
}

// ---- The shared body ------------------------------------------------------------------------

namespace {

constexpr std::size_t chartBars = 10;

// The largest spending groups, for the chart.
std::vector<BarChart::Bar> chartBarsOf(std::vector<ReportSummaryRow> rows) {
    // Sorts its own copy, taken by value, so the table keeps the order the user chose. Groups with
    // equal spending stay in the order they came in. Amounts are compared without regard to
    // currency.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReportSummaryRow& a, const ReportSummaryRow& b) { return a.expenses > b.expenses; });
    std::vector<BarChart::Bar> bars;
    for (const ReportSummaryRow& row : rows) {
        // Stopping is enough because the rows are in descending order: spending of 1200, 300 and 0
        // gives two bars, and what follows the zero is no larger. Income-only groups thus get no
        // bar.
        if (bars.size() == chartBars || row.expenses == 0) break;
        // The division into a double is for the bar's length alone, 1999 becoming 19.99; the
        // printed amount comes from the exact integer. The currency in the label keeps apart two
        // bars that share a name.
        bars.push_back({qs(row.name + " · " + row.currency), double(row.expenses) / 100.0,
                        qs(Text::currency(row.expenses, row.currency))});
    }
    return bars;
}

}  // namespace

ReportBody::ReportBody(std::vector<ReportColumn> columns, QWidget* parent) : QWidget(parent), table_(std::move(columns)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A busy bar draws no text of its own: the words stand beside it.
    auto* preparing = new QHBoxLayout;
    preparing->setSpacing(8);
    progress_ = new QProgressBar(this);
    // A range from 0 to 0 makes Qt show a moving busy bar, since the task reports no progress that
    // could be measured.
    progress_->setRange(0, 0);
    progress_->setFormat(qs(ReportOverviewModel::preparing));
    progress_->setTextVisible(false);
    progress_->setAccessibleName(qs(ReportOverviewModel::preparing));
    progress_->setFixedWidth(140);
    preparing->addWidget(progress_);
    preparingLabel_ = styledLabel(ReportOverviewModel::preparing, TextStyle::callout, this);
    makeSecondary(preparingLabel_);
    preparing->addWidget(preparingLabel_);
    preparing->addStretch(1);
    column->addLayout(preparing);
    failure_ = styledLabel("", TextStyle::callout, this);
    failure_->setWordWrap(true);
    QPalette critical = failure_->palette();
    critical.setColor(QPalette::WindowText, BrandTheme::critical());
    failure_->setPalette(critical);
    failure_->hide();
    column->addWidget(failure_);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    view_ = new QTableView(this);
    view_->setModel(&table_);
    view_->verticalHeader()->hide();
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideMiddle);
    // The name column takes the spare width, so the last section, money out, must not be stretched
    // as well.
    view_->horizontalHeader()->setStretchLastSection(false);
    for (int i = 0; i < table_.columnCount(); ++i) {
        // Widths follow from what a column holds and not from its position, because the two views
        // pass their columns in different orders.
        const ReportColumn shown = table_.column(i);
        if (shown == ReportColumn::count) {
            view_->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
            view_->setColumnWidth(i, 100);
        } else if (shown == ReportColumn::currency) {
            view_->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
            view_->setColumnWidth(i, 80);
        } else if (shown == ReportColumn::name) {
            view_->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            // Money is never cut: its columns take the width of their widest figure.
            view_->horizontalHeader()->setSectionResizeMode(i, QHeaderView::ResizeToContents);
        }
    }
    left->addWidget(view_, 1);
    // The empty-state text lies over the table, centred in its rows' area.
    empty_ = styledLabel("", TextStyle::body, view_->viewport());
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    // Lets clicks and the wheel through to the table underneath.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    makeSecondary(empty_);
    empty_->hide();
    view_->viewport()->installEventFilter(this);
    row->addLayout(left, 3);
    chart_ = new BarChart(this);
    chart_->setAccessibleName(QStringLiteral("Largest money out"));
    chart_->setMaximumWidth(240);
    row->addWidget(chart_, 2, Qt::AlignTop);
    column->addLayout(row, 1);
}

void ReportBody::setLoading(bool loading) {
    progress_->setVisible(loading);
    preparingLabel_->setVisible(loading);
}

// Keeps the empty-state label as large as the viewport it covers. The event is passed on
// afterwards, so the table still handles its own resize.
bool ReportBody::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize) empty_->setGeometry(view_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

// An empty sentence clears the text and hides the label, which is how the views take back an
// earlier failure after a success.
void ReportBody::setFailure(const std::string& sentence) {
    failure_->setText(qs(sentence));
    failure_->setVisible(!sentence.empty());
}

// Replaces the chart, the table and the empty text together. A null emptyText means that no text
// is wanted even if there are no rows, as while loading or after a failure.
void ReportBody::show(std::vector<ReportSummaryRow> rows, const char* emptyText) {
    chart_->setBars(chartBarsOf(rows));
    chart_->setVisible(!chart_->bars().empty());
    // Read before the rows are moved into the table, after which the vector says nothing about
    // them. The chart above takes its copy first for the same reason.
    const bool none = rows.empty();
    table_.setRows(std::move(rows));
    empty_->setText(emptyText ? QString::fromUtf8(emptyText) : QString());
    empty_->setGeometry(view_->viewport()->rect());
    empty_->setVisible(emptyText && none);
}

// ---- The overview -------------------------------------------------------------------------

ReportOverview::ReportOverview(LibraryEnvironment& environment, TransactionFilter filter, QWidget* parent)
    : QWidget(parent), environment_(environment), filter_(std::move(filter)), task_(this, environment.store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 12, 22, 12);
    column->setSpacing(16);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    transactions_ = new Metric("Transactions", "0", BrandTheme::accent(), this);
    tagged_ = new Metric("Tagged", "0", BrandTheme::sage(), this);
    noAttachment_ = new Metric("No attachment", "0", BrandTheme::forest(), this);
    for (Metric* tile : {transactions_, tagged_, noAttachment_}) tiles->addWidget(tile);
    tiles->addStretch(1);
    column->addLayout(tiles);

    auto* controls = new QHBoxLayout;
    tabs_ = new AccentTabs("Group report by", AccentTabs::titled(ReportOverviewModel::groupings()), this);
    tabs_->setSelection(dimension_);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { setDimension(value.toStdString()); });
    controls->addWidget(tabs_);
    controls->addStretch(1);
    auto* more = new QPushButton(QStringLiteral("More reports"), this);
    auto* menu = new QMenu(more);
    // Each action's lambda holds its own copy of the title, because the click comes long after the
    // loop has ended.
    for (const std::string& title : ReportOverviewModel::moreReports())
        connect(menu->addAction(qs(title)), &QAction::triggered, this, [this, title] { openReport(title); });
    more->setMenu(menu);
    controls->addWidget(more);
    column->addLayout(controls);
    QLabel* note = styledLabel(ReportOverviewModel::note, TextStyle::caption, this);
    note->setWordWrap(true);
    makeSecondary(note);
    column->addWidget(note);

    body_ = new ReportBody({ReportColumn::name, ReportColumn::count, ReportColumn::currency, ReportColumn::income,
                            ReportColumn::expenses},
                           this);
    // The header just shows the arrow and reports clicks; the table's built-in sorting is not
    // turned on. sortBy() orders the rows and showSummary() sets the arrow to match.
    body_->tableView()->horizontalHeader()->setSortIndicatorShown(true);
    body_->tableView()->horizontalHeader()->setSectionsClickable(true);
    connect(body_->tableView()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sortBy(body_->table().column(section)); });
    column->addWidget(body_, 1);

    connect(&environment_.storeSignals, &StoreSignals::dataRevisionChanged, this, &ReportOverview::recompute);
    // Comes last because recompute() uses body_ straight away.
    recompute();
}

// dimension_ has to change before recompute() is called, since both the key and the task's copy
// are taken from it. Choosing the current grouping again does nothing.
void ReportOverview::setDimension(const std::string& dimension) {
    if (dimension == dimension_) return;
    dimension_ = dimension;
    tabs_->setSelection(dimension_);
    // The first column takes the new title at once; the old rows stay under the indicator.
    body_->table().setNameTitle(dimension_);
    recompute();
}

// Works from the summary already held, so it answers at once. During a running task it reorders
// the old rows, and the new ones are then shown in the same order.
void ReportOverview::sortBy(ReportColumn column) {
    order_ = ReportOverviewModel::clicked(order_, column);
    showSummary();
}

void ReportOverview::recompute() {
    const std::string key = ReportOverviewModel::key(environment_.store.dataRevision(), dimension_, filter_);
    if (key == key_) return;
    // Kept from the start of the task, so a repeated signal with the same key does not start it
    // again. A failure leaves it in place too: the same computation is not tried again until the
    // key changes.
    key_ = key;
    loading_ = true;
    body_->setLoading(true);
    // The text that says nothing was found may be untrue for the new choice, so it goes while the
    // answer is unknown. Earlier rows stay in place.
    body_->emptyLabel()->hide();
    // The task gets copies of the filter and the grouping, so a tab chosen while it runs cannot
    // change what it computes.
    task_.start(
        [filter = filter_, dimension = dimension_](const AppData& data) {
            return ReportOverviewModel::compute(data, filter, dimension);
        },
        [this](ReportSummary& summary) {
            summary_ = std::move(summary);
            loading_ = false;
            // Must come before showSummary(), which reads the failure label to decide whether the
            // empty text may show.
            body_->setFailure({});
            showSummary();
        },
        [this](const std::string& sentence) {
            // A total too large to add up exactly: said so, with no figures.
            summary_ = ReportSummary{};
            loading_ = false;
            body_->setFailure(sentence);
            showSummary();
        });
}

// Draws the tiles, the rows and the sort arrow from summary_, loading_ and order_, so its callers
// set those first. Both task callbacks and sortBy() end here.
void ReportOverview::showSummary() {
    body_->setLoading(loading_);
    transactions_->valueLabel()->setText(qs(Text::integer(summary_.transactions)));
    tagged_->valueLabel()->setText(qs(Text::integer(summary_.tagged)));
    noAttachment_->valueLabel()->setText(qs(Text::integer(summary_.noAttachment)));
    // A copy is sorted and summary_ keeps the order it was built in. Rows that tie in all sort
    // columns thus fall back to that order and not to the one left by an earlier click.
    std::vector<ReportSummaryRow> rows = summary_.rows;
    ReportOverviewModel::sortRows(rows, order_);
    // The text is tested as well because isVisible() is false for a label whose window is not on
    // screen yet, even after setFailure() has shown it.
    const bool failed = body_->failureLabel()->isVisible() || !body_->failureLabel()->text().isEmpty();
    body_->show(std::move(rows), loading_ || failed ? nullptr : ReportOverviewModel::emptyText);
    // front() needs at least one entry. clicked() keeps to that: it flips the leading entry or
    // inserts a new one, and does not return an empty list.
    const ReportSort& lead = order_.front();
    body_->tableView()->horizontalHeader()->setSortIndicator(body_->table().section(lead.column),
                                                             lead.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// While sheet_ is set, a further choice from the menu is ignored, so report sheets do not pile up.
// open() returns at once, so the overview is not held up until the sheet closes.
void ReportOverview::openReport(const std::string& title) {
    if (sheet_) return;
    auto* sheet = new Sheet(window(), QStringLiteral("moreReports"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(850, 650);
    auto* column = new QVBoxLayout(sheet);
    auto* header = new QHBoxLayout;
    header->addWidget(styledLabel(title, TextStyle::headline, sheet));
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    // The embedded screen is given this overview's filter, so the chosen report starts from the
    // same selection of transactions.
    column->addWidget(environment_.screens.reports("Reports", filter_, title), 1);
    sheet_ = sheet;
    sheet->open();
}

// ---- By owner and by source -----------------------------------------------------------------

IdentityReportView::IdentityReportView(LibraryEnvironment& environment, TransactionFilter filter, bool byOwner,
                                       QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      filter_(std::move(filter)),
      byOwner_(byOwner),
      task_(this, environment.store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    QLabel* note = styledLabel(IdentityReportModel::note, TextStyle::caption, this);
    makeSecondary(note);
    column->addWidget(note);
    body_ = new ReportBody({ReportColumn::name, ReportColumn::currency, ReportColumn::count, ReportColumn::income,
                            ReportColumn::expenses},
                           this);
    // The first column holds owner or source names although the summary calls them merchants, so
    // its title is set here, once.
    body_->table().setNameTitle(byOwner_ ? "Owner" : "Financial source");
    column->addWidget(body_, 1);
    connect(&environment_.storeSignals, &StoreSignals::dataRevisionChanged, this, &IdentityReportView::recompute);
    recompute();
}

// Works like the overview's recompute(), but with a fixed order of rows and no tiles, so the
// callbacks fill the body directly.
void IdentityReportView::recompute() {
    const AppData& data = environment_.store.data();
    const std::string key =
        IdentityReportModel::key(environment_.store.dataRevision(), byOwner_, filter_, data.workflowOrDefault());
    if (key == key_) return;
    key_ = key;
    loading_ = true;
    body_->setLoading(true);
    // The task reads the library it is handed, not the reference above, which serves for building
    // the key.
    task_.start(
        [filter = filter_, byOwner = byOwner_](const AppData& library) {
            return IdentityReportModel::compute(library, filter, byOwner);
        },
        [this](ReportSummary& summary) {
            summary_ = std::move(summary);
            loading_ = false;
            body_->setLoading(false);
            body_->setFailure({});
            // The rows appear in the order the summary built them. The null text leaves the table
            // bare when there are none.
            body_->show(summary_.rows, nullptr);
        },
        [this](const std::string& sentence) {
            summary_ = ReportSummary{};
            loading_ = false;
            body_->setLoading(false);
            body_->setFailure(sentence);
            // Empty rows clear the table and hide the chart, so figures from an earlier result do
            // not stand next to the failure sentence.
            body_->show({}, nullptr);
        });
}

}  // namespace wexlet
