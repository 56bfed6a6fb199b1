/*
 * Lays out one reporting screen and keeps it in step with the library. The constructor builds the
 * frame for the view's kind, then refresh() computes a result on the executor and hands it to
 * present(), which fills the widgets that buildFrame() made. A change of library data or of chosen
 * report leads back to refresh(), which reuses the held result when its revision and report name
 * still match. For the general reports, present() also has showReport() replace the whole block
 * under the picker. The audit history reads its events straight from the store, and its detail
 * text goes through a separate task when the event is large.
 */
#include "tax/ReportsView.hpp"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/FormParts.hpp"
#include "kit/BarChart.hpp"
#include "kit/Kit.hpp"
#include "kit/Sheet.hpp"
#include "kit/ScrollPage.hpp"
#include "tax/TaxTransactionRows.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace {

// The chart beside a table shows the largest groups; the table lists them all.
constexpr std::size_t chartBars = 10;

// The cast picks one QLocale overload whatever type std::int64_t is on the platform. With an
// English locale 1234567 reads "1,234,567".
QString grouped(std::int64_t count) { return QLocale().toString(qlonglong(count)); }

// One row per group of a spend report: its name, count and spending in its own currency.
class SummaryModel : public QAbstractTableModel {
public:
    // Takes the rows by value, so the table keeps its own copy when the view's result is replaced.
    SummaryModel(std::vector<ReportSummaryRow> rows, QObject* parent)
        : QAbstractTableModel(parent), rows_(std::move(rows)) {}
    // A valid parent is a row, and rows have no children: answering 0 for it keeps the model a
    // flat table.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        // An invalid index or a row past the end gives an empty value, so the subscript below
        // stays in range.
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const ReportSummaryRow& row = rows_[std::size_t(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case 0: return qs(row.name);
                case 1: return QString::number(row.count);
                // Column 2, the last of the three. The currency comes from the row itself, so rows
                // in different currencies can share the table.
                default: return qs(Money::currency(row.expenses, row.currency));
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() > 0) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // The order must match the column cases in data().
        static const char* titles[] = {"Name", "Count", "Expenses"};
        return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
    }

private:
    std::vector<ReportSummaryRow> rows_;
};

// The least height of a list that fills the page and scrolls itself: small enough that the
// page around it fits the smallest window and so does not scroll as well.
constexpr int fillingTableHeight = 200;

// The view does not take ownership of the model, so the caller must give the model a parent that
// outlives its use here. Selection is off by default; a caller that needs it turns it on
// afterwards.
QTableView* plainTable(QAbstractItemModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->verticalHeader()->hide();
    // The order matters: this call sets the mode of every column, so the stretch for column 0 has
    // to follow it or would be overwritten. Column 0 must already exist, which is why the model is
    // set first.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return view;
}

}  // namespace

// ---- AuditHistoryModel ----------------------------------------------------------------------

void AuditHistoryModel::setAudit(RecordList<AuditEvent> audit) {
    // The list and its order change together inside one reset. order_ holds positions in audit_,
    // so a view reading between the two assignments could index the new list with old positions.
    beginResetModel();
    audit_ = std::move(audit);
    order_ = ReportsModel::historyOrder(audit_);
    endResetModel();
}

// Rows are positions in order_, not in the audit list: with order_ {2, 0, 1}, row 0 shows
// audit_[2].
int AuditHistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }
int AuditHistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant AuditHistoryModel::data(const QModelIndex& index, int role) const {
    // event() does no range check of its own, so a row past the end has to be turned away here.
    if (!index.isValid() || index.row() >= int(order_.size()) || role != Qt::DisplayRole) return {};
    const AuditEvent& shown = event(index.row());
    if (index.column() == 0) return qs(shown.action);
    // An instant: the user's local date and time in the locale's short form.
    const auto when = QDateTime::fromMSecsSinceEpoch(qint64(shown.date.unixSeconds() * 1000.0));
    return QLocale().toString(when, QLocale::ShortFormat);
}

QVariant AuditHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Action") : QStringLiteral("Date");
}

// ---- ReportsView ----------------------------------------------------------------------------

ReportsView::ReportsView(LibraryEnvironment& environment, std::string kind, TransactionFilter filter, std::string report,
                         QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      kind_(std::move(kind)),
      filter_(std::move(filter)),
      report_(report.empty() ? "Spend by Merchant" : std::move(report)),
      detailTask_(this, environment.store) {
    setObjectName(QStringLiteral("reportsView"));
    // The column comes first because buildFrame() finds the page through its parent widget.
    column_ = scrollingColumn(this);
    column_->setSpacing(16);
    // Must run before refresh(), since present() writes to these widgets without checking that
    // they exist.
    buildFrame();
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &ReportsView::refresh);
    // The default result has an empty report name while report_ is never empty here, so this first
    // call always starts a computation.
    refresh();
}

// Creates the widgets of one kind of content; the pointers of the other kinds stay null. present()
// switches on result_.content, which therefore has to agree with the content chosen here from
// kind_.
void ReportsView::buildFrame() {
    auto* page = column_->parentWidget();
    // A screen whose table takes the rest of the page has no stretch below it.
    bool tableFills = false;
    switch (ReportsModel::content(kind_)) {
        case ReportsModel::Content::coverage: {
            auto* panel = new Panel(ReportsModel::coverageTitle, ReportsModel::coverageSubtitle, page);
            coverage_ = styledLabel("", TextStyle::body, panel);
            coverage_->setWordWrap(true);
            coverage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            panel->content()->addWidget(coverage_);
            column_->addWidget(panel);
            break;
        }
        case ReportsModel::Content::history: {
            historyModel_ = new AuditHistoryModel(this);
            historyTable_ = plainTable(historyModel_, page);
            historyTable_->setObjectName(QStringLiteral("history"));
            // Replaces the NoSelection set by plainTable(), so that the event whose detail is open
            // shows as a selected row.
            historyTable_->setSelectionMode(QAbstractItemView::SingleSelection);
            historyTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
            historyTable_->setMinimumHeight(fillingTableHeight);
            column_->addWidget(historyTable_, 1);
            tableFills = true;
            detailButton_ = new QToolButton(page);
            detailButton_->setText(QStringLiteral("Audit detail"));
            detailButton_->setCheckable(true);
            detailButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            detailButton_->setArrowType(Qt::RightArrow);
            // Opening the detail and moving to another row both end in showDetail(), which reads
            // the button and the current row afresh.
            connect(detailButton_, &QToolButton::toggled, this, [this](bool open) {
                detailButton_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                showDetail();
            });
            column_->addWidget(detailButton_, 0, Qt::AlignLeft);
            detail_ = styledLabel("", TextStyle::caption, page);
            detail_->setWordWrap(true);
            detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detail_->hide();
            column_->addWidget(detail_);
            // The selection model is made when the view gets its model, so this connection has to
            // come after plainTable().
            connect(historyTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ReportsView::showDetail);
            break;
        }
        case ReportsModel::Content::evidence:
        case ReportsModel::Content::duplicates: {
            headline_ = styledLabel("", TextStyle::headline, page);
            column_->addWidget(headline_);
            rowsModel_ = new TransactionRowsModel({TransactionColumn::merchant, TransactionColumn::date,
                                                   TransactionColumn::amount, TransactionColumn::file,
                                                   TransactionColumn::review},
                                                  this);
            rowsTable_ = TransactionRows::table(rowsModel_, [this](const UUID& id) { review(id); }, page);
            rowsTable_->setMinimumHeight(fillingTableHeight);
            column_->addWidget(rowsTable_, 1);
            tableFills = true;
            break;
        }
        case ReportsModel::Content::general: {
            auto* tileRow = new QHBoxLayout;
            tileRow->setSpacing(14);
            // The order is fixed by present(), which fills tiles_[0], tiles_[1] and tiles_[2] with
            // the transactions, tagged and no-attachment counts.
            const std::array<std::pair<const char*, QColor>, 3> titles{{{"Transactions", BrandTheme::accent()},
                                                                         {"Tagged", BrandTheme::sage()},
                                                                         {"No attachment", BrandTheme::forest()}}};
            for (std::size_t i = 0; i < titles.size(); ++i) {
                tiles_[i] = new Metric(titles[i].first, "0", titles[i].second, page);
                tileRow->addWidget(tiles_[i], 1);
            }
            column_->addLayout(tileRow);
            auto* pickerRow = new QHBoxLayout;
            pickerRow->addWidget(new QLabel(QStringLiteral("Report"), page));
            picker_ = FormParts::textPicker(ReportsModel::reports(), page);
            picker_->setAccessibleName(QStringLiteral("Report"));
            picker_->setFixedWidth(330);
            // activated is sent for a user's choice, not when code changes the current item, so
            // showing the report in the picker does not start another selection.
            connect(picker_, &QComboBox::activated, this,
                    [this](int index) { selectReport(picker_->itemText(index).toStdString()); });
            pickerRow->addWidget(picker_);
            pickerRow->addStretch(1);
            column_->addLayout(pickerRow);
            break;
        }
    }
    // For the general reports this stretch must stay the last item of the column: showReport()
    // inserts its block just before it.
    if (!tableFills) column_->addStretch(1);
}

// Gives null outside the range, negative numbers included, as the lines vary by report: the
// quarterly one has four, so index 3 is the last, and the list reports have none.
QLabel* ReportsView::reportLine(int index) const {
    return index >= 0 && index < int(reportLines_.size()) ? reportLines_[std::size_t(index)] : nullptr;
}

void ReportsView::selectReport(const std::string& report) {
    if (report == report_) return;
    // Stored before refresh(), which compares it with the held result and copies it into the work.
    report_ = report;
    refresh();
}

void ReportsView::refresh() {
    Store& store = environment_.store;
    const std::int64_t revision = store.dataRevision();
    // The held result still fits both the data and the report, so it is shown again without a new
    // computation.
    if (result_.revision == revision && result_.report == report_) {
        present();
        return;
    }
    // A pass over 100,000 rows takes longer than a frame: it runs on the executor over a copy
    // of the library, and only the newest run's result is shown.
    const std::uint64_t run = ++generation_;
    // Captures values and not the view, so the work can go on after the view is gone and reads
    // nothing that the interface may be changing.
    std::function<ReportsModel::Result()> work = [data = store.data(), kind = kind_, filter = filter_, report = report_,
                                                  revision] {
        return ReportsModel::Result::build(data, kind, filter, report, revision);
    };
    store.executor().run<ReportsModel::Result>(
        std::move(work), [self = QPointer<ReportsView>(this), lifetime = store.lifetime(),
                          run](Executor::Outcome<ReportsModel::Result>& outcome) {
            // The view is tested first because the run check reads its counter. If run 4 ends
            // after run 5 has started, its number no longer matches and it is dropped. A failed
            // run leaves the earlier result and its display in place.
            if (!self || lifetime.expired() || run != self->generation_ || outcome.failed()) return;
            self->result_ = std::move(outcome.value());
            self->present();
        });
}

void ReportsView::present() {
    const Store& store = environment_.store;
    switch (result_.content) {
        case ReportsModel::Content::coverage: {
            QStringList lines;
            for (const auto& line : result_.coverage) lines << qs(line);
            coverage_->setText(lines.join(QLatin1Char('\n')));
            break;
        }
        case ReportsModel::Content::history:
            // The audit list itself is shared with the library: no copy of its events.
            historyModel_->setAudit(store.data().audit);
            // Resetting the model clears the current row without a currentRowChanged signal, so
            // the detail has to be brought up to date, and here hidden, by a direct call.
            showDetail();
            break;
        case ReportsModel::Content::evidence:
        case ReportsModel::Content::duplicates:
            headline_->setText(qs(ReportsModel::headline(result_.listed.size())));
            rowsModel_->setRows(result_.listed);
            break;
        case ReportsModel::Content::general:
            tiles_[0]->valueLabel()->setText(grouped(result_.tiles.transactions));
            tiles_[1]->valueLabel()->setText(grouped(result_.tiles.tagged));
            tiles_[2]->valueLabel()->setText(grouped(result_.tiles.noAttachment));
            {
                // Silences the picker while its shown choice is set; the inner block ends the
                // silence before the report is built.
                const QSignalBlocker quiet(picker_);
                FormParts::showChoice(picker_, report_);
            }
            showReport();
            break;
    }
}

// Rebuilds the report block from result_ instead of updating it, because the reports have
// different widgets. Runs for the general content only.
void ReportsView::showReport() {
    if (reportContent_) {
        // Leaves the layout at once, so the count used for the insertion below no longer includes
        // it, while the deletion waits for the event loop.
        column_->removeWidget(reportContent_);
        reportContent_->deleteLater();
    }
    // These pointed into the old block, which is about to be deleted; the accessors must not hand
    // them out. A report without a table or chart leaves them null.
    summaryTable_ = nullptr;
    chart_ = nullptr;
    rowsTable_ = nullptr;
    rowsModel_ = nullptr;
    reportLines_.clear();
    auto* holder = new QWidget(column_->parentWidget());
    holder->setObjectName(qs(result_.report));
    reportContent_ = holder;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    // Tests the name in the result, the report that these figures were computed for.
    if (result_.report == "GST by Quarter") {
        std::vector<BarChart::Bar> bars;
        for (const auto& quarter : result_.quarters) {
            auto* panel = new Panel("Q" + std::to_string(quarter.quarter), "", holder);
            auto* line = styledLabel(ReportsModel::gstLine(quarter), TextStyle::body, panel);
            line->setWordWrap(true);
            panel->content()->addWidget(line);
            reportLines_.push_back(line);
            stack->addWidget(panel);
            // A quarter without figures keeps its text line above but gets no bar.
            if (quarter.figures) {
                std::int64_t net = 0;
                // The subtraction is checked, and a net beyond 64 bits gets no bar. Sales GST of
                // 90000 cents less 150000 on purchases is -60000: the bar takes -600.0, and its
                // text is formatted from the exact cents.
                if (!__builtin_sub_overflow(quarter.figures->gstSales, quarter.figures->gstPurchases, &net))
                    bars.push_back({QStringLiteral("Q%1").arg(quarter.quarter), double(net) / 100.0,
                                    qs(Money::currency(net, "AUD"))});
            }
        }
        chart_ = new BarChart(holder);
        chart_->setAccessibleName(QStringLiteral("Net GST by quarter"));
        chart_->setBars(std::move(bars));
        stack->addWidget(chart_);
    } else if (result_.report == "Receipt Match Rate") {
        auto* metric = new Metric("Receipts matched", result_.matchRate, BrandTheme::accent(), holder);
        reportLines_.push_back(metric->valueLabel());
        stack->addWidget(metric);
    } else if (result_.report == "Unclassified Transactions" || result_.report == "Reimbursements") {
        // The two lists differ only in their second column: the reimbursement or the amount.
        const bool money = result_.report == "Reimbursements";
        rowsModel_ = new TransactionRowsModel(
            {TransactionColumn::merchant, money ? TransactionColumn::reimbursement : TransactionColumn::amount,
             TransactionColumn::review},
            holder);
        // The model and its table both belong to the holder and go with it when another report is
        // shown.
        rowsModel_->setRows(result_.listed);
        rowsTable_ = TransactionRows::table(rowsModel_, [this](const UUID& id) { review(id); }, holder);
        rowsTable_->setMinimumHeight(360);
        stack->addWidget(rowsTable_);
    } else {
        // Any name not matched above is treated as a spend report and becomes the panel's title.
        auto* panel = new Panel(result_.report, ReportsModel::spendSubtitle, holder);
        // The error sentence takes the place of both table and chart, which then stay null.
        if (result_.summaryError) {
            auto* line = styledLabel(*result_.summaryError, TextStyle::body, panel);
            line->setWordWrap(true);
            reportLines_.push_back(line);
            panel->content()->addWidget(line);
        } else {
            // Relies on the result carrying a summary whenever it has no summary error.
            const auto& rows = result_.summary->rows;
            auto* side = new QHBoxLayout;
            side->setSpacing(16);
            summaryTable_ = plainTable(new SummaryModel(rows, holder), panel);
            summaryTable_->setObjectName(QStringLiteral("summary"));
            summaryTable_->setMinimumHeight(320);
            side->addWidget(summaryTable_, 3);
            std::vector<BarChart::Bar> bars;
            // Takes rows from the front in the summary's own order: of 12 groups, the first 10 get
            // bars and the table lists 12. Spending of 12345 becomes a bar of 123.45.
            for (std::size_t i = 0; i < rows.size() && i < chartBars; ++i)
                bars.push_back({qs(rows[i].name), double(rows[i].expenses) / 100.0,
                                qs(Money::currency(rows[i].expenses, rows[i].currency))});
            chart_ = new BarChart(panel);
            chart_->setAccessibleName(qs(result_.report));
            chart_->setBars(std::move(bars));
            // Aligned to the top, the chart keeps its own height instead of being stretched to
            // that of the table.
            side->addWidget(chart_, 2, Qt::AlignTop);
            panel->content()->addLayout(side);
        }
        stack->addWidget(panel);
    }
    // Before the closing stretch.
    column_->insertWidget(column_->count() - 1, holder);
}

void ReportsView::showDetail() {
    // The detail label exists only on the history screen.
    if (!detail_) return;
    const QModelIndex current = historyTable_->currentIndex();
    const bool open = detailButton_->isChecked() && current.isValid();
    detail_->setVisible(open);
    // Closing does not cancel a running comparison: its text still reaches the hidden label and is
    // there when the same event is opened again.
    if (!open) return;
    std::shared_ptr<const AuditEvent> event = historyModel_->record(current.row());
    // Compares the shared records by identity. The same record again means that its text is
    // already shown or on its way.
    if (event == detailEvent_) return;
    detailEvent_ = event;
    // Comes before both paths below, so that a comparison begun for the previous event does not
    // write over this one's text.
    detailTask_.cancel();
    // The two sizes are added: 40 KiB before and 30 KiB after make 70 KiB and go to the executor,
    // while exactly 64 KiB is still compared here.
    if (event->before.size() + event->after.size() <= ReportsModel::historyDetailInline) {
        detail_->setText(qs(ReportsModel::historyDetail(*event)));
        return;
    }
    // The whole record of a large locked quarter takes longer than a frame to compare.
    detail_->setText(QStringLiteral("Comparing before and after…"));
    // The captured pointer keeps the event alive while it is compared, even if the library's list
    // changes meanwhile. The event holds both texts, so the library data passed in is not needed.
    detailTask_.start([event](const AppData&) { return ReportsModel::historyDetail(*event); },
                      [this](std::string& text) { detail_->setText(qs(text)); });
}

// Null before the first review and again once the sheet has been destroyed, as the guarded pointer
// clears itself.
Sheet* ReportsView::openSheet() const { return sheet_.data(); }

void ReportsView::review(const UUID& transaction) {
    // Closes an editor that is still open, so that the view keeps track of one sheet at a time.
    if (sheet_) sheet_->close();
    sheet_ = TransactionRows::inspectorSheet(environment_, window(), transaction, QStringLiteral("reportInspector"),
                                            InspectorModel::tagsTab);
    sheet_->open();
}

}  // namespace wexlet
