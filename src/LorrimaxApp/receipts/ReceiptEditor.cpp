/*
 * Shows one receipt for checking and merges the user's corrections into the library's receipt on
 * save. Widget handlers write to the draft working_, while the total, GST and tag texts stay in
 * their fields until save() hands them to ReceiptEditorModel::prepare. baseline_ and
 * baselineTexts_ hold the state last loaded, and comparing with them tells what the user edited.
 * Library changes arrive through dataChanged and are rebased under those edits, except while
 * ownStep_ marks the editor's own step, whose result is read back directly. Line items and
 * suggestions are redrawn as whole lists of rows.
 */
#include "receipts/ReceiptEditor.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/FormParts.hpp"
#include "kit/DayPicker.hpp"
#include "platform/DesktopServices.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "receipts/ReceiptListModel.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet {

namespace {

// A field with its caption above it.
QWidget* captioned(const char* caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* label = styledLabel(caption, TextStyle::caption, box);
    makeSecondary(label);
    column->addWidget(label);
    // The field arrives with another parent; adding it to this layout moves it into the box, so
    // both are shown, hidden and deleted together.
    column->addWidget(field);
    field->setAccessibleName(QString::fromUtf8(caption));
    return box;
}

// Equal text is left alone because QLineEdit::setText moves the cursor to the end and clears the
// undo history, which would disturb a user who is typing when the sheet is refreshed.
void setText(QLineEdit* field, const std::string& text) {
    if (field->text().toStdString() == text) return;
    const QSignalBlocker quiet(field);
    field->setText(qs(text));
}

// Rows go later: the clicked button of one of them may still be running.
void clearRows(QVBoxLayout* rows) {
    // takeAt hands over ownership of the layout item, so the item is deleted here at once, while
    // its widget waits for the event loop. Until then the widget is still a child of its
    // container; the "removed" property lets lineAmountTexts() skip it.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setProperty("removed", true);
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The pointer leads into the library's own records, so callers look the receipt up again after a
// step instead of keeping an earlier result. Null means that the receipt is no longer there.
const Receipt* findReceipt(const AppData& data, const UUID& id) {
    return data.receipts.find_if([&](const Receipt& r) { return r.id == id; });
}

}  // namespace

// The order matters: build() creates the widgets that the later lines fill, and dataChanged is
// connected last, so libraryChanged() cannot run on a half-built sheet. Total, GST and tags are
// filled here and not in showWorking(), which also runs after saves and rebases and would
// otherwise overwrite what the user has typed in them.
ReceiptEditor::ReceiptEditor(LibraryEnvironment& environment, const Receipt& receipt, QWidget* window)
    : Sheet(window, QStringLiteral("receiptEditor")), environment_(environment), baseline_(receipt), working_(receipt) {
    baselineTexts_ = ReceiptEditorModel::initialTexts(receipt);
    candidateDelay_ = new QTimer(this);
    // Each start() begins the 250 ms again, so a run of quick keystrokes leads to one matching
    // pass after the last of them.
    candidateDelay_->setSingleShot(true);
    candidateDelay_->setInterval(250);
    connect(candidateDelay_, &QTimer::timeout, this, [this] { renderCandidates(); });
    build();
    setText(amount_, baselineTexts_.amount);
    setText(gst_, baselineTexts_.gst);
    tags_->setText(baselineTexts_.tags);
    showWorking();
    renderCandidates();
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, [this] { libraryChanged(); });
}

ReceiptEditor::~ReceiptEditor() = default;

// Creates the widgets and connects their handlers but shows no receipt values; showWorking() and
// the constructor fill them in. The header with its buttons stays outside the scroll area, so Save
// and Done remain reachable however far the form is scrolled.
void ReceiptEditor::build() {
    setWindowTitle(QStringLiteral("Review receipt"));
    resize(800, 580);
    setMinimumSize(640, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    // The header's title names the merchant: one line, cut at its end.
    title_ = nameLabel("", TextStyle::title3, header, 1, QFont::DemiBold);
    filename_ = styledLabel("", TextStyle::caption, header);
    makeSecondary(filename_);
    names->addWidget(title_);
    names->addWidget(filename_);
    headerRow->addLayout(names, 1);
    auto* open = new QPushButton(QStringLiteral("Open original"), header);
    connect(open, &QPushButton::clicked, this, [this] { openOriginal(); });
    auto* saveButton = new QPushButton(QStringLiteral("Save verified metadata"), header);
    saveButton->setObjectName(QStringLiteral("saveReceipt"));
    FormParts::makeProminent(saveButton);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    auto* doneButton = new QPushButton(QStringLiteral("Done"), header);
    // An auto-default button can react to Return pressed in a dialog's text field. Done opts out,
    // as do Add, Apply and the buttons in the rows, so that Return while typing does not set them
    // off.
    doneButton->setAutoDefault(false);
    connect(doneButton, &QPushButton::clicked, this, [this] { done(); });
    headerRow->addWidget(open);
    headerRow->addWidget(saveButton);
    headerRow->addWidget(doneButton);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    column->addWidget(line);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(16);

    saved_ = styledLabel("Receipt details saved", TextStyle::callout, body);
    {
        QPalette forest = saved_->palette();
        forest.setColor(QPalette::WindowText, BrandTheme::forest());
        saved_->setPalette(forest);
    }
    auto* savedRow = new QWidget(body);
    auto* savedLayout = new QHBoxLayout(savedRow);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(4);
    auto* savedIcon = new QLabel(savedRow);
    savedIcon->setPixmap(SymbolIcons::pixmap("checkmark.circle", 14, BrandTheme::forest(), devicePixelRatioF()));
    savedLayout->addWidget(savedIcon);
    // This moves the label from the body into savedRow. Later code shows or hides
    // saved_->parentWidget(), which must be this row, so that icon and text go together; without
    // the move it would be the whole form.
    savedLayout->addWidget(saved_);
    savedLayout->addStretch(1);
    savedRow->setObjectName(QStringLiteral("savedLine"));
    rows->addWidget(savedRow);
    failure_ = FormParts::failureLine(body);
    failure_->setWordWrap(true);
    rows->addWidget(failure_);
    auto* intro = styledLabel("Check extracted values against the original document before saving.", TextStyle::body, body);
    makeSecondary(intro);
    intro->setWordWrap(true);
    rows->addWidget(intro);

    auto* first = new QHBoxLayout;
    document_ = new QComboBox(body);
    for (const std::string& type : ReceiptListModel::documentTypes()) document_->addItem(qs(type));
    // The activated signal comes only from a choice by the user, not from setCurrentText or
    // setCurrentIndex, so filling the pickers in showWorking() never counts as an edit.
    connect(document_, &QComboBox::activated, this, [this] {
        working_.documentType = document_->currentText().toStdString();
        edited();
    });
    merchant_ = new QLineEdit(body);
    // The textEdited signal is not sent for setText, so only typing reaches working_. The title
    // follows every keystroke, while the costlier matching waits for the timer.
    connect(merchant_, &QLineEdit::textEdited, this, [this](const QString& text) {
        working_.merchant = text.toStdString();
        title_->setText(qs(ReceiptEditorModel::headerTitle(working_)));
        // Suggestions follow the merchant once typing pauses.
        candidateDelay_->start();
    });
    date_ = new DayPicker(body);
    date_->setDateForm(environment_.store.setup().dateFormat);
    connect(date_, &DayPicker::dayCommitted, this, [this](Date day) {
        working_.date = day;
        edited();
    });
    first->addWidget(captioned("Document", document_, body));
    first->addWidget(captioned("Merchant", merchant_, body), 1);
    first->addWidget(captioned("Date", date_, body));
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    // Total and GST have no handler that writes to working_: a half-typed amount need not parse.
    // texts() reads them when they are needed, and prepare() turns them into cents during a save.
    amount_ = new QLineEdit(body);
    gst_ = new QLineEdit(body);
    abn_ = new QLineEdit(body);
    invoice_ = new QLineEdit(body);
    connect(abn_, &QLineEdit::textEdited, this, [this](const QString& text) { working_.abn = text.toStdString(); });
    connect(invoice_, &QLineEdit::textEdited, this, [this](const QString& text) { working_.invoice = text.toStdString(); });
    second->addWidget(captioned("Total", amount_, body));
    second->addWidget(captioned("GST", gst_, body));
    second->addWidget(captioned("ABN", abn_, body));
    second->addWidget(captioned("Invoice number", invoice_, body));
    rows->addLayout(second);

    auto* third = new QHBoxLayout;
    owner_ = new QComboBox(body);
    source_ = new QComboBox(body);
    connect(owner_, &QComboBox::activated, this, [this] {
        const QString id = owner_->currentData().toString();
        // The "Unassigned" entry carries an empty string as its data, which becomes an absent
        // owner here. The source picker below works the same way.
        working_.ownerID = id.isEmpty() ? std::nullopt : UUID::parse(id.toStdString());
        edited();
    });
    connect(source_, &QComboBox::activated, this, [this] {
        const QString id = source_->currentData().toString();
        working_.financialSourceID = id.isEmpty() ? std::nullopt : UUID::parse(id.toStdString());
        edited();
    });
    third->addWidget(captioned("Owner", owner_, body), 1);
    third->addWidget(captioned("Source", source_, body), 1);
    rows->addLayout(third);

    auto* fourth = new QHBoxLayout;
    tags_ = new TagEntryField(environment_.store, "Tags", body);
    category_ = new QLineEdit(body);
    connect(category_, &QLineEdit::textEdited, this, [this](const QString& text) { working_.category = text.toStdString(); });
    fourth->addWidget(captioned("Tags", tags_, body), 1);
    fourth->addWidget(captioned("Category", category_, body), 1);
    rows->addLayout(fourth);

    notes_ = new QLineEdit(body);
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString& text) { working_.notes = text.toStdString(); });
    rows->addWidget(captioned("Purchase purpose / notes", notes_, body));

    ocrToggle_ = new QToolButton(body);
    ocrToggle_->setText(QStringLiteral("OCR text"));
    ocrToggle_->setCheckable(true);
    ocrToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ocrToggle_->setArrowType(Qt::RightArrow);
    ocr_ = new QPlainTextEdit(body);
    ocr_->setFixedHeight(120);
    ocr_->hide();
    connect(ocrToggle_, &QToolButton::toggled, this, [this](bool open) {
        ocr_->setVisible(open);
        ocrToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    // Unlike textEdited, textChanged is also sent when the program sets the text, so showWorking()
    // blocks the signals while it fills this field.
    connect(ocr_, &QPlainTextEdit::textChanged, this, [this] { working_.text = ocr_->toPlainText().toStdString(); });
    rows->addWidget(ocrToggle_);
    rows->addWidget(ocr_);

    auto* linesCard = new Panel("Receipt line items", "Classify lines separately while keeping one receipt and one bank transaction.", body);
    // The rows get a container of their own, apart from the entry fields below them, so that
    // clearRows() empties only the rows and lineAmountTexts() searches only among them.
    lines_ = new QWidget(linesCard);
    lineRows_ = new QVBoxLayout(lines_);
    lineRows_->setContentsMargins(0, 0, 0, 0);
    linesCard->content()->addWidget(lines_);
    auto* entry = new QHBoxLayout;
    lineName_ = new QLineEdit(linesCard);
    lineName_->setPlaceholderText(QStringLiteral("Item"));
    lineAmount_ = new QLineEdit(linesCard);
    lineAmount_->setPlaceholderText(QStringLiteral("Amount"));
    lineAmount_->setFixedWidth(100);
    lineWork_ = new QSpinBox(linesCard);
    lineWork_->setRange(0, 100);
    lineWork_->setSingleStep(1);
    lineWork_->setValue(100);
    lineWork_->setSuffix(QStringLiteral("%"));
    auto* add = new QPushButton(QStringLiteral("Add"), linesCard);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { addLine(); });
    entry->addWidget(lineName_, 1);
    entry->addWidget(lineAmount_);
    entry->addWidget(lineWork_);
    entry->addWidget(add);
    linesCard->content()->addLayout(entry);
    rows->addWidget(linesCard);

    auto* suggestionsCard = new Panel("Suggested transaction matches",
                                      "Amount, merchant and date proximity are compared. Confirm the correct transaction.", body);
    suggestions_ = new QWidget(suggestionsCard);
    suggestionRows_ = new QVBoxLayout(suggestions_);
    suggestionRows_->setContentsMargins(0, 0, 0, 0);
    suggestionsCard->content()->addWidget(suggestions_);
    // This row holds the linked merchant and the Apply button. renderCandidates() shows it only
    // while the draft's transaction is found in the library, so Apply is not offered without a
    // target.
    matched_ = new QWidget(suggestionsCard);
    auto* matchedRow = new QHBoxLayout(matched_);
    matchedRow->setContentsMargins(0, 0, 0, 0);
    auto* link = new QLabel(matched_);
    link->setPixmap(SymbolIcons::pixmap("link", 14, palette().color(QPalette::WindowText), devicePixelRatioF()));
    matchedText_ = nameLabel("", TextStyle::callout, matched_, 1);
    apply_ = new QPushButton(QStringLiteral("Apply reconciled line items to transaction"), matched_);
    apply_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, [this] { applyLineItems(); });
    matchedRow->addWidget(link);
    matchedRow->addWidget(matchedText_);
    matchedRow->addStretch(1);
    matchedRow->addWidget(apply_);
    suggestionsCard->content()->addWidget(matched_);
    rows->addWidget(suggestionsCard);
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

// The values are listed in the order total, GST, tags, the same order that initialTexts() uses, so
// that the two results can be compared field by field.
ReceiptEditorModel::Texts ReceiptEditor::texts() const {
    return {amount_->text().toStdString(), gst_->text().toStdString(), tags_->text()};
}

// Both halves are needed, since the typed total, GST and tags are not in working_ before a save.
// With "12.50" typed over "12.00" the two receipts may still be equal, and only the text
// comparison reports the edit.
bool ReceiptEditor::dirty() const {
    return !ReceiptEditorModel::editedFields(baseline_, working_).empty() || texts() != baselineTexts_;
}

// Brings the widgets in line with working_ after loading, saving, matching or rebasing. It leaves
// the total, GST and tag fields alone, because their text may be ahead of working_; the callers
// set those where needed.
void ReceiptEditor::showWorking() {
    title_->setText(qs(ReceiptEditorModel::headerTitle(working_)));
    filename_->setText(qs(working_.filename));
    {
        const QSignalBlocker quiet(document_);
        // The type shown comes from displayType() and is not written back, so
        // working_.documentType changes only when the user picks an entry.
        document_->setCurrentText(qs(working_.displayType()));
    }
    setText(merchant_, working_.merchant);
    if (date_->day() != working_.date) date_->setDay(working_.date);
    setText(abn_, working_.abn);
    setText(invoice_, working_.invoice);
    setText(category_, working_.category);
    setText(notes_, working_.notes);
    if (ocr_->toPlainText().toStdString() != working_.text) {
        // Without the blocker the textChanged handler would copy the field's text back into
        // working_. QPlainTextEdit can return it with other line endings, "\r\n" as "\n" for
        // instance, and the untouched OCR text would then count as edited.
        const QSignalBlocker quiet(ocr_);
        ocr_->setPlainText(qs(working_.text));
    }
    // Every owner and source of the workflow section, archived ones too, after "Unassigned".
    const auto fill = [](QComboBox* picker, const auto& records, const std::optional<UUID>& chosen) {
        const QSignalBlocker quiet(picker);
        picker->clear();
        picker->addItem(QStringLiteral("Unassigned"), QString());
        for (const auto& record : records) picker->addItem(qs(record.name), qs(record.id.text()));
        // "Unassigned" has index 0, so the third record is found at index 3. findData gives -1 for
        // an id that is not among the records, and the next line then selects index 0.
        const int at = chosen ? picker->findData(qs(chosen->text())) : 0;
        picker->setCurrentIndex(at < 0 ? 0 : at);
    };
    const WorkflowData& workflow = environment_.store.data().workflowOrDefault();
    fill(owner_, workflow.owners, working_.ownerID);
    fill(source_, workflow.sources, working_.financialSourceID);
    saved_->parentWidget()->setVisible(didSave_);
    renderLines();
}

// Redraws all rows from working_.allocations; addLine() and removeLine() change that list first
// and then call this.
void ReceiptEditor::renderLines() {
    clearRows(lineRows_);
    for (const Allocation& line : working_.allocations) {
        auto* row = new QWidget(lines_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(qs(line.label), row));
        layout->addStretch(1);
        auto* amount = new QLabel(qs(ReceiptEditorModel::lineAmountText(line, working_)), row);
        amount->setObjectName(QStringLiteral("lineAmount"));
        layout->addWidget(amount);
        layout->addWidget(new QLabel(QString::number(line.workPercent) + QStringLiteral("% work"), row));
        auto* remove = new QPushButton(QStringLiteral("Remove"), row);
        remove->setAutoDefault(false);
        // The id is copied into the handler because the line is a reference into
        // working_.allocations, which removeLine() changes. The handler in turn passes its own
        // copy by reference; that copy outlives the redraw because clearRows() defers deleting the
        // button.
        const UUID id = line.id;
        connect(remove, &QPushButton::clicked, this, [this, id] { removeLine(id); });
        layout->addWidget(remove);
        lineRows_->addWidget(row);
    }
}

// Stops the timer first, since a pass that is still pending would only repeat this one. The match
// uses the draft, so unsaved merchant and date edits count, whereas a newly typed total takes part
// only after prepare() has put it into working_.
void ReceiptEditor::renderCandidates() {
    candidateDelay_->stop();
    const AppData& data = environment_.store.data();
    candidates_ = ReceiptEditorModel::shownCandidates(working_, data.transactions);
    clearRows(suggestionRows_);
    if (candidates_.empty()) {
        auto* none = styledLabel("No suggested matches for these receipt details.", TextStyle::body, suggestions_);
        makeSecondary(none);
        suggestionRows_->addWidget(none);
    }
    for (const ReceiptCandidate& candidate : candidates_) {
        const Transaction& transaction = *candidate.transaction;
        auto* row = new QWidget(suggestions_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(nameLabel(transaction.merchant, TextStyle::body, row, 1, QFont::Bold));
        auto* detail = styledLabel(ReceiptEditorModel::candidateDetail(transaction), TextStyle::caption, row);
        makeSecondary(detail);
        names->addWidget(detail);
        layout->addLayout(names, 1);
        auto* score = styledLabel(ReceiptEditorModel::scoreText(candidate.score), TextStyle::caption, row);
        makeSecondary(score);
        layout->addWidget(score);
        auto* confirmButton = new QPushButton(QStringLiteral("Confirm"), row);
        auto* rejectButton = new QPushButton(QStringLiteral("Reject"), row);
        confirmButton->setAutoDefault(false);
        rejectButton->setAutoDefault(false);
        // The handlers keep the id and not the candidate's pointer, so confirm() looks the
        // transaction up afresh when clicked. Confirm and Reject both lead to redraws while their
        // handler is running, which works because clearRows() deletes the old buttons later.
        const UUID id = transaction.id;
        connect(confirmButton, &QPushButton::clicked, this, [this, id] { confirm(id); });
        connect(rejectButton, &QPushButton::clicked, this, [this, id] { rejectCandidate(id); });
        layout->addWidget(confirmButton);
        layout->addWidget(rejectButton);
        suggestionRows_->addWidget(row);
    }
    // The link is taken from the draft but looked up in the library. If the transaction has been
    // deleted, the whole matched row is hidden although transactionID is still set.
    const Transaction* linked =
        working_.transactionID
            ? data.transactions.find_if([&](const Transaction& t) { return t.id == *working_.transactionID; })
            : nullptr;
    matched_->setVisible(linked != nullptr);
    matchedText_->setText(linked ? QStringLiteral("Matched to ") + qs(linked->merchant) : QString());
}

// For single choices such as type, date, owner or source the suggestions are redrawn at once; the
// delay is only for typing in the merchant field.
void ReceiptEditor::edited() {
    title_->setText(qs(ReceiptEditorModel::headerTitle(working_)));
    renderCandidates();
}

void ReceiptEditor::fail(const std::string& sentence) {
    // The sheet's own line says it; left in the Store, the window's alert would repeat it.
    FormParts::showFailure(failure_, sentence);
    if (environment_.store.error()) environment_.store.setError(std::nullopt);
}

// Runs in fixed steps: parse and check the texts, merge the edits into the receipt as stored now,
// perform the library step, then read the result back. A refusal at any step returns false and
// leaves the user's typed texts in place.
bool ReceiptEditor::save() {
    failure_->hide();
    // Every way out passes through here, so a refused save also takes down the "saved" line that
    // an earlier successful one had put up.
    const auto finish = [this](bool saved) {
        didSave_ = saved;
        saved_->parentWidget()->setVisible(didSave_);
        return saved;
    };
    if (const auto refusal = ReceiptEditorModel::prepare(working_, texts())) {
        fail(*refusal);
        return finish(false);
    }
    const Receipt* stored = findReceipt(environment_.store.data(), working_.id);
    if (!stored) {
        fail(ReceiptEditorModel::receiptGone);
        return finish(false);
    }
    // Only what the user edited goes onto the receipt as it is now.
    const Receipt merged = ReceiptEditorModel::applyEdits(*stored, baseline_, working_);
    ownStep_ = true;  // this step's own change is read back below, not rebased
    const bool accepted = environment_.store.perform("Update receipt metadata", working_.id, false, true, [&](AppData& library) {
        // The position is searched in the library passed to the step, as the pointer found above
        // gives no index. A negative index means that the receipt is gone, and it must be caught
        // before the cast to an unsigned type would turn it into a huge one.
        const auto at = library.receipts.index_if([&](const Receipt& r) { return r.id == merged.id; });
        if (at < 0) throw AppError(ReceiptEditorModel::receiptGone);
        library.receipts.set(static_cast<std::size_t>(at), merged);
    });
    ownStep_ = false;
    if (!accepted) {
        fail(environment_.store.error().value_or("The change could not be saved."));
        return finish(false);
    }
    // Both copies take the receipt as the library now holds it, including values changed
    // elsewhere, so that editedFields() finds no difference after a save.
    if (const Receipt* now = findReceipt(environment_.store.data(), working_.id)) baseline_ = working_ = *now;
    // Taken from the fields and not from initialTexts(): the user's spelling of an amount stays on
    // screen, and if Money::plain wrote it differently, dirty() would report an edit straight
    // after the save.
    baselineTexts_ = texts();
    showWorking();
    renderCandidates();
    return finish(true);
}

// Saves first, so the match is made with a stored receipt that already contains the user's edits;
// a refused save means no match. The library is read only after that save, since pointers from
// before it could be out of date.
bool ReceiptEditor::confirm(const UUID& transactionID) {
    if (!save()) return false;
    const AppData& data = environment_.store.data();
    const Transaction* transaction = data.transactions.find_if([&](const Transaction& t) { return t.id == transactionID; });
    const Receipt* stored = findReceipt(data, working_.id);
    ownStep_ = true;
    // A transaction deleted since the suggestion was drawn is refused by the Store.
    Transaction missing;
    missing.id = transactionID;
    const bool matched = stored && environment_.store.match(*stored, transaction ? *transaction : missing);
    ownStep_ = false;
    if (!matched) {
        fail(stored ? environment_.store.error().value_or("The match could not be saved.") : ReceiptEditorModel::receiptGone);
        renderCandidates();
        return false;
    }
    // Reads back what the match changed on the receipt. Otherwise the draft would lack the new
    // link, and the next library change would treat the editor's own step as one from outside.
    if (const Receipt* now = findReceipt(environment_.store.data(), working_.id)) baseline_ = working_ = *now;
    didSave_ = true;
    showWorking();
    renderCandidates();
    return true;
}

// The rejection is first an edit of the draft. If the save is refused it stays there, dirty()
// reports it, and the next successful save carries it into the library.
bool ReceiptEditor::rejectCandidate(const UUID& transactionID) {
    working_.rejectedMatches.push_back(transactionID);
    // The candidate leaves the list at once, also when the save fails.
    renderCandidates();
    return save();
}

// Sends the draft's line items to the linked transaction without saving the receipt, so lines
// added since the last save are included. It returns false without a message when no transaction
// is linked.
bool ReceiptEditor::applyLineItems() {
    failure_->hide();
    if (!working_.transactionID) return false;
    // The transaction as the library holds it now, so no stale copy undoes another change.
    const Transaction* linked = environment_.store.data().transactions.find_if(
        [&](const Transaction& t) { return t.id == *working_.transactionID; });
    if (!linked) {
        fail("This transaction is no longer in the library.");
        return false;
    }
    ownStep_ = true;
    const bool accepted = environment_.store.update(ReceiptEditorModel::reconciledTransaction(*linked, working_));
    ownStep_ = false;
    if (!accepted) fail(environment_.store.error().value_or("The change could not be saved."));
    // The redraw is explicit because libraryChanged() does nothing while ownStep_ is set.
    renderCandidates();
    return accepted;
}

bool ReceiptEditor::addLine() {
    failure_->hide();
    if (const auto refusal = ReceiptEditorModel::addLine(working_, lineName_->text().toStdString(),
                                                         lineAmount_->text().toStdString(), lineWork_->value())) {
        fail(*refusal);
        return false;
    }
    lineName_->clear();
    lineAmount_->clear();
    renderLines();
    return true;
}

void ReceiptEditor::removeLine(const UUID& lineID) {
    std::erase_if(working_.allocations, [&](const Allocation& line) { return line.id == lineID; });
    renderLines();
}

void ReceiptEditor::openOriginal() {
    // The wexlet:: prefix is required: inside the class the plain name finds this method, which
    // takes no arguments, and hides the free function.
    if (const auto refusal = wexlet::openOriginal(environment_.desktop, environment_.store.root(), working_.storedPath))
        fail(*refusal);
}

// Does nothing when the stored receipt equals baseline_, apart from the new suggestions at the
// end. Otherwise the rebase must come before baseline_ is replaced, since the old baseline is what
// shows which fields the user has edited.
void ReceiptEditor::libraryChanged() {
    if (ownStep_) return;
    const Receipt* stored = findReceipt(environment_.store.data(), working_.id);
    // A receipt removed meanwhile keeps the draft; a save then says so.
    if (stored && !(*stored == baseline_)) {
        working_ = ReceiptEditorModel::rebase(baseline_, working_, *stored);
        // Texts the user has not touched show the new values; typed ones stay.
        const ReceiptEditorModel::Texts now = ReceiptEditorModel::initialTexts(*stored);
        const ReceiptEditorModel::Texts typed = texts();
        // Say the baseline text is "10.00" and the library changes to 12.00. A field still reading
        // "10.00" then shows "12.00", while a typed "11.00" stays and keeps differing from the new
        // baseline, so dirty() remains true. baselineTexts_ may be replaced only after these three
        // comparisons.
        if (typed.amount == baselineTexts_.amount) setText(amount_, now.amount);
        if (typed.gst == baselineTexts_.gst) setText(gst_, now.gst);
        if (typed.tags == baselineTexts_.tags) tags_->setText(now.tags);
        baselineTexts_ = now;
        baseline_ = *stored;
        showWorking();
    }
    // Runs even when the receipt is unchanged, because the change may have been to the
    // transactions that the suggestions and the matched row are drawn from.
    renderCandidates();
}

// Answer 0 is Save and 1 is Discard; any other result keeps the sheet open. A refused save also
// keeps it open, so the failure line can be read and the input corrected.
void ReceiptEditor::done() {
    if (!dirty()) {
        accept();
        return;
    }
    const auto answer = environment_.store.panels().alert(
        Alert{"Save changes to this receipt?", "Your changes have not been saved.", {"Save", "Discard", "Keep editing"}, 2, 0});
    if (answer == std::size_t{0}) {
        if (save()) accept();
    } else if (answer == std::size_t{1}) {
        accept();
    }
}

void ReceiptEditor::reject() {
    // Escape and the window's close button ask like "Done".
    if (!dirty()) {
        // The base class is named because a plain reject() would call this override again and ask
        // once more.
        Sheet::reject();
        return;
    }
    const auto answer = environment_.store.panels().alert(
        Alert{"Save changes to this receipt?", "Your changes have not been saved.", {"Save", "Discard", "Keep editing"}, 2, 0});
    if (answer == std::size_t{0}) {
        if (save()) Sheet::reject();
    } else if (answer == std::size_t{1}) {
        Sheet::reject();
    }
}

QString ReceiptEditor::headerTitle() const { return title_->text(); }
// These getters use isHidden(), which reports whether the widget itself was hidden. isVisible()
// would be false for every one of them as long as the sheet is not on screen.
QString ReceiptEditor::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }
bool ReceiptEditor::savedLineShown() const { return !saved_->parentWidget()->isHidden(); }
QString ReceiptEditor::matchedText() const { return matched_->isHidden() ? QString() : matchedText_->text(); }

// Rows already replaced remain children of lines_ until the event loop deletes them. Right after
// one of two lines is removed, the search finds three labels, two old and one new, and the
// "removed" check leaves just the new one.
std::vector<QString> ReceiptEditor::lineAmountTexts() const {
    std::vector<QString> texts;
    for (QLabel* label : lines_->findChildren<QLabel*>(QStringLiteral("lineAmount")))
        if (!label->parentWidget()->property("removed").toBool()) texts.push_back(label->text());
    return texts;
}

}  // namespace wexlet
