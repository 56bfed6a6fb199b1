/*
 * Draws a checkable chip with a tag's name, an on/off symbol and a count, and passes activation on
 * to a stored action. The texts derived from title, count and selection sit in texts_, filled by
 * the constructor, refreshed by setState, and read by sizeHint and paintEvent. Activating the chip
 * runs the action without touching that state; the look follows when setState delivers new values.
 */
#include "workspaces/WorkspaceTagButton.hpp"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

#include "kit/Kit.hpp"
#include "platform/SymbolIcons.hpp"

namespace wexlet {

namespace TagChip {

// For title "Fuel", count 12 and selected true this gives "12", "On", "Remove Fuel from the
// workspace" and "checkmark.circle.fill".
Texts texts(const std::string& title, std::size_t count, bool selected) {
    return {std::to_string(count), selected ? "On" : "Off",
            selected ? "Remove " + title + " from the workspace" : "Include " + title + " in the workspace",
            selected ? "checkmark.circle.fill" : "plus.circle"};
}

}  // namespace TagChip

namespace {
// sizeHint and paintEvent both lay the chip out from these pixel values, so a change here moves
// the two together.
constexpr int margin = 9;
constexpr int gap = 6;
constexpr int symbolSize = 14;
}  // namespace

// texts_ is built from the members because the title parameter has already been moved from. This
// relies on texts_ being declared after title_, count_ and selected_.
WorkspaceTagButton::WorkspaceTagButton(std::string title, std::size_t count, bool selected, QColor color,
                                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), count_(count), selected_(selected), color_(std::move(color)),
      texts_(TagChip::texts(title_, count_, selected_)) {
    setText(qs(title_));
    // The tag is painted as written: a user's "&" is no keyboard mnemonic.
    setShortcut(QKeySequence());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(qs(title_));
    setAccessibleDescription(QString::fromUtf8(TagChip::hint));
    setToolTip(qs(texts_.tooltip));
    // Checked reads as the chip's on/off value for assistive technologies; a click never flips
    // it (nextCheckState), the host redraws the chip instead.
    setCheckable(true);
    setChecked(selected_);
    setMinimumHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A long name is cut at its end when drawn; its tooltip names the whole tag.
    setProperty("elidesText", true);
    // clicked is not emitted by setChecked, so a setState call cannot run the action again. An
    // empty action is ignored.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void WorkspaceTagButton::setState(std::size_t count, bool selected, QColor color) {
    if (count == count_ && selected == selected_ && color == color_) return;
    // The title is fixed and both symbols have one size, so a new count is what can alter the size
    // hint.
    const bool wider = count != count_;
    count_ = count;
    selected_ = selected;
    color_ = std::move(color);
    texts_ = TagChip::texts(title_, count_, selected_);
    setToolTip(qs(texts_.tooltip));
    setChecked(selected_);
    if (wider) updateGeometry();
    update();
}

void WorkspaceTagButton::keyPressEvent(QKeyEvent* event) {
    // Return activates the chip as Space does; the focus stays on it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // click() takes the same route as a mouse click, so the action runs through the clicked
        // signal.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize WorkspaceTagButton::sizeHint() const {
    QFont titleFont = styledFont(TextStyle::callout, QFont::Medium);
    QFont countFont = styledFont(TextStyle::caption);
    // With a title 100 pixels wide and a count of 14, the sum is 18 + 14 + 6 + 100 + 6 + 2 + 14 =
    // 160. Sums above 260 are capped.
    const int width = margin * 2 + symbolSize + gap + QFontMetrics(titleFont).horizontalAdvance(text()) + gap + 2 +
                      QFontMetrics(countFont).horizontalAdvance(qs(texts_.count));
    return {std::min(width, 260), 38};
}

void WorkspaceTagButton::nextCheckState() {}

QSize WorkspaceTagButton::minimumSizeHint() const { return {80, 38}; }

void WorkspaceTagButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 keeps the 2-pixel outline of a selected chip, centred on this edge, inside
    // the widget.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    painter.fillPath(path, BrandTheme::withOpacity(color_, selected_ ? 0.14 : 0.045));
    painter.setPen(QPen(BrandTheme::withOpacity(color_, selected_ ? 0.8 : 0.2), selected_ ? 2 : 1));
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // Moving in by 2 and cutting the radius from 8 to 6 keeps the focus ring's corners
        // parallel to the outline.
        painter.drawRoundedRect(shape.adjusted(2, 2, -2, -2), 6, 6);
    }

    const QColor ink = selected_ ? color_ : palette().color(QPalette::PlaceholderText);
    const QRect inner = rect().adjusted(margin, 0, -margin, 0);
    const QPixmap symbol = SymbolIcons::pixmap(texts_.symbol, symbolSize, ink, devicePixelRatioF());
    // At height 38 the centre is 18, so the symbol starts at 18 - 7 + 1 = 12 and leaves 12 pixels
    // above and below.
    painter.drawPixmap(inner.left(), inner.center().y() - symbolSize / 2 + 1, symbol);

    QFont countFont = styledFont(TextStyle::caption);
    countFont.setStyleHint(QFont::Monospace);
    countFont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    const QString count = qs(texts_.count);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    painter.setPen(ink);
    painter.setFont(countFont);
    // QRect's right() is the last pixel inside, so the width needs one more to end exactly there.
    painter.drawText(QRect(inner.right() - countWidth, inner.top(), countWidth + 1, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, count);

    QFont titleFont = styledFont(TextStyle::callout, QFont::Medium);
    painter.setFont(titleFont);
    const int titleLeft = inner.left() + symbolSize + gap;
    // The name gets what the symbol and count leave over. In a chip 120 wide with a count of 14
    // that is 110 - 14 - 6 - 2 - 29 = 59; the floor of 0 covers very narrow chips.
    const int titleWidth = std::max(0, inner.right() - countWidth - gap - 2 - titleLeft);
    const QString shown = QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, titleWidth);
    painter.drawText(QRect(titleLeft, inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace wexlet
