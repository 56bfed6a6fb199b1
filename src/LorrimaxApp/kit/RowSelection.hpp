#pragma once
#include <QItemSelection>

#include <cstddef>
#include <functional>
#include <vector>

class QAbstractItemView;

namespace wexlet {

// A table's selection as whole-row ranges, one range per run of neighbouring rows. Qt's
// selection model compares its ranges pairwise on every change, so one range per row makes
// "Select all" grow with the square of the rows.
namespace RowSelection {

// The rows of `model` (top level, every column) for which `selected` holds.
QItemSelection ranges(const QAbstractItemModel& model, const std::function<bool(std::size_t row)>& selected);
// The rows at the given positions, ascending.
QItemSelection ranges(const QAbstractItemModel& model, const std::vector<std::size_t>& rows);
// Every row of the model.
QItemSelection all(const QAbstractItemModel& model);

// Calls `visit` once for each row below `rows` that the selection covers, in ascending order,
// however its ranges overlap (QItemSelectionModel::selectedRows asks every range for every
// row).
void forEachRow(const QItemSelection& selection, std::size_t rows, const std::function<void(std::size_t row)>& visit);

// Shows the ranges as the view's whole selection, leaving its current row where it is.
void show(QAbstractItemView& view, const QItemSelection& ranges);

}  // namespace RowSelection

}  // namespace wexlet
