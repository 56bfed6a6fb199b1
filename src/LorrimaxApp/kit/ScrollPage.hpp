#pragma once
#include <QAbstractScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace wexlet {

// Gives `page` a frameless scrolling body with the pages' padding and returns the body's
// column, into which the page puts its panels.
QVBoxLayout* scrollingColumn(QWidget* page);

// Makes a scrolling part inside a scrolling page as tall as what it holds, so the page is the
// one part that scrolls: a page column takes its content's height for its width, a list or
// table the height of all its rows, but never less than `least` (room for an empty list's
// hint). The page scrolls to a list's current row as keys move it.
void growWithContent(QAbstractScrollArea* area, int least = 0);

// Makes the page columns and lists of a screen shown inside a scrolling page grow with what
// they hold (those that no other scrolling part of the screen holds), so the page is the one
// part that scrolls.
void growInsideThePage(QWidget* screen);

}  // namespace wexlet
