/*
 * Wraps layout items onto as many lines as the width needs, and shares out one line's width among
 * painted chips. Measuring and placing both run through arrange, so the height promised by
 * heightForWidth matches what setGeometry does for the same width. Items belong to the layout from
 * addItem until takeAt hands them back.
 */
#include "kit/FlowLayout.hpp"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace wexlet {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return int(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // As narrow as a cut chip: the layout never asks its page for a long name's width.
    QSize least;
    // The largest single minimum, not a sum: one item per line is the narrowest case, and
    // heightForWidth reports the lines needed.
    for (const QLayoutItem* item : items_) least = least.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return least + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    bool any = false;
    for (QLayoutItem* item : items_) {
        // Items of hidden widgets count as empty and take neither room nor a gap.
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // With 200 available, a hint of 300 is cut to 200, but an item whose minimum is 250 keeps
        // 250 and runs past the line.
        const int width = std::max(std::min(hint.width(), area.width()), item->minimumSize().width());
        // QRect::right() is x + width - 1, hence the + 1: in an area 100 wide from 0, an item of
        // 40 at x 60 still fits. The any test keeps the first item from wrapping below an empty
        // line.
        if (any && x + width > area.right() + 1) {
            x = area.x();
            y += lineHeight + gap_;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width + gap_;
        lineHeight = std::max(lineHeight, hint.height());
        any = true;
    }
    const QMargins margins = contentsMargins();
    // y started below the top margin, so subtracting rect.y() already counts it and only the
    // bottom one is added.
    return any ? y + lineHeight - rect.y() + margins.bottom() : margins.top() + margins.bottom();
}

std::vector<int> chipWidths(const std::vector<int>& natural, int room, int least, int gap) {
    std::size_t count = natural.size();
    while (count > 1 && int(count) * least + int(count - 1) * gap > room) --count;
    // The loop above drops chips from the end but keeps the last one, even where least exceeds
    // room.
    if (count == 0 || room <= 0) return {};
    std::vector<int> widths(count);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // Sorts indices, not widths, so each result lands at its chip's original place.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return natural[a] < natural[b]; });
    int left = room - int(count - 1) * gap;
    std::size_t unplaced = count;
    // Shortest first: each takes its own width or an even share of what is left.
    for (const std::size_t i : order) {
        // For natural widths 30, 100, 90 with room 188 and gap 4, 180 is left: 30 stays whole,
        // then 90 and 100 each get 75 of the remaining 150.
        widths[i] = std::min(natural[i], left / int(unplaced));
        left -= widths[i];
        --unplaced;
    }
    return widths;
}

}  // namespace wexlet
