#include "kit/Sheet.hpp"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShowEvent>
#include <QTextEdit>

#include <optional>

#include "kit/EditorClosing.hpp"
#include "kit/LibrarySteps.hpp"
#include "LorrimaxStore/Panels.hpp"

namespace wexlet {

namespace {

// Cuts a sheet asked for more room than its window has (a fixed size too) to the window's size
// as it is shown (960 × 650 at the smallest); a window not shown yet has no size to keep to.
class FitsItsWindow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) fit(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    static void fit(QWidget* sheet) {
        const QWidget* owner = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
        // A sheet opened over another sheet keeps to the library window under both.
        while (qobject_cast<const Sheet*>(owner) && owner->parentWidget()) owner = owner->parentWidget()->window();
        if (!owner || !owner->isVisible()) return;
        const QSize room = owner->size();
        if (sheet->width() <= room.width() && sheet->height() <= room.height()) return;
        // A size the screen fixed is the room it would like, never more than the window has;
        // what its layout needs at the least stays (the layout test finds such a sheet).
        const QSize least = sheet->layout() ? sheet->layout()->totalMinimumSize() : QSize(0, 0);
        sheet->setMinimumSize(sheet->minimumSize().boundedTo(room).expandedTo(least));
        sheet->resize(sheet->size().boundedTo(room));
    }
};

constexpr const char* passesReturn = "wexletPassesReturn";

}  // namespace

Sheet::Sheet(QWidget* window, const QString& name) : QDialog(window) {
    setObjectName(name);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("wexlet"));
    installEventFilter(new FitsItsWindow(this));
}

void Sheet::showStep(StoreSignals& storeSignals, const QString& text) {
    if (!step_) {
        step_ = new StepLine(storeSignals, this);
        step_->setObjectName(QStringLiteral("stepLine"));
        if (auto* column = qobject_cast<QBoxLayout*>(layout())) column->addWidget(step_);
    }
    step_->start(text);
}

QString Sheet::stepText() const { return step_ ? step_->text() : QString(); }

void Sheet::setCloseGuard(CloseGuard guard) { guard_ = std::move(guard); }

void Sheet::guardWith(EditorClosing& editor) {
    setCloseGuard([&editor](std::function<void()> close) { editor.requestClose(std::move(close)); });
}

void Sheet::guardInput(Panels& panels, std::function<bool()> holdsInput, std::string question, std::string informative,
                       std::string discard) {
    setCloseGuard([&panels, holdsInput = std::move(holdsInput), question = std::move(question),
                   informative = std::move(informative), discard = std::move(discard)](std::function<void()> close) {
        if (!holdsInput()) {
            close();
            return;
        }
        if (panels.alert(Alert{question, informative, {"Keep editing", discard}, 0, 0}) == std::size_t{1}) close();
    });
}

void Sheet::guardTypedInput(Panels& panels, std::string question, std::string informative, std::string discard) {
    guardInput(panels, [this] { return typedSinceShown(); }, std::move(question), std::move(informative), std::move(discard));
}

namespace {

// A field's value as the user sees it; none for a widget that is no field.
std::optional<QString> fieldValue(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        // A spin box's or picker's own line edit is read through its owner.
        if (qobject_cast<const QAbstractSpinBox*>(line->parentWidget()) || qobject_cast<const QComboBox*>(line->parentWidget()))
            return std::nullopt;
        return line->text();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return spin->text();
    if (const auto* picker = qobject_cast<const QComboBox*>(widget)) return picker->currentText();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return text->toPlainText();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isCheckable())
        return button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    return std::nullopt;
}

}  // namespace

void Sheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    for (QWidget* widget : findChildren<QWidget*>())
        if (const auto value = fieldValue(widget)) shownValues_.emplace_back(widget, *value);
}

bool Sheet::typedSinceShown() const {
    for (const auto& [widget, value] : shownValues_)
        if (widget && fieldValue(widget) != value) return true;
    return false;
}

void Sheet::reject() {
    // While the guard asks, a close it runs itself (its "Save and close", an editor's own
    // closing that rejects the sheet again) closes at once: the user is asked only once.
    if (!guard_ || guarding_) {
        QDialog::reject();
        return;
    }
    const QPointer<Sheet> self(this);
    guarding_ = true;
    guard_([self] {
        if (self) self->QDialog::reject();
    });
    if (self) guarding_ = false;
}

bool Sheet::keepsReturn(const QWidget* focused) {
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (widget->property(passesReturn).toBool()) return false;
        if (widget->isWindow()) break;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(focused)) return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focused)) return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focused)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focused)) return !plain->isReadOnly();
    if (const auto* picker = qobject_cast<const QComboBox*>(focused)) return picker->isEditable();
    return false;
}

void Sheet::passReturn(QWidget* field) { field->setProperty(passesReturn, true); }

void Sheet::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && keepsReturn(focusWidget())) {
        // The field has had its Return (returnPressed, editingFinished): it goes no further.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace wexlet
