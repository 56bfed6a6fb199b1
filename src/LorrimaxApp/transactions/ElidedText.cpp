/*
 * Paints one line of text and shortens it with an ellipsis at paint time, so the cut follows the
 * current width while text_ keeps the full string.
 */
#include "transactions/ElidedText.hpp"

#include <QPainter>

namespace wexlet {

ElidedText::ElidedText(QWidget* parent) : QWidget(parent) {
    // The horizontal hint is ignored, so a long text cannot force the layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize ElidedText::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }

QSize ElidedText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), int(alignment_), fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

}  // namespace wexlet
