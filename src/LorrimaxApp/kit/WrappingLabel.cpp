/*
 * Draws texts that may not fit: a label that wraps and can stop at a number of lines, and a button
 * that shortens its name but keeps its ending. The label's height, painting and tooltip all rest
 * on laidOut, so what is measured is what is drawn. The button keeps its whole title apart from
 * the text it shows, and works out the shown text again whenever the title or the size changes.
 */
#include "kit/WrappingLabel.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace wexlet {

namespace {

// Paragraph breaks as the text layout knows them.
QString laidText(const QString& text) {
    QString out = text;
    out.replace(u'\n', QChar::LineSeparator);
    return out;
}

// Joins paragraphs into one line for the cut last line; runs of white space, blank paragraphs
// among them, shrink to one space.
QString flattened(const QString& text) {
    QString out = text;
    out.replace(QChar::LineSeparator, u' ');
    return out.simplified();
}

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void WrappingLabel::setMaxLines(int lines) {
    // Zero stands for no limit, and negative numbers count as zero.
    maxLines_ = std::max(0, lines);
    // One line is as high as any text: nothing in its layout depends on its width.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maxLines_ != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QStringList WrappingLabel::lines(int width) const { return laidOut(width, nullptr); }

// Wraps the whole text first and then takes the lines to show. `width` is the label's outer width,
// margins included. An empty text gives no lines.
QStringList WrappingLabel::laidOut(int width, bool* wasCut) const {
    QStringList out;
    if (wasCut) *wasCut = false;
    const QString text = laidText(this->text());
    if (text.isEmpty()) return out;
    const QMargins margins = contentsMargins();
    width = std::max(1, width - margins.left() - margins.right());
    QTextLayout layout(text, font());
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // The last allowed line is shortened just when more would follow. With a limit of 2 and
        // three wrapped lines, the second takes all text from its start to the end and is elided;
        // with two wrapped lines nothing is cut.
        if (maxLines_ > 0 && static_cast<int>(i) == maxLines_ - 1 && i + 1 < spans.size()) {
            out << metrics.elidedText(flattened(text.mid(spans[i].first)), Qt::ElideRight, width);
            if (wasCut) *wasCut = true;
            break;
        }
        // A wrapped line still carries the spaces or separator it was broken at, which are taken
        // off here.
        QString line = text.mid(spans[i].first, spans[i].second);
        while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator)) line.chop(1);
        out << line;
    }
    return out;
}

bool WrappingLabel::cut() const {
    bool wasCut = false;
    laidOut(width(), &wasCut);
    return wasCut;
}

bool WrappingLabel::hasHeightForWidth() const { return maxLines_ != 1; }

// An empty text still counts as one line. The last line adds its height without the gap to a next
// one: three lines of height 18 and spacing 20 take 2 * 20 + 18 = 58, plus margins.
int WrappingLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    const int count = std::max<int>(1, static_cast<int>(lines(width).size()));
    const QMargins margins = contentsMargins();
    return (count - 1) * metrics.lineSpacing() + metrics.height() + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // The widest paragraph sets the width, unwrapped, with one spare pixel so that rounding does
    // not wrap a line that just fits.
    int natural = 0;
    for (const QString& paragraph : text().split(u'\n')) natural = std::max(natural, metrics.horizontalAdvance(paragraph));
    const QMargins margins = contentsMargins();
    const int width = natural + margins.left() + margins.right() + 1;
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // A few characters: enough to show that there is a text, little enough never to push.
    const int least = std::min(sizeHint().width(), 6 * metrics.averageCharWidth() + margins.left() + margins.right());
    // One line high whatever the text; the room for further lines is asked for through
    // heightForWidth.
    return {least, metrics.height() + margins.top() + margins.bottom()};
}

bool WrappingLabel::event(QEvent* event) {
    // A tooltip set on the label itself goes first; otherwise the whole text shows, and just while
    // some of it is cut.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && cut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    const QStringList shown = lines(width());
    // The same sum as in heightForWidth, without the margins, because `area` already leaves them
    // out.
    const int block = shown.isEmpty() ? 0 : (static_cast<int>(shown.size()) - 1) * metrics.lineSpacing() + metrics.height();
    int y = area.top();
    // When the lines are higher than the area, the offset stays 0, so the first line remains
    // visible and the overflow falls at the bottom.
    if (alignment() & Qt::AlignVCenter) y += std::max(0, (area.height() - block) / 2);
    else if (alignment() & Qt::AlignBottom) y += std::max(0, area.height() - block);
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : shown) {
        painter.drawText(QRect(area.left(), y, area.width(), metrics.height()), int(across | Qt::AlignVCenter), line);
        y += metrics.lineSpacing();
    }
}

ElidingButton::ElidingButton(QWidget* parent) : QPushButton(parent) {
    // Widgets that cut a name at its end by design say so (the layout tests read it).
    setProperty("elidesText", true);
}

void ElidingButton::setTitle(const QString& name, const QString& ending) {
    name_ = name;
    ending_ = ending;
    updateGeometry();
    elide();
}

// Works from the given title, not from the text shown. If the hint followed a shortened text, a
// narrowed button would no longer ask for the room its whole title needs.
QSize ElidingButton::hintFor(const QString& title) const {
    // As the push button works out its own hint, for another title.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = title;
    int width = 0;
    int height = 0;
    if (!icon().isNull()) {
        width += option.iconSize.width() + 4;
        height = option.iconSize.height();
    }
    // The title shows as written (a user's "&" is no mnemonic), so it is measured so.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, title.isEmpty() ? QStringLiteral("XXXX") : title);
    width += text.width();
    height = std::max(height, text.height());
    option.rect.setSize(QSize(width, height));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
}

// The hint of the whole title: a button that says all when there is room.
QSize ElidingButton::sizeHint() const { return hintFor(fullTitle()); }

// The name may shrink to the ellipsis alone, but the ending keeps its full width.
QSize ElidingButton::minimumSizeHint() const { return hintFor(QStringLiteral("…") + ending_); }

void ElidingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void ElidingButton::elide() {
    // The room the style leaves the title: the button's width less what the whole title's
    // hint adds around its text.
    const QFontMetrics metrics(font());
    // If the whole title is 120 wide and its hint 150, the frame is 30; at a button width of 100
    // with an ending of 20, the name gets 50.
    const int frame = sizeHint().width() - metrics.horizontalAdvance(fullTitle());
    const int room = std::max(0, width() - frame - metrics.horizontalAdvance(ending_));
    const QString shown =
        width() >= sizeHint().width() ? fullTitle() : metrics.elidedText(name_, Qt::ElideRight, room) + ending_;
    // Doubling each "&" makes the button draw it as a character instead of taking it for a
    // shortcut mark. The tooltip test below compares the undoubled text.
    const QString literal = QString(shown).replace(u'&', QStringLiteral("&&"));
    if (text() != literal) setText(literal);
    setToolTip(shown == fullTitle() ? QString() : fullTitle());
}

}  // namespace wexlet
