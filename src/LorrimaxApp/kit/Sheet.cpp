#include "kit/Sheet.hpp"

#include <QBoxLayout>

#include "kit/LibrarySteps.hpp"

namespace wexlet {

Sheet::Sheet(QWidget* window, const QString& name) : QDialog(window) {
    setObjectName(name);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("wexlet"));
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

}  // namespace wexlet
