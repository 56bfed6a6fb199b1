/*
 * Draws and measures record rows purely from the model's roles, working out the geometry anew on
 * each call, so nothing needs refreshing when a row changes. The row's button is no widget: one
 * function computes its rectangle, and both painting and mouse handling use it, which keeps the
 * clickable area where the button is seen. Clicks reach the list through the delegate's signal,
 * while keys are handled by the list itself, and both end in the list's buttonClicked.
 */
#include "kit/RecordRowDelegate.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"

namespace wexlet {

namespace {

constexpr int padding = 8;
constexpr int gap = 10;

QFont boldFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont captionFont() { return styledFont(TextStyle::caption); }

QFont digitsFont(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font sized in pixels reports a point size of -1, which setPointSizeF would not accept, so
    // 10 stands in for it.
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : 10);
    return font;
}

int buttonWidth(const QString& text, const QFont& font) { return QFontMetrics(font).horizontalAdvance(text) + 24; }

}  // namespace

// The reset makes attached views drop their current index and selection, and pointers from at()
// into the old rows must not be kept across it.
void RecordRowsModel::setRows(RecordList<Transaction> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A flat list: a valid parent is itself a row and has no children.
int RecordRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

const Transaction* RecordRowsModel::at(const QModelIndex& index) const {
    // The model check keeps out indexes of another model, such as a proxy, whose row numbers could
    // mean other transactions.
    if (!index.isValid() || index.model() != this || index.row() >= int(rows_.size())) return nullptr;
    return &rows_[std::size_t(index.row())];
}

RecordRowDelegate::RecordRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The result is an empty rectangle for a row without a button, which is neither valid for paint
// nor contains any click. For a 400 x 50 row at the origin and a button 80 wide and 26 high, the
// padded right edge is 391, so the button starts at x 311 and, from centre 24, at y 11.
QRect RecordRowDelegate::buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(RecordRowRoles::buttonText).toString();
    if (text.isEmpty()) return {};
    const int width = buttonWidth(text, option.font);
    const int height = QFontMetrics(option.font).height() + 10;
    const QRect row = option.rect.adjusted(padding, 0, -padding, 0);
    return {row.right() - width, row.center().y() - height / 2, width, height};
}

// Must count the same heights that paint steps through. With a title of 18 and captions of 14, two
// lines and a secondary line need 18 + 3 * 16 + 16 = 82. A title alone would need 34, and the
// minimum of 18 + 20 = 38 leaves room for the button, which is 10 higher than its text.
QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics body(boldFont(option.font));
    const QFontMetrics caption(captionFont());
    int lines = int(index.data(RecordRowRoles::lines).toStringList().size());
    if (!index.data(RecordRowRoles::secondaryLine).toString().isEmpty()) ++lines;
    const int height = body.height() + lines * (caption.height() + 2) + 2 * padding;
    return {400, std::max(height, body.height() + 20)};
}

void RecordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Only the background panel is left to the style; the title is drawn below, in its own place.
    base.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);

    // The view uses one painter for its rows, so font and pen changes must not leak into the next
    // one.
    painter->save();
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    // On a selected row the secondary colour gives way to the highlighted text colour, which is
    // meant to be read on the highlight.
    const QColor secondary = selected ? text : palette.color(QPalette::PlaceholderText);
    // Each piece on the right moves the right edge of this area inwards, so the drawing order sets
    // the layout and an absent piece takes no space. From 391, a button starting at 311 leaves
    // 301, an amount 60 wide leaves 231, and a badge 50 wide leaves 171 for the text.
    QRect area = option.rect.adjusted(padding, padding, -padding, -padding);

    // Right side, from the right edge inwards: button, amount, badge.
    const QRect button = buttonRect(option, index);
    if (button.isValid()) {
        QStyleOptionButton push;
        push.rect = button;
        // The style reads "&" as a shortcut mark: doubled, it is drawn as itself.
        push.text = index.data(RecordRowRoles::buttonText).toString().replace(u'&', QStringLiteral("&&"));
        push.state = QStyle::State_Enabled | QStyle::State_Raised;
        push.palette = palette;
        push.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
        area.setRight(button.left() - gap);
    }
    const QString amount = index.data(RecordRowRoles::trailing).toString();
    if (!amount.isEmpty()) {
        const QFont digits = digitsFont(option.font);
        painter->setFont(digits);
        painter->setPen(text);
        const int width = QFontMetrics(digits).horizontalAdvance(amount);
        painter->drawText(QRect(area.right() - width, area.top(), width, area.height()), Qt::AlignVCenter | Qt::AlignRight,
                          amount);
        area.setRight(area.right() - width - gap);
    }
    const QString chip = index.data(RecordRowRoles::chipText).toString();
    if (!chip.isEmpty()) {
        const QColor color = index.data(RecordRowRoles::chipColor).value<QColor>();
        const QFont font = captionFont();
        const int width = QFontMetrics(font).horizontalAdvance(chip) + 16;
        const int height = QFontMetrics(font).height() + 6;
        const QRectF badge(area.right() - width, area.center().y() - height / 2.0, width, height);
        // A radius of half the height makes the ends fully round. The fill is a faint wash of the
        // colour the text is drawn in, so the two stay matched.
        fillRounded(*painter, badge, height / 2.0, BrandTheme::withOpacity(color, 0.16));
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(badge, Qt::AlignCenter, chip);
        area.setRight(int(badge.left()) - gap);
    }

    // Left side: the title and the lines under it, elided to what is left.
    const QFont bold = boldFont(option.font);
    painter->setFont(bold);
    painter->setPen(text);
    const QFontMetrics titleMetrics(bold);
    int y = area.top();
    painter->drawText(QRect(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(RecordRowRoles::title).toString(), Qt::ElideRight, area.width()));
    y += titleMetrics.height() + 2;
    const QFont caption = captionFont();
    const QFontMetrics captionMetrics(caption);
    // Elided to the width already; unclipped, so an underscore below the line is not lost.
    constexpr int lineFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    painter->setFont(caption);
    for (const QString& line : index.data(RecordRowRoles::lines).toStringList()) {
        painter->drawText(QRect(area.left(), y, area.width(), captionMetrics.height()), lineFlags,
                          captionMetrics.elidedText(line, Qt::ElideRight, area.width()));
        // The same step per line as in sizeHint, so the last line ends where the bottom padding
        // begins.
        y += captionMetrics.height() + 2;
    }
    const QString last = index.data(RecordRowRoles::secondaryLine).toString();
    if (!last.isEmpty()) {
        painter->setPen(secondary);
        painter->drawText(QRect(area.left(), y, area.width(), captionMetrics.height()), lineFlags,
                          captionMetrics.elidedText(last, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

bool RecordRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    // Acts on release only; the press goes to the base class. The mouse position and the option's
    // rectangle are both in viewport coordinates, so they compare directly.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && buttonRect(option, index).contains(mouse->position().toPoint())) {
            emit buttonClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

RecordRowList::RecordRowList(QWidget* parent) : QListView(parent) {
    delegate_ = new RecordRowDelegate(this);
    setItemDelegate(delegate_);
    // The view measures one item and uses that size for the others, so the rows of one list need
    // the same number of lines.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(delegate_, &RecordRowDelegate::buttonClicked, this, &RecordRowList::buttonClicked);
}

void RecordRowList::keyPressEvent(QKeyEvent* event) {
    // On a row without a button these keys keep their usual meaning in the list view.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid() &&
        !currentIndex().data(RecordRowRoles::buttonText).toString().isEmpty()) {
        emit buttonClicked(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace wexlet
