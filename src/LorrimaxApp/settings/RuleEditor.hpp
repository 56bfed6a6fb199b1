#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace wexlet {

class TagEntryField;

// The plain part of the rule editor: its option lists, when it may save, and what it stores.
namespace RuleEditorModel {

inline constexpr std::int64_t priorityLimit = 1000;

const std::vector<std::string>& modes();
// The ten condition labels, in the order the picker offers them.
const std::vector<std::string>& conditionFields();

struct TaxOption {
    std::string label;
    std::optional<TaxStatus> value;
};
// "Unchanged", then every status ("Unreviewed" shown as "Tax not assessed").
const std::vector<TaxOption>& taxOptions();

struct GSTOption {
    std::string label;
    std::optional<GSTTreatment> value;
};
// "Unchanged", then every treatment by its text.
const std::vector<GSTOption>& gstOptions();

// A name, at least one condition, and a value in each (blanks count; nothing is trimmed).
bool canSave(const Rule& draft);
// What an unsaveable draft lacks, as the sentence its closing question shows; empty when it
// can be saved.
std::string incomplete(const Rule& draft);
inline constexpr const char* incompleteQuestion = "This rule cannot be saved yet.";
// The stepper: no priority counts as 0; each step stores the result, within ±priorityLimit.
std::int64_t step(std::optional<std::int64_t> priority, int delta);
// "Priority " + the priority (none shown as 0) + " · higher runs later".
std::string priorityLabel(const Rule& draft);
// The work share field: empty gives none; a whole number is kept as typed (clamped only when
// applied); anything else gives nothing, like an empty field.
std::optional<std::int64_t> workPercent(const std::string& text);
// The picker position of a stored text; unknown texts show the first option.
int indexOf(const std::vector<std::string>& options, const std::string& text);
inline constexpr const char* goneMessage = "This rule is no longer in the library.";
// The step "Save rule" does: the rule with the draft's id is replaced in place, else the
// draft is appended. A rule that was `listed` when the editor opened and has gone since (deleted,
// or undone) is not brought back: throws AppError goneMessage.
void put(AppData& library, const Rule& draft, bool listed);

}  // namespace RuleEditorModel

// The sheet in which one classification rule is written. Every control edits a draft; "Save
// rule" stores it in one step and closes; a refused save keeps the sheet and the draft, with
// the store's sentence in the sheet's failure line.
class RuleEditor : public Sheet {
    Q_OBJECT
public:
    RuleEditor(LibraryEnvironment& environment, Rule draft, QWidget* window);

    const Rule& draft() const { return draft_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* addConditionButton() const { return addCondition_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* modePicker() const { return mode_; }
    QSpinBox* priorityStepper() const { return priority_; }
    QLabel* priorityLabel() const { return priorityLabel_; }
    QCheckBox* enabledSwitch() const { return enabled_; }
    TagEntryField* addTagsField() const { return addTags_; }
    TagEntryField* removeTagsField() const { return removeTags_; }
    QLineEdit* merchantField() const { return merchant_; }
    QLineEdit* categoryField() const { return category_; }
    QComboBox* taxPicker() const { return tax_; }
    QComboBox* gstPicker() const { return gst_; }
    QLineEdit* workPercentField() const { return workPercent_; }
    QLabel* failureLine() const { return failure_; }
    // The condition rows, in order: each row's picker, value field and "Remove" button.
    struct ConditionRow {
        QComboBox* field;
        QLineEdit* value;
        QPushButton* remove;
    };
    const std::vector<ConditionRow>& conditionRows() const { return conditionRows_; }

    // Runs "Save rule"; true when the store accepted it (the sheet then closes).
    bool saveRule();
    // True while the form holds changes that are not stored.
    bool changed() const;
    // Escape or closing the window: with unsaved changes it asks "Save", "Discard" or "Keep
    // editing" first; "Cancel" discards without asking.
    void reject() override;

private:
    void renderConditions();
    void refresh();

    LibraryEnvironment& environment_;
    Rule draft_;
    // The rule as handed in, to tell whether the draft has unsaved changes.
    Rule original_;
    bool listed_ = false;
    QLineEdit* name_ = nullptr;
    QComboBox* mode_ = nullptr;
    QSpinBox* priority_ = nullptr;
    QLabel* priorityLabel_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QVBoxLayout* conditions_ = nullptr;
    std::vector<ConditionRow> conditionRows_;
    QPushButton* addCondition_ = nullptr;
    TagEntryField* addTags_ = nullptr;
    TagEntryField* removeTags_ = nullptr;
    QLineEdit* merchant_ = nullptr;
    QLineEdit* category_ = nullptr;
    QComboBox* tax_ = nullptr;
    QComboBox* gst_ = nullptr;
    QLineEdit* workPercent_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace wexlet
