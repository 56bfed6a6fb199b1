/*
 * Builds and fills the controls that forms share: text pickers, an accent-coloured main button and
 * a failure label. In the pickers the displayed text is itself the value, so filling one and
 * reading it back go through the same strings.
 */
#include "FormParts.hpp"

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"

namespace wexlet::FormParts {

QComboBox* textPicker(const std::vector<std::string>& options, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    for (const std::string& option : options) picker->addItem(qs(option));
    return picker;
}

void showChoice(QComboBox* picker, const std::string& value) {
    // Setting the index would otherwise signal a change, and a connected form would take the
    // display of a stored value for an edit. An unknown text gives -1 from findText, which clears
    // the selection, and choice() then returns nothing.
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(picker->findText(qs(value), Qt::MatchExactly));
}

std::optional<std::string> choice(const QComboBox* picker) {
    if (picker->currentIndex() < 0) return std::nullopt;
    return picker->currentText().toStdString();
}

void makeProminent(QPushButton* button) {
    QPalette colours = button->palette();
    // Only while it can be pressed: a disabled main button keeps the platform's disabled look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Button, BrandTheme::accent());
        colours.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button->setPalette(colours);
    button->setAutoFillBackground(true);
}

QLabel* failureLine(QWidget* parent) {
    QLabel* line = styledLabel("", TextStyle::callout, parent);
    line->setObjectName(QStringLiteral("failureLine"));
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, BrandTheme::critical());
    line->setPalette(colours);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

void showFailure(QLabel* line, const std::string& sentence) {
    line->setText(qs(sentence));
    line->setVisible(!sentence.empty());
}

std::string takeError(Store& store) {
    // The sentence is copied out before the error is cleared; the fallback covers a refusal that
    // left none.
    std::string sentence = store.error().value_or("The change could not be saved.");
    store.setError(std::nullopt);
    return sentence;
}

}  // namespace wexlet::FormParts
