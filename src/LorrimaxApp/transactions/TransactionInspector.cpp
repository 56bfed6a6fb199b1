/*
 * Shows one transaction for editing, with widgets that hold no record state of their own: the
 * draft and its texts live in a TransactionEditor, and render() copies them into the controls.
 * Control changes go through edit(), which alters the draft, reports the dirty state and redraws.
 * Steps that can reach the library go through act(), which afterwards takes over the stored record
 * and opens a merchant proposal if one is waiting. Library changes arrive through follow(). The
 * rendering_ flag keeps programmatic widget updates from returning as user edits, and
 * requestClose() stands between unsaved changes and closing. The end of the code holds small
 * shared views and the texts and line check of the split editor.
 */
#include "transactions/TransactionInspector.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/BrandTheme.hpp"
#include "platform/DesktopServices.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/RoundedOutline.hpp"
#include "transactions/MerchantClassificationView.hpp"
#include "kit/Sheet.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

// A spin box whose typed text is never cut to the digits that fit its range (150 to 15, -3
// to 3): out-of-range or malformed text stays as typed until it is committed, and the host
// takes it with takeTyped() to refuse it with its sentence. The stepper keeps to the range.
class WholeNumberBox final : public QSpinBox {
public:
    // Listens to textEdited, which fires for the user's typing but not for text set by code. A
    // value written by render() or by the stepper therefore leaves typed_ empty.
    explicit WholeNumberBox(QWidget* parent) : QSpinBox(parent) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { typed_ = text; });
    }
    // A line edit drops a keystroke whose result validates as Invalid, which is how 150 would be
    // cut to 15 in a 0 to 100 box. Reporting Intermediate instead lets the text stand, while it
    // still doesn't count as an acceptable value, so the box's own number doesn't become 150.
    QValidator::State validate(QString& text, int& position) const override {
        const QValidator::State state = QSpinBox::validate(text, position);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    // What the user typed since the last commit, if anything.
    std::optional<QString> takeTyped() { return std::exchange(typed_, std::nullopt); }

private:
    // No value means nothing was typed since the last takeTyped(). An empty string is different:
    // the user typed and then cleared the field.
    std::optional<QString> typed_;
};

QLabel* secondary(const std::string& text, TextStyle style, QWidget* parent) {
    QLabel* label = styledLabel(text, style, parent);
    makeSecondary(label);
    label->setWordWrap(true);
    return label;
}

// The placeholder doubles as the accessible name, so callers that pass a general word such as
// "Amount" set a more telling name afterwards. A width of 0 leaves the size to the layout with the
// default alignment; a positive width makes a fixed field with right-aligned text, as used for
// amounts.
QLineEdit* field(const QString& placeholder, QWidget* parent, int width = 0) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    if (width > 0) {
        edit->setFixedWidth(width);
        edit->setAlignment(Qt::AlignRight);
    }
    return edit;
}

// A picker that may be narrower than its longest entry, so the editor fits its 430-wide window.
QComboBox* compactPicker(const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(10);
    return box;
}

// The enum's text serves both as the label and as the item data. The handlers turn that data back
// with enumFromText and render() selects by it through setCombo, so the position of an entry
// carries no meaning. A picker with other labels, such as the status one, must still store the
// enum text as data.
template <class E>
QComboBox* enumPicker(const QString& name, QWidget* parent) {
    auto* box = compactPicker(name, parent);
    box->setAccessibleName(name);
    for (const E value : allCases<E>()) box->addItem(qs(std::string(enumText(value))), qs(std::string(enumText(value))));
    return box;
}

// Fields send every edit to the editor at once, so a field differs from the editor's text only
// when the editor changed it (a reload, a rebase, a quick action).
void setText(QLineEdit* edit, const std::string& text) {
    // Setting a line edit's text moves the cursor to the end, so equal text is left alone. Without
    // this check, typing in the middle of a word would throw the cursor to the end on each redraw.
    if (edit->text().toStdString() != text) edit->setText(qs(text));
}

// Data that isn't in the list leaves the current selection as it is, because findData gives -1 for
// it.
void setCombo(QComboBox* box, const QVariant& value) {
    const int index = box->findData(value);
    if (index >= 0 && index != box->currentIndex()) box->setCurrentIndex(index);
}

// Makes just the arrow button and hands it back twice: as the widget to lay out and through
// `toggle`. It starts closed and flips its own arrow; the caller must hide the content at first
// and connect toggled to show it.
QWidget* disclosure(const QString& title, QToolButton*& toggle, QWidget* parent) {
    toggle = new QToolButton(parent);
    toggle->setText(title);
    toggle->setCheckable(true);
    toggle->setChecked(false);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    QObject::connect(toggle, &QToolButton::toggled, toggle,
                     [toggle](bool open) { toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow); });
    return toggle;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Builds the widgets first and fills them with the first render() at the end, since render()
// touches the controls of all four tabs, the More section and the bar. The editor is created from
// host_.tab, not from the moved-from parameter, so host_ has to be declared before editor_ in the
// class.
TransactionInspector::TransactionInspector(LibraryEnvironment& environment, const Transaction& transaction,
                                           InspectorHost host, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      host_(std::move(host)),
      editor_(std::make_unique<TransactionEditor>(environment.store, transaction, host_.tab)) {
    setObjectName(QStringLiteral("transactionInspector"));
    // Both preferences are read once here. A later change of the merchant suggestion through this
    // view's own checkbox is written to the preferences and to the editor together.
    editor_->hideTagged = PreferenceKeys::hideTaggedTransactions.read(environment_.preferences);
    editor_->suggestMerchantBatch = PreferenceKeys::suggestMerchantBatch.read(environment_.preferences);
    // Looks up the host's callback at the time of the call and tolerates a host that gave none.
    editor_->dirtyChanged = [this](bool dirty) {
        if (host_.dirtyChanged) host_.dirtyChanged(dirty);
    };
    // The host's next may replace this editor, so it runs after the current event.
    editor_->next = [this] { runNext(); };

    auto* outer = new QVBoxLayout(this);
    // Room for the rounded outline drawn over the editor's edge.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    // Names wrap, breaking a word longer than a line: none widens the editor.
    sourceLine_ = nameLabel("", TextStyle::caption2, body);
    makeSecondary(sourceLine_);
    column->addWidget(sourceLine_);
    tabs_ = new AccentTabs("Inspector", AccentTabs::titled(InspectorModel::tabs()), body);
    column->addWidget(tabs_);
    pages_ = new QStackedWidget(body);
    // The pages must be added in the order of InspectorModel::tabs(), because render() uses a
    // title's position in that list as the page index. Swapping two lines here would show the
    // wrong page under a tab.
    pages_->addWidget(buildDetails());
    pages_->addWidget(buildTagsTax());
    pages_->addWidget(buildGST());
    pages_->addWidget(buildEvidence());
    column->addWidget(pages_);
    column->addWidget(buildMore());
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(buildBar());

    // The chosen tab is view state, not part of the record, so it is set directly and redrawn
    // without going through edit() and its dirty report.
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) {
        editor_->tab = value.toStdString();
        render();
    });
    // The shortcut answers while the focus is inside this widget, so several inspectors don't
    // compete for it. It also needs the More section to be open, matching the visibility of the
    // Work button that does the same.
    auto* work = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), this);
    work->setContext(Qt::WidgetWithChildrenShortcut);
    connect(work, &QShortcut::activated, this, [this] {
        if (more_->isChecked()) act([](TransactionEditor& e) { e.quick(QuickAction::work); });
    });
    // Any change of the library ends in follow(), which lets the editor rebase its draft on the
    // newer record before the redraw.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &TransactionInspector::follow);
    render();
    noDefaultButtons();
    addRoundedOutline(this, 10);
}

// A QPushButton inside a QDialog is auto-default unless told otherwise and could then be triggered
// by Return in a text field. The search covers just the buttons that exist at the time of the
// call, so renderEvidence() and renderRules() call this again after making new ones.
void TransactionInspector::noDefaultButtons() {
    // None of the editor's buttons answers Return in the window that hosts it.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
}

TransactionInspector::~TransactionInspector() = default;

// Creates the header with empty labels; the merchant, date and amount are written by render(). The
// pixmap is asked for at the device pixel ratio so that it stays sharp on a high-density screen.
QWidget* TransactionInspector::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(header);
    icon->setPixmap(SymbolIcons::pixmap("building.2.crop.circle", 34, BrandTheme::accent(), devicePixelRatioF()));
    row->addWidget(icon);
    auto* titles = new QVBoxLayout;
    merchantTitle_ = nameLabel("", TextStyle::headline, header, 2);
    merchantTitle_->setWordWrap(true);
    dateLine_ = secondary("", TextStyle::caption, header);
    titles->addWidget(merchantTitle_);
    titles->addWidget(dateLine_);
    row->addLayout(titles, 1);
    amount_ = styledLabel("", TextStyle::body, header, QFont::Bold);
    row->addWidget(amount_);
    return header;
}

// Builds the Details controls and connects them to the draft. Handlers on signals that also fire
// for changes made by code, such as currentIndexChanged, textChanged and toggled, check rendering_
// first. The textEdited handlers need no such check, as that signal comes from typing alone.
QWidget* TransactionInspector::buildDetails() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(secondary("Original bank description", TextStyle::caption, page));
    description_ = nameLabel("", TextStyle::body, page);
    description_->setWordWrap(true);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(description_);
    account_ = nameLabel("", TextStyle::body, page);
    column->addWidget(account_);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(styledLabel("Owner / financial source", TextStyle::body, page));
    source_ = compactPicker(QStringLiteral("Owner / financial source"), page);
    sourceRow->addWidget(source_, 1);
    column->addLayout(sourceRow);
    merchant_ = field(QStringLiteral("Clean merchant"), page);
    column->addWidget(merchant_);
    category_ = field(QStringLiteral("Category"), page);
    column->addWidget(category_);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(styledLabel("Transaction type", TextStyle::body, page));
    kind_ = enumPicker<TransactionKind>(QStringLiteral("Transaction type"), page);
    kindRow->addWidget(kind_, 1);
    column->addLayout(kindRow);
    column->addWidget(styledLabel("Notes", TextStyle::body, page, QFont::Bold));
    notes_ = new QPlainTextEdit(page);
    notes_->setFixedHeight(90);
    notes_->setAccessibleName(QStringLiteral("Notes"));
    column->addWidget(notes_);

    // The whole block is one widget so that render() can show or hide it at once, depending on
    // whether the transaction names another one it may duplicate.
    duplicate_ = new QWidget(page);
    auto* duplicate = new QVBoxLayout(duplicate_);
    duplicate->setContentsMargins(0, 0, 0, 0);
    auto* chipRow = new QHBoxLayout;
    chipRow->addWidget(new Chip("Possible duplicate", BrandTheme::warning(), duplicate_));
    chipRow->addStretch(1);
    duplicate->addLayout(chipRow);
    duplicateID_ = secondary("", TextStyle::caption2, duplicate_);
    duplicate->addWidget(duplicateID_);
    const std::pair<const char*, DuplicateChoice> choices[] = {{"Keep both — resolve warning", DuplicateChoice::keepBoth},
                                                               {"Keep earlier — exclude this", DuplicateChoice::keepEarlier},
                                                               {"Keep this — exclude earlier", DuplicateChoice::keepThis}};
    // The choices are steps on the library rather than edits of the draft, hence act(). The
    // capture copies the choice under a new name because a structured binding can't be captured by
    // its own name before C++20.
    for (const auto& [title, choice] : choices) {
        auto* button = new QPushButton(QString::fromUtf8(title), duplicate_);
        connect(button, &QPushButton::clicked, this,
                [this, c = choice] { act([c](TransactionEditor& e) { e.resolveDuplicate(c); }); });
        duplicate->addWidget(button);
    }
    column->addWidget(duplicate_);
    excluded_ = new QCheckBox(QStringLiteral("Exclude from active reports"), page);
    column->addWidget(excluded_);

    connect(source_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (rendering_) return;
        const QVariant id = source_->itemData(index);
        std::optional<UUID> sourceID;
        // The "Unassigned" entry carries an invalid QVariant, so sourceID stays empty and the
        // draft loses its source. For the other entries the data is the id's text, parsed back
        // here.
        if (id.isValid()) sourceID = UUID::parse(id.toString().toStdString());
        edit([sourceID](TransactionEditor& e) { e.setSource(sourceID); });
    });
    connect(merchant_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([t = text.toStdString()](TransactionEditor& e) { e.draft.merchant = t; }); });
    connect(category_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([t = text.toStdString()](TransactionEditor& e) { e.draft.category = t; }); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (rendering_) return;
        const auto kind = enumFromText<TransactionKind>(kind_->currentData().toString().toStdString());
        // Text that matches no enum value gives nothing, and the draft then keeps its kind.
        if (kind) edit([k = *kind](TransactionEditor& e) { e.draft.kind = k; });
    });
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (rendering_) return;
        edit([t = notes_->toPlainText().toStdString()](TransactionEditor& e) { e.draft.notes = t; });
    });
    connect(excluded_, &QCheckBox::toggled, this, [this](bool on) {
        if (!rendering_) edit([on](TransactionEditor& e) { e.draft.excluded = on; });
    });
    return page;
}

// Builds the tags, the work allocation and the tax settings. The slider, the percentage box, the
// preset buttons and the amount field are four ways to set one number, the draft's workPercent;
// after each of them render() brings the others in line.
QWidget* TransactionInspector::buildTagsTax() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(styledLabel("Tags", TextStyle::headline, page));
    tags_ = new TagEntryField(environment_.store, "Tax, Equipment…", page);
    column->addWidget(tags_);
    // Long tags wrap onto further lines of chips; they never push the fields below off the tab.
    chips_ = new QWidget(page);
    new FlowLayout(chips_);
    column->addWidget(chips_);

    auto* work = new QVBoxLayout;
    work->setSpacing(10);
    work->addWidget(styledLabel("Work allocation", TextStyle::headline, page));
    auto* workRow = new QHBoxLayout;
    workRow->setSpacing(12);
    workSlider_ = new QSlider(Qt::Horizontal, page);
    workSlider_->setRange(0, 100);
    workSlider_->setMaximumWidth(180);
    workSlider_->setAccessibleName(QStringLiteral("Work allocation"));
    workRow->addWidget(workSlider_);
    // The number field and its stepper are one spin box. What is typed counts when it is
    // committed (Return or leaving the field), taken whole or refused with its sentence.
    workPercent_ = new WholeNumberBox(page);
    // Without keyboard tracking, valueChanged waits until the entry is committed. Typing 75
    // therefore doesn't pass through 7 on the way and move the slider and the amount with it.
    workPercent_->setKeyboardTracking(false);
    workPercent_->setRange(0, 100);
    workPercent_->setAlignment(Qt::AlignRight);
    workPercent_->setAccessibleName(QStringLiteral("Work use percentage"));
    workPercent_->setFixedWidth(64);
    auto* tight = new QHBoxLayout;
    tight->setSpacing(4);
    tight->addWidget(workPercent_);
    tight->addWidget(styledLabel("%", TextStyle::body, page));
    workRow->addLayout(tight);
    workRow->addStretch(1);
    work->addLayout(workRow);
    auto* presets = new QHBoxLayout;
    presets->setSpacing(6);
    for (const int percent : {0, 25, 50, 75, 100}) {
        auto* button = new QPushButton(QString::number(percent) + QStringLiteral("%"), page);
        button->setFixedWidth(52);
        connect(button, &QPushButton::clicked, this,
                [this, percent] { edit([percent](TransactionEditor& e) { e.setWorkPercent(percent); }); });
        presets->addWidget(button);
    }
    presets->addStretch(1);
    work->addLayout(presets);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(secondary("Work-related amount", TextStyle::body, page));
    amountRow->addStretch(1);
    workAmount_ = field(QStringLiteral("Amount"), page, 110);
    workAmount_->setAccessibleName(QStringLiteral("Work-related amount"));
    amountRow->addWidget(workAmount_);
    work->addLayout(amountRow);
    column->addLayout(work);
    column->addWidget(divider(page));

    auto* tax = new QVBoxLayout;
    tax->setSpacing(10);
    tax->addWidget(styledLabel("Tax settings", TextStyle::headline, page));
    atoCategory_ = field(QStringLiteral("ATO category"), page);
    tax->addWidget(atoCategory_);
    auto* reimbursedRow = new QHBoxLayout;
    reimbursedRow->addWidget(secondary("Reimbursed amount", TextStyle::body, page));
    reimbursedRow->addStretch(1);
    reimbursement_ = field(QStringLiteral("Amount"), page, 110);
    reimbursement_->setAccessibleName(QStringLiteral("Reimbursed amount"));
    reimbursedRow->addWidget(reimbursement_);
    tax->addLayout(reimbursedRow);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(styledLabel("Status", TextStyle::body, page));
    status_ = compactPicker(QStringLiteral("Status"), page);
    for (const TaxStatus status : allCases<TaxStatus>())
        status_->addItem(qs(TransactionsModel::statusLabel(status)), qs(std::string(enumText(status))));
    statusRow->addWidget(status_, 1);
    tax->addLayout(statusRow);
    tax->addWidget(styledLabel("Checked", TextStyle::subheadline, page, QFont::Bold));
    auto* checks = new QHBoxLayout;
    checks->setSpacing(12);
    // Each row gives a checkbox title, its tooltip, the draft field it sets and the member that
    // will hold the widget. A further check needs a row here and a matching setChecked in
    // render().
    const std::tuple<const char*, const char*, std::optional<bool> Transaction::*, QCheckBox**> marks[] = {
        {"Work use", "Work allocation checked", &Transaction::allocationChecked, &workChecked_},
        {"Asset", "Asset treatment checked", &Transaction::assetChecked, &assetChecked_},
        {"Evidence", "Evidence status checked", &Transaction::evidenceChecked, &evidenceChecked_}};
    for (const auto& [title, help, member, slot] : marks) {
        auto* box = new QCheckBox(QString::fromUtf8(title), page);
        box->setToolTip(QString::fromUtf8(help));
        box->setFont(styledFont(TextStyle::callout));
        *slot = box;
        // The field is an optional bool. The first click gives it a value, and clearing the box
        // later stores false rather than nothing, although render() draws both as unchecked.
        connect(box, &QCheckBox::toggled, this, [this, m = member](bool on) {
            if (!rendering_) edit([m, on](TransactionEditor& e) { e.draft.*m = on; });
        });
        checks->addWidget(box);
    }
    checks->addStretch(1);
    tax->addLayout(checks);
    auto* claimRow = new QHBoxLayout;
    claimRow->addWidget(secondary("Potential claim", TextStyle::body, page));
    claimRow->addStretch(1);
    claim_ = styledLabel("", TextStyle::title3, page, QFont::Bold);
    claimRow->addWidget(claim_);
    tax->addLayout(claimRow);
    column->addLayout(tax);

    connect(tags_, &TagEntryField::textEdited, this,
            [this](const QString& text) { edit([t = text.toStdString()](TransactionEditor& e) { e.tags = t; }); });
    // The slider's signal also fires when render() moves it to a new value, so the flag check is
    // what stops a redraw from setting the percentage again.
    connect(workSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (!rendering_) edit([value](TransactionEditor& e) { e.setWorkAllocation(value); });
    });
    // Covers the stepper and a committed entry within the range. An entry such as 150 doesn't
    // change the box's value, so it gives no signal here and reaches the editor through
    // editingFinished below.
    connect(workPercent_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!rendering_) edit([value](TransactionEditor& e) { e.setWorkPercent(value); });
    });
    // The typed text is taken before the checks, so it is used up even when it is then ignored and
    // can't be applied by a later commit. With 40 typed, the editor gets 40 from valueChanged and
    // the text "40" here, which agree. With 150 typed, just the text arrives, and the editor
    // refuses it with its sentence. A cleared field changes nothing.
    connect(workPercent_, &QSpinBox::editingFinished, this, [this] {
        const std::optional<QString> typed = static_cast<WholeNumberBox*>(workPercent_)->takeTyped();
        if (!typed || typed->isEmpty() || rendering_) return;
        edit([text = typed->toStdString()](TransactionEditor& e) { e.setWorkPercentText(text); });
    });
    // The amount's text is derived from the percentage, so it applies when editing ends.
    connect(workAmount_, &QLineEdit::editingFinished, this, [this] {
        const std::string text = workAmount_->text().toStdString();
        // The modified mark must be cleared before edit(). Return leaves the focus in the field,
        // and render() keeps the text of a field that is both focused and modified, so the text
        // derived from the new percentage would otherwise not appear.
        workAmount_->setModified(false);
        edit([text](TransactionEditor& e) { e.setWorkAmount(text); });
    });
    connect(atoCategory_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([t = text.toStdString()](TransactionEditor& e) { e.draft.atoCategory = t; }); });
    // The reimbursed amount stays plain text while it is typed, so half an entry such as "12."
    // isn't reformatted under the cursor. The editor turns it into a number when it saves.
    connect(reimbursement_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([t = text.toStdString()](TransactionEditor& e) { e.reimbursement = t; }); });
    connect(status_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (rendering_) return;
        const auto status = enumFromText<TaxStatus>(status_->currentData().toString().toStdString());
        if (status) edit([s = *status](TransactionEditor& e) { e.draft.tax = s; });
    });
    return page;
}

// Builds the GST tab. Its type picker and the one on the Details tab both write the draft's kind,
// and render() sets both, so a change on one tab shows on the other.
QWidget* TransactionInspector::buildGST() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(styledLabel("Business / GST", TextStyle::headline, page));
    column->addWidget(secondary("Bank amount is the total paid, including any GST. For GST transactions, the included GST "
                                "is calculated from that total; it is never added on top.",
                                TextStyle::caption, page));
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(styledLabel("Type", TextStyle::body, page));
    gstKind_ = enumPicker<TransactionKind>(QStringLiteral("Type"), page);
    kindRow->addWidget(gstKind_, 1);
    column->addLayout(kindRow);
    auto* treatmentRow = new QHBoxLayout;
    treatmentRow->addWidget(styledLabel("GST treatment", TextStyle::body, page));
    treatment_ = enumPicker<GSTTreatment>(QStringLiteral("GST treatment"), page);
    treatmentRow->addWidget(treatment_, 1);
    column->addLayout(treatmentRow);
    // An empty field is a meaningful value: it says that no actual GST was entered and the
    // inferred one applies. The line below the field shows which of the two is in use.
    gst_ = field(QStringLiteral("Actual GST (blank = inferred)"), page);
    column->addWidget(gst_);
    gstLine_ = secondary("", TextStyle::caption, page);
    column->addWidget(gstLine_);
    auto* businessRow = new QHBoxLayout;
    businessLabel_ = styledLabel("", TextStyle::body, page);
    business_ = new QSpinBox(page);
    business_->setRange(0, 100);
    business_->setAccessibleName(QStringLiteral("Business use"));
    businessRow->addWidget(businessLabel_);
    businessRow->addStretch(1);
    businessRow->addWidget(business_);
    column->addLayout(businessRow);
    gstConfirmed_ = new QCheckBox(QStringLiteral("GST value checked"), page);
    taxInvoice_ = new QCheckBox(QStringLiteral("Tax invoice verified"), page);
    column->addWidget(gstConfirmed_);
    column->addWidget(taxInvoice_);

    connect(gstKind_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (rendering_) return;
        const auto kind = enumFromText<TransactionKind>(gstKind_->currentData().toString().toStdString());
        if (kind) edit([k = *kind](TransactionEditor& e) { e.draft.kind = k; });
    });
    connect(treatment_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (rendering_) return;
        const auto gst = enumFromText<GSTTreatment>(treatment_->currentData().toString().toStdString());
        if (gst) edit([g = *gst](TransactionEditor& e) { e.draft.gst = g; });
    });
    connect(gst_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([t = text.toStdString()](TransactionEditor& e) { e.gstText = t; }); });
    // This box keeps the default keyboard tracking, unlike the work percentage. Typing 75 into a
    // cleared box thus stores 7 first and then 75, and the label follows along.
    connect(business_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!rendering_) edit([value](TransactionEditor& e) { e.draft.businessPercent = value; });
    });
    connect(gstConfirmed_, &QCheckBox::toggled, this, [this](bool on) {
        if (!rendering_) edit([on](TransactionEditor& e) { e.draft.gstConfirmed = on; });
    });
    connect(taxInvoice_, &QCheckBox::toggled, this, [this](bool on) {
        if (!rendering_) edit([on](TransactionEditor& e) { e.draft.taxInvoice = on; });
    });
    return page;
}

// Makes the fixed parts of the Evidence tab; the receipt rows go into receipts_ later, from
// renderEvidence().
QWidget* TransactionInspector::buildEvidence() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* attach = new QPushButton(QStringLiteral("Attach receipt or PDF…"), page);
    auto* attachRow = new QHBoxLayout;
    attachRow->addWidget(attach);
    attachRow->addStretch(1);
    column->addLayout(attachRow);
    receipts_ = new QVBoxLayout;
    receipts_->setSpacing(12);
    column->addLayout(receipts_);
    noEvidence_ = secondary("No evidence attached.", TextStyle::body, page);
    column->addWidget(noEvidence_);
    // The id is read at the click, not when the button is made, so it names the record the editor
    // holds then. No row is added here: a newly attached receipt shows up when a later render
    // finds it on the transaction.
    connect(attach, &QPushButton::clicked, this, [this] { environment_.store.chooseReceipts(editor_->transaction().id); });
    return page;
}

// Builds the collapsed section with the less common steps. The rules and the history inside it
// depend on the library and are filled by render() while the section is open, which spares that
// work for a closed one.
QWidget* TransactionInspector::buildMore() {
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(disclosure(QStringLiteral("More actions and history"), more_, group));
    moreContent_ = new QWidget(group);
    moreContent_->hide();
    auto* content = new QVBoxLayout(moreContent_);
    content->setContentsMargins(12, 0, 0, 0);
    content->setSpacing(10);
    content->addWidget(
        secondary("Apply a tag to finish sorting. With Hide tagged on, it disappears automatically.", TextStyle::caption, moreContent_));
    // In a checkbox or button text a single & marks the next letter as a shortcut key, so a
    // visible one is written twice.
    suggestToggle_ = new QCheckBox(QStringLiteral("Suggest applying tags && status to this merchant"), moreContent_);
    suggestToggle_->setFont(styledFont(TextStyle::caption));
    content->addWidget(suggestToggle_);
    // The callback is copied into the connection, which matters because this lambda and its
    // arguments are gone once the section has been built.
    const auto addButton = [&](const QString& title, const std::function<void()>& run) {
        auto* button = new QPushButton(title, moreContent_);
        connect(button, &QPushButton::clicked, this, run);
        return button;
    };
    auto* proposeRow = new QHBoxLayout;
    proposeRow->addWidget(addButton(QStringLiteral("Apply tags && status to merchant…"),
                                    [this] { act([](TransactionEditor& e) { e.proposeForMerchant(); }); }));
    proposeRow->addStretch(1);
    content->addLayout(proposeRow);
    content->addWidget(disclosure(QStringLiteral("Transaction history"), historyToggle_, moreContent_));
    historyContent_ = new QWidget(moreContent_);
    historyContent_->hide();
    history_ = new QVBoxLayout(historyContent_);
    history_->setContentsMargins(12, 0, 0, 0);
    content->addWidget(historyContent_);
    content->addWidget(styledLabel("Quick actions", TextStyle::headline, moreContent_));
    const auto quickRow = [&](const QString& a, QuickAction qa, const QString& b, QuickAction qb) {
        auto* row = new QHBoxLayout;
        row->addWidget(addButton(a, [this, qa] { act([qa](TransactionEditor& e) { e.quick(qa); }); }));
        row->addWidget(addButton(b, [this, qb] { act([qb](TransactionEditor& e) { e.quick(qb); }); }));
        row->addStretch(1);
        content->addLayout(row);
    };
    quickRow(QStringLiteral("Work"), QuickAction::work, QStringLiteral("Personal"), QuickAction::personal);
    quickRow(QStringLiteral("Needs evidence"), QuickAction::needsEvidence, QStringLiteral("Accountant"), QuickAction::accountant);
    auto* splitRow = new QHBoxLayout;
    splitRow->addWidget(addButton(QStringLiteral("Split transaction…"), [this] { openSplit(); }));
    splitRow->addWidget(addButton(QStringLiteral("Create asset record"),
                                  [this] { act([](TransactionEditor& e) { e.createAsset(); }); }));
    splitRow->addStretch(1);
    content->addLayout(splitRow);
    rules_ = new QVBoxLayout;
    content->addLayout(rules_);
    column->addWidget(moreContent_);

    // While the section is closed render() skips its rules and history, so opening it needs a
    // redraw or it would show what was there before.
    connect(more_, &QToolButton::toggled, this, [this](bool open) {
        moreContent_->setVisible(open);
        render();
    });
    connect(historyToggle_, &QToolButton::toggled, this, [this](bool open) {
        historyContent_->setVisible(open);
        // Marks the shown history as out of date. renderHistory() returns early when the revision
        // is the one it last drew, and the reset makes a newly opened list build itself
        // regardless; on closing it returns at once, as the toggle is off.
        historyRevision_ = -1;
        renderHistory();
    });
    connect(suggestToggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (rendering_) return;
        // The choice is stored for inspectors opened later and also set on this editor, which read
        // the preference at its creation. It isn't part of the record and doesn't make the draft
        // dirty.
        environment_.preferences.setFlag(PreferenceKeys::suggestMerchantBatch.key, on);
        editor_->suggestMerchantBatch = on;
    });
    return group;
}

// The bar sits below the scroll area, so the save buttons and the failure line stay in view
// however far the tabs are scrolled.
QWidget* TransactionInspector::buildBar() {
    auto* bar = new QFrame(this);
    bar->setAutoFillBackground(true);
    bar->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(12, 8, 12, 12);
    failure_ = failureLine(TextStyle::caption, bar);
    column->addWidget(failure_);
    auto* row = new QHBoxLayout;
    save_ = new QPushButton(QStringLiteral("Save"), bar);
    saveNext_ = new QPushButton(QStringLiteral("Save && next"), bar);
    saved_ = styledLabel("", TextStyle::caption, bar);
    QPalette sage = saved_->palette();
    sage.setColor(QPalette::WindowText, BrandTheme::sage());
    saved_->setPalette(sage);
    done_ = new QPushButton(QStringLiteral("Done"), bar);
    row->addWidget(save_);
    row->addWidget(saveNext_);
    row->addWidget(saved_);
    row->addStretch(1);
    row->addWidget(done_);
    column->addLayout(row);
    // The first argument asks to move on to the next transaction, the second allows the offer to
    // tag the whole merchant. Both buttons allow the offer; the save made while closing passes
    // false for both.
    connect(save_, &QPushButton::clicked, this, [this] { act([](TransactionEditor& e) { e.save(false, true); }); });
    connect(saveNext_, &QPushButton::clicked, this, [this] { act([](TransactionEditor& e) { e.save(true, true); }); });
    connect(done_, &QPushButton::clicked, this, &TransactionInspector::done);
    return bar;
}

// For changes that stay in the draft. The order matters: reportDirty() clears the "Saved" message
// once the draft differs, and render() then draws the outcome. A step that stores something
// belongs in act(), because the host may remove this widget in response and the lines after the
// change would touch a destroyed object.
void TransactionInspector::edit(const std::function<void(TransactionEditor&)>& change) {
    change(*editor_);
    editor_->reportDirty();
    render();
}

// Runs a step that may store, and so may notify the host, which can delete this inspector before
// the step returns. The QPointer turns null in that case and nothing more is touched. Otherwise
// the stored record is taken over first, and a proposal the step left in the editor is then
// opened, unless a sheet is already showing.
void TransactionInspector::act(const std::function<void(TransactionEditor&)>& action) {
    QPointer<TransactionInspector> alive(this);
    action(*editor_);
    if (!alive) return;
    follow();
    if (editor_->merchantProposal && !proposal_) openProposal();
}

// Brings the editor up to the library's value of its record and redraws. A record that is no
// longer in the library leaves the editor with what it has, so typed text isn't lost. The pointer
// goes into the library's own list and is used at once, not kept.
void TransactionInspector::follow() {
    const Transaction* stored = environment_.store.data().transactions.find_if(
        [&](const Transaction& t) { return t.id == editor_->transaction().id; });
    if (stored) {
        editor_->pass(*stored);
        // An outside change may have made the draft clean or dirty again.
        if (!rendering_) editor_->reportDirty();
    }
    render();
}

// Defers the host's callback to the event loop, so that the click handler which asked for it has
// returned before the host may delete this view. The callback is checked again when the timer
// fires, since both the view and the host's function may be gone by then.
void TransactionInspector::runNext() {
    if (!host_.next) return;
    QPointer<TransactionInspector> alive(this);
    QTimer::singleShot(0, this, [alive] {
        if (alive && alive->host_.next) alive->host_.next();
    });
}

// Copies the editor into all the widgets; nothing flows the other way. The flag makes a nested
// call return at once and mutes the handlers on signals that code can trigger too. Fixed facts
// such as the title, the date and the bank description come from the transaction `t`, while
// editable controls show the draft `d`.
void TransactionInspector::render() {
    if (rendering_) return;
    rendering_ = true;
    const TransactionEditor& e = *editor_;
    const Transaction& t = e.transaction();
    const Transaction& d = e.draft;
    const AppData& data = environment_.store.data();

    merchantTitle_->setText(qs(t.merchant));
    dateLine_->setText(qs(Day::text(t.source.date)));
    amount_->setText(qs(InspectorModel::headerAmount(t)));
    sourceLine_->setText(qs(InspectorModel::sourceLine(t)));
    const std::string tab = InspectorModel::shownTab(e.tab);
    tabs_->setSelection(e.tab);
    const auto& titles = InspectorModel::tabs();
    // shownTab() maps an unknown title to Evidence, so the search finds an entry and the index is
    // one of the pages.
    pages_->setCurrentIndex(static_cast<int>(std::find(titles.begin(), titles.end(), tab) - titles.begin()));

    // Details
    description_->setText(qs(t.source.description));
    account_->setText(qs("Original account: " + t.source.account));
    {
        // The list depends on the workflow and the row's currency and is rebuilt on each render.
        // Clearing and filling it would emit index changes, which the blocker holds back. An
        // assigned source that isn't in the list is shown as the first entry, "Unassigned", but
        // with the signals blocked the id in the draft stays as it was.
        const QSignalBlocker quiet(source_);
        source_->clear();
        for (const auto& entry : InspectorModel::sourceEntries(data.workflowOrDefault(), d.currency))
            source_->addItem(qs(entry.label), entry.id ? QVariant(qs(entry.id->text())) : QVariant());
        const int index = d.financialSourceID ? source_->findData(qs(d.financialSourceID->text())) : 0;
        source_->setCurrentIndex(index >= 0 ? index : 0);
    }
    setText(merchant_, d.merchant);
    setText(category_, d.category);
    setCombo(kind_, qs(std::string(enumText(d.kind))));
    // setPlainText() puts the cursor at the start and drops the undo history, so it is called just
    // when the editor's notes differ from what is shown.
    if (notes_->toPlainText().toStdString() != d.notes) notes_->setPlainText(qs(d.notes));
    // The warning follows the record, not the draft, because it is resolved by a library step and
    // not by editing a field.
    duplicate_->setVisible(t.duplicateOf.has_value());
    if (t.duplicateOf) duplicateID_->setText(qs(t.duplicateOf->text()).toUpper());
    excluded_->setChecked(d.excluded);

    // Tags & Tax
    if (tags_->text() != e.tags) tags_->setText(e.tags);
    renderChips();
    // The slider and the box are set from the same number. Both emit valueChanged when it differs
    // from what they show, which the handlers ignore during a render.
    workSlider_->setValue(static_cast<int>(d.workPercent));
    workPercent_->setValue(static_cast<int>(d.workPercent));
    // Leaves the text alone while the user is in the middle of typing an amount and replaces it in
    // all other cases. For a bank amount of -80.00 at 25 percent the derived text is "20.00", as
    // the share is taken from the absolute amount.
    if (!workAmount_->hasFocus() || !workAmount_->isModified()) workAmount_->setText(qs(InspectorModel::workAmountText(d)));
    setText(atoCategory_, d.atoCategory);
    setText(reimbursement_, e.reimbursement);
    setCombo(status_, qs(std::string(enumText(d.tax))));
    // A check that hasn't been answered yet has no value and is drawn as unchecked. Drawing it
    // doesn't store false, since the toggled handler is muted.
    workChecked_->setChecked(d.allocationChecked.value_or(false));
    assetChecked_->setChecked(d.assetChecked.value_or(false));
    evidenceChecked_->setChecked(d.evidenceChecked.value_or(false));
    claim_->setText(qs(InspectorModel::potentialClaim(d)));

    // GST
    setCombo(gstKind_, qs(std::string(enumText(d.kind))));
    setCombo(treatment_, qs(std::string(enumText(d.gst))));
    setText(gst_, e.gstText);
    gstLine_->setText(qs(InspectorModel::gstLine(d)));
    businessLabel_->setText(QStringLiteral("Business use  ") + QString::number(d.businessPercent) + QStringLiteral("%"));
    business_->setValue(static_cast<int>(d.businessPercent));
    gstConfirmed_->setChecked(d.gstConfirmed);
    taxInvoice_->setChecked(d.taxInvoice);

    renderEvidence();
    suggestToggle_->setChecked(e.suggestMerchantBatch);
    // Rules and history are hidden while the section is closed, and render() runs on each
    // keystroke, so they are left out until they can be seen.
    if (more_->isChecked()) {
        renderRules();
        renderHistory();
    }

    saved_->setText(qs(e.savedMessage));
    failure_->setText(qs(e.failure));
    failure_->setVisible(!e.failure.empty());
    // This line must be reached on each way out of the function. A return added above it would
    // leave the flag set, and from then on redraws would stop and the handlers that check the flag
    // would ignore the user.
    rendering_ = false;
}

// Rebuilds the chips from the tag text as it is typed. A layout item doesn't own its widget, so
// both are deleted: the item alone would leave the old chip on screen.
void TransactionInspector::renderChips() {
    QLayout* row = chips_->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& name : InspectorModel::chips(editor_->tags)) row->addWidget(new Chip(name, BrandTheme::accent(), chips_));
}

void TransactionInspector::renderEvidence() {
    const AppData& data = environment_.store.data();
    const Transaction& t = editor_->transaction();
    noEvidence_->setVisible(t.receiptIDs.empty());
    const auto receipts = InspectorModel::evidence(data, t);
    std::vector<UUID> ids;
    for (const Receipt* r : receipts) ids.push_back(r->id);
    // Typing renders the view again and again, and this check keeps the receipt rows and their
    // buttons through it. The revision is compared as well as the ids because a receipt can change
    // its name or GST while the list of ids stays the same.
    if (ids == shownReceipts_ && receiptsRevision_ == environment_.store.dataRevision()) return;
    shownReceipts_ = ids;
    receiptsRevision_ = environment_.store.dataRevision();
    while (QLayoutItem* item = receipts_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Receipt* receipt : receipts) {
        auto* row = new QWidget(this);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(styledLabel(receipt->filename, TextStyle::body, row, QFont::Bold));
        column->addWidget(styledLabel(receipt->merchant, TextStyle::caption, row));
        auto* buttons = new QHBoxLayout;
        auto* open = new QPushButton(QStringLiteral("Open original"), row);
        // The path is copied into the handler. The receipt pointer leads into the library's data
        // and may no longer be valid when the button is clicked.
        connect(open, &QPushButton::clicked, this, [this, path = receipt->storedPath] {
            // Stored paths come from backups and handoffs too: only the checked opener may open them.
            if (const auto refusal = openOriginal(environment_.desktop, environment_.store.root(), path)) {
                // A refusal comes back as a sentence and is shown both in this editor's line and
                // through the store. The redraw is needed because nothing in the library changed
                // that would cause one.
                editor_->failure = *refusal;
                environment_.store.setError(*refusal);
                render();
            }
        });
        buttons->addWidget(open);
        // A receipt without GST gives no title and so gets no button. The amount is labelled in
        // the transaction's currency, not in one of the receipt's own.
        if (const auto title = InspectorModel::receiptGSTTitle(*receipt, t.currency)) {
            auto* use = new QPushButton(qs(*title), row);
            // Filling in the receipt's GST is a draft edit that still has to be saved, hence
            // edit() and not act(). The handler holds its own copy of the receipt, which stays
            // valid through later library changes.
            connect(use, &QPushButton::clicked, this,
                    [this, r = *receipt] { edit([r](TransactionEditor& e) { e.useReceiptGST(r); }); });
            buttons->addWidget(use);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
        receipts_->addWidget(row);
    }
    noDefaultButtons();
}

// Draws the audit events of this record, newest first as history() returns them. A closed list
// costs nothing, and an open one is rebuilt when the library's revision has moved on since it was
// last drawn.
void TransactionInspector::renderHistory() {
    if (!historyToggle_->isChecked()) return;
    if (historyRevision_ == environment_.store.dataRevision()) return;
    historyRevision_ = environment_.store.dataRevision();
    while (QLayoutItem* item = history_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AuditEvent& event : editor_->history()) {
        auto* entry = new QWidget(historyContent_);
        entry->setObjectName(QStringLiteral("historyEntry"));
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* action = styledLabel(event.action, TextStyle::body, entry);
        action->setObjectName(QStringLiteral("historyAction"));
        column->addWidget(action);
        // Qt counts in milliseconds, so 90 seconds become 90000. The date is taken after the
        // change to local time: an event late in the evening in UTC can fall on the next day for
        // the user.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(event.date.unixSeconds() * 1000));
        column->addWidget(styledLabel(QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat).toStdString(),
                                      TextStyle::caption, entry));
        QToolButton* changes = nullptr;
        column->addWidget(disclosure(QStringLiteral("Changes"), changes, entry));
        // The before and after values start hidden under their own "Changes" toggle. The toggle is
        // connected straight to the label, so opening one doesn't need a redraw, but a rebuild of
        // the list closes it again.
        auto* text = styledLabel(event.before + "\n→\n" + event.after, TextStyle::caption, entry);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->hide();
        connect(changes, &QToolButton::toggled, text, &QWidget::setVisible);
        column->addWidget(text);
        history_->addWidget(entry);
    }
}

// Asks for the suggested rules that match the draft as it stands, not the stored record, so the
// offered buttons can change while the user edits.
void TransactionInspector::renderRules() {
    const auto rules = InspectorModel::suggestedRules(environment_.store.data(), editor_->draft);
    bool same = rules.size() == shownRules_.size();
    for (std::size_t i = 0; same && i < rules.size(); ++i) same = rules[i]->id == shownRules_[i]->id && rules[i]->name == shownRules_[i]->name;
    shownRules_ = rules;
    if (same && rules_->count() == static_cast<int>(rules.size())) return;
    while (QLayoutItem* item = rules_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Rule* rule : rules) {
        auto* button = new QPushButton(literal("Apply suggestion: " + rule->name), moreContent_);
        // The handler keeps a copy of the whole rule, because the pointer in the list leads into
        // library data that may change before the click.
        connect(button, &QPushButton::clicked, this, [this, r = *rule] { act([r](TransactionEditor& e) { e.applySuggestion(r); }); });
        rules_->addWidget(button);
    }
    noDefaultButtons();
}

// Opens the split sheet on this same editor, so its lines are saved together with the draft. A
// second request while a sheet is up does nothing.
void TransactionInspector::openSplit() {
    if (split_) return;
    split_ = AllocationView::sheet(environment_, *editor_, this);
    // The dialog itself sends this signal, so it is removed with deleteLater() once its handlers
    // have returned. follow() then shows what the sheet stored.
    connect(split_, &QDialog::finished, this, [this] {
        if (split_) split_->deleteLater();
        follow();
    });
    split_->open();
}

// Works on a copy of the proposal, so the sheet doesn't depend on what the editor does with its
// own. open() returns at once, and the answer arrives later through the two signals.
void TransactionInspector::openProposal() {
    const MerchantClassification proposal = *editor_->merchantProposal;
    auto* view = new MerchantClassificationView(environment_, proposal);
    proposal_ = MerchantClassificationView::sheet(view, this);
    // Both handlers run after this function has returned, so the flag they share lives on the heap
    // and goes away with them. `finished` comes for a confirmed and for a cancelled sheet alike;
    // the flag tells the editor which it was.
    auto cancelled = std::make_shared<bool>(false);
    connect(view, &MerchantClassificationView::cancelled, this, [cancelled] { *cancelled = true; });
    connect(proposal_, &QDialog::finished, this, [this, cancelled] {
        if (proposal_) proposal_->deleteLater();
        editor_->proposalFinished(*cancelled);
        follow();
    });
    proposal_->open();
}

// Done, and Escape when the host handles it no other way, both go through the question about
// unsaved changes.
void TransactionInspector::done() {
    requestClose([this] { closeEditor(); });
}

// Calls `close` at once when nothing is unsaved or when an earlier request was already settled.
// Otherwise it asks, and the answers count by position: 0 saves first, 1 discards, and anything
// else, including no answer, keeps the editor open. Changing the order of the titles means
// changing the comparisons below.
void TransactionInspector::requestClose(std::function<void()> close) {
    if (released_ || !editor_->isDirty()) {
        close();
        return;
    }
    const auto answer = environment_.store.panels().alert(
        Alert{InspectorModel::closeQuestion, "", {"Save and close", "Discard changes", "Keep editing"}, 2, 0});
    if (answer == std::size_t(0)) {
        bool saved = false;
        // Saves without moving to the next row and without the merchant offer, as a sheet would
        // have no editor left to belong to. If the save is refused, the window stays open with the
        // reason in the failure line.
        act([&](TransactionEditor& e) { saved = e.save(false, false); });
        if (!saved) return;
    } else if (answer == std::size_t(1)) {
        // Discarding leaves the draft untouched and just tells the host that nothing is pending.
        if (host_.dirtyChanged) host_.dirtyChanged(false);
    } else {
        return;
    }
    // From here on the question counts as answered. After a discard the draft is still dirty, so a
    // second close request from the window would otherwise ask again.
    released_ = true;
    close();
}

// A host with its own way of closing gets it called from the event loop, after the click or key
// event has ended, since it may delete this widget. The function is copied so that the call
// doesn't reach into host_. Without one, an enclosing dialog is rejected; in a window that isn't a
// dialog nothing happens.
void TransactionInspector::closeEditor() {
    if (host_.close) {
        const auto close = host_.close;
        QTimer::singleShot(0, this, close);
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->reject();
}

// Escape is handled here and not passed on. An enclosing QDialog would take it as a reject and
// close without asking about unsaved changes.
void TransactionInspector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (host_.escape)
            host_.escape();
        else
            done();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString TransactionInspector::headerAmountText() const { return amount_->text(); }
QString TransactionInspector::savedText() const { return saved_->text(); }
// Asks isHidden() rather than isVisible(), since the latter is also false while the surrounding
// window isn't on screen. A message that has been set can so be read from an inspector that was
// not shown yet.
QString TransactionInspector::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

// Compares the text as it was set, so a doubled & must be given doubled. Hidden buttons are found
// too, the first match wins, and no match gives null.
QAbstractButton* TransactionInspector::button(const QString& text) const {
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

std::vector<QString> TransactionInspector::chipTexts() const {
    std::vector<QString> out;
    for (Chip* chip : chips_->findChildren<Chip*>()) out.push_back(chip->text());
    return out;
}

// Finds the labels by the object name that renderHistory() gives them. The list is empty until the
// history has been opened once.
std::vector<QString> TransactionInspector::historyActions() const {
    std::vector<QString> out;
    for (QLabel* label : historyContent_->findChildren<QLabel*>(QStringLiteral("historyAction"))) out.push_back(label->text());
    return out;
}

// Starts hidden so that an empty line takes up no room; whoever sets the text also has to show the
// label, as render() does.
QLabel* failureLine(TextStyle style, QWidget* parent) {
    QLabel* label = styledLabel("", style, parent);
    label->setWordWrap(true);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, BrandTheme::critical());
    label->setPalette(red);
    label->hide();
    return label;
}

// A stand-alone placeholder with an icon and a title, centred by the stretches above and below. It
// needs no transaction and no editor.
QWidget* transactionUnavailable(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("transactionUnavailable"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcons::pixmap("doc", 40, view->palette().color(QPalette::PlaceholderText), view->devicePixelRatioF()));
    column->addWidget(icon);
    QLabel* title = styledLabel(unavailableTitle, TextStyle::title3, view, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addStretch(1);
    return view;
}

// ---- Split editor ----------------------------------------------------------------------

namespace SplitModel {

std::string title(const Transaction& t) { return "Split " + t.merchant; }

// States the target without its sign, because the lines of a split are positive: a payment of
// -4520 cents asks for allocations of 45.20.
std::string rule(const Transaction& t) {
    return "Allocations must equal " + Money::currency(std::llabs(t.source.amount), t.currency) +
           ". The original remains unchanged.";
}

// Adds whole cents, so the total is exact: 3000 and 1520 give 4520. An empty list gives a total of
// zero.
std::string allocated(const std::vector<Allocation>& lines, const std::string& currency) {
    std::int64_t total = 0;
    for (const auto& line : lines) total += line.amount;
    return "Allocated: " + Money::currency(total, currency);
}

// Turns the typed fields into one allocation. The amount is checked before anything is built, so
// zero or a negative value throws and leaves no half-made line. The percentage is taken as given,
// and keeping it from 0 to 100 is up to the caller. A fresh id keeps two lines with the same label
// and amount apart.
Allocation line(const std::string& label, const std::string& amountText, std::int64_t percent) {
    const std::int64_t cents = Money::parse(amountText);
    if (cents <= 0) throw AppError(positiveMessage);
    Allocation out;
    out.id = UUID::random();
    out.label = label;
    out.amount = cents;
    out.workPercent = percent;
    return out;
}

}  // namespace SplitModel

}  // namespace wexlet
