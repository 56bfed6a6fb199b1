/*
 * Draws a horizontal bar chart and lets the user pick a bar by mouse or arrow keys. The layout
 * function turns values, label width and widget size into rectangles without touching the widget.
 * Painting and hit testing both go through geometryNow(), which recomputes that layout from the
 * current state, so a click lands on the row that was drawn. The selection is an index into the
 * bars, kept within range when either of them is set. User input goes through choose(), which also
 * emits the signal; the setters stay silent.
 */
#include "kit/BarChart.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "kit/BrandTheme.hpp"

namespace wexlet {

namespace {

constexpr double rowHeight = 28;
constexpr double barThickness = 16;
constexpr double labelGap = 10;
// Room right of the longest bar for its value text.
constexpr double valueRoom = 96;

}  // namespace

// QRectF counts its edges as inside, so a point on the line between two rows belongs to the upper
// one. A point below the last row gives nothing.
std::optional<std::size_t> BarChartGeometry::barAt(QPointF point) const {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].contains(point)) return i;
    return std::nullopt;
}

namespace BarChartLayout {

// The 28 equals rowHeight and has to change with it. Five bars ask for 140, exactly 28 each; three
// ask for 100 and use 84 of it.
int preferredHeight(std::size_t count) { return std::max(28 * static_cast<int>(count), 100); }

BarChartGeometry layout(const std::vector<double>& values, double labelWidth, QSizeF size) {
    BarChartGeometry g;
    // The label column with its gap takes at most half the width. With labels of 200 in a width of
    // 300, left is 150 and the plot keeps 54.
    const double left = std::min(labelWidth + labelGap, size.width() / 2);
    g.plot = QRectF(left, 0, std::max(0.0, size.width() - left - valueRoom), size.height());
    // Both limits start at 0 so that the axis always includes zero, even when all values have the
    // same sign.
    double lowest = 0, highest = 0;
    for (const double v : values) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    const double span = highest - lowest;
    // With no values, or all zero, the scale is 0: this avoids a division by zero and gives bars
    // of no length.
    const double scale = span > 0 ? g.plot.width() / span : 0;
    // Values 30 and -10 in a plot 200 wide starting at 100 give a scale of 5 and zero at 150. The
    // bars then run from 150 to 300 and from 100 to 150.
    g.zero = g.plot.left() - lowest * scale;
    // Rows share the height evenly up to their own height; fewer bars stay at the top.
    const double step = values.empty() ? rowHeight : std::min(rowHeight, size.height() / double(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QRectF row(0, step * double(i), size.width(), step);
        g.rows.push_back(row);
        g.labels.push_back(QRectF(0, row.top(), left - labelGap, row.height()));
        // Rows lower than 20 pixels get a thinner bar, leaving 4 pixels between neighbours: a row
        // of 12 has a bar of 8.
        const double thickness = std::min(barThickness, row.height() - 4);
        const double length = std::abs(values[i]) * scale;
        const double x = values[i] < 0 ? g.zero - length : g.zero;
        g.bars.push_back(QRectF(x, row.center().y() - thickness / 2, length, thickness));
    }
    return g;
}

}  // namespace BarChartLayout

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The fixed vertical policy holds the chart to its hinted height, which depends on the number
    // of bars. That is why setBars calls updateGeometry().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Bar chart"));
}

void BarChart::setBars(std::vector<Bar> bars) {
    bars_ = std::move(bars);
    // The selection follows the position, not the bar: index 2 stays selected if the new list has
    // a third bar, whatever it shows.
    if (selected_ && *selected_ >= bars_.size()) selected_.reset();
    updateGeometry();
    update();
}

void BarChart::setSelected(std::optional<std::size_t> index) {
    selected_ = index && *index < bars_.size() ? index : std::nullopt;
    update();
}

double BarChart::labelWidth() const {
    const QFontMetricsF metrics(font());
    double widest = 0;
    // The cap is 35 percent of the width but at least 80: 140 in a chart 400 wide, 80 in one 200
    // wide.
    for (const Bar& bar : bars_) widest = std::max(widest, metrics.horizontalAdvance(bar.label));
    // Long labels are elided rather than squeezing the bars.
    return std::min(widest, std::max(80.0, width() * 0.35));
}

BarChartGeometry BarChart::geometryNow() const {
    std::vector<double> values;
    for (const Bar& bar : bars_) values.push_back(bar.value);
    return BarChartLayout::layout(values, labelWidth(), size());
}

QSize BarChart::sizeHint() const { return {480, BarChartLayout::preferredHeight(bars_.size())}; }
QSize BarChart::minimumSizeHint() const { return {240, BarChartLayout::preferredHeight(bars_.size())}; }

void BarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BarChartGeometry g = geometryNow();
    const QFontMetricsF metrics(font());
    const QColor ink = palette().color(QPalette::WindowText);
    QColor faint = ink;
    faint.setAlphaF(0.25);
    painter.setPen(QPen(faint, 1));
    painter.drawLine(QPointF(g.zero, 0), QPointF(g.zero, g.rows.empty() ? height() : g.rows.back().bottom()));
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        // An empty selection compares unequal to every index, so no bar is chosen then.
        const bool chosen = selected_ == i;
        if (chosen) {
            QColor wash = BrandTheme::accent();
            wash.setAlphaF(0.12);
            painter.fillRect(g.rows[i], wash);
        }
        painter.setPen(ink);
        painter.drawText(g.labels[i], Qt::AlignVCenter | Qt::AlignRight,
                         metrics.elidedText(bars_[i].label, Qt::ElideRight, g.labels[i].width()));
        QPainterPath bar;
        bar.addRoundedRect(g.bars[i], 3, 3);
        QColor fill = BrandTheme::accent();
        if (selected_ && !chosen) fill.setAlphaF(0.55);
        painter.fillPath(bar, fill);
        // The value text sits right of the bar, or right of zero for a negative one, so it
        // never runs into the labels.
        const double textLeft = std::max(g.bars[i].right(), g.zero) + 6;
        const QRectF value(textLeft, g.rows[i].top(), std::max(0.0, width() - textLeft), g.rows[i].height());
        painter.setPen(ink);
        painter.drawText(value, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(bars_[i].valueText, Qt::ElideRight, value.width()));
    }
    if (hasFocus() && selected_) {
        painter.setPen(QPen(BrandTheme::accent(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The half pixel inset keeps the one pixel outline inside the row.
        painter.drawRect(g.rows[*selected_].adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void BarChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (const auto index = geometryNow().barAt(event->position())) choose(*index);
}

void BarChart::keyPressEvent(QKeyEvent* event) {
    // Must come before the subtraction below, which would wrap around for an unsigned size of 0.
    if (bars_.empty()) return QWidget::keyPressEvent(event);
    const std::size_t last = bars_.size() - 1;
    switch (event->key()) {
        // Without a selection either arrow starts at the first bar. At the ends the index stays
        // put instead of wrapping, and the signal is emitted again.
        case Qt::Key_Down: choose(selected_ ? std::min(*selected_ + 1, last) : 0); break;
        case Qt::Key_Up: choose(selected_ && *selected_ > 0 ? *selected_ - 1 : 0); break;
        default: QWidget::keyPressEvent(event);
    }
}

// The index must be below bars_.size(), since painting uses it unchecked. It is stored before the
// signal, so a slot that calls selected() sees the new bar.
void BarChart::choose(std::size_t index) {
    selected_ = index;
    update();
    emit barSelected(static_cast<int>(index));
}

}  // namespace wexlet
