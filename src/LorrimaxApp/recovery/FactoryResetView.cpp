/*
 * Builds a screen that erases the library after a typed confirmation, together with the rules for
 * enabling the erasure and wording a failure. The reset button opens a sheet, and each edit of its
 * field is copied into confirmation_ and redrawn through render(). The delete button leads to
 * erase(), which tests the same condition again before calling the store. An exception from the
 * store becomes failure_, which render() shows on the page behind the sheet.
 */
#include "recovery/FactoryResetView.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/Sheet.hpp"

namespace wexlet {

namespace FactoryResetModel {

// The comparison is exact, with no trimming or case folding: "reset" or "RESET " does not pass for
// "RESET".
bool canDelete(const std::string& confirmation, bool busy) { return confirmation == confirmationWord && !busy; }

// No punctuation is added after the message, so it should end its own sentence: "Disk full." gives
// "Reset did not fully finish: Disk full. You can retry to finish clearing library files."
std::string failureText(const std::string& message) {
    return "Reset did not fully finish: " + message + " You can retry to finish clearing library files.";
}

}  // namespace FactoryResetModel

FactoryResetView::FactoryResetView(LibraryEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    auto* stack = scrollingColumn(this);
    QWidget* body = stack->parentWidget();

    auto* panel = new Panel("Start fresh", "Erase this local library and return to first-time setup.", body);
    auto* deletes = styledLabel("Deletes all transactions, tags, merchant history, rules, workspaces, receipts, imported "
                                "file copies, tax/BAS records, audit history and recovery points. App preferences are "
                                "reset too.",
                                TextStyle::body, panel);
    deletes->setWordWrap(true);
    panel->content()->addWidget(deletes);
    auto* kept = styledLabel("Original files outside wexlet and backups or exports you saved elsewhere are not deleted. "
                             "This cannot be undone.",
                             TextStyle::body, panel);
    kept->setWordWrap(true);
    makeSecondary(kept);
    panel->content()->addWidget(kept);
    auto* row = new QHBoxLayout;
    auto* backup = new QPushButton(QStringLiteral("Back up library first…"), panel);
    reset_ = new QPushButton(QStringLiteral("Reset wexlet…"), panel);
    reset_->setObjectName(QStringLiteral("destructive"));
    row->addWidget(backup);
    row->addWidget(reset_);
    row->addStretch(1);
    panel->content()->addLayout(row);
    failureLabel_ = styledLabel("", TextStyle::body, panel);
    failureLabel_->setWordWrap(true);
    failureLabel_->setStyleSheet(QStringLiteral("color: #d70015;"));
    panel->content()->addWidget(failureLabel_);
    stack->addWidget(panel);
    stack->addStretch(1);

    connect(backup, &QPushButton::clicked, this, [this] { environment_.store.backup(); });
    connect(reset_, &QPushButton::clicked, this, &FactoryResetView::beginReset);
    // Work started elsewhere also changes what may be pressed, so both buttons follow the store's
    // busy state.
    connect(&environment_.storeSignals, &StoreSignals::busyChanged, this, &FactoryResetView::render);
    render();
}

// isHidden() reports the label's own flag, so a failure is still returned while the screen itself
// is not on display.
QString FactoryResetView::failureLine() const { return failureLabel_->isHidden() ? QString() : failureLabel_->text(); }

void FactoryResetView::render() {
    const bool busy = environment_.store.busy();
    reset_->setEnabled(!busy);
    // The constructor renders before a sheet has been built, hence the test of the pointer.
    if (delete_) delete_->setEnabled(FactoryResetModel::canDelete(confirmation_, busy));
    failureLabel_->setVisible(failure_.has_value());
    failureLabel_->setText(failure_ ? qs(*failure_) : QString());
}

void FactoryResetView::beginReset() {
    // Every opening demands the word afresh; text typed into an earlier sheet must not enable the
    // new button.
    confirmation_.clear();
    if (sheet_) sheet_->close();
    auto* sheet = new Sheet(window(), QStringLiteral("confirmReset"));
    sheet_ = sheet;
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);
    stack->addWidget(styledLabel("Permanently reset wexlet?", TextStyle::title2, sheet, QFont::Bold));
    auto* warning = styledLabel("All data in this library, including receipts and recovery history, will be erased. "
                                "Type RESET to confirm.",
                                TextStyle::body, sheet);
    warning->setWordWrap(true);
    stack->addWidget(warning);
    field_ = new QLineEdit(sheet);
    field_->setPlaceholderText(QStringLiteral("RESET"));
    stack->addWidget(field_);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    delete_ = new QPushButton(QStringLiteral("Delete library and start fresh"), sheet);
    delete_->setObjectName(QStringLiteral("destructive"));
    // Push buttons in a dialog are auto-default, so without these two calls Enter in the text
    // field could press one of them.
    delete_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(delete_);
    stack->addLayout(row);
    sheet->setFixedWidth(510);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        confirmation_ = text.toStdString();
        render();
    });
    // Escape closes the sheet through QDialog's own reject.
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(delete_, &QPushButton::clicked, this, &FactoryResetView::erase);
    connect(sheet, &QObject::destroyed, this, [this] {
        field_ = nullptr;
        delete_ = nullptr;
    });
    // Applies the emptied confirmation, so the delete button is disabled before the sheet appears.
    render();
    // open() returns at once; the outcome arrives through the connections above.
    sheet->open();
}

void FactoryResetView::erase() {
    // The store may have become busy since the button was last drawn.
    if (!FactoryResetModel::canDelete(confirmation_, environment_.store.busy())) return;
    // The reset can destroy this view while erase() is still running. The guard tells whether
    // members may still be touched, and the local copy of the sheet pointer stays usable without
    // them.
    QPointer<FactoryResetView> alive(this);
    QPointer<QDialog> sheet = sheet_;
    try {
        environment_.store.factoryReset(confirmation_, true);
    } catch (const std::exception& error) {
        if (alive) failure_ = FactoryResetModel::failureText(error.what());
    }
    // A successful reset rebuilds the window content, this screen included.
    if (sheet) sheet->close();
    if (alive) render();
}

}  // namespace wexlet
