#pragma once
#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// The plain part of the scope editor's matching rows.
namespace MatchingRows {

enum Column { check, date, merchant, description, amount, tags, tax, columnCount };

// The table's sort: one column (not the check box), newest or largest first when descending.
struct SortOrder {
    Column column = date;
    bool descending = true;
    friend bool operator==(const SortOrder&, const SortOrder&) = default;
};

// The column titles, the check box column without one.
std::vector<std::string> titles();
// The rows in a sort order, stable: equal keys keep library order. Texts sort in the
// localized standard order by ranks computed once per text.
RecordList<Transaction> sorted(const RecordList<Transaction>& rows, SortOrder order);
// The ids of `selection` that belong to `rows` (a draft change keeps only those still shown).
std::set<UUID> trimmed(const std::set<UUID>& selection, const RecordList<Transaction>& rows);
// The first row in table order whose id is selected; nothing when none is shown.
std::optional<Transaction> editTarget(const RecordList<Transaction>& rows, const std::set<UUID>& selection);

struct HeaderState {
    bool selectAll = false;
    bool clearSelection = false;
    bool applyTags = false;
    bool edit = false;
};
// "Select all" needs rows; "Clear selection" and "Apply tags…" a selected row still shown;
// "Edit…" exactly one.
HeaderState header(const RecordList<Transaction>& rows, const std::set<UUID>& selection);

}  // namespace MatchingRows

// The table of the transactions matching a draft: one row per cached row, money and days
// formatted only for the cells asked for. The check box column shows the editor's selection
// and reports a switch through `toggled`; the editor owns the selection.
class MatchingRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MatchingRowsModel(QObject* parent = nullptr);

    void setRows(RecordList<Transaction> rows);
    const RecordList<Transaction>& rows() const { return rows_; }
    void setSelection(const std::set<UUID>* selection);
    // Repaints the check boxes after the selection changed.
    void selectionChanged();
    std::function<void(const UUID&, bool)> toggled;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RecordList<Transaction> rows_;
    const std::set<UUID>* selection_ = nullptr;
};

}  // namespace wexlet
