#include "workspaces/InspectorSheet.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/EditorClosing.hpp"
#include "kit/Screens.hpp"

namespace wexlet {

InspectorSheet::InspectorSheet(LibraryEnvironment& environment, const UUID& transaction, QSize size, bool doneButton,
                               QWidget* window, const std::string& tab)
    : Sheet(window, QStringLiteral("transactionEditor")), environment_(environment), transaction_(transaction) {
    // The factory's editor runs its own closing rule; a placeholder for a row that is gone
    // has nothing to lose.
    inspector_ = environment_.screens.transactionInspector(transaction, tab);
    inspector_->setParent(this);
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
    // Its size is asked for, not fixed: in a smaller window the sheet keeps to the window.
    resize(size);
}

void InspectorSheet::reject() {
    // Unsaved edits are never dropped without asking. The editor may close this sheet through
    // its own closing too, which comes back here and closes at once.
    const QPointer<InspectorSheet> self(this);
    closer_.request(
        inspector_,
        [self] {
            if (self) self->Sheet::reject();
        },
        [this] { askHooks(); });
}

void InspectorSheet::askHooks() {
    if (!hooks_.unsaved || !hooks_.unsaved()) {
        Sheet::reject();
        return;
    }
    const auto answer =
        environment_.store.panels().alert(Alert{closeQuestion, "", {"Save", "Discard", "Keep editing"}, 2, 0});
    if (answer == std::size_t{0}) {
        if (hooks_.save && hooks_.save()) Sheet::reject();
    } else if (answer == std::size_t{1}) {
        Sheet::reject();
    }
}

}  // namespace wexlet
