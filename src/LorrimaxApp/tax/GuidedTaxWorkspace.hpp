#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/GuideNavigation.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/model/TaxRecords.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QLabel;
class QVBoxLayout;

namespace wexlet {

class AccentTabs;
class WorkspaceScopeBar;

// The plain part of the guided personal-tax workspace.
namespace GuidedTaxModel {

// "Find expenses", "Income", "Evidence", "Review & export".
const std::vector<std::string>& steps();
// "Personal tax · " and the role, or "Choose your role".
std::string headerText(const TaxProfile& profile);
// The financial year of the guide step: the one holding the scope's first day in the user's
// country, else the one holding today.
int guideYear(const WorkspaceDefinition& scope, Country country, Date today);
// What a guide request of the page "Tax & BAS" asks: the setup wizard (step 0) or a step.
struct RequestAction {
    bool openSetup = false;
    std::optional<std::string> step;
    friend bool operator==(const RequestAction&, const RequestAction&) = default;
};
std::optional<RequestAction> afterRequest(const std::optional<GuideRequest>& request);
// The guide position of a step: 1, 2 and 3 for the guided steps, 0 for any other.
int positionOf(const std::string& step);
// The scope the embedded screens are given: the workspace as a personal-tax scope.
WorkspaceDefinition taxCopy(const WorkspaceDefinition& scope);

inline constexpr const char* findIntroduction =
    "Choose a category to find candidate expenses within this workspace. Review work use and evidence before "
    "confirming tax treatment.";

}  // namespace GuidedTaxModel

// Walks through personal-tax preparation for one workspace: candidate expenses by deduction
// area, income, evidence, and the accountant handoff. A frame around other screens.
class GuidedTaxWorkspace : public QWidget {
    Q_OBJECT
public:
    GuidedTaxWorkspace(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent = nullptr);

    const std::string& step() const { return step_; }
    // A user's choice of step: it moves the guide position of "Tax & BAS".
    void chooseStep(const std::string& step);
    void setScope(const WorkspaceDefinition& scope);
    const WorkspaceDefinition& scope() const { return scope_; }
    // The setup wizard, while it is open.
    QDialog* setupSheet() const { return setup_; }
    void openSetup();

    WorkspaceScopeBar* scopeBar() const { return bar_; }
    QLabel* headerLabel() const { return header_; }
    AccentTabs* stepTabs() const { return tabs_; }
    QWidget* stepContent() const { return content_; }

private:
    void followRequest();
    void showStep();
    void showHeader();
    // Puts a step's screen in the frame in place of the one before.
    void place(QWidget* shown);

    LibraryEnvironment& environment_;
    WorkspaceDefinition scope_;
    std::string step_ = "Find expenses";
    QPointer<QDialog> setup_;
    WorkspaceScopeBar* bar_ = nullptr;
    QLabel* header_ = nullptr;
    AccentTabs* tabs_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    // The scope's rows of the "Evidence" step, found on the executor (a pass over the library).
    ViewTask<std::set<UUID>> evidenceRows_;
};

}  // namespace wexlet
