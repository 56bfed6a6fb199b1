#pragma once
#include <QFrame>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace wexlet {

class DayPicker;

// The plain part of the period-and-accounts bar.
namespace ScopeBar {

inline constexpr int firstYear = 2020;
inline constexpr int lastYear = 2035;
inline constexpr const char* emptyNotice =
    "No records match this workspace. Check the period, accounts and selected tags. Show imported period changes dates "
    "only.";

// From (or "All dates") – To (or "present") · the accounts (or "All accounts").
std::string summary(const WorkspaceDefinition& scope);
// "Change period & accounts" while the editing row is hidden, "Hide period & accounts" while shown.
std::string toggleTitle(bool expanded);
// The "Full tax year" entries: every year from firstYear to lastYear with the label of the
// country's financial year ("2024" for a calendar year, "2024–25" otherwise).
std::vector<std::pair<int, std::string>> yearEntries(Country country);
// The whole financial year as From and To day texts (the To day is the year's last day).
std::pair<std::string, std::string> fullYear(Country country, int year);
// The earliest and latest statement days of the library as day texts; nothing without rows.
std::optional<std::pair<std::string, std::string>> importedPeriod(const LibraryFacts& library);
// Every entry equal to the account removed, then, when switched on, the account appended.
std::vector<std::string> toggleAccount(std::vector<std::string> accounts, const std::string& account, bool on);
// The notice shows when the scope matches nothing while the library holds transactions.
bool showsEmptyNotice(bool scopeRowsEmpty, bool libraryEmpty);
// The day a date picker shows: the parsed text, or nothing (today) when empty or not a date.
std::optional<Date> pickerDay(const std::string& text);
// Shows a day text in a picker without reporting it: the day, or today for an empty field.
void showDay(DayPicker& picker, const std::string& text);

}  // namespace ScopeBar

// The card at the top of a workspace screen that states and changes the period and the
// accounts of one saved workspace. Each control is one Store step on the stored workspace;
// the bar keeps no scope of its own beyond the one its host hands it (and the stored
// definition with the same id once the Store publishes a change).
class WorkspaceScopeBar : public QFrame {
    Q_OBJECT
public:
    WorkspaceScopeBar(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent = nullptr);

    // The host's current definition of the workspace; redraws.
    void setScope(WorkspaceDefinition scope);
    const WorkspaceDefinition& scope() const { return scope_; }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // The controls, for the host's tests and keyboard order.
    QLabel* summaryLabel() const { return summary_; }
    QPushButton* toggleButton() const { return toggle_; }
    QPushButton* importedButton() const { return imported_; }
    DayPicker* fromPicker() const { return from_; }
    DayPicker* toPicker() const { return to_; }
    QPushButton* yearButton() const { return year_; }
    QPushButton* accountsButton() const { return accounts_; }
    QLabel* noticeLabel() const { return notice_; }
    QWidget* editingRow() const { return editing_; }

    // The actions, as the controls run them.
    bool pickFrom(Date day);
    bool pickTo(Date day);
    bool chooseTaxYear(int year);
    bool chooseAllAccounts();
    bool switchAccount(const std::string& account, bool on);
    bool showImportedPeriod();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool change(const std::string& action, const std::function<void(WorkspaceDefinition&)>& edit);
    void follow();
    void render();
    void fillYears();
    void fillAccounts();

    LibraryEnvironment& environment_;
    WorkspaceDefinition scope_;
    bool expanded_ = false;
    QLabel* summary_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QPushButton* imported_ = nullptr;
    QWidget* editing_ = nullptr;
    DayPicker* from_ = nullptr;
    DayPicker* to_ = nullptr;
    QPushButton* year_ = nullptr;
    QPushButton* accounts_ = nullptr;
    QLabel* notice_ = nullptr;
    std::optional<Country> yearsCountry_;
};

}  // namespace wexlet
