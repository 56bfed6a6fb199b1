/*
 * Draws a card that says how far the built-in tax rules reach for one country. The wording comes
 * from plain functions that return typed rows; rebuild() turns those rows into labels and links,
 * both at construction and when the country changes. The heading and the line on bundled rules
 * stay in place, while the middle block and the guidance link are replaced together. texts() reads
 * the wording back from the live layout, so it reports what the card really holds.
 */
#include "settings/LocalTaxInformationView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "kit/Kit.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {

namespace LocalTaxInfo {

std::vector<Row> rows(Country country) {
    // Other countries get a single row and no rate link, since there are no bundled rates to point
    // to. The order of the rows is the order on the card.
    if (country != Country::australia)
        return {{Row::Kind::text, "Local year and currency settings are supported. Automated statutory tax calculations "
                                  "are not installed for this country."}};
    return {
        {Row::Kind::text,
         "Australian resident base income tax rates: 2024–25 to 2027–28. Checked 29 September 2026."},
        {Row::Kind::secondary,
         "Base tax only; excludes Medicare levy, HELP and offsets. Other tax tools have their own year and rule "
         "limitations."},
        {Row::Kind::rateLink, "View bundled rate source"},
    };
}

std::string guidanceTitle(Country country) {
    return "Open current " + LocalJurisdiction(country).authority() + " guidance";
}

std::string bundledLine() {
    return "Setup confirms your details. It does not download new tax rules; app calculations use the bundled version.";
}

}  // namespace LocalTaxInfo

namespace {

// A link in the accent colour whose activation opens `address` in the browser.
QLabel* linkLabel(const std::string& title, const std::string& address, DesktopServices& desktop, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set explicitly, not left to Qt's detection: collectTexts() recognises a link by this format
    // and then reads its accessible name, because the text itself contains markup.
    label->setTextFormat(Qt::RichText);
    // Both values go into one arg() call, so a percent sign followed by a digit in the title is
    // not taken for a placeholder.
    label->setText(QStringLiteral("<a href=\"#\" style=\"color:%1; text-decoration:none\">%2</a>")
                       .arg(BrandTheme::accent().name(), qs(title).toHtmlEscaped()));
    label->setFont(styledFont(TextStyle::caption));
    label->setAccessibleName(qs(title));
    label->setCursor(Qt::PointingHandCursor);
    QObject::connect(label, &QLabel::linkActivated, label, [&desktop, address] { desktop.openURL(address); });
    return label;
}

}  // namespace

LocalTaxInformationView::LocalTaxInformationView(Country country, DesktopServices& desktop, QWidget* parent)
    : QFrame(parent), country_(country), desktop_(desktop) {
    setObjectName(QStringLiteral("localTaxInformation"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap("building.columns", 16, palette().color(QPalette::WindowText), devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(styledLabel("Local tax information", TextStyle::headline, this, QFont::DemiBold), 1);
    stack->addLayout(header);

    // Added before the bundled line so that the rows stay above it, however often rebuild()
    // refills this layout.
    middle_ = new QVBoxLayout;
    middle_->setSpacing(4);
    stack->addLayout(middle_);
    QLabel* bundled = styledLabel(LocalTaxInfo::bundledLine(), TextStyle::caption, this);
    makeSecondary(bundled);
    stack->addWidget(bundled);
    // Needs middle_ and the outer layout to be in place, so it ends the constructor.
    rebuild();
}

void LocalTaxInformationView::setCountry(Country country) {
    if (country == country_) return;
    country_ = country;
    rebuild();
}

void LocalTaxInformationView::rebuild() {
    if (body_) {
        middle_->removeWidget(body_);
        // Deleted at once, so old and new rows never share the card. For this reason a rebuild
        // must not be started from a signal of one of these labels.
        delete body_;
    }
    if (guidance_) {
        layout()->removeWidget(guidance_);
        delete guidance_;
    }
    body_ = new QWidget(this);
    auto* lines = new QVBoxLayout(body_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    for (const LocalTaxInfo::Row& row : LocalTaxInfo::rows(country_)) {
        switch (row.kind) {
            case LocalTaxInfo::Row::Kind::text: lines->addWidget(styledLabel(row.text, TextStyle::caption, body_)); break;
            case LocalTaxInfo::Row::Kind::secondary: {
                QLabel* label = styledLabel(row.text, TextStyle::caption, body_);
                makeSecondary(label);
                lines->addWidget(label);
                break;
            }
            case LocalTaxInfo::Row::Kind::rateLink:
                // The row carries just the title; the address is supplied here.
                lines->addWidget(linkLabel(row.text, rateSourceURL(), desktop_, body_), 0, Qt::AlignLeft);
                break;
        }
    }
    middle_->addWidget(body_);
    guidance_ = linkLabel(LocalTaxInfo::guidanceTitle(country_), guidanceURL(country_), desktop_, this);
    // The cast holds because the constructor installed a QVBoxLayout, and it is needed for the
    // alignment argument. Appending puts the link back below the bundled line.
    static_cast<QVBoxLayout*>(layout())->addWidget(guidance_, 0, Qt::AlignLeft);
}

namespace {

// The labels' texts in layout order (a link by its title).
void collectTexts(const QLayout* layout, std::vector<std::string>& shown) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // An item is a nested layout, a widget or a spacer; spacers match neither branch. The
        // heading's icon is a label with a pixmap and no text, so it is skipped further down.
        if (const QLayout* inner = item->layout()) {
            collectTexts(inner, shown);
        } else if (const QWidget* widget = item->widget()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget)) {
                if (label->textFormat() == Qt::RichText)
                    shown.push_back(label->accessibleName().toStdString());
                else if (!label->text().isEmpty())
                    shown.push_back(label->text().toStdString());
            } else if (widget->layout()) {
                // Reaches the rows, which sit in the layout of a plain container widget.
                collectTexts(widget->layout(), shown);
            }
        }
    }
}

}  // namespace

std::vector<std::string> LocalTaxInformationView::texts() const {
    std::vector<std::string> shown;
    // For a country other than Australia this gives four texts: heading, one row, bundled line and
    // guidance link. For Australia there are three rows, so six.
    collectTexts(layout(), shown);
    return shown;
}

void LocalTaxInformationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the smoothed edge inside the widget: a 300 by 100 card is filled
    // from 0.5 to 299.5 across and from 0.5 to 99.5 down.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, BrandTheme::withOpacity(BrandTheme::sage(), 0.12));
}

}  // namespace wexlet
