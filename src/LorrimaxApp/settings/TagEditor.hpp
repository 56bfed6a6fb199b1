#pragma once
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

namespace wexlet {

// The plain part of the tag editor: its options, the name it would store, which names are
// taken, and the one step that saves.
namespace TagEditorModel {

inline constexpr const char* refusal = "Use a unique tag name without commas.";

struct Option {
    std::string value;
    std::string label;
};
const std::vector<Option>& colors();
const std::vector<Option>& icons();

// "New tag" for a tag opened without a name, else "Edit tag".
std::string title(const Tag& original);
// The name as typed when it is exactly the original one; otherwise trimmed, its first
// character upper-cased.
std::string newName(const Tag& original, const std::string& typed);
// The other records' names and every transaction's tag names except the original name.
std::vector<std::string> takenNames(const AppData& library, const Tag& original);
// True when the name is empty, holds a comma, or shares its tag key with a taken name.
bool refused(const std::string& name, const std::vector<std::string>& taken);
// The preview's text: the name, or "Tag preview" while it is empty.
std::string previewText(const std::string& name);
inline constexpr const char* goneMessage = "This tag is no longer in the library.";
// The step "Edit tag" does: renames the original name's uses when it had one and it changed,
// then replaces the record with the original's id in place, or appends it. A record that was
// `listed` when the editor opened and has gone since (merged, deleted, undone) is not brought
// back: throws AppError goneMessage.
void save(AppData& library, const Tag& original, const Tag& edited, bool listed);

}  // namespace TagEditorModel

// The sheet in which one tag is named and styled. "Save tag" stores the record and renames
// the tag's uses in one step; a refused save keeps the sheet with its failure line.
class TagEditor : public Sheet {
    Q_OBJECT
public:
    TagEditor(LibraryEnvironment& environment, Tag original, QWidget* window);

    const Tag& original() const { return original_; }
    // The tag as the form holds it now (the original's id).
    Tag edited() const;

    QLabel* titleLabel() const { return title_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* colorPicker() const { return color_; }
    QComboBox* iconPicker() const { return icon_; }
    QCheckBox* pinSwitch() const { return pinned_; }
    QSpinBox* orderField() const { return order_; }
    QLabel* previewLabel() const { return preview_; }
    QLabel* failureLine() const { return failure_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Runs "Save tag"; true when the store accepted it (the sheet then closes).
    bool saveTag();
    // True while the form holds changes that are not stored.
    bool changed() const;
    // Escape or closing the window: with unsaved changes it asks "Save", "Discard" or "Keep
    // editing" first; "Cancel" discards without asking.
    void reject() override;

private:
    void refreshPreview();
    void fail(const std::string& sentence);

    LibraryEnvironment& environment_;
    Tag original_;
    bool listed_ = false;
    std::string colorValue_;
    std::string iconValue_;
    QLabel* title_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* icon_ = nullptr;
    QCheckBox* pinned_ = nullptr;
    QSpinBox* order_ = nullptr;
    QLabel* previewIcon_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace wexlet
