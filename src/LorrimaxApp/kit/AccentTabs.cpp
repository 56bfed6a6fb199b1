/*
 * Shows a row of text segments with one selected, inside a scroll area that has arrow buttons at
 * both ends for a row too wide to fit. A style value built from the checked state and the contrast
 * setting supplies each segment's font, colours, size and painting. A click only emits activated;
 * the highlight moves when the owner answers with setSelection. The button list and the option
 * list run in parallel by index, so replacing the options rebuilds the buttons. Scroll bar signals
 * keep the arrows in step with the scroll position.
 */
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"

namespace wexlet {

namespace {

// One segment: a flat button drawn by AccentTabStyle.
class AccentTabButton final : public QAbstractButton {
public:
    AccentTabButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        // The title is painted as written: a user's "&" is no keyboard mnemonic.
        setShortcut(QKeySequence());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only: the keyboard can reach a segment, but a mouse click leaves focus where
        // it was.
        setFocusPolicy(Qt::TabFocus);
        // Segments keep their titles whole; the strip scrolls when they do not fit.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return style().size(text()); }
    AccentTabStyle style() const { return {isChecked(), Appearance::increasedContrast()}; }

protected:
    // The style is made anew on each paint, so a changed checked state or contrast setting shows
    // at the next repaint with nothing cached to refresh.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        style().paint(painter, rect(), text(), isDown(), palette());
    }
};

}  // namespace

QFont AccentTabStyle::font() const {
    QFont segment = styledFont(TextStyle::body, selected ? QFont::DemiBold : QFont::Medium);
    // The pixel size replaces whatever size the text style brought; only the weight differs
    // between selected and unselected.
    segment.setPixelSize(13);
    return segment;
}

QColor AccentTabStyle::foreground(const QPalette& palette) const {
    return selected ? BrandTheme::accent() : palette.color(QPalette::WindowText);
}

QColor AccentTabStyle::background(bool pressed) const {
    return pressed ? BrandTheme::withOpacity(BrandTheme::accent(), 0.12) : QColor(Qt::transparent);
}

QSize AccentTabStyle::size(const QString& title) const {
    // As wide as the selected (bolder) form, so that selecting a segment never elides it.
    const QFontMetrics metrics(AccentTabStyle{true, increasedContrast}.font());
    return {metrics.horizontalAdvance(title) + 2 * horizontalPadding + 1, metrics.height() + 2 * verticalPadding};
}

// Order matters: the background fills the whole rect first, then the title and the underline go on
// top of it.
void AccentTabStyle::paint(QPainter& painter, const QRect& rect, const QString& title, bool pressed,
                           const QPalette& palette) const {
    painter.fillRect(rect, background(pressed));
    painter.setFont(font());
    painter.setPen(foreground(palette));
    const QFontMetrics metrics(font());
    const QRect textRect = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, metrics.elidedText(title, Qt::ElideRight, textRect.width()));
    // A height of 0 draws no underline. QRect::bottom() is the last row inside the rect, hence the
    // + 1: for top 0, height 30 and an underline of 2, bottom is 29 and the line starts at 28,
    // covering rows 28 and 29.
    if (const int underline = underlineHeight())
        painter.fillRect(QRect(rect.left(), rect.bottom() + 1 - underline, rect.width(), underline), BrandTheme::accent());
}

AccentTabs::AccentTabs(const std::string& label, std::vector<Option> options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(qs(label));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    const auto arrow = [this](Qt::ArrowType type, const char* name, int direction) {
        auto* button = new QToolButton(this);
        button->setArrowType(type);
        button->setAutoRaise(true);
        button->setAccessibleName(QString::fromUtf8(name));
        button->setToolTip(QString::fromUtf8(name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, direction] { step(direction); });
        return button;
    };
    back_ = arrow(Qt::LeftArrow, "Earlier tabs", -1);
    forward_ = arrow(Qt::RightArrow, "Later tabs", 1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip grows to fill a wide viewport but does not shrink below its layout's minimum,
    // which is what gives the hidden scroll bar a range when the segments do not fit.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(0, 2, 0, 2);
    row_->setSpacing(8);
    scroll_->setWidget(strip_);
    // Needed again here because QScrollArea::setWidget turns the widget's background filling on.
    strip_->setAutoFillBackground(false);
    outer->addWidget(back_);
    outer->addWidget(scroll_, 1);
    outer->addWidget(forward_);
    QScrollBar* bar = scroll_->horizontalScrollBar();
    // Queued: the range changes while a layout pass places the strip, and arrows shown or
    // hidden inside that pass would keep the places it computed without them.
    connect(bar, &QScrollBar::rangeChanged, this, &AccentTabs::updateArrows, Qt::QueuedConnection);
    connect(bar, &QScrollBar::valueChanged, this, &AccentTabs::updateArrows);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Last, because it uses the row layout, the scroll area and both arrows made above.
    rebuild();
}

std::vector<AccentTabs::Option> AccentTabs::titled(const std::vector<std::string>& titles) {
    std::vector<Option> options;
    for (const std::string& title : titles) options.push_back({title, title});
    return options;
}

void AccentTabs::setOptions(std::vector<Option> options) {
    options_ = std::move(options);
    rebuild();
}

// Does not emit activated, so an owner may call it from its activated handler without a loop. A
// value that matches no option leaves every segment unchecked.
void AccentTabs::setSelection(const std::string& value) {
    selection_ = value;
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(options_[i].value == selection_);
    revealSelection();
}

std::vector<QAbstractButton*> AccentTabs::buttons() const { return buttons_; }

// True only when the whole button lies inside the viewport; a partly cut segment counts as not
// shown.
bool AccentTabs::shows(const QAbstractButton* button) const {
    const QRect inViewport(button->mapTo(scroll_->viewport(), QPoint(0, 0)), button->size());
    return scroll_->viewport()->rect().contains(inViewport);
}

void AccentTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    revealSelection();
}

// The arrows are shown as a pair whenever there is something to scroll, and at either end the one
// with nowhere to go is disabled rather than hidden.
void AccentTabs::updateArrows() {
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    const bool overflowing = bar->maximum() > 0;
    back_->setVisible(overflowing);
    forward_->setVisible(overflowing);
    back_->setEnabled(bar->value() > bar->minimum());
    forward_->setEnabled(bar->value() < bar->maximum());
}

// Brings in the nearest segment that is cut off or hidden on the chosen side. Button geometry and
// the scroll value share the strip's coordinates, so they compare directly.
void AccentTabs::step(int direction) {
    const int left = scroll_->horizontalScrollBar()->value();
    const int right = left + scroll_->viewport()->width();
    QAbstractButton* next = nullptr;
    for (QAbstractButton* button : buttons_) {
        const QRect at = button->geometry();
        // Later matches overwrite earlier ones, so the closest wins: with left at 100 and segments
        // starting at 0, 60 and 130, the one at 60 is chosen.
        if (direction < 0 && at.left() < left) next = button;
        // The first match is kept. QRect::right() is inclusive while the right limit is one past
        // the view: with left 0 and width 200, a segment ending at 199 fits and one ending at 200
        // is next.
        if (direction > 0 && at.right() >= right && !next) next = button;
    }
    if (next) scroll_->ensureWidgetVisible(next, 0, 0);
}

// A segment already in full view is left alone, so the strip does not move without need.
void AccentTabs::revealSelection() {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (options_[i].value == selection_ && !shows(buttons_[i])) scroll_->ensureWidgetVisible(buttons_[i], 0, 0);
}

void AccentTabs::rebuild() {
    // deleteLater rather than delete, since a handler of activated may set new options while the
    // clicked button is still emitting. The loop below frees only the layout items, not the
    // widgets they held.
    for (QAbstractButton* button : buttons_) button->deleteLater();
    buttons_.clear();
    while (QLayoutItem* item = row_->takeAt(0)) delete item;
    int height = 0;
    for (const Option& option : options_) {
        auto* button = new AccentTabButton(qs(option.title), strip_);
        button->setAccessibleName(qs(option.title));
        // The selection outlives a change of options, so a new option with the same value starts
        // out checked.
        button->setChecked(option.value == selection_);
        const QString value = qs(option.value);
        // Qt toggles a checkable button before it emits clicked, so flipping it once more restores
        // the earlier state. The value is captured by copy and does not depend on the option list
        // staying unchanged.
        connect(button, &QAbstractButton::clicked, this, [this, button, value] {
            // The checked state follows the selection the owner sets, not the click itself.
            button->setChecked(!button->isChecked());
            emit activated(value);
        });
        row_->addWidget(button);
        buttons_.push_back(button);
        height = std::max(height, button->sizeHint().height());
    }
    // The stretch takes the spare width, keeping the segments together at the start of a wide
    // strip.
    row_->addStretch(1);
    // The 4 is the row's top and bottom margins of 2 each: segments 29 high give a strip of 33.
    setFixedHeight(height + 4);
    updateArrows();
}

}  // namespace wexlet
