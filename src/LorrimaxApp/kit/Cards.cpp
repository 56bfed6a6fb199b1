// The kit's cards: the titled Panel, the Chip badge and the Metric tile, and the styled labels
// they are made of.
#include <QPainter>
#include <QPainterPath>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"

namespace wexlet {

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                 std::optional<QColor> stroke) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
    if (stroke) {
        painter.setPen(QPen(*stroke, 1));
        painter.drawPath(path);
    }
}

QLabel* styledLabel(const std::string& text, TextStyle style, QWidget* parent, std::optional<QFont::Weight> weight) {
    auto* label = new QLabel(qs(text), parent);
    label->setFont(styledFont(style, weight));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeSecondary(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

Panel::Panel(const std::string& title, const std::string& subtitle, QWidget* parent) : QFrame(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);
    if (!title.empty()) {
        title_ = styledLabel(title, TextStyle::title3, this, QFont::DemiBold);
        stack->addWidget(title_);
    }
    if (!subtitle.empty()) {
        subtitle_ = styledLabel(subtitle, TextStyle::callout, this);
        makeSecondary(subtitle_);
        stack->addWidget(subtitle_);
    }
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(8);
    // Not aligned: an aligned layout gets its preferred size, so wrapped lines would be given
    // the height of a wider text and overlap. Buttons align themselves where they are added.
    stack->addLayout(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor sage = BrandTheme::sage();
    fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, BrandTheme::withOpacity(sage, 0.055),
                BrandTheme::withOpacity(sage, 0.14));
}

Chip::Chip(const std::string& text, QColor color, QWidget* parent)
    : QWidget(parent), text_(qs(text)), color_(std::move(color)) {
    QFont chipFont = font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::Medium);
    setFont(chipFont);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setChip(const std::string& text, QColor color) {
    text_ = qs(text);
    color_ = std::move(color);
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 16, metrics.height() + 10};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, rect(), 5, BrandTheme::withOpacity(color_, 0.1));
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

Metric::Metric(const std::string& title, const std::string& value, QColor color, QWidget* parent)
    : QWidget(parent), color_(std::move(color)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);
    title_ = styledLabel(title, TextStyle::callout, this);
    makeSecondary(title_);
    value_ = styledLabel(value, TextStyle::title2, this, QFont::DemiBold);
    QPalette tinted = value_->palette();
    tinted.setColor(QPalette::WindowText, color_);
    value_->setPalette(tinted);
    stack->addWidget(title_);
    stack->addWidget(value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Metric::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, rect(), 10, BrandTheme::withOpacity(color_, 0.07));
}

}  // namespace wexlet
