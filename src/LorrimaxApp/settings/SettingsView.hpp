#pragma once
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/EditorClosing.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wexlet {

class DayPicker;

// The plain part of the business and privacy settings.
namespace BusinessSettings {

inline constexpr const char* closeQuestion = "Save changes to the business settings?";

// A picker option: its label and the value stored.
struct Option {
    std::string label;
    std::string value;
    friend bool operator==(const Option&, const Option&) = default;
};
const std::vector<Option>& basisOptions();
const std::vector<Option>& frequencyOptions();

// "Business workspace: " followed by the workspace.
std::string workspaceLine(const BusinessProfile& business);
// The profile's own currency and date input, e.g. "Currency: AUD • Australian day/month date input".
std::string preferencesLine(const UserSetup& setup);
// The draft after the stored profile changed from `base` to `stored` outside the pane: the
// fields the user has not edited follow the library, the edited ones keep the user's input.
BusinessProfile rebase(const BusinessProfile& draft, const BusinessProfile& base, const BusinessProfile& stored);

}  // namespace BusinessSettings

// The settings pane of the business and its BAS profile, of privacy and storage, and of one
// transaction preference. It edits a draft of the business profile and saves it in one step;
// a refusal reaches the window's alert and the draft keeps the edits.
class SettingsView : public QWidget, public EditorClosing {
    Q_OBJECT
public:
    SettingsView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    const BusinessProfile& draft() const { return draft_; }
    // Whether the business form holds edits not saved yet.
    bool dirty() const { return !(draft_ == base_); }
    // A host closing the pane (the BAS settings sheet): unsaved business edits ask "Save",
    // "Discard" or "Keep editing" first; a refused save keeps the pane open.
    void requestClose(std::function<void()> close) override;

    QLineEdit* nameField() const { return name_; }
    QLineEdit* abnField() const { return abn_; }
    QLabel* workspaceLabel() const { return workspace_; }
    QCheckBox* registeredSwitch() const { return registered_; }
    DayPicker* registrationPicker() const { return registrationDate_; }
    QComboBox* basisPicker() const { return basis_; }
    QComboBox* frequencyPicker() const { return frequency_; }
    QLineEdit* reportingField() const { return reporting_; }
    QLineEdit* agentField() const { return agent_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* libraryPathLabel() const { return libraryPath_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* backupButton() const { return backup_; }
    QPushButton* showLibraryButton() const { return showLibrary_; }
    QCheckBox* suggestSwitch() const { return suggest_; }
    QLabel* preferencesLabel() const { return preferences_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* businessPanel();
    QWidget* storagePanel();
    QWidget* preferencesPanel();
    void load();
    void follow();
    void showDraft();
    bool save();

    LibraryEnvironment& environment_;
    BusinessProfile draft_;
    // The stored profile the draft was last loaded from or rebased onto.
    BusinessProfile base_;

    QLineEdit* name_ = nullptr;
    QLineEdit* abn_ = nullptr;
    QLabel* workspace_ = nullptr;
    QCheckBox* registered_ = nullptr;
    DayPicker* registrationDate_ = nullptr;
    QComboBox* basis_ = nullptr;
    QComboBox* frequency_ = nullptr;
    QLineEdit* reporting_ = nullptr;
    QLineEdit* agent_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* libraryPath_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* backup_ = nullptr;
    QPushButton* showLibrary_ = nullptr;
    QCheckBox* suggest_ = nullptr;
    QLabel* preferences_ = nullptr;
};

}  // namespace wexlet
