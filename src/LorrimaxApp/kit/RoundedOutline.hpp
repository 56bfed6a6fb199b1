#pragma once

class QWidget;

namespace wexlet {

// Draws `widget` inside a rounded rectangle outlined in gray at 15% opacity (one pixel), over
// its children: the corners outside the curve show the window's background. The outline is a
// child of its own that follows the widget's size and lets every click through.
void addRoundedOutline(QWidget* widget, double radius = 10);

}  // namespace wexlet
