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
// table the height of all its rows. For lists a user keeps short (a few hundred rows at most).
void growWithContent(QAbstractScrollArea* area);

}  // namespace wexlet
