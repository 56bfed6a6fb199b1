/*
 * Centres a screen's name over a fixed line of text, and can wrap that block in a sheet with a
 * close button; the widgets are owned through their Qt parents.
 */
#include "kit/ScreenPlaceholder.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/Kit.hpp"

namespace wexlet {

ScreenPlaceholder::ScreenPlaceholder(const std::string& name, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(6);
    // Spare height is shared one part above the labels and two below, so 300 spare pixels put
    // about 100 above and the block sits higher than the middle.
    stack->addStretch(1);
    title_ = styledLabel(name, TextStyle::title2, this, QFont::DemiBold);
    title_->setAlignment(Qt::AlignCenter);
    detail_ = styledLabel(notBuiltLine, TextStyle::callout, this);
    detail_->setAlignment(Qt::AlignCenter);
    makeSecondary(detail_);
    stack->addWidget(title_);
    stack->addWidget(detail_);
    stack->addStretch(2);
}

QString ScreenPlaceholder::title() const { return title_->text(); }
QString ScreenPlaceholder::detail() const { return detail_->text(); }

Sheet* placeholderSheet(QWidget* window, const std::string& name) {
    auto* sheet = new Sheet(window, qs(name));
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->addWidget(new ScreenPlaceholder(name, sheet), 1);
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    // reject is virtual, so the button goes through the sheet's own closing and any close guard
    // set on it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    stack->addWidget(buttons);
    sheet->resize(560, 360);
    // Returned without being shown; once shown, closing it deletes it, so a caller must not keep a
    // plain pointer past that.
    return sheet;
}

}  // namespace wexlet
