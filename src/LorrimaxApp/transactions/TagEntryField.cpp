/*
 * Runs a comma-separated tag field with a floating completion list, split between a plain state
 * object that decides and a widget that carries the decisions out. Focus changes and keys reach
 * the state through the line edit's event filter, text changes through its textChanged signal. The
 * answers come back as replacement text, and refresh() then rebuilds the list from the current
 * state. Two flags tell the text-change reaction whether the host or the field's own respelling
 * caused a change.
 */
#include "transactions/TagEntryField.hpp"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/BrandTheme.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/engines/TagNaming.hpp"
#include "LorrimaxCore/engines/TagSuggestions.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// ---- State ------------------------------------------------------------------------------

std::vector<std::string> TagFieldState::suggestions(std::string_view text) const {
    if (!focused || dismissed) return {};
    return TagSuggestions::matches(text, vocabulary);
}

std::vector<std::string> TagFieldState::names() const {
    std::vector<std::string> out;
    out.reserve(vocabulary.size());
    for (const auto& entry : vocabulary) out.push_back(entry.first);
    return out;
}

// The snapshot is taken once per focus gain, so a tag that enters the library while the field
// keeps the focus is offered only after the next one. Clearing dismissed undoes an earlier Escape.
void TagFieldState::focusGained(const AppData& data) {
    focused = true;
    vocabulary = TagSuggestions::vocabulary(data);
    dismissed = false;
    highlighted = 0;
}

// The vocabulary is kept after the focus goes, so a text the host sets later can still be respelt
// against the last snapshot.
std::string TagFieldState::focusLost(std::string_view text) {
    focused = false;
    return TagNaming::entries(text, names());
}

// Each change starts again at the first row and lifts an earlier Escape, so typing one more
// character reopens the list. No value means there is nothing to replace.
std::optional<std::string> TagFieldState::textChanged(std::string_view text) {
    highlighted = 0;
    dismissed = false;
    // The empty test comes first because back() on an empty view is undefined.
    if (text.empty() || text.back() != ',') return std::nullopt;
    return TagNaming::entries(text, names());
}

TagFieldState::KeyOutcome TagFieldState::key(Key key, std::string_view text) {
    const auto shown = suggestions(text);
    const std::size_t n = shown.size();
    // Unconsumed here means the key goes on to its usual work: Tab moves the focus and Return
    // reaches the dialog.
    if (n == 0) return {};
    switch (key) {
    case Key::down:
        highlighted = (highlighted + 1) % n;
        return {true, std::nullopt};
    case Key::up:
        // Adding n first keeps the unsigned index from passing below zero: with 4 rows and row 0
        // highlighted, (0 + 4 - 1) % 4 gives 3, the last row.
        highlighted = (highlighted + n - 1) % n;
        return {true, std::nullopt};
    case Key::accept:
        return {true, TagSuggestions::completing(text, shown[std::min(highlighted, n - 1)])};
    case Key::escape:
        dismissed = true;
        return {true, std::nullopt};
    }
    return {};
}

// ---- Widget -----------------------------------------------------------------------------

namespace {

std::optional<TagFieldState::Key> listKey(int key) {
    switch (key) {
    case Qt::Key_Down: return TagFieldState::Key::down;
    case Qt::Key_Up: return TagFieldState::Key::up;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: return TagFieldState::Key::accept;
    case Qt::Key_Escape: return TagFieldState::Key::escape;
    default: return std::nullopt;
    }
}

// One row of the completion list: the tag symbol, the name and, on the highlighted row, the
// return symbol. It takes no focus, so clicking it leaves the typing in the field.
class SuggestionRow final : public QAbstractButton {
public:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 5;
    static constexpr int iconSize = 14;

    // The highlight is fixed for the row's lifetime; moving it means new rows, which refresh()
    // builds.
    SuggestionRow(const QString& name, bool highlighted, QWidget* parent) : QAbstractButton(parent), highlighted_(highlighted) {
        setText(name);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Use tag ") + name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool highlighted() const { return highlighted_; }

    // Room for both icons is counted on every row, highlighted or not, so the list keeps its width
    // while the highlight moves. The fixed part is 2 * 8 + 2 * 14 + 12 = 56 pixels, the 12 being
    // the two gaps of 6 beside the label.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int height = std::max(metrics.height(), iconSize) + 2 * verticalPadding;
        return {2 * horizontalPadding + 2 * iconSize + 12 + metrics.horizontalAdvance(text()), height};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (highlighted_) {
            QColor wash = BrandTheme::accent();
            wash.setAlphaF(0.12);
            painter.fillRect(rect(), wash);
        }
        const QColor ink = palette().color(QPalette::WindowText);
        const QRect inner = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
        const int iconTop = inner.top() + (inner.height() - iconSize) / 2;
        const qreal ratio = devicePixelRatioF();
        painter.drawPixmap(inner.left(), iconTop, SymbolIcons::pixmap("tag", iconSize, BrandTheme::accent(), ratio));
        // The label starts 20 pixels in, past the icon and its gap. Only the highlighted row gives
        // up another 20 on the right, for the return symbol, so a long name is cut sooner there.
        QRect label = inner.adjusted(iconSize + 6, 0, highlighted_ ? -(iconSize + 6) : 0, 0);
        painter.setPen(ink);
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, label.width()));
        if (highlighted_) {
            QColor caption = ink;
            caption.setAlphaF(0.6);
            // QRect::right() is the last pixel inside the rectangle, one less than left plus
            // width, hence the + 1.
            painter.drawPixmap(inner.right() - iconSize + 1, iconTop,
                               SymbolIcons::pixmap("return", iconSize - 2, caption, ratio));
        }
    }

private:
    bool highlighted_;
};

// The list's card: the window background in a rounded rectangle with a faint grey outline.
class CompletionCard final : public QFrame {
public:
    explicit CompletionCard(QWidget* parent) : QFrame(parent) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The half-pixel inset centres the one-pixel pen on the pixels, which keeps the outline
        // sharp and inside the widget.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(outline, palette().color(QPalette::Window));
        QColor line(Qt::gray);
        line.setAlphaF(0.25);
        painter.setPen(QPen(line, 1));
        painter.drawPath(outline);
    }
};

}  // namespace

TagEntryField::TagEntryField(Store& store, const std::string& title, QWidget* parent) : QWidget(parent), store_(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(QString::fromStdString(title));
    edit_->setAccessibleName(QString::fromStdString(title));
    layout->addWidget(edit_);
    // Focus given to the outer widget lands in the line edit, whose events the filter watches.
    setFocusProxy(edit_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &TagEntryField::textChangedByEdit);
}

// The QPointer reads null once the window has destroyed the list, so it is not deleted twice.
TagEntryField::~TagEntryField() {
    // The list lives on the window, which may outlive the field.
    if (list_) delete list_.data();
}

std::string TagEntryField::text() const { return edit_->text().toStdString(); }

// An equal text returns early because QLineEdit::setText would still move the cursor and drop the
// undo history. The flag needs to stand only during the call, as textChanged is emitted from
// inside it.
void TagEntryField::setText(const std::string& text) {
    if (text == this->text()) return;
    fromHost_ = true;
    edit_->setText(QString::fromStdString(text));
    fromHost_ = false;
}

void TagEntryField::requestFocus() {
    if (!edit_->hasFocus()) edit_->setFocus(Qt::OtherFocusReason);
}

QWidget* TagEntryField::completionList() const { return list_.data(); }

std::vector<QAbstractButton*> TagEntryField::suggestionRows() const {
    std::vector<QAbstractButton*> out;
    // isHidden() rather than isVisible(): the rows are also reported when the list is shown but
    // its window is not yet on screen.
    if (!list_ || list_->isHidden()) return out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* row = qobject_cast<QAbstractButton*>(rows_->itemAt(i)->widget())) out.push_back(row);
    return out;
}

// Changes the text without running textChangedByEdit(), so the caller must emit textEdited and
// refresh the list itself.
void TagEntryField::replaceText(const std::string& text) {
    replacing_ = true;
    edit_->setText(QString::fromStdString(text));
    replacing_ = false;
}

void TagEntryField::textChangedByEdit(const QString& changed) {
    if (replacing_) return;
    // The state must see the change before the host flag is looked at, since textChanged() clears
    // dismissed and would undo the dismissal set below.
    const auto respelt = state_.textChanged(changed.toStdString());
    if (respelt && *respelt != changed.toStdString()) replaceText(*respelt);
    // A text the host puts in (a quick tag, a loaded suggestion) is not being typed: no list
    // opens for it, so Return still reaches the host's default button.
    if (fromHost_) state_.dismissed = true;
    // A host's own text comes back only when the field respelt it.
    if (!fromHost_ || respelt) emit textEdited(edit_->text());
    // Runs last, so the list matches the text as it stands after the respelling and the signal.
    refresh();
}

void TagEntryField::accept(const std::string& name) {
    const std::string completed = TagSuggestions::completing(text(), name);
    edit_->setText(QString::fromStdString(completed));  // runs the text-change reaction
    if (!edit_->hasFocus()) edit_->setFocus(Qt::OtherFocusReason);
    // The text-change reaction refreshes too, but it does not run when the completed text equals
    // the old one.
    refresh();
}

// Serves two kinds of object: the line edit, whose focus and keys drive the state, and the widgets
// from watchAncestors(), whose moves and resizes shift the list. Only a key the state consumed is
// stopped here.
bool TagEntryField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_) {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && list_ && list_->isVisible())
            placeList();
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        state_.focusGained(store_.data());
        refresh();
        break;
    case QEvent::FocusOut: {
        // A context menu of the field keeps the typing where it is.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
        // focusLost() clears focused, so the refresh below hides the list whether or not the text
        // was respelt.
        const std::string left = state_.focusLost(text());
        if (left != text()) {
            replaceText(left);
            emit textEdited(edit_->text());
        }
        refresh();
        break;
    }
    case QEvent::ShortcutOverride: {
        // While suggestions show, the list's keys are the field's, not the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        if (!shown_.empty() && key->modifiers() == Qt::NoModifier && listKey(key->key())) event->accept();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto which = listKey(key->key());
        // The keypad modifier is masked out because the keypad's Enter carries it; a key such as
        // Ctrl+Return passes through.
        if (!which || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) break;
        const auto outcome = state_.key(*which, text());
        if (!outcome.consumed) break;
        if (outcome.text) edit_->setText(QString::fromStdString(*outcome.text));
        // Needed for the arrows and Escape, which change the state but not the text.
        refresh();
        return true;  // neither the focus chain nor the dialog's default button sees it
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TagEntryField::refresh() {
    shown_ = state_.suggestions(text());
    if (shown_.empty()) {
        if (list_) list_->hide();
        return;
    }
    // Looked up on each refresh, because the field can be moved into another window and the list
    // has to follow it.
    QWidget* host = window();
    if (!list_) {
        list_ = new CompletionCard(host);
        rows_ = new QVBoxLayout(list_);
        rows_->setContentsMargins(1, 1, 1, 1);
        rows_->setSpacing(0);
    } else if (list_->parentWidget() != host) {
        list_->setParent(host);
    }
    watchAncestors();
    // A clicked row is still in its click handler when the list is rebuilt: delete later.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        auto* row = new SuggestionRow(QString::fromStdString(shown_[i]), i == state_.highlighted, list_);
        // The handler holds its own copy of the name: each refresh reassigns shown_, and a
        // reference into it would dangle.
        const std::string name = shown_[i];
        connect(row, &QAbstractButton::clicked, this, [this, name] { accept(name); });
        rows_->addWidget(row);
        // A row added to a list already showing would show only later, and the list would
        // size itself without it: a card of its outline alone.
        row->show();
    }
    placeList();
    list_->show();
    list_->raise();
}

// The list is at least as wide as the field and grows for long names up to the window's width:
// field 200, wanted 320, window 300 gives 300. In a window 400 high, a field at 350 with height 24
// puts a 120 high list at 378, which overflows, so it moves to 350 - 4 - 120 = 226. If that were
// negative it would stay below.
void TagEntryField::placeList() {
    if (!list_ || !rows_) return;
    QWidget* host = list_->parentWidget();
    const QSize wanted = list_->sizeHint();
    const QPoint below = edit_->mapTo(host, QPoint(0, edit_->height() + 4));
    const int width = std::max(edit_->width(), std::min(wanted.width(), host->width()));
    int top = below.y();
    // Near the bottom of the window the list opens above the field.
    if (top + wanted.height() > host->height()) {
        const int above = edit_->mapTo(host, QPoint(0, 0)).y() - 4 - wanted.height();
        if (above >= 0) top = above;
    }
    list_->setGeometry(QRect(QPoint(below.x(), top), QSize(width, wanted.height())));
}

// A widget gets no move event when its parent moves, so the whole chain up to the window is
// watched. The old filters come off first because the chain may have changed, and destroyed
// widgets read as null. The line edit is not in the chain, so its own filter stays.
void TagEntryField::watchAncestors() {
    for (const auto& widget : watched_)
        if (widget) widget->removeEventFilter(this);
    watched_.clear();
    for (QWidget* widget = this; widget && widget != window(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
    window()->installEventFilter(this);
    watched_.emplace_back(window());
}

}  // namespace wexlet
