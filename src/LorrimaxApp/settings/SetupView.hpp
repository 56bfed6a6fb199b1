#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace wexlet {

class AccentTabs;
class BrandWelcome;
class LocalTaxInformationView;

// The plain part of the local profile wizard: its texts, option lists and the checks of a save.
namespace SetupModel {

// The step tabs: "Country", "About you", "Finish".
const std::vector<std::string>& steps();
const std::vector<std::string>& currencies();
const std::vector<std::string>& dateFormats();
const std::vector<std::string>& employments();
const std::vector<std::string>& payFrequencies();

// The welcome header shows in the first-run wizard on its first step only.
bool showsWelcome(bool editing, int step);
std::string title(bool editing, bool hasTransactions);
std::string note(bool hasTransactions);
// The first button: the postpone button of the first run, else "Cancel".
std::string dismissTitle(bool editing);
// The default button of a step: "Continue", then "Start organising" or "Save profile".
std::string forwardTitle(bool editing, int step);
// The draft after the user picked a country: that country's currency and date format; the
// region stays. A pick of the current country changes nothing.
UserSetup countryChanged(UserSetup draft, Country country);
// The editable form of an income ("%.2f").
std::string salaryText(std::int64_t cents);
std::string salaryTitle(Country country);
std::string salaryCaption(Country country);
// The caption under the local tax card: the authority's terminology and the estimate limits.
std::string countryCaption(Country country);
// "Australia · AUD · ATO" for the default profile.
std::string summary(const UserSetup& draft);
// The profile to save (income read from `salary`, an empty text meaning 0; completed on), or
// the sentence that refuses it.
std::variant<UserSetup, std::string> finished(UserSetup draft, const std::string& salary);

}  // namespace SetupModel

// The three-step wizard of the local profile, as a sheet: the first run (`editing` off) with
// its welcome and postpone button, or the profile editor. It saves the whole draft in one
// store step and closes only when that step was accepted; a refusal stays in its failure line.
class SetupView : public Sheet {
    Q_OBJECT
public:
    SetupView(LibraryEnvironment& environment, bool editing, QWidget* window);

    bool editing() const { return editing_; }
    int step() const { return step_; }
    void setStep(int step);
    const UserSetup& draft() const { return draft_; }

    // The controls, for the host's tests.
    AccentTabs* stepTabs() const { return tabs_; }
    QComboBox* countryPicker() const { return country_; }
    QComboBox* currencyPicker() const { return currency_; }
    QComboBox* dateFormatPicker() const { return dateFormat_; }
    QLineEdit* regionField() const { return region_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* salaryField() const { return salary_; }
    QLabel* salaryTitleLabel() const { return salaryTitle_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* failureLine() const { return failure_; }
    BrandWelcome* welcome() const { return welcome_; }
    LocalTaxInformationView* taxInformation() const { return taxInformation_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* forwardButton() const { return forward_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* countryStep();
    QWidget* aboutStep();
    QWidget* finishStep();
    void load();
    void showDraft();
    void showStep();
    void showHeader();
    void forward();
    void save();

    LibraryEnvironment& environment_;
    bool editing_;
    int step_ = 0;
    UserSetup draft_;

    BrandWelcome* welcome_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    AccentTabs* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QComboBox* country_ = nullptr;
    QLineEdit* region_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* dateFormat_ = nullptr;
    LocalTaxInformationView* taxInformation_ = nullptr;
    QLabel* countryCaption_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* employment_ = nullptr;
    QLineEdit* occupation_ = nullptr;
    QLineEdit* industry_ = nullptr;
    QLineEdit* arrangement_ = nullptr;
    QLabel* salaryTitle_ = nullptr;
    QLineEdit* salary_ = nullptr;
    QLabel* salaryCaption_ = nullptr;
    QComboBox* payFrequency_ = nullptr;
    QCheckBox* hasBusiness_ = nullptr;
    QCheckBox* registered_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* dismiss_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
};

}  // namespace wexlet
