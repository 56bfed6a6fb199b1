/*
 * Edits one financial source in a sheet and saves it to the library as a single step. The sheet
 * works on a draft, source_, beside base_, the stored version the draft was last matched with.
 * Controls write their field to the draft at once, except the tags, which are read from their
 * entry when follow() or save() runs. When the library changes, follow() merges the stored version
 * into the draft and shows it again. save() hands a copy of the draft to SourceOwnership::apply(),
 * which also passes a new owner on to linked transactions and receipts.
 */
#include "settings/SourceEditor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/WrappingLabel.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

namespace wexlet {

namespace SourceOwnership {

const std::vector<std::string>& currencies() {
    static const std::vector<std::string> codes{"AUD", "CAD", "GBP", "USD"};
    return codes;
}

const std::vector<std::string>& colours() {
    static const std::vector<std::string> names{"blue", "green", "orange", "purple", "pink"};
    return names;
}

// Joins the tags for the entry field: groceries and fuel become "groceries, fuel", and no tags
// give an empty text. csvTags() reads the field back when the draft is merged or saved.
std::string tagsText(const FinancialSource& source) {
    std::string text;
    for (const std::string& tag : source.defaultTags) text += (text.empty() ? "" : ", ") + tag;
    return text;
}

// Ticking appends without looking for the id, so callers must report real changes only. Unticking
// removes every copy. The order can change: A, B becomes B, A after A is unticked and ticked
// again.
std::vector<UUID> toggled(std::vector<UUID> ids, const UUID& rule, bool on) {
    if (on) {
        ids.push_back(rule);
    } else {
        std::erase(ids, rule);
    }
    return ids;
}

// Adds the source when its id is not found, otherwise replaces it whole. The owner is then carried
// to its transactions and receipts in the same step, so source and records do not disagree about
// it in between.
void apply(AppData& library, const FinancialSource& source) {
    RecordList<FinancialSource>& sources = library.editWorkflow().sources;
    const auto at = sources.index_if([&](const FinancialSource& s) { return s.id == source.id; });
    if (at < 0)
        sources.push_back(source);
    else
        sources.set(std::size_t(at), source);
    // Only records whose owner differs are written, so an unchanged save leaves them shared.
    library.transactions.modify_if(
        [&](const Transaction& t) { return t.financialSourceID == source.id && t.ownerID != source.ownerID; },
        [&](Transaction& t) { t.ownerID = source.ownerID; });
    library.receipts.modify_if(
        [&](const Receipt& r) { return r.financialSourceID == source.id && r.ownerID != source.ownerID; },
        [&](Receipt& r) { r.ownerID = source.ownerID; });
}

// Names the fields that take part in the merge. The id is not among them, as all three versions
// share it. A new editable field has to be added here, or the merge will not know of it.
FinancialSource rebase(const FinancialSource& draft, const FinancialSource& base, const FinancialSource& stored) {
    using F = FinancialSource;
    return FormParts::rebased(draft, base, stored, &F::ownerID, &F::name, &F::type, &F::currency, &F::archived, &F::color,
                              &F::icon, &F::defaultTags, &F::defaultWorkspaceID, &F::defaultRuleIDs, &F::notes);
}

}  // namespace SourceOwnership

namespace {

// Returns null when the id is not stored. Callers copy the source or use the pointer straight away
// and do not keep it past the next library change.
const FinancialSource* storedSource(const AppData& library, const UUID& id) {
    return library.workflowOrDefault().sources.find_if([&](const FinancialSource& s) { return s.id == id; });
}

}  // namespace

SourceEditor::SourceEditor(LibraryEnvironment& environment, FinancialSource source, QWidget* window)
    : Sheet(window, QStringLiteral("sourceEditor")), environment_(environment), source_(std::move(source)) {
    const AppData& data = environment_.store.data();
    // base_ stays empty for a source not in the library. That later tells follow() that there is
    // nothing to merge, and lets save() add the source instead of refusing it as gone.
    if (const FinancialSource* stored = storedSource(data, source_.id)) base_ = *stored;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(styledLabel("Financial source", TextStyle::title2, this, QFont::Bold));
    header->addStretch(1);
    column->addLayout(header);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The handler uses save_, which is created further down; that works because textEdited comes
    // only from typing, after the constructor is done. An empty name keeps the save button off.
    const auto textField = [this, form](const char* label, std::string FinancialSource::* member) {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            source_.*member = text.toStdString();
            save_->setEnabled(!source_.name.empty());
        });
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    name_ = textField("Name", &FinancialSource::name);
    owner_ = new QComboBox(this);
    fitNamePicker(owner_);
    for (const OwnerEntity& owner : data.workflowOrDefault().owners) owner_->addItem(qs(owner.name), qs(owner.id.text()));
    connect(owner_, &QComboBox::activated, this, [this] {
        if (const auto id = UUID::parse(owner_->currentData().toString().toStdString())) source_.ownerID = *id;
    });
    form->addRow(QStringLiteral("Owner"), owner_);
    type_ = textField("Type (custom names allowed)", &FinancialSource::type);
    currency_ = FormParts::textPicker(SourceOwnership::currencies(), this);
    connect(currency_, &QComboBox::activated, this, [this] { source_.currency = currency_->currentText().toStdString(); });
    form->addRow(QStringLiteral("Currency"), currency_);
    icon_ = textField("Symbol name", &FinancialSource::icon);
    colour_ = FormParts::textPicker(SourceOwnership::colours(), this);
    connect(colour_, &QComboBox::activated, this, [this] { source_.color = colour_->currentText().toStdString(); });
    form->addRow(QStringLiteral("Colour"), colour_);
    tagEntry_ = new TagEntryField(environment_.store, "Suggested default tags", this);
    tags_ = tagEntry_->lineEdit();
    form->addRow(QStringLiteral("Suggested default tags"), tagEntry_);
    workspace_ = new QComboBox(this);
    fitNamePicker(workspace_);
    workspace_->addItem(QStringLiteral("None"));
    if (data.workspaces)
        for (const WorkspaceDefinition& workspace : *data.workspaces) workspace_->addItem(qs(workspace.name), qs(workspace.id.text()));
    connect(workspace_, &QComboBox::activated, this, [this](int index) {
        // Row 0 is None and carries no id, so it clears the default workspace instead of parsing
        // an empty value.
        source_.defaultWorkspaceID =
            index == 0 ? std::nullopt : UUID::parse(workspace_->itemData(index).toString().toStdString());
    });
    form->addRow(QStringLiteral("Default workspace"), workspace_);

    // The rules sit in a disclosure group, collapsed at first.
    rulesToggle_ = new QToolButton(this);
    rulesToggle_->setText(QStringLiteral("Source rules"));
    rulesToggle_->setCheckable(true);
    rulesToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rulesToggle_->setArrowType(Qt::RightArrow);
    rulesToggle_->setAutoRaise(true);
    rulesBody_ = new QWidget(this);
    auto* rules = new QVBoxLayout(rulesBody_);
    rules->setContentsMargins(18, 0, 0, 0);
    for (const Rule& rule : data.rules) {
        auto* box = new QCheckBox(rulesBody_);
        // A long rule name ends in "…" within the sheet's width; the whole name is its tooltip.
        const QString name = qs(rule.name);
        // The name is cut before its ampersands are doubled, so a cut cannot split a pair. Qt
        // reads a single & in a button text as a shortcut mark, hence Fuel & oil is set as Fuel &&
        // oil.
        const QString shown = box->fontMetrics().elidedText(name, Qt::ElideRight, 440);
        box->setText(QString(shown).replace(u'&', QStringLiteral("&&")));
        box->setAccessibleName(name);
        if (shown != name) box->setToolTip(name);
        // The handler keeps its own copy of the id, as the rule belongs to the library and may be
        // gone when the box is clicked.
        const UUID id = rule.id;
        connect(box, &QCheckBox::toggled, this,
                [this, id](bool on) { source_.defaultRuleIDs = SourceOwnership::toggled(source_.defaultRuleIDs, id, on); });
        box->setProperty("ruleID", qs(id.text()));
        ruleBoxes_.push_back(box);
        rules->addWidget(box);
    }
    rulesBody_->hide();
    connect(rulesToggle_, &QToolButton::toggled, this, [this](bool open) {
        rulesToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        rulesBody_->setVisible(open);
    });
    form->addRow(rulesToggle_);
    form->addRow(rulesBody_);
    notes_ = textField("Notes", &FinancialSource::notes);
    archived_ = new QCheckBox(QStringLiteral("Archive source"), this);
    connect(archived_, &QCheckBox::toggled, this, [this](bool on) { source_.archived = on; });
    form->addRow(archived_);

    auto* formBody = new QWidget(this);
    // Setting the layout moves the rows' widgets from the sheet to formBody, so they scroll
    // together while the title, failure line and buttons stay in place.
    formBody->setLayout(form);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(formBody);
    column->addWidget(scroll, 1);

    QLabel* caption = styledLabel("Renaming never changes original statement text. Changing owner updates linked records and "
                                  "is blocked if those records belong to a locked BAS quarter.",
                                  TextStyle::caption, this);
    makeSecondary(caption);
    column->addWidget(caption);
    failure_ = FormParts::failureLine(this);
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    guardTypedInput(environment_.store.panels(), SheetTexts::discardQuestion, SheetTexts::discardDetail,
                    SheetTexts::discardButton);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    save_ = new QPushButton(QStringLiteral("Save source"), this);
    save_->setDefault(true);
    FormParts::makeProminent(save_);
    connect(save_, &QPushButton::clicked, this, &SourceEditor::save);
    LibrarySteps::follow(save_, environment_.storeSignals);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // An undo or another window's step while the sheet is open must not be overwritten by
    // fields the user never touched.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &SourceEditor::follow);
    showDraft();
    resize(640, 720);
}

// A new source has nothing to merge. If the stored source is gone, the draft is left alone and
// save() reports it. Otherwise base_ moves to the stored version after the merge, so the next
// change is compared with the latest one.
void SourceEditor::follow() {
    if (!base_) return;
    const FinancialSource* stored = storedSource(environment_.store.data(), source_.id);
    if (!stored) return;
    // The typed tags have to enter the draft first; otherwise the merge would see the old tags and
    // showDraft() would overwrite the typed ones.
    source_.defaultTags = csvTags(tags_->text().toStdString());
    source_ = SourceOwnership::rebase(source_, *base_, *stored);
    base_ = *stored;
    showDraft();
}

void SourceEditor::showDraft() {
    if (name_->text().toStdString() != source_.name) name_->setText(qs(source_.name));
    {
        const QSignalBlocker quiet(owner_);
        // An owner missing from the picker gives -1 and a blank choice; the draft keeps its
        // ownerID.
        owner_->setCurrentIndex(owner_->findData(qs(source_.ownerID.text())));
    }
    if (type_->text().toStdString() != source_.type) type_->setText(qs(source_.type));
    FormParts::showChoice(currency_, source_.currency);
    if (icon_->text().toStdString() != source_.icon) icon_->setText(qs(source_.icon));
    FormParts::showChoice(colour_, source_.color);
    // Compares tags, not text, so typing that reads as the same tags is not reformatted under the
    // user's hands.
    if (csvTags(tagEntry_->text()) != source_.defaultTags) tagEntry_->setText(SourceOwnership::tagsText(source_));
    {
        const QSignalBlocker quiet(workspace_);
        workspace_->setCurrentIndex(source_.defaultWorkspaceID ? workspace_->findData(qs(source_.defaultWorkspaceID->text())) : 0);
    }
    for (QCheckBox* box : ruleBoxes_) {
        // Blocking is required here: setChecked(true) on an unticked box would fire toggled, and
        // its handler would append an id the draft already has, turning A into A, A.
        const QSignalBlocker quiet(box);
        const auto id = UUID::parse(box->property("ruleID").toString().toStdString());
        box->setChecked(id && std::find(source_.defaultRuleIDs.begin(), source_.defaultRuleIDs.end(), *id) !=
                                  source_.defaultRuleIDs.end());
    }
    if (notes_->text().toStdString() != source_.notes) notes_->setText(qs(source_.notes));
    {
        const QSignalBlocker quiet(archived_);
        archived_->setChecked(source_.archived);
    }
    save_->setEnabled(!source_.name.empty());
}

void SourceEditor::save() {
    source_.defaultTags = csvTags(tags_->text().toStdString());
    // The step gets its own fixed copy, so edits made while it runs do not change what is being
    // saved.
    const FinancialSource draft = source_;
    FormParts::showFailure(failure_, "");
    // A source removed meanwhile (undone, merged away) is not brought back by a stale draft.
    if (base_ && !storedSource(environment_.store.data(), draft.id)) {
        FormParts::showFailure(failure_, SourceOwnership::goneRefusal);
        return;
    }
    Store& store = environment_.store;
    // While another library step runs, the click starts nothing; the draft is kept and can be
    // saved afterwards.
    if (LibrarySteps::running(store)) return;
    // A new owner reaches every row of the source: the step runs on the executor.
    LibrarySteps::start(
        this,
        [&](Store::Done done) {
            return store.perform("Save financial source", draft.id, false, true,
                                 [draft](AppData& library) { SourceOwnership::apply(library, draft); }, std::move(done));
        },
        [this](bool accepted) {
            // The sheet closes only once the step is accepted; after a refusal it stays open with
            // the draft as it was.
            if (accepted) accept();
            else FormParts::showFailure(failure_, FormParts::takeError(environment_.store));
        });
    // A step that has already ended by now needs no progress text.
    if (LibrarySteps::running(store)) showStep(environment_.storeSignals, QStringLiteral("Saving the source…"));
}

}  // namespace wexlet
