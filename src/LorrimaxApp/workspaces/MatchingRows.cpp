/*
 * Sorts the transactions that match a draft, works out what a selection allows, and shows the rows
 * in a Qt table with check boxes. The plain functions take rows and selected ids and return new
 * values. The model holds its own row list but only a pointer to the selection, which belongs to
 * the editor. A click travels out through `toggled`; the owner changes the set and then calls
 * selectionChanged to have the boxes repainted.
 */
#include "workspaces/MatchingRows.hpp"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>
#include <string_view>

#include "kit/IdSelection.hpp"
#include "kit/Kit.hpp"
#include "workspaces/ScopeEditorModel.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace MatchingRows {

// The order must follow the Column enum, because headerData uses the section number as an index
// into this list.
std::vector<std::string> titles() { return {"", "Date", "Merchant", "Description", "Amount", "Tags", "Tax"}; }

namespace {

// The positions of `keys` in their order, ties in the rows' own order either way. The keys sit
// side by side with their positions, so the sort of a library's rows never reaches into the
// rows themselves (a toggle in the scope editor sorts every matching row again).
template <class Key>
std::vector<std::size_t> orderOf(const std::vector<Key>& keys, bool descending) {
    std::vector<std::pair<Key, std::size_t>> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) entries[i] = {keys[i], i};
    // std::sort is not stable, so the position settles ties. Descending flips only the key
    // comparison: keys 5, 9, 5 give positions 1, 0, 2 descending and 0, 2, 1 ascending.
    std::sort(entries.begin(), entries.end(), [descending](const auto& a, const auto& b) {
        if (a.first < b.first) return !descending;
        if (b.first < a.first) return descending;
        return a.second < b.second;
    });
    std::vector<std::size_t> positions(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = entries[i].second;
    return positions;
}

}  // namespace

RecordList<Transaction> sorted(const RecordList<Transaction>& rows, SortOrder order) {
    std::vector<std::size_t> positions;
    const bool textual = order.column == merchant || order.column == description || order.column == tags ||
                         order.column == tax;
    if (order.column == date) {
        // Days carry fractions of seconds: they are compared as they are.
        std::vector<double> days(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) days[i] = rows[i].source.date.seconds;
        positions = orderOf(days, order.descending);
    } else {
        // One key per row, computed before the sort.
        std::vector<std::int64_t> keys(rows.size());
        if (textual) {
            // Tags and status are texts built on demand, so they need storage that outlives the
            // views taken of them. The list is filled completely before the first view is made,
            // since growing it later could leave views dangling. Merchant and description are
            // viewed in the rows themselves.
            std::vector<std::string> owned;
            if (order.column == tags || order.column == tax) {
                owned.reserve(rows.size());
                for (const Transaction& t : rows) owned.push_back(order.column == tags ? t.sortableTags() : t.sortableStatus());
            }
            std::vector<std::string_view> texts;
            texts.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                texts.push_back(order.column == merchant      ? std::string_view(rows[i].merchant)
                                : order.column == description ? std::string_view(rows[i].source.description)
                                                              : std::string_view(owned[i]));
            // Comparing integer ranks spares the sort a localized text comparison at each step.
            const auto ranks = Text::standardRanks(texts);
            for (std::size_t i = 0; i < rows.size(); ++i) keys[i] = ranks[i];
        } else if (order.column == amount) {
            // Amounts compare as signed numbers without regard to currency, so in descending order
            // negative amounts come after positive ones.
            for (std::size_t i = 0; i < rows.size(); ++i) keys[i] = rows[i].source.amount;
        }
        positions = orderOf(keys, order.descending);
    }
    RecordList<Transaction> out;
    // Positions refer to the input list, which stays unchanged while the new list is filled in
    // sorted order.
    for (const std::size_t i : positions) out.push_back(rows.pointer(i));
    return out;
}

std::set<UUID> trimmed(const std::set<UUID>& selection, const RecordList<Transaction>& rows) {
    if (selection.empty()) return {};
    std::vector<UUID> kept;
    // Walking the rows rather than the selection drops ids that are no longer shown.
    for (const Transaction& t : rows)
        if (selection.count(t.id)) kept.push_back(t.id);
    return idSet(std::move(kept));
}

std::optional<Transaction> editTarget(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    // Table order decides, not the order of ids in the set, so the result can change with the
    // sort. The caller receives a copy.
    for (const Transaction& t : rows)
        if (selection.count(t.id)) return t;
    return std::nullopt;
}

HeaderState header(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    const bool shown = !selection.empty() && editTarget(rows, selection).has_value();
    // The values fill HeaderState in declaration order, and as all are bool, reordering its fields
    // would swap meanings without a compile error. Only `applyTags` looks for a selected row among
    // those shown; `clearSelection` and `edit` go by the size of the selection.
    return {!rows.empty(), !selection.empty(), shown, selection.size() == 1};
}

}  // namespace MatchingRows

MatchingRowsModel::MatchingRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void MatchingRowsModel::setRows(RecordList<Transaction> rows) {
    // Views must hear of the reset before the rows change, because their indexes and row count
    // refer to the old list.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The set is not copied, so it must outlive its use here; null shows every box unchecked. Nothing
// is repainted by this call.
void MatchingRowsModel::setSelection(const std::set<UUID>* selection) { selection_ = selection; }

void MatchingRowsModel::selectionChanged() {
    // Without rows the last index would be row -1, which is not a valid range for dataChanged.
    if (rows_.empty()) return;
    emit dataChanged(index(0, MatchingRows::check), index(rowCount() - 1, MatchingRows::check), {Qt::CheckStateRole});
}

// A valid parent is a cell, and cells of a table have no children.
int MatchingRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int MatchingRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(MatchingRows::columnCount);
}

QVariant MatchingRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Transaction& t = rows_[std::size_t(index.row())];
    const auto column = MatchingRows::Column(index.column());
    if (column == MatchingRows::check) {
        // The check column answers only for its state and its accessible name; the spoken label
        // identifies the row, as the column has no text.
        if (role == Qt::CheckStateRole)
            return selection_ && selection_->count(t.id) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole) return qs(ScopeEditor::checkboxLabel(t));
        return {};
    }
    if (role == Qt::TextAlignmentRole && column == MatchingRows::amount)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // The tooltip repeats the cell's text, which helps when a column is too narrow to show it.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (column) {
        case MatchingRows::date: return qs(Day::text(t.source.date));
        case MatchingRows::merchant: return qs(t.merchant);
        case MatchingRows::description: return qs(t.source.description);
        case MatchingRows::amount: return qs(Money::currency(t.source.amount, t.currency));
        case MatchingRows::tags: return qs(t.sortableTags());
        case MatchingRows::tax: return qs(t.sortableStatus());
        default: return {};
    }
}

bool MatchingRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != MatchingRows::check || role != Qt::CheckStateRole) return false;
    if (index.row() >= rowCount()) return false;
    // The model reports the wish and leaves the selection alone, so the box changes only once the
    // owner has updated the set. True is returned even when no callback is set.
    if (toggled) toggled(rows_[std::size_t(index.row())].id, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags MatchingRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == MatchingRows::check) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant MatchingRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row numbers and the other header roles come from Qt's default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    const auto titles = MatchingRows::titles();
    return section >= 0 && std::size_t(section) < titles.size() ? qs(titles[std::size_t(section)]) : QVariant{};
}

}  // namespace wexlet
