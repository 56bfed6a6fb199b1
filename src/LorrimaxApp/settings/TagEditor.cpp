/*
 * Edits one tag in a sheet and writes the result to the library as a single step. The draft lives
 * in the widgets, plus colorValue_ and iconValue_, and edited() gathers it into a Tag. saveTag
 * checks the name against the library, starts the step that runs TagEditorModel::save, and closes
 * the sheet only when that step is accepted; otherwise the failure line shows why and the draft
 * stays. original_ keeps the tag as it was opened, and renames, the name check and the question
 * about unsaved changes are all measured against it.
 */
#include "settings/TagEditor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/LibrarySteps.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/engines/TagIntegrity.hpp"
#include "WexletCompanion/CompanionValue.hpp"

namespace wexlet {

namespace TagEditorModel {

// The value is what the tag stores and the label is what the picker shows. The picker is filled in
// this order and its handler uses the picked index to read this list, so the two must stay
// aligned.
const std::vector<Option>& colors() {
    static const std::vector<Option> all{{"blue", "Blue"},     {"green", "Green"}, {"orange", "Orange"},
                                         {"purple", "Purple"}, {"teal", "Teal"},   {"pink", "Pink"},
                                         {"indigo", "Indigo"}, {"red", "Red"}};
    return all;
}

const std::vector<Option>& icons() {
    static const std::vector<Option> all{{"tag", "Tag"},   {"heart", "Heart"}, {"car", "Car"},  {"briefcase", "Briefcase"},
                                         {"house", "House"}, {"cart", "Cart"},   {"star", "Star"}};
    return all;
}

// An empty original name marks a new tag; save uses the same test to skip the rename.
std::string title(const Tag& original) { return original.name.empty() ? "New tag" : "Edit tag"; }

// An untouched name is returned as stored, without passing through CompanionValue::tag. Opening
// and saving a tag whose stored name that function would alter therefore does not rename it.
std::string newName(const Tag& original, const std::string& typed) {
    if (typed == original.name) return original.name;
    return CompanionValue::tag(typed, {});
}

// Names used on transactions count even when no tag record has them. Editing "Food" in a library
// with the tags Food and Car and transactions tagged Food, Trip and Trip gives Car and Trip. The
// tag's own name is left out, or keeping it would be refused.
std::vector<std::string> takenNames(const AppData& library, const Tag& original) {
    std::vector<std::string> taken;
    for (const Tag& tag : library.tags)
        if (tag.id != original.id) taken.push_back(tag.name);
    for (const Transaction& t : library.transactions)
        for (const std::string& name : t.tags)
            if (name != original.name) taken.push_back(name);
    // unique drops only neighbouring duplicates, so the names are sorted first.
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

// Names clash when their tagKey is equal, even if the texts differ. A comma is refused because tag
// lists are shown as one text joined with ", ", where such a name would read as two tags.
bool refused(const std::string& name, const std::vector<std::string>& taken) {
    if (name.empty() || name.find(',') != std::string::npos) return true;
    const std::string key = CompanionValue::tagKey(name);
    return std::any_of(taken.begin(), taken.end(),
                       [&key](const std::string& other) { return CompanionValue::tagKey(other) == key; });
}

std::string previewText(const std::string& name) { return name.empty() ? "Tag preview" : name; }

void save(AppData& library, const Tag& original, const Tag& edited, bool listed) {
    // Thrown before anything is changed. A tag that was in the library when the sheet opened and
    // has since been removed is reported rather than added back.
    if (listed && !library.tags.find_if([&](const Tag& t) { return t.id == original.id; })) throw AppError(goneMessage);
    // The rename runs before the record is written, so the record found by id below ends up
    // exactly as edited.
    if (!original.name.empty() && original.name != edited.name) TagIntegrity::replace(original.name, edited.name, library);
    for (std::size_t i = 0; i < library.tags.size(); ++i)
        if (library.tags[i].id == original.id) {
            library.tags.set(i, edited);
            return;
        }
    // Reached when no record has the tag's id, as for a new tag.
    library.tags.push_back(edited);
}

}  // namespace TagEditorModel

namespace {

// Returns -1 for a value outside the options, which a combo box takes as no selection.
int optionIndex(const std::vector<TagEditorModel::Option>& options, const std::string& value) {
    const auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.value == value; });
    return it == options.end() ? -1 : int(it - options.begin());
}

}  // namespace

// original_ has to be declared before colorValue_ and iconValue_ in the class: members are
// initialised in declaration order, and these two read it after the argument has been moved into
// it.
TagEditor::TagEditor(LibraryEnvironment& environment, Tag original, QWidget* window)
    : Sheet(window, QStringLiteral("tagEditor")),
      environment_(environment),
      original_(std::move(original)),
      colorValue_(original_.color),
      iconValue_(original_.icon) {
    using namespace TagEditorModel;
    // Recorded once at opening, so that the save can tell a tag that was never stored from one
    // removed in the meantime.
    listed_ = environment_.store.data().tags.find_if([this](const Tag& t) { return t.id == original_.id; }) != nullptr;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    title_ = styledLabel(TagEditorModel::title(original_), TextStyle::title2, this, QFont::Bold);
    column->addWidget(title_);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    name_ = new QLineEdit(qs(original_.name), this);
    name_->setAccessibleName(QStringLiteral("Tag name"));
    connect(name_, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    form->addRow(QStringLiteral("Tag name"), name_);

    color_ = new QComboBox(this);
    color_->setAccessibleName(QStringLiteral("Colour"));
    for (const Option& option : colors()) {
        QPixmap swatch(12, 12);
        swatch.fill(tagTint(option.value));
        color_->addItem(QIcon(swatch), qs(option.label));
    }
    // A stored colour outside the options shows no choice and stays until one is picked.
    color_->setCurrentIndex(optionIndex(colors(), colorValue_));
    // activated is sent only when the user picks an entry, not by setCurrentIndex above, so
    // filling the picker cannot overwrite a stored colour that is not listed. The icon picker
    // works the same way.
    connect(color_, &QComboBox::activated, this, [this](int index) {
        colorValue_ = TagEditorModel::colors()[std::size_t(index)].value;
        refreshPreview();
    });
    form->addRow(QStringLiteral("Colour"), color_);

    icon_ = new QComboBox(this);
    icon_->setAccessibleName(QStringLiteral("Icon"));
    for (const Option& option : icons())
        icon_->addItem(QIcon(SymbolIcons::pixmap(option.value, 16, palette().color(QPalette::Text), devicePixelRatioF())),
                       qs(option.label));
    icon_->setCurrentIndex(optionIndex(icons(), iconValue_));
    connect(icon_, &QComboBox::activated, this, [this](int index) {
        iconValue_ = TagEditorModel::icons()[std::size_t(index)].value;
        refreshPreview();
    });
    form->addRow(QStringLiteral("Icon"), icon_);

    pinned_ = new QCheckBox(QStringLiteral("Pin tag to the top"), this);
    pinned_->setChecked(original_.pinned);
    form->addRow(QString(), pinned_);

    order_ = new QSpinBox(this);
    order_->setAccessibleName(QStringLiteral("Display order (lower appears first)"));
    order_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    order_->setGroupSeparatorShown(true);
    // The order is clamped as a 64-bit number before it becomes an int: 3,000,000,000 turns into
    // 2,147,483,647, where a bare conversion would give a negative number.
    order_->setValue(int(std::clamp<std::int64_t>(original_.order, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max())));
    form->addRow(QStringLiteral("Display order (lower appears first)"), order_);
    column->addLayout(form);

    auto* previewRow = new QHBoxLayout;
    previewIcon_ = new QLabel(this);
    // The tag's name as typed, on one line: a longer one ends in "…".
    auto* preview = new WrappingLabel(QString(), this);
    preview->setMaxLines(1);
    preview_ = preview;
    previewRow->addWidget(previewIcon_);
    previewRow->addWidget(preview_, 1);
    column->addLayout(previewRow);

    failure_ = FormParts::failureLine(this);
    failure_->setWordWrap(true);
    column->addWidget(failure_);
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Calls the base class directly, so Cancel closes without the question that this class's own
    // reject asks.
    connect(cancel_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    save_ = new QPushButton(QStringLiteral("Save tag"), this);
    save_->setDefault(true);
    FormParts::makeProminent(save_);
    connect(save_, &QPushButton::clicked, this, [this] { saveTag(); });
    LibrarySteps::follow(save_, environment_.storeSignals);
    bottom->addWidget(cancel_);
    bottom->addStretch(1);
    bottom->addWidget(save_);
    column->addLayout(bottom);

    // Needs the name field and both preview widgets to exist. The name was set before its signal
    // was connected, so nothing has filled the preview yet.
    refreshPreview();
    setFixedWidth(430);
}

// Starts from a copy of the original, so the id and whatever has no control in the sheet carry
// over unchanged.
Tag TagEditor::edited() const {
    Tag tag = original_;
    tag.name = TagEditorModel::newName(original_, name_->text().toStdString());
    tag.color = colorValue_;
    tag.icon = iconValue_;
    tag.pinned = pinned_->isChecked();
    tag.order = order_->value();
    return tag;
}

// Shows the text as typed, not the form newName would store.
void TagEditor::refreshPreview() {
    const QColor tint = tagTint(colorValue_);
    preview_->setText(qs(TagEditorModel::previewText(name_->text().toStdString())));
    QPalette colours = preview_->palette();
    colours.setColor(QPalette::WindowText, tint);
    preview_->setPalette(colours);
    previewIcon_->setPixmap(SymbolIcons::pixmap(iconValue_, 18, tint, devicePixelRatioF()));
}

void TagEditor::fail(const std::string& sentence) {
    FormParts::showFailure(failure_, sentence);
}

// Returns false without starting anything when the name is refused or another library step is
// running.
bool TagEditor::saveTag() {
    const Tag tag = edited();
    if (TagEditorModel::refused(tag.name, TagEditorModel::takenNames(environment_.store.data(), original_))) {
        fail(TagEditorModel::refusal);
        return false;
    }
    Store& store = environment_.store;
    if (LibrarySteps::running(store)) return false;
    // Clears an earlier error, so a message read after a refusal does not come from a previous
    // step.
    store.setError(std::nullopt);
    // The step gets its own copies of both tags and of listed_, so it does not read the sheet's
    // widgets or members while it runs.
    const Tag original = original_;
    // A rename reaches every row of the tag: the step runs on the executor.
    const bool saved = LibrarySteps::start(
        this,
        [&](Store::Done done) {
            return store.perform(
                "Edit tag", original.id, false, false,
                [original, tag, listed = listed_](AppData& library) { TagEditorModel::save(library, original, tag, listed); },
                std::move(done));
        },
        [this](bool accepted) {
            if (accepted) accept();
            else fail(environment_.store.error().value_or("The change could not be made."));
        });
    // The step may already have finished inside start, so the progress text is shown only if one
    // is still running.
    if (LibrarySteps::running(store)) showStep(environment_.storeSignals, QStringLiteral("Saving the tag…"));
    return saved;
}

// Compares the resulting tag, not whether a control was touched: typing a letter and deleting it
// again leaves nothing to save.
bool TagEditor::changed() const { return !valuesEqual(edited(), original_); }

// Escape also arrives here, since QDialog turns it into reject.
void TagEditor::reject() {
    if (!changed()) {
        QDialog::reject();
        return;
    }
    const auto answer = environment_.store.panels().alert(
        Alert{"Save changes to this tag?", "Your changes have not been saved.", {"Save", "Discard", "Keep editing"}, 2, 0});
    // The answer is the button's position: 0 saves, 1 discards, and anything else leaves the sheet
    // open. Saving does not close it here; that happens when the step is accepted, so a refused
    // name keeps the sheet and its failure line on screen.
    if (answer == std::size_t{0}) saveTag();
    else if (answer == std::size_t{1}) QDialog::reject();
}

}  // namespace wexlet
