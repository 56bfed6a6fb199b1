/*
 * Turns row predicates or row positions into QItemSelection ranges, walks such a selection back
 * into row numbers, and hands one to a view. The builders share addRun, which spans the full width
 * of the model, so a model without columns has to be turned away before it is called. No state is
 * kept between calls.
 */
#include "kit/RowSelection.hpp"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>

namespace wexlet::RowSelection {

namespace {

// Needs at least one column and both rows inside the model, since an index outside it is invalid
// and would make the range invalid too.
void addRun(QItemSelection& out, const QAbstractItemModel& model, int first, int last, int columns) {
    out.append(QItemSelectionRange(model.index(first, 0), model.index(last, columns - 1)));
}

}  // namespace

QItemSelection ranges(const QAbstractItemModel& model, const std::function<bool(std::size_t row)>& selected) {
    QItemSelection out;
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    if (columns <= 0) return out;
    for (int row = 0; row < rows;) {
        if (!selected(std::size_t(row))) {
            ++row;
            continue;
        }
        // With rows 2, 3 and 4 selected, last stops at 4, one range 2 to 4 is added and the scan
        // goes on at row 5.
        int last = row;
        while (last + 1 < rows && selected(std::size_t(last + 1))) ++last;
        addRun(out, model, row, last, columns);
        row = last + 1;
    }
    return out;
}

QItemSelection ranges(const QAbstractItemModel& model, const std::vector<std::size_t>& rows) {
    QItemSelection out;
    const std::size_t count = std::size_t(std::max(0, model.rowCount()));
    const int columns = model.columnCount();
    if (columns <= 0) return out;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
        // A run is cut at the model's end: with 5 rows, positions 3 to 6 give the range 3 to 4,
        // and a run starting at 5 is dropped. Testing the start first also keeps count - 1 from
        // wrapping round when the model is empty.
        if (rows[i] < count) addRun(out, model, int(rows[i]), int(std::min(rows[last], count - 1)), columns);
        i = last + 1;
    }
    return out;
}

QItemSelection all(const QAbstractItemModel& model) {
    QItemSelection out;
    if (model.rowCount() > 0 && model.columnCount() > 0) addRun(out, model, 0, model.rowCount() - 1, model.columnCount());
    return out;
}

void forEachRow(const QItemSelection& selection, std::size_t rows, const std::function<void(std::size_t row)>& visit) {
    std::vector<std::pair<int, int>> spans;
    spans.reserve(std::size_t(selection.size()));
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && !range.parent().isValid()) spans.emplace_back(range.top(), range.bottom());
    // Ordered by top row, the spans need only the single marker next to skip rows already visited.
    std::sort(spans.begin(), spans.end());
    long next = 0;  // rows below this one have been visited
    for (const auto& [top, bottom] : spans) {
        const long last = std::min<long>(bottom, long(rows) - 1);
        for (long row = std::max<long>(top, next); row <= last; ++row) visit(std::size_t(row));
        // After a span 0 to 9, a span 2 to 4 would set next back to 5; the maximum keeps it at 10,
        // so rows 5 to 9 are not visited twice.
        next = std::max(next, last + 1);
    }
}

void show(QAbstractItemView& view, const QItemSelection& ranges) {
    if (QItemSelectionModel* model = view.selectionModel()) model->select(ranges, QItemSelectionModel::ClearAndSelect);
}

}  // namespace wexlet::RowSelection
