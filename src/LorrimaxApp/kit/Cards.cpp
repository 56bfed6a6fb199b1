// The kit's cards: the titled Panel, the Chip badge and the Metric tile, and the styled labels
// they are made of.
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"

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

namespace {

// A wrapping label that asks for the room of its whole text on one line (up to about 80
// characters), so a short title never wraps while there is room beside it; a plain wrapping
// label would ask for a quarter of that and break "Receipt Match Rate" in two.
class StyledLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override {
        const QSize base = QLabel::sizeHint();
        if (!wordWrap() || text().isEmpty() || textFormat() != Qt::PlainText || !pixmap().isNull()) return base;
        const QFontMetrics metrics(font());
        int natural = 0;
        for (const QString& paragraph : text().split(u'\n')) natural = std::max(natural, metrics.horizontalAdvance(paragraph));
        const QMargins margins = contentsMargins();
        const int extra = margins.left() + margins.right() + 2 * margin() + std::max(indent(), 0);
        const int width = std::min(natural + extra + 1, std::max(base.width(), metrics.averageCharWidth() * 80));
        if (width <= base.width()) return base;
        return {width, heightForWidth(width)};
    }
};

}  // namespace

QLabel* styledLabel(const std::string& text, TextStyle style, QWidget* parent, std::optional<QFont::Weight> weight) {
    auto* label = new StyledLabel(qs(text), parent);
    label->setFont(styledFont(style, weight));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* nameLabel(const std::string& text, TextStyle style, QWidget* parent, int maxLines,
                  std::optional<QFont::Weight> weight) {
    auto* label = new WrappingLabel(qs(text), parent);
    label->setFont(styledFont(style, weight));
    label->setMaxLines(maxLines);
    return label;
}

namespace {

// The picker's own style options, which it keeps to itself.
struct PickerOptions : QComboBox {
    static void of(const QComboBox* picker, QStyleOptionComboBox* option) {
        (picker->*(&PickerOptions::initStyleOption))(option);
    }
};

// Paints a closed picker as it paints itself, with its text cut at its end with "…" where the
// field is narrower (the style would clip it anywhere in a letter).
class ElidedPickerText final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* picker = qobject_cast<QComboBox*>(watched);
        if (event->type() != QEvent::Paint || !picker || picker->isEditable()) return false;
        QStylePainter painter(picker);
        painter.setPen(picker->palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        PickerOptions::of(picker, &option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (picker->currentIndex() < 0 && !picker->placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = picker->placeholderText();
        }
        const QRect field =
            picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
        int room = field.width() - 2;
        if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
        option.currentText = picker->fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(0, room));
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

}  // namespace

void elidePickerText(QComboBox* picker) {
    if (picker->property("elidesText").toBool()) return;
    // Widgets that cut a name at its end by design say so (the layout tests read it).
    picker->setProperty("elidesText", true);
    picker->installEventFilter(new ElidedPickerText(picker));
}

void fitNamePicker(QComboBox* picker) {
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(18);
    elidePickerText(picker);
}

void makeSecondary(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

Panel::Panel(const std::string& title, const std::string& subtitle, QWidget* parent) : QFrame(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);
    if (!title.empty()) {
        // A title or subtitle may hold a name (a rule's, a role's): it wraps, inside a word
        // that is wider than the panel too.
        title_ = nameLabel(title, TextStyle::title3, this, 0, QFont::DemiBold);
        stack->addWidget(title_);
    }
    if (!subtitle.empty()) {
        subtitle_ = nameLabel(subtitle, TextStyle::callout, this);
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

namespace {

// A few characters and "…": what a chip keeps of a long text where its row is short.
int chipLeastWidth(const Chip& chip) {
    return std::min(chip.sizeHint().width(), chip.fontMetrics().horizontalAdvance(QStringLiteral("Mm…")) + 16);
}

}  // namespace

Chip::Chip(const std::string& text, QColor color, QWidget* parent)
    : QWidget(parent), text_(qs(text)), color_(std::move(color)) {
    QFont chipFont = font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::Medium);
    setFont(chipFont);
    // A chip narrower than its text (a long tag) cuts the text at its end; it never widens its row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(text_);
    setMinimumWidth(chipLeastWidth(*this));
}

void Chip::setChip(const std::string& text, QColor color) {
    text_ = qs(text);
    color_ = std::move(color);
    setToolTip(text_);
    setMinimumWidth(chipLeastWidth(*this));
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
    painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text_, Qt::ElideRight, std::max(0, width() - 16)));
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
