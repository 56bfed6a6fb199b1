#include "LorrimaxApp/InspectorSheet.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "LorrimaxApp/EditorClosing.hpp"
#include "LorrimaxApp/ScreenFactory.hpp"

namespace wexlet {

InspectorHooks InspectorHooks::of(QWidget* inspector) {
    InspectorHooks hooks;
    hooks.unsaved = [inspector] { return inspector->property("unsavedEdits").toBool(); };
    hooks.save = [inspector] {
        bool saved = true;
        if (inspector->metaObject()->indexOfMethod("saveEdits()") >= 0)
            QMetaObject::invokeMethod(inspector, "saveEdits", Qt::DirectConnection, Q_RETURN_ARG(bool, saved));
        return saved;
    };
    return hooks;
}

InspectorSheet::InspectorSheet(LibraryEnvironment& environment, const Transaction& transaction, QSize size,
                               bool doneButton, QWidget* window)
    : Sheet(window, QStringLiteral("transactionEditor")), environment_(environment), transaction_(transaction.id) {
    inspector_ = ScreenFactory(environment_).transactionInspector(transaction.id);
    inspector_->setParent(this);
    hooks_ = InspectorHooks::of(inspector_);
    build(size, doneButton);
}

InspectorSheet::InspectorSheet(LibraryEnvironment& environment, QWidget* inspector, InspectorHooks hooks, QSize size,
                               bool doneButton, QWidget* window)
    : Sheet(window, QStringLiteral("transactionEditor")), environment_(environment), inspector_(inspector),
      hooks_(std::move(hooks)) {
    inspector_->setParent(this);
    build(size, doneButton);
}

void InspectorSheet::build(QSize size, bool doneButton) {
    auto* column = new QVBoxLayout(this);
    if (doneButton) {
        auto* top = new QHBoxLayout;
        top->addStretch(1);
        done_ = new QPushButton(QStringLiteral("Done"), this);
        done_->setAutoDefault(false);
        connect(done_, &QPushButton::clicked, this, &InspectorSheet::reject);
        top->addWidget(done_);
        column->addLayout(top);
    }
    column->addWidget(inspector_, 1);
    setFixedSize(size);
}

void InspectorSheet::reject() {
    // Unsaved edits are never dropped without asking. The factory's editor asks itself; it
    // may close this sheet through its own closing too, which comes back here.
    if (auto* editor = dynamic_cast<EditorClosing*>(inspector_)) {
        if (asking_) {
            Sheet::reject();
            return;
        }
        asking_ = true;
        QPointer<InspectorSheet> self(this);
        editor->requestClose([self] {
            if (self) self->Sheet::reject();
        });
        if (self) asking_ = false;
        return;
    }
    if (!hooks_.unsaved || !hooks_.unsaved()) {
        Sheet::reject();
        return;
    }
    const auto answer =
        environment_.store.panels().alert(Alert{closeQuestion, "", {"Save", "Discard", "Keep editing"}});
    if (answer == std::size_t{0}) {
        if (hooks_.save && hooks_.save()) Sheet::reject();
    } else if (answer == std::size_t{1}) {
        Sheet::reject();
    }
}

}  // namespace wexlet
