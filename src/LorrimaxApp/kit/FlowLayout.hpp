#pragma once
#include <QLayout>
#include <QList>

#include <vector>

namespace wexlet {

// Lays its widgets out left to right and starts a new line where the next one does not fit,
// so a row of chips grows downwards instead of pushing its page wider. A widget wider than a
// whole line gets the line's width (a Chip then cuts its text at its end).
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false); the height used.
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    int gap_;
};

// The widths of chips painted side by side in `room` (a table cell, a card's line): as many
// as each keep `least` (with `gap` between them), in order; short ones whole, the room left
// shared evenly by the longer ones, which are cut at their end. Never one chip whole and the
// next cut to a letter.
std::vector<int> chipWidths(const std::vector<int>& natural, int room, int least, int gap);

}  // namespace wexlet
