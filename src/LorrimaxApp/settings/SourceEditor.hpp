#pragma once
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
class QToolButton;
class QVBoxLayout;

namespace wexlet {

// The plain part of the financial source editor.
namespace SourceOwnership {

const std::vector<std::string>& currencies();
const std::vector<std::string>& colours();
// The default-tag field's text: the source's default tags joined with ", ".
std::string tagsText(const FinancialSource& source);
// A rule toggle: on appends the id at the end, off removes every occurrence.
std::vector<UUID> toggled(std::vector<UUID> ids, const UUID& rule, bool on);
// The save's change of the library: the source replaces the stored one with its id in place
// (or is appended), and every transaction and receipt of the source takes its owner.
void apply(AppData& library, const FinancialSource& source);
// The draft after the stored source changed from `base` to `stored` while the editor was open:
// fields the user has not edited follow the library, edited ones keep the user's input.
FinancialSource rebase(const FinancialSource& draft, const FinancialSource& base, const FinancialSource& stored);
inline constexpr const char* goneRefusal = "This financial source is no longer in the library.";

}  // namespace SourceOwnership

// The editor of one financial source, as a sheet over a draft copy. "Save source" stores it in
// one step and closes only when that step was accepted; a refusal stays in its failure line
// with the draft intact.
class TagEntryField;

class SourceEditor : public Sheet {
    Q_OBJECT
public:
    SourceEditor(LibraryEnvironment& environment, FinancialSource source, QWidget* window);

    const FinancialSource& draft() const { return source_; }

    QLineEdit* nameField() const { return name_; }
    QComboBox* ownerPicker() const { return owner_; }
    QLineEdit* typeField() const { return type_; }
    QComboBox* currencyPicker() const { return currency_; }
    QLineEdit* symbolField() const { return icon_; }
    QComboBox* colourPicker() const { return colour_; }
    // The tag entry field's line edit.
    QLineEdit* tagsField() const { return tags_; }
    QComboBox* workspacePicker() const { return workspace_; }
    QToolButton* rulesDisclosure() const { return rulesToggle_; }
    std::vector<QCheckBox*> ruleToggles() const { return ruleBoxes_; }
    QLineEdit* notesField() const { return notes_; }
    QCheckBox* archiveSwitch() const { return archived_; }
    QLabel* failureLine() const { return failure_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

private:
    void showDraft();
    void follow();
    void save();

    LibraryEnvironment& environment_;
    FinancialSource source_;
    // The stored source the draft was opened on or last rebased onto; none for a new source.
    std::optional<FinancialSource> base_;

    QLineEdit* name_ = nullptr;
    QComboBox* owner_ = nullptr;
    QLineEdit* type_ = nullptr;
    QComboBox* currency_ = nullptr;
    QLineEdit* icon_ = nullptr;
    QComboBox* colour_ = nullptr;
    TagEntryField* tagEntry_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QComboBox* workspace_ = nullptr;
    QToolButton* rulesToggle_ = nullptr;
    QWidget* rulesBody_ = nullptr;
    std::vector<QCheckBox*> ruleBoxes_;
    QLineEdit* notes_ = nullptr;
    QCheckBox* archived_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace wexlet
