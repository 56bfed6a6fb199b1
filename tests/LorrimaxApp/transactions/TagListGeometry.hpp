#pragma once
// What a user sees of a tag field's completion list, by geometry: a list "visible" at two
// pixels, or cut off by its window, is not seen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRect>

#include "transactions/TagEntryField.hpp"

namespace wexlet::testing {

// Every suggestion has a row of at least a text line's height, the card holds all of them,
// lies inside the window and leaves the field itself uncovered.
inline void expectListShown(const TagEntryField& field) {
    const std::size_t count = field.suggestions().size();
    ASSERT_GT(count, 0u) << "no suggestions for \"" << field.text() << "\"";
    const QWidget* list = field.completionList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    const std::vector<QAbstractButton*> rows = field.suggestionRows();
    ASSERT_EQ(rows.size(), count);
    const int line = QFontMetrics(list->font()).height();
    int total = 0;
    for (const QAbstractButton* row : rows) {
        EXPECT_TRUE(row->isVisible()) << row->text().toStdString();
        EXPECT_GE(row->height(), line) << row->text().toStdString();
        EXPECT_TRUE(list->rect().contains(row->geometry())) << row->text().toStdString();
        total += row->height();
    }
    EXPECT_GE(list->height(), total);
    const QWidget* window = list->parentWidget();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->rect().contains(list->geometry()));
    const QLineEdit* edit = field.lineEdit();
    const QRect editInWindow(edit->mapTo(window, QPoint(0, 0)), edit->size());
    EXPECT_FALSE(editInWindow.intersects(list->geometry()));
}

}  // namespace wexlet::testing
