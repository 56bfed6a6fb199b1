/*
 * Edits one classification rule in a sheet. The controls write user input straight into a draft
 * copy, and the library stays untouched until saveRule() puts the draft into it in a single store
 * step. refresh() follows changes that decide whether the draft can be saved, and
 * renderConditions() rebuilds the list of conditions when one is added or removed. Closing
 * compares the draft with the copy taken at the start and asks before changes are lost.
 */
#include "settings/RuleEditor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet {

namespace RuleEditorModel {

// These texts are what a rule stores as its mode, not just labels, so rewording one would part it
// from rules already saved.
const std::vector<std::string>& modes() {
    static const std::vector<std::string> all{"Automatic", "Suggested", "Manual Only"};
    return all;
}

// As with the modes, a condition stores the text itself; a reworded entry would no longer be found
// by indexOf() for existing rules.
const std::vector<std::string>& conditionFields() {
    static const std::vector<std::string> all{"Merchant equals",     "Merchant contains", "Description contains",
                                              "Amount greater than", "Amount less than",  "Account equals",
                                              "Type equals",         "Direction",         "From date",
                                              "To date"};
    return all;
}

const std::vector<TaxOption>& taxOptions() {
    static const std::vector<TaxOption> all = [] {
        // "Unchanged" comes first and carries no value, so the rule leaves the tax status alone.
        // The picker's index is used directly as an index into this list, so both must keep the
        // same order.
        std::vector<TaxOption> options{{"Unchanged", std::nullopt}};
        // Just the label differs for the unreviewed status; the stored value is the status itself.
        for (const auto& [status, text] : EnumTexts<TaxStatus>::cases)
            options.push_back({status == TaxStatus::unreviewed ? "Tax not assessed" : std::string(text), status});
        return options;
    }();
    return all;
}

const std::vector<GSTOption>& gstOptions() {
    static const std::vector<GSTOption> all = [] {
        std::vector<GSTOption> options{{"Unchanged", std::nullopt}};
        for (const auto& [treatment, text] : EnumTexts<GSTTreatment>::cases) options.push_back({std::string(text), treatment});
        return options;
    }();
    return all;
}

bool canSave(const Rule& draft) {
    if (draft.name.empty() || draft.conditions.empty()) return false;
    return std::none_of(draft.conditions.begin(), draft.conditions.end(),
                        [](const RuleCondition& c) { return c.value.empty(); });
}

// Asks in the same order as canSave(). Once the name and the presence of a condition are settled,
// a refusal can only mean a condition without a value. An empty result means the draft can be
// saved.
std::string incomplete(const Rule& draft) {
    if (draft.name.empty()) return "Give the rule a name to save it.";
    if (draft.conditions.empty()) return "Add a condition to save the rule.";
    if (!canSave(draft)) return "Give every condition a value to save the rule.";
    return "";
}

std::int64_t step(std::optional<std::int64_t> priority, int delta) {
    return std::clamp<std::int64_t>(priority.value_or(0) + delta, -priorityLimit, priorityLimit);
}

std::string priorityLabel(const Rule& draft) {
    return "Priority " + std::to_string(draft.priority.value_or(0)) + " · higher runs later";
}

std::optional<std::int64_t> workPercent(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars reads a minus sign but not a plus, so a leading plus is stepped over.
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be used up. "25" and "+25" give 25, while "25%" and "2.5" stop early and
    // give nothing, as does a number too large for 64 bits.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// A text that is not among the options gives 0, so a picker shows its first entry. The position
// counts from zero: "Suggested" among the modes gives 1.
int indexOf(const std::vector<std::string>& options, const std::string& text) {
    const auto it = std::find(options.begin(), options.end(), text);
    return it == options.end() ? 0 : int(it - options.begin());
}

// Replaces the rule with the same id where it stands, so an edit keeps its place in the list; a
// new rule goes to the end.
void put(AppData& library, const Rule& draft, bool listed) {
    for (std::size_t i = 0; i < library.rules.size(); ++i)
        if (library.rules[i].id == draft.id) {
            library.rules.set(i, draft);
            return;
        }
    // The rule was in the library when the editor opened but has gone since. Throwing stops the
    // save from quietly bringing a deleted rule back.
    if (listed) throw AppError(goneMessage);
    library.rules.push_back(draft);
}

}  // namespace RuleEditorModel

namespace {

QLineEdit* textField(const std::string& title, const std::string& text, QWidget* parent) {
    auto* field = new QLineEdit(qs(text), parent);
    field->setAccessibleName(qs(title));
    return field;
}

}  // namespace

// original_ is copied from draft_ after the parameter has been moved into it, so draft_ must be
// declared before original_ in the class.
RuleEditor::RuleEditor(LibraryEnvironment& environment, Rule draft, QWidget* window)
    : Sheet(window, QStringLiteral("ruleEditor")), environment_(environment), draft_(std::move(draft)), original_(draft_) {
    using namespace RuleEditorModel;
    const auto& rules = environment_.store.data().rules;
    // Decided once, on opening. At save time a missing id alone could not tell a new rule from one
    // deleted in the meantime.
    listed_ = std::any_of(rules.begin(), rules.end(), [this](const Rule& r) { return r.id == draft_.id; });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(styledLabel("Classification rule", TextStyle::title2, this, QFont::Bold));
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto* body = new QWidget;
    auto* form = new QFormLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    name_ = textField("Name", draft_.name, body);
    // textEdited reports typing but not setText, so filling a field from code does not count as an
    // edit.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.name = text.toStdString();
        refresh();
    });
    form->addRow(QStringLiteral("Name"), name_);

    mode_ = new QComboBox(body);
    mode_->setAccessibleName(QStringLiteral("Mode"));
    for (const std::string& mode : modes()) mode_->addItem(qs(mode));
    mode_->setCurrentIndex(indexOf(modes(), draft_.mode));
    // A stored mode outside the options stays until the user picks one.
    connect(mode_, &QComboBox::activated, this, [this](int index) { draft_.mode = modes()[std::size_t(index)]; });
    form->addRow(QStringLiteral("Mode"), mode_);

    auto* priorityRow = new QHBoxLayout;
    priorityLabel_ = new QLabel(body);
    priority_ = new QSpinBox(body);
    priority_->setAccessibleName(QStringLiteral("Priority"));
    // The range comes before the value, because the spin box would otherwise limit the value to
    // its default range of 0 to 99.
    priority_->setRange(int(-priorityLimit), int(priorityLimit));
    // Set before the signal is connected. A rule without a priority shows 0 but stays unset until
    // the user changes it, so opening the sheet does not make it look edited. The handler also
    // calls refresh(), which needs the save button created further down.
    priority_->setValue(int(draft_.priority.value_or(0)));
    connect(priority_, &QSpinBox::valueChanged, this, [this](int value) {
        draft_.priority = value;
        refresh();
    });
    priorityRow->addWidget(priority_);
    priorityRow->addWidget(priorityLabel_, 1);
    form->addRow(QString(), priorityRow);

    enabled_ = new QCheckBox(QStringLiteral("Enabled"), body);
    enabled_->setChecked(draft_.enabled);
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { draft_.enabled = on; });
    form->addRow(QString(), enabled_);

    conditions_ = new QVBoxLayout;
    conditions_->setSpacing(6);
    form->addRow(QString(), conditions_);
    addCondition_ = new QPushButton(QStringLiteral("Add condition (AND)"), body);
    connect(addCondition_, &QPushButton::clicked, this, [this] {
        // The new condition has no value yet, so refresh() disables saving until one is typed.
        draft_.conditions.push_back(RuleCondition{"Merchant contains", ""});
        renderConditions();
        refresh();
    });
    form->addRow(QString(), addCondition_);

    addTags_ = new TagEntryField(environment_.store, "Add tags", body);
    addTags_->setText(draft_.addTags);
    connect(addTags_, &TagEntryField::textEdited, this, [this](const QString& text) { draft_.addTags = text.toStdString(); });
    form->addRow(QStringLiteral("Add tags"), addTags_);
    removeTags_ = new TagEntryField(environment_.store, "Remove tags", body);
    removeTags_->setText(draft_.removeTags);
    connect(removeTags_, &TagEntryField::textEdited, this,
            [this](const QString& text) { draft_.removeTags = text.toStdString(); });
    form->addRow(QStringLiteral("Remove tags"), removeTags_);

    merchant_ = textField("Set merchant", draft_.merchant, body);
    connect(merchant_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.merchant = text.toStdString(); });
    form->addRow(QStringLiteral("Set merchant"), merchant_);
    category_ = textField("Set category", draft_.category, body);
    connect(category_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.category = text.toStdString(); });
    form->addRow(QStringLiteral("Set category"), category_);

    tax_ = new QComboBox(body);
    tax_->setAccessibleName(QStringLiteral("Tax"));
    for (const TaxOption& option : taxOptions()) {
        tax_->addItem(qs(option.label));
        // An unset value matches "Unchanged". The entry just added is the last one, hence count
        // minus one.
        if (option.value == draft_.tax) tax_->setCurrentIndex(tax_->count() - 1);
    }
    connect(tax_, &QComboBox::activated, this, [this](int index) { draft_.tax = taxOptions()[std::size_t(index)].value; });
    form->addRow(QStringLiteral("Tax"), tax_);
    gst_ = new QComboBox(body);
    gst_->setAccessibleName(QStringLiteral("GST"));
    for (const GSTOption& option : gstOptions()) {
        gst_->addItem(qs(option.label));
        if (option.value == draft_.gst) gst_->setCurrentIndex(gst_->count() - 1);
    }
    connect(gst_, &QComboBox::activated, this, [this](int index) { draft_.gst = gstOptions()[std::size_t(index)].value; });
    form->addRow(QStringLiteral("GST"), gst_);

    workPercent_ = textField("Work % (optional)", draft_.workPercent ? std::to_string(*draft_.workPercent) : "", body);
    connect(workPercent_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Surrounding spaces are ignored. Empty text, or text that is not a whole number, leaves
        // the draft without a percentage.
        draft_.workPercent = workPercent(text.trimmed().toStdString());
    });
    form->addRow(QStringLiteral("Work % (optional)"), workPercent_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    failure_ = FormParts::failureLine(this);
    failure_->setWordWrap(true);
    column->addWidget(failure_);

    auto* bottom = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Names the base class on purpose: Cancel closes at once, whereas calling this class's
    // reject() would ask about unsaved changes.
    connect(cancel_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    save_ = new QPushButton(QStringLiteral("Save rule"), this);
    save_->setDefault(true);
    FormParts::makeProminent(save_);
    connect(save_, &QPushButton::clicked, this, [this] { saveRule(); });
    bottom->addWidget(cancel_);
    bottom->addStretch(1);
    bottom->addWidget(save_);
    column->addLayout(bottom);

    // These two come last: the rows go into conditions_, and refresh() uses the priority label and
    // the save button.
    renderConditions();
    refresh();
    resize(640, 720);
}

// The rows are rebuilt as a whole because their handlers hold positions in the draft. After the
// second of three conditions is removed, the third must answer to index 1 instead of 2.
void RuleEditor::renderConditions() {
    using namespace RuleEditorModel;
    for (const ConditionRow& row : conditionRows_) {
        // The parent is the row's container, so its three controls go with it. Deletion is
        // deferred because this can run inside the click of that row's own Remove button.
        row.field->parentWidget()->deleteLater();
    }
    // The old pointers are dropped here, and the loop below frees the layout's items. Deleting an
    // item does not delete its widget; that is left to the deferred deletion above.
    conditionRows_.clear();
    while (QLayoutItem* item = conditions_->takeAt(0)) delete item;
    for (std::size_t i = 0; i < draft_.conditions.size(); ++i) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* field = new QComboBox(line);
        field->setAccessibleName(QStringLiteral("Condition"));
        for (const std::string& label : conditionFields()) field->addItem(qs(label));
        field->setCurrentIndex(indexOf(conditionFields(), draft_.conditions[i].field));
        // The handler keeps the index, not a reference to the condition, since adding a condition
        // can move the vector's storage.
        connect(field, &QComboBox::activated, this,
                [this, i](int index) { draft_.conditions[i].field = conditionFields()[std::size_t(index)]; });
        auto* value = new QLineEdit(qs(draft_.conditions[i].value), line);
        value->setAccessibleName(QStringLiteral("Value"));
        value->setPlaceholderText(QStringLiteral("Value"));
        connect(value, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            draft_.conditions[i].value = text.toStdString();
            refresh();
        });
        auto* remove = new QPushButton(QStringLiteral("Remove"), line);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // Every later condition moves down by one, so the rows must be rebuilt before another
            // of their handlers runs.
            draft_.conditions.erase(draft_.conditions.begin() + std::ptrdiff_t(i));
            renderConditions();
            refresh();
        });
        row->addWidget(field);
        row->addWidget(value, 1);
        row->addWidget(remove);
        conditions_->addWidget(line);
        conditionRows_.push_back({field, value, remove});
    }
}

// Must follow changes to the name, the priority or the conditions. Other fields affect neither the
// label nor whether the rule can be saved.
void RuleEditor::refresh() {
    priorityLabel_->setText(qs(RuleEditorModel::priorityLabel(draft_)));
    save_->setEnabled(RuleEditorModel::canSave(draft_));
}

bool RuleEditor::saveRule() {
    // The disabled button is not the sole guard, as reject() also calls this function.
    if (!RuleEditorModel::canSave(draft_)) return false;
    // The step works on a copy taken now, so the rule written is exactly the one that passed the
    // check.
    const Rule saved = draft_;
    const bool accepted = environment_.store.perform("Save rule", saved.id, false, true, [&](AppData& library) {
        RuleEditorModel::put(library, saved, listed_);
    });
    if (!accepted) {
        // The draft stays for another try; the sentence shows here as well as in the alert.
        FormParts::showFailure(failure_, environment_.store.error().value_or("The change could not be made."));
        return false;
    }
    // Reached only once the store has accepted the step; a refusal leaves the sheet open with the
    // draft intact.
    accept();
    return true;
}

// Compares contents, so an edit that was typed and then undone by hand does not count as a change.
bool RuleEditor::changed() const { return !valuesEqual(draft_, original_); }

// Qt's dialog calls this for Escape. Closing without a question happens just when nothing differs
// from the rule as it was opened.
void RuleEditor::reject() {
    if (!changed()) {
        QDialog::reject();
        return;
    }
    // A rule that cannot be saved yet is not offered "Save": the question says what it lacks.
    if (const std::string missing = RuleEditorModel::incomplete(draft_); !missing.empty()) {
        const auto answer = environment_.store.panels().alert(
            Alert{RuleEditorModel::incompleteQuestion, missing, {"Keep editing", "Discard changes"}, 0, 0});
        // The answer is the button's position: 1 is "Discard changes". Another answer keeps the
        // sheet open.
        if (answer == std::size_t{1}) QDialog::reject();
        return;
    }
    const auto answer = environment_.store.panels().alert(
        Alert{"Save changes to this rule?", "Your changes have not been saved.", {"Save", "Discard", "Keep editing"}, 2, 0});
    // Position 0 saves and 1 discards; otherwise editing goes on. After "Save" the sheet closes
    // through accept() in saveRule(), so a refused save also leaves it open.
    if (answer == std::size_t{0}) saveRule();
    else if (answer == std::size_t{1}) QDialog::reject();
}

}  // namespace wexlet
