#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QLabel;
class QPushButton;
class QTableView;

namespace wexlet {

class InspectorSheet;
class Sheet;

// The texts and conditions of the workspace's transaction table.
namespace ScopedRows {

// The count and " transactions", with no singular form.
std::string countText(std::size_t rows);
// The first owner of the workflow section with the id, "Unassigned" otherwise.
std::string ownerName(const std::unordered_map<UUID, std::string>& owners, const std::optional<UUID>& owner);
std::unordered_map<UUID, std::string> ownerNames(const WorkflowData& workflow);
// "Inspect…": the first row, in the host's order, whose id is selected.
std::optional<Transaction> inspectTarget(const RecordList<Transaction>& rows, const std::set<UUID>& selection);
// What "Apply tags…" hands the bulk sheet: the selected rows that are still shown, so no
// transaction the user cannot see is changed.
std::set<UUID> bulkSelection(const RecordList<Transaction>& rows, const std::set<UUID>& selection);
bool applyEnabled(const RecordList<Transaction>& rows, const std::set<UUID>& selection);
bool inspectEnabled(const std::set<UUID>& selection);

}  // namespace ScopedRows

// The table's model: the host's rows sorted by one column, stable on the host's order, each
// cell formatted only when the view asks for it.
class ScopedRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { dateColumn, merchantColumn, ownerColumn, amountColumn, tagsColumn, statusColumn, columns };
    static constexpr int idRole = Qt::UserRole + 1;

    explicit ScopedRowsModel(QObject* parent = nullptr);
    // The sort key of a column; none for "Owner".
    static std::optional<std::string> sortKey(int column);

    void setRows(const RecordList<Transaction>& rows, const WorkflowData& workflow);
    // The rows in the order shown.
    const RecordList<Transaction>& shown() const { return shown_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return order_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void resort();

    RecordList<Transaction> rows_;
    RecordList<Transaction> shown_;
    std::unordered_map<UUID, std::string> owners_;
    int sortColumn_ = dateColumn;
    Qt::SortOrder order_ = Qt::DescendingOrder;
};

// The workspace's "Transactions" section: the row count, the tag filter with its clear
// action, "Select all", "Apply tags…" and "Inspect…" over a sortable table with multiple
// selection. It keeps its selection across new rows from the host.
class ScopedRowsView : public QWidget {
    Q_OBJECT
public:
    ScopedRowsView(LibraryEnvironment& environment, const RecordList<Transaction>& rows,
                   std::optional<std::string> filterLabel, std::function<void()> clear, QWidget* parent = nullptr);

    void setRows(const RecordList<Transaction>& rows, std::optional<std::string> filterLabel);
    const RecordList<Transaction>& rows() const { return rows_; }
    const std::set<UUID>& selection() const { return selection_; }
    void setSelection(const std::set<UUID>& selection);

    ScopedRowsModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QLabel* countLabel() const { return count_; }
    QLabel* filterLabel() const { return filter_; }
    QPushButton* clearButton() const { return clearButton_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* inspectButton() const { return inspect_; }
    Sheet* bulkSheet() const { return bulk_; }
    InspectorSheet* editorSheet() const { return editor_; }

private:
    void showSelection();
    void readSelection();
    void refreshHeader();
    void openBulk();
    void openEditor();

    LibraryEnvironment& environment_;
    RecordList<Transaction> rows_;
    std::function<void()> clear_;
    std::set<UUID> selection_;
    ScopedRowsModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* filter_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* inspect_ = nullptr;
    QPointer<Sheet> bulk_;
    QPointer<InspectorSheet> editor_;
    bool syncing_ = false;
};

}  // namespace wexlet
