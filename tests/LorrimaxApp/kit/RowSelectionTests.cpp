// Whole-row selection ranges: one per run of neighbouring rows, read back row by row.
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kit/RowSelection.hpp"

namespace wexlet {
namespace {

std::vector<std::pair<int, int>> spans(const QItemSelection& selection) {
    std::vector<std::pair<int, int>> out;
    for (const QItemSelectionRange& range : selection) out.emplace_back(range.top(), range.bottom());
    return out;
}

TEST(RowSelection, NeighbouringRowsMakeOneRangeAndEachRowIsVisitedOnce) {
    QStandardItemModel model(10, 3);
    struct Case {
        const char* rows;  // '1' marks a selected row
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {"0000000000", {}},
        {"1111111111", {{0, 9}}},
        {"1101110001", {{0, 1}, {3, 5}, {9, 9}}},
        {"0100000010", {{1, 1}, {8, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::string rows = c.rows;
        const QItemSelection byTest = RowSelection::ranges(model, [&](std::size_t row) { return rows[row] == '1'; });
        EXPECT_EQ(spans(byTest), c.ranges);
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == '1') positions.push_back(i);
        EXPECT_EQ(spans(RowSelection::ranges(model, positions)), c.ranges);
        for (const QItemSelectionRange& range : byTest) {
            EXPECT_EQ(range.left(), 0);
            EXPECT_EQ(range.right(), 2);
        }
    }
    EXPECT_EQ(spans(RowSelection::all(model)), (std::vector<std::pair<int, int>>{{0, 9}}));
    // Positions past the model's end are left out.
    EXPECT_EQ(spans(RowSelection::ranges(model, std::vector<std::size_t>{2, 8, 9, 10, 11, 30})),
              (std::vector<std::pair<int, int>>{{2, 2}, {8, 9}}));

    // Overlapping ranges in any order, one past the rows: each row once, ascending.
    QItemSelection overlapping;
    overlapping.append(QItemSelectionRange(model.index(3, 0), model.index(7, 2)));
    overlapping.append(QItemSelectionRange(model.index(0, 0), model.index(5, 2)));
    overlapping.append(QItemSelectionRange(model.index(9, 0), model.index(9, 2)));
    std::vector<std::size_t> visited;
    RowSelection::forEachRow(overlapping, 9, [&](std::size_t row) { visited.push_back(row); });
    EXPECT_EQ(visited, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Shown in a view: its selection model holds the ranges as given.
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    RowSelection::show(view, RowSelection::all(model));
    EXPECT_EQ(view.selectionModel()->selection().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 10);
}

}  // namespace
}  // namespace wexlet
