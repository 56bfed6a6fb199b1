/*
 * Shows one income record for correction and stores it once the user confirms it. The dialog works
 * on entry_, its own copy: employer, notes, pay date and deposit link are written to it as they
 * are edited, while amounts and period dates stay text in their fields until confirm() has them
 * parsed. original_ keeps the opening state, which corrected() compares with the fields to decide
 * on the discard question. Parsing, rules and labels come from IncomeEditorModel, and the record
 * reaches the library through Store::changeWorkflow.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <tuple>

#include "settings/FormParts.hpp"
#include "kit/DayPicker.hpp"
#include "income/IncomeView.hpp"
#include "kit/Kit.hpp"
#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet {

// The argument is moved into entry_ and original_ is then copied from entry_, so entry_ has to be
// declared before original_ in the class. The signals are connected after the fields are filled,
// and the closing renderDeposits() fills the deposit box.
IncomeEditor::IncomeEditor(LibraryEnvironment& environment, IncomeRecord entry, QWidget* window)
    : Sheet(window, QStringLiteral("incomeEditor")), environment_(environment), entry_(std::move(entry)), original_(entry_) {
    // Whether the record was stored when the editor opened: one removed since (by undo or
    // "Remove") must not come back silently on confirmation.
    wasListed_ = IncomeEditorModel::listedIn(environment_.store.data(), entry_.id);
    setFixedWidth(900);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(styledLabel("Verify income record", TextStyle::title2, this, QFont::Bold));

    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignTop);
    auto* form = new QFormLayout;
    const IncomeEditorModel::Texts texts = IncomeEditorModel::texts(entry_);
    // Adds a labelled line edit as the next form row, so the order of the calls is the order on
    // screen. The label doubles as the accessible name.
    const auto field = [&](const std::string& label, const std::string& text) {
        auto* edit = new QLineEdit(qs(text), this);
        edit->setCursorPosition(0);  // a long note shows its beginning
        edit->setAccessibleName(qs(label));
        form->addRow(qs(label), edit);
        return edit;
    };
    employer_ = field("Employer / income source", entry_.employer);
    payDate_ = new DayPicker(this);
    payDate_->setDateForm(environment_.store.setup().dateFormat);
    payDate_->setDay(entry_.date);
    payDate_->setAccessibleName(QStringLiteral("Pay date"));
    form->addRow(QStringLiteral("Pay date"), payDate_);
    // Period dates and amounts start from the same formatting that corrected() compares with
    // later, so an untouched field does not count as a change.
    periodStart_ = field("Period start (dd/mm/yyyy)", texts.periodStart);
    periodEnd_ = field("Period end (dd/mm/yyyy)", texts.periodEnd);
    gross_ = field("Gross pay", texts.gross);
    withheld_ = field("Tax withheld", texts.withheld);
    net_ = field("Net pay", texts.net);
    pension_ = field("Super / pension", texts.pension);
    allowances_ = field("Allowances", texts.allowances);
    deductions_ = field(IncomeEditorModel::deductionsLabel, texts.deductions);
    ytdGross_ = field("YTD gross (reference only)", texts.ytdGross);
    ytdTax_ = field("YTD tax (reference only)", texts.ytdTax);
    deposit_ = new QComboBox(this);
    deposit_->setAccessibleName(QStringLiteral("Match net bank deposit"));
    form->addRow(QStringLiteral("Match net bank deposit"), deposit_);
    notes_ = field("Notes", entry_.notes);
    row->addLayout(form, 1);

    // The source panel appears when the record carries extraction sources; a record without them
    // gets the form at full width.
    if (entry_.extractionSources) {
        auto* scroll = new QScrollArea(this);
        scroll->setFixedSize(240, 420);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidgetResizable(true);
        sources_ = new QWidget(scroll);
        auto* panel = new QVBoxLayout(sources_);
        panel->setSpacing(10);
        panel->addWidget(styledLabel("Source text — verify each field", TextStyle::headline, sources_));
        for (const auto& source : IncomeEditorModel::sourceRows(entry_)) {
            auto* pair = new QVBoxLayout;
            pair->setSpacing(2);
            pair->addWidget(styledLabel(source.title, TextStyle::body, sources_, QFont::Bold));
            QLabel* line = styledLabel(source.line, TextStyle::caption, sources_);
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            pair->addWidget(line);
            panel->addLayout(pair);
        }
        // value_or returns a temporary vector, which the range-for keeps alive for the whole loop.
        for (const std::string& warning : entry_.extractionWarnings.value_or(std::vector<std::string>{})) {
            QLabel* label = styledLabel(warning, TextStyle::caption, sources_);
            label->setWordWrap(true);
            QPalette colours = label->palette();
            colours.setColor(QPalette::WindowText, QColor(255, 149, 0));
            label->setPalette(colours);
            panel->addWidget(label);
        }
        panel->addStretch(1);
        scroll->setWidget(sources_);
        row->addWidget(scroll, 0, Qt::AlignTop);
    }
    column->addLayout(row);

    verified_ = new QCheckBox(QStringLiteral("I checked the employer, dates and amounts against the original"), this);
    column->addWidget(verified_);
    openOriginal_ = new QPushButton(QStringLiteral("Open original payslip"), this);
    const auto& receipts = environment_.store.data().receipts;
    // Visible only while the linked receipt is in the library at opening; openOriginal() looks it
    // up again because it may be removed afterwards.
    openOriginal_->setVisible(entry_.receiptID &&
                              receipts.index_if([&](const Receipt& r) { return r.id == *entry_.receiptID; }) >= 0);
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(openOriginal_);
    openRow->addStretch(1);
    column->addLayout(openRow);
    failure_ = FormParts::failureLine(this);
    failure_->setWordWrap(true);
    column->addWidget(failure_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    confirm_ = new QPushButton(QStringLiteral("Confirm income"), this);
    FormParts::makeProminent(confirm_);
    // Stays disabled until the verification box is ticked; the toggled connection below then
    // follows the box in both directions.
    confirm_->setEnabled(false);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);

    // textEdited fires for typing, not for setText, so only the user's own changes reach entry_.
    // The amount fields have no such connection, since half-typed amounts may not parse.
    connect(employer_, &QLineEdit::textEdited, this, [this](const QString& text) { entry_.employer = text.toStdString(); });
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString& text) { entry_.notes = text.toStdString(); });
    // The pay date is part of the candidate filter, so the deposit list is rebuilt for the new
    // day.
    connect(payDate_, &DayPicker::dayCommitted, this, [this](Date day) {
        entry_.date = day;
        renderDeposits();
    });
    // activated reports only a choice by the user, so rebuilding the list cannot overwrite the
    // link. "Not matched" holds an empty string, which clears it.
    connect(deposit_, &QComboBox::activated, this, [this](int index) {
        const QString id = deposit_->itemData(index).toString();
        entry_.transactionID = id.isEmpty() ? std::nullopt : UUID::parse(id.toStdString());
    });
    connect(verified_, &QCheckBox::toggled, confirm_, &QPushButton::setEnabled);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // "Cancel", Escape and the close button never drop typed corrections unasked.
    guardInput(environment_.store.panels(), [this] { return corrected(); }, IncomeEditorModel::discardQuestion,
               IncomeEditorModel::discardDetail, IncomeEditorModel::discardButton);
    connect(confirm_, &QPushButton::clicked, this, &IncomeEditor::confirm);
    connect(openOriginal_, &QPushButton::clicked, this, &IncomeEditor::openOriginal);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &IncomeEditor::renderDeposits);
    renderDeposits();
}

// Tells the closing guard whether anything would be lost. Amounts and period dates are compared as
// text, so the same amount typed in another form counts as a change. The remaining values are
// compared between entry_ and original_.
bool IncomeEditor::corrected() const {
    const IncomeEditorModel::Texts shown = IncomeEditorModel::texts(original_);
    const IncomeEditorModel::Texts now = typed();
    const auto fields = [](const IncomeEditorModel::Texts& t) {
        return std::tie(t.gross, t.withheld, t.net, t.pension, t.allowances, t.deductions, t.ytdGross, t.ytdTax,
                        t.periodStart, t.periodEnd);
    };
    // A ticked verification box counts as input too, even when no value differs.
    return fields(shown) != fields(now) || entry_.employer != original_.employer || entry_.notes != original_.notes ||
           entry_.date != original_.date || entry_.transactionID != original_.transactionID || verified_->isChecked();
}

// The braces fill Texts by position and all of these values are strings, so a swapped pair would
// compile unnoticed. The order must match IncomeEditorModel::texts().
IncomeEditorModel::Texts IncomeEditor::typed() const {
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    return {text(gross_),    text(withheld_), text(net_),         text(pension_),     text(allowances_),
            text(deductions_), text(ytdGross_), text(ytdTax_), text(periodStart_), text(periodEnd_)};
}

// Rebuilds the deposit choices around the current link. It is called at construction, on a new pay
// date and on each dataChanged signal; the revision and date remembered from the last run make
// repeated calls cheap.
void IncomeEditor::renderDeposits() {
    // Deposits change only with the library or the pay date, never with typing.
    if (depositsRevision_ == environment_.store.dataRevision() && depositsDate_ == entry_.date) return;
    depositsRevision_ = environment_.store.dataRevision();
    depositsDate_ = entry_.date;
    const AppData& data = environment_.store.data();
    // Clearing and refilling moves the current index, and the blocker keeps those interim changes
    // from being signalled.
    const QSignalBlocker quiet(deposit_);
    deposit_->clear();
    deposit_->addItem(QStringLiteral("Not matched"), QString());
    for (const Transaction& t : IncomeEditorModel::depositCandidates(data, entry_))
        deposit_->addItem(qs(IncomeEditorModel::depositLabel(t)), qs(t.id.text()));
    if (!entry_.transactionID) {
        deposit_->setCurrentIndex(0);
        return;
    }
    // Items carry the transaction id as text, so the link is found again whatever its new position
    // in the list.
    int shown = deposit_->findData(qs(entry_.transactionID->text()));
    if (shown < 0) {
        // A stored link outside the candidates stays as it is until another option is picked.
        const auto at = data.transactions.index_if([&](const Transaction& t) { return t.id == *entry_.transactionID; });
        // The link can fall outside the candidates after a pay date change, or its transaction can
        // be gone. Either way an extra item with the same id keeps the box in step with entry_.
        deposit_->addItem(at >= 0 ? qs(IncomeEditorModel::depositLabel(data.transactions[static_cast<std::size_t>(at)]))
                                  : QStringLiteral("Linked deposit no longer in the library"),
                          qs(entry_.transactionID->text()));
        shown = deposit_->count() - 1;
    }
    deposit_->setCurrentIndex(shown);
}

// Returns true only when the record was stored and the dialog accepted. On failure the reason is
// shown and the dialog stays open with everything typed.
bool IncomeEditor::confirm() {
    Store& store = environment_.store;
    try {
        // A refusal can leave entry_ partly updated. That does no harm to a second attempt,
        // because typed() reads every amount and period field afresh.
        IncomeEditorModel::confirm(entry_, typed(), store.data(), wasListed_);
    } catch (const AppError& error) {
        FormParts::showFailure(failure_, error.what());
        return false;
    }
    const IncomeRecord record = entry_;
    // Success is what the step returns: an earlier sentence may still wait in the Store's error.
    if (!store.changeWorkflow(IncomeEditorModel::confirmAction,
                              [&](WorkflowData& workflow) { IncomeEditorModel::save(workflow, record); })) {
        FormParts::showFailure(failure_, FormParts::takeError(store));
        return false;
    }
    // Clears a refusal left from an earlier attempt before the dialog is accepted.
    FormParts::showFailure(failure_, "");
    accept();
    return true;
}

// Does nothing when the record has no receipt or the receipt has left the library since the dialog
// opened.
void IncomeEditor::openOriginal() {
    if (!entry_.receiptID) return;
    const auto& receipts = environment_.store.data().receipts;
    const auto at = receipts.index_if([&](const Receipt& r) { return r.id == *entry_.receiptID; });
    if (at < 0) return;
    // The qualified name is needed: inside the class, openOriginal alone means this method. A
    // returned value is the sentence to show; none means there is nothing to report.
    if (const auto refusal = wexlet::openOriginal(environment_.desktop, environment_.store.root(),
                                                  receipts[static_cast<std::size_t>(at)].storedPath))
        FormParts::showFailure(failure_, *refusal);
}

}  // namespace wexlet
