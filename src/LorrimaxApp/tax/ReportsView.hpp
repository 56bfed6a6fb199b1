#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/exports/ReportSummary.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

class QComboBox;
class QLabel;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

class BarChart;
class Metric;
class Sheet;
class TransactionRowsModel;

// The plain part of the single-report screen.
namespace ReportsModel {

inline constexpr const char* spendSubtitle =
    "Uses the current workspace and date filters. Overlapping tag totals are not additive.";
inline constexpr const char* coverageTitle = "Statement coverage";
inline constexpr const char* coverageSubtitle =
    "Gaps are inferred from transaction activity. Confirm them against bank statement dates.";

enum class Content { coverage, history, evidence, duplicates, general };

// "Missing Periods", "History", "Evidence Required" and "Duplicate Transactions"; any other
// kind shows the general reports.
Content content(const std::string& kind);
// The seven general reports, in the picker's order.
const std::vector<std::string>& reports();
// The grouping of a spend report: "Tag", "Merchant", else "Category".
std::string dimension(const std::string& report);

// The filter's rows over the library, newest first; none for a filter that does not validate.
RecordList<Transaction> filtered(const AppData& data, const TransactionFilter& filter);
// Rows needing evidence, and unresolved possible duplicates: largest magnitude first, ties in
// the filter's order.
RecordList<Transaction> evidenceRows(const RecordList<Transaction>& rows, const std::string& businessTag);
RecordList<Transaction> duplicateRows(const RecordList<Transaction>& rows);
RecordList<Transaction> unclassified(const RecordList<Transaction>& rows);
RecordList<Transaction> reimbursements(const RecordList<Transaction>& rows);
// "N records requiring review".
std::string headline(std::size_t count);

struct Tiles {
    std::int64_t transactions = 0;
    std::int64_t tagged = 0;
    std::int64_t noAttachment = 0;
    friend bool operator==(const Tiles&, const Tiles&) = default;
};
Tiles tiles(const RecordList<Transaction>& rows);

// The estimated GST of the rows of one BAS quarter number, whatever their year.
struct QuarterGST {
    int quarter = 1;
    std::optional<BASFigures> figures;
    // The engines' overflow sentence when a total leaves the 64-bit range.
    std::optional<std::string> error;
};
std::array<QuarterGST, 4> gstByQuarter(const RecordList<Transaction>& rows);
// "GST on sales X • Credits Y • Net Z", or the overflow sentence.
std::string gstLine(const QuarterGST& quarter);
// Linked receipts " / " all receipts; the filter plays no part.
std::string matchRate(const RecordList<Receipt>& receipts);

// The audit list's positions, newest first; equal dates keep their stored order.
std::vector<std::size_t> historyOrder(const RecordList<AuditEvent>& audit);

// One field that differs between an event's before and after texts: its path in the record
// ("snapshot.sales"; empty when the texts are compared whole) and each side's value, shortened.
struct AuditChange {
    std::string field;
    std::string before;
    std::string after;
    friend bool operator==(const AuditChange&, const AuditChange&) = default;
};
// The fields that differ when both texts are JSON objects (a whole record, or only the fields
// a step changed), nested objects field by field; otherwise the two texts, when they differ.
// An absent field reads "(none)"; a long value is cut to its first characters and its size.
std::vector<AuditChange> auditChanges(const std::string& before, const std::string& after);
// "Audit detail": each change as its field, "Before: " and "After: " lines, at most
// `historyDetailLimit` changes, so that even the text of a whole locked quarter stays short.
std::string historyDetail(const AuditEvent& event);
inline constexpr std::size_t historyDetailLimit = 60;
// Events whose texts together pass this many bytes are compared on the executor.
inline constexpr std::size_t historyDetailInline = 64 * 1024;

// What one report shows, computed once per library revision, filter, kind and report.
struct Result {
    std::int64_t revision = -1;
    std::string report;
    Content content = Content::general;
    Tiles tiles;
    // The listed transactions of the evidence, duplicate, unclassified and reimbursement lists.
    RecordList<Transaction> listed;
    std::optional<ReportSummary> summary;
    std::optional<std::string> summaryError;
    std::array<QuarterGST, 4> quarters;
    std::string matchRate;
    std::vector<std::string> coverage;

    static Result build(const AppData& data, const std::string& kind, const TransactionFilter& filter,
                        const std::string& report, std::int64_t revision);
};

}  // namespace ReportsModel

// The audit trail, newest first, over the library's audit list (it grows without bound, so
// no widget per event): the action and the local date and time of each event.
class AuditHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setAudit(RecordList<AuditEvent> audit);
    const AuditEvent& event(int row) const { return audit_[order_[std::size_t(row)]]; }
    // The shared record of a row, for work on the executor.
    std::shared_ptr<const AuditEvent> record(int row) const { return audit_.pointer(order_[std::size_t(row)]); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RecordList<AuditEvent> audit_;
    std::vector<std::size_t> order_;
};

// One report over the library: statement coverage, the audit history, the transactions that
// need evidence or are unresolved duplicates, or three count tiles with the chosen general
// report. Every listed transaction has "Review", which opens the transaction editor.
class ReportsView : public QWidget {
    Q_OBJECT
public:
    ReportsView(LibraryEnvironment& environment, std::string kind, TransactionFilter filter, std::string report,
                QWidget* parent = nullptr);

    const std::string& kind() const { return kind_; }
    const std::string& report() const { return report_; }
    const ReportsModel::Result& result() const { return result_; }
    void selectReport(const std::string& report);
    void review(const UUID& transaction);

    QLabel* headlineLabel() const { return headline_; }
    QLabel* coverageLabel() const { return coverage_; }
    QTableView* rowsTable() const { return rowsTable_; }
    TransactionRowsModel* rowsModel() const { return rowsModel_; }
    QTableView* historyTable() const { return historyTable_; }
    AuditHistoryModel* historyModel() const { return historyModel_; }
    QToolButton* detailButton() const { return detailButton_; }
    QLabel* detailLabel() const { return detail_; }
    Metric* tile(int index) const { return tiles_[std::size_t(index)]; }
    QComboBox* reportPicker() const { return picker_; }
    QTableView* summaryTable() const { return summaryTable_; }
    BarChart* chart() const { return chart_; }
    QLabel* reportLine(int index) const;
    QWidget* reportContent() const { return reportContent_; }
    // The transaction editor's sheet while it is open.
    Sheet* openSheet() const;

private:
    void refresh();
    // Shows the current result.
    void present();
    void buildFrame();
    void showReport();
    void showDetail();

    LibraryEnvironment& environment_;
    const std::string kind_;
    const TransactionFilter filter_;
    std::string report_;
    ReportsModel::Result result_;
    std::uint64_t generation_ = 0;
    QPointer<Sheet> sheet_;
    // The event whose detail shows (or is being read), and the reading of a large one.
    std::shared_ptr<const AuditEvent> detailEvent_;
    ViewTask<std::string> detailTask_;

    QVBoxLayout* column_ = nullptr;
    QLabel* headline_ = nullptr;
    QTableView* rowsTable_ = nullptr;
    TransactionRowsModel* rowsModel_ = nullptr;
    QTableView* historyTable_ = nullptr;
    AuditHistoryModel* historyModel_ = nullptr;
    QToolButton* detailButton_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* coverage_ = nullptr;
    std::array<Metric*, 3> tiles_{};
    QComboBox* picker_ = nullptr;
    QWidget* reportContent_ = nullptr;
    QTableView* summaryTable_ = nullptr;
    BarChart* chart_ = nullptr;
    std::vector<QLabel*> reportLines_;
};

}  // namespace wexlet
