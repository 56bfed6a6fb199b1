#pragma once
#include <QVBoxLayout>
#include <QWidget>

namespace wexlet {

// Gives `page` a frameless scrolling body with the pages' padding and returns the body's
// column, into which the page puts its panels.
QVBoxLayout* scrollingColumn(QWidget* page);

}  // namespace wexlet
