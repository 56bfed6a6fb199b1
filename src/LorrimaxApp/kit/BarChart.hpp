#pragma once
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace wexlet {

// Where the bars of a horizontal bar chart go: one row per bar, top to bottom, the labels in
// a column on the left and the bars measured from the zero line of the value axis.
struct BarChartGeometry {
    QRectF plot;                 // the area the bars are measured in
    double zero = 0;             // x of the value 0
    std::vector<QRectF> rows;    // each bar's whole row: where a click selects it
    std::vector<QRectF> labels;  // each bar's label, left of the plot
    std::vector<QRectF> bars;

    // The bar whose row holds the point, if any.
    std::optional<std::size_t> barAt(QPointF point) const;
};

namespace BarChartLayout {
// The height a chart of `count` bars asks for: 28 per bar, at least 100.
int preferredHeight(std::size_t count);
// Lays the bars out in `size`, with `labelWidth` for the label column. Positive values grow
// right of zero, negative ones left of it; the longest bar spans the plot.
BarChartGeometry layout(const std::vector<double>& values, double labelWidth, QSizeF size);
}  // namespace BarChartLayout

// The kit's painted bar chart: one horizontal bar per figure with its label and value text,
// in the accent colour. A click (or the arrow keys) selects a bar.
class BarChart : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        double value = 0;
        QString valueText;
    };

    explicit BarChart(QWidget* parent = nullptr);

    void setBars(std::vector<Bar> bars);
    const std::vector<Bar>& bars() const { return bars_; }
    std::optional<std::size_t> selected() const { return selected_; }
    // Shows a selection without a signal.
    void setSelected(std::optional<std::size_t> index);
    BarChartGeometry geometryNow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user selected a bar.
    void barSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(std::size_t index);
    double labelWidth() const;

    std::vector<Bar> bars_;
    std::optional<std::size_t> selected_;
};

}  // namespace wexlet
