#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/exports/ReportSummary.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QLabel;
class QProgressBar;
class QTableView;

namespace wexlet {

class AccentTabs;
class BarChart;
class Metric;

// The columns a report table can show.
enum class ReportColumn { name, count, currency, income, expenses };

// One step of a table's order: a column and its direction.
struct ReportSort {
    ReportColumn column = ReportColumn::expenses;
    bool ascending = false;
    friend bool operator==(const ReportSort&, const ReportSort&) = default;
};

// The plain part of the grouped overview.
namespace ReportOverviewModel {

const std::vector<std::string>& groupings();
const std::vector<std::string>& moreReports();
inline constexpr const char* note = "Uses the current transaction filters. Currencies are kept separate. Transactions "
                                    "with several tags appear in each tag total.";
inline constexpr const char* emptyText = "No transactions match the current filters.";
inline constexpr const char* preparing = "Preparing report…";

// The library revision, the grouping and the filter's JSON text, joined by "|": the totals
// are computed again exactly when it changes.
std::string key(std::int64_t revision, const std::string& dimension, const TransactionFilter& filter);
// The filtered transactions grouped. Throws AppError when a total leaves the 64-bit range.
ReportSummary compute(const AppData& data, const TransactionFilter& filter, const std::string& dimension);
// A click on a column title: that column leads (its direction reversed when it led already).
std::vector<ReportSort> clicked(std::vector<ReportSort> order, ReportColumn column);
// The rows in an order: comparisons in turn, names and currencies in the localized standard
// order, counts and money by value; a stable sort.
void sortRows(std::vector<ReportSummaryRow>& rows, const std::vector<ReportSort>& order);

}  // namespace ReportOverviewModel

// The plain part of the totals by owner and by financial source.
namespace IdentityReportModel {

inline constexpr const char* note = "Current transaction filters · currencies kept separate";
inline constexpr const char* unassigned = "Unassigned";

std::string key(std::int64_t revision, bool byOwner, const TransactionFilter& filter, const WorkflowData& workflow);
// The filtered transactions with the owner's (or source's) name as merchant; "Unassigned"
// without one or for an id that is no longer listed. Of two entries with one id, the first.
RecordList<Transaction> relabel(const RecordList<Transaction>& transactions, const WorkflowData& workflow, bool byOwner);
ReportSummary compute(const AppData& data, const TransactionFilter& filter, bool byOwner);

}  // namespace IdentityReportModel

// The groups of a report summary as a table; money is formatted when a cell is drawn.
class ReportSummaryTable : public QAbstractTableModel {
    Q_OBJECT
public:
    ReportSummaryTable(std::vector<ReportColumn> columns, QObject* parent = nullptr);
    void setRows(std::vector<ReportSummaryRow> rows);
    const std::vector<ReportSummaryRow>& rows() const { return rows_; }
    void setNameTitle(const std::string& title);
    ReportColumn column(int section) const { return columns_[std::size_t(section)]; }
    int section(ReportColumn column) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ReportColumn> columns_;
    std::vector<ReportSummaryRow> rows_;
    std::string nameTitle_ = "Merchant";
};

// The part the two report screens share: the progress line, the failure line, the table and
// the chart of the largest spending beside it, fed by a background computation.
class ReportBody : public QWidget {
    Q_OBJECT
public:
    ReportBody(std::vector<ReportColumn> columns, QWidget* parent = nullptr);
    ReportSummaryTable& table() { return table_; }
    QTableView* tableView() const { return view_; }
    BarChart* chart() const { return chart_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* preparingLabel() const { return preparingLabel_; }
    QLabel* failureLabel() const { return failure_; }
    QLabel* emptyLabel() const { return empty_; }
    void setLoading(bool loading);
    void setFailure(const std::string& sentence);
    // Shows rows (already ordered) and, when `emptyText` is set and there are none, that text.
    void show(std::vector<ReportSummaryRow> rows, const char* emptyText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReportSummaryTable table_;
    QProgressBar* progress_ = nullptr;
    QLabel* preparingLabel_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* empty_ = nullptr;
    QTableView* view_ = nullptr;
    BarChart* chart_ = nullptr;
};

// The reports hub's overview: the filtered transactions grouped by merchant, category or tag,
// per currency, computed off the user-interface thread.
class ReportOverview : public QWidget {
    Q_OBJECT
public:
    ReportOverview(LibraryEnvironment& environment, TransactionFilter filter, QWidget* parent = nullptr);

    const std::string& dimension() const { return dimension_; }
    void setDimension(const std::string& dimension);
    bool loading() const { return loading_; }
    const ReportSummary& summary() const { return summary_; }
    const std::vector<ReportSort>& order() const { return order_; }
    void sortBy(ReportColumn column);
    void openReport(const std::string& title);
    QDialog* reportSheet() const { return sheet_; }
    ReportBody* body() const { return body_; }
    Metric* transactionsTile() const { return transactions_; }
    Metric* taggedTile() const { return tagged_; }
    Metric* noAttachmentTile() const { return noAttachment_; }
    AccentTabs* groupingTabs() const { return tabs_; }
    std::uint64_t generation() const { return task_.generation(); }

private:
    void recompute();
    void showSummary();

    LibraryEnvironment& environment_;
    TransactionFilter filter_;
    std::string dimension_ = "Merchant";
    ReportSummary summary_;
    bool loading_ = true;
    std::vector<ReportSort> order_{ReportSort{}};
    std::string key_;
    ViewTask<ReportSummary> task_;
    Metric* transactions_ = nullptr;
    Metric* tagged_ = nullptr;
    Metric* noAttachment_ = nullptr;
    AccentTabs* tabs_ = nullptr;
    ReportBody* body_ = nullptr;
    QPointer<QDialog> sheet_;
};

// The totals per owner ("By owner") or per financial source ("By source"), per currency.
class IdentityReportView : public QWidget {
    Q_OBJECT
public:
    IdentityReportView(LibraryEnvironment& environment, TransactionFilter filter, bool byOwner,
                       QWidget* parent = nullptr);
    bool loading() const { return loading_; }
    const ReportSummary& summary() const { return summary_; }
    ReportBody* body() const { return body_; }
    std::uint64_t generation() const { return task_.generation(); }

private:
    void recompute();

    LibraryEnvironment& environment_;
    TransactionFilter filter_;
    bool byOwner_;
    ReportSummary summary_;
    bool loading_ = true;
    std::string key_;
    ViewTask<ReportSummary> task_;
    ReportBody* body_ = nullptr;
};

}  // namespace wexlet
