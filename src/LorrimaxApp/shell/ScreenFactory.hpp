#pragma once
#include <QWidget>

#include <optional>
#include <set>
#include <string>

#include "kit/Screens.hpp"
#include "kit/WindowContent.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

class Sheet;

// The one place where every page, hub content, sheet and embedded screen of a library window
// is made. It sits above the screens: they ask for one another through the Screens interface
// of their environment, which a window's factory answers.
class ScreenFactory final : public Screens {
public:
    explicit ScreenFactory(LibraryEnvironment& environment) : environment_(environment) {}

    // ---- Pages of the main window, by page name (the window's page table) -------------------
    QWidget* page(const std::string& page, const WindowBinding& window) const;

    // ---- Screens the hubs and pages host ----------------------------------------------------
    QWidget* bas(int year, int initialQuarter) const override;
    QWidget* tool(const std::string& tool, int year) const override;
    QWidget* assets() const override;
    QWidget* taxProfile(int year, bool guideOnly, const std::optional<WorkspaceDefinition>& scope) const override;
    QWidget* taxSummary(int year) const;
    QWidget* guidedTax(const WorkspaceDefinition& scope) const override;
    QWidget* categoryMappings() const override;
    QWidget* reportOverview(const TransactionFilter& filter) const override;
    QWidget* identityReport(const TransactionFilter& filter, bool byOwner) const override;
    QWidget* reports(const std::string& kind, const TransactionFilter& filter, const std::string& report) const override;
    QWidget* exportView(const WindowBinding& window) const;
    QWidget* sources() const override;
    QWidget* tags() const override;
    QWidget* rules() const override;
    QWidget* settings() const override;
    QWidget* companion() const override;
    QWidget* localTaxInformation(Country country) const override;
    QWidget* income(const WorkspaceDefinition& scope) const override;
    QWidget* receipts() const override;
    QWidget* receipts(const std::set<UUID>& transactions) const override;
    QWidget* accountantHandoff(const WorkspaceDefinition& scope) const override;
    QWidget* transactionInspector(const UUID& transaction, const std::string& tab) const override;
    // The editor on its "Tags & Tax" tab.
    QWidget* transactionInspector(const UUID& transaction) const;
    QWidget* bulkView(const std::set<UUID>& selection) const;
    QWidget* fastReviewView() const;
    QWidget* scopeEditor() const override;

    // ---- Sheets over a window ---------------------------------------------------------------
    Sheet* setup(QWidget* window, bool editing) const override;
    Sheet* importWizard(QWidget* window) const;
    Sheet* fastReview(QWidget* window) const override;
    Sheet* bulk(QWidget* window, const std::set<UUID>& selection) const override;
    // The guide's export sheet: the export page of the window's rows with a "Done" button.
    Sheet* exportSheet(QWidget* window, const WindowBinding& binding) const;

    // The object name of every sheet a library window opens, here or in a screen. The keys
    // test walks each one (Escape, Return, Ctrl+Z), and the tests fail for a sheet shown under
    // a name missing here: a new sheet is added to this list.
    static const std::vector<std::string>& sheetNames();
private:
    LibraryEnvironment& environment_;
};

}  // namespace wexlet
