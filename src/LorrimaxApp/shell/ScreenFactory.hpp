#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/ContentModel.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "transactions/TransactionEditor.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

class Sheet;
class TransactionReviewWindow;

// The window state a page of the main window reads, and the way it changes it: one user
// action at a time, after which the window redraws.
struct WindowBinding {
    const ContentState& state;
    std::function<void(const std::function<void(ContentState&)>&)> change;
    // The window's rows of its current page (ContentModel::rows), computed once per library
    // revision and window inputs; empty in a binding made without a window.
    std::function<const RecordList<Transaction>&()> rows;
    // The window's one transaction review window; none in a binding made without a window.
    TransactionReviewWindow* review = nullptr;
};

// The one place where every page, hub content, sheet and embedded screen of a library window
// is made. A screen that is not built yet comes back as a placeholder with its name and the
// line "This screen is not built yet."; as screens are built their makers here return them.
class ScreenFactory {
public:
    explicit ScreenFactory(LibraryEnvironment& environment) : environment_(environment) {}

    // ---- Pages of the main window, by page name (the window's page table) -------------------
    QWidget* page(const std::string& page, const WindowBinding& window) const;

    // ---- Screens the hubs and pages host ----------------------------------------------------
    QWidget* bas(int year, int initialQuarter) const;
    // `tool` is "WFH" or "Car".
    QWidget* tool(const std::string& tool, int year) const;
    QWidget* assets() const;
    QWidget* taxProfile(int year, bool guideOnly, const std::optional<WorkspaceDefinition>& scope) const;
    QWidget* taxSummary(int year) const;
    QWidget* guidedTax(const WorkspaceDefinition& scope) const;
    QWidget* categoryMappings() const;
    QWidget* reportOverview(const TransactionFilter& filter) const;
    QWidget* identityReport(const TransactionFilter& filter, bool byOwner) const;
    // The single-report screen of a report kind, with `report` selected first.
    QWidget* reports(const std::string& kind, const TransactionFilter& filter, const std::string& report) const;
    QWidget* exportView(const WindowBinding& window) const;
    QWidget* sources() const;
    QWidget* tags() const;
    QWidget* rules() const;
    QWidget* settings() const;
    QWidget* companion() const;
    QWidget* localTaxInformation(Country country) const;
    // The income screen of a workspace scope (the guided personal-tax workspace's Income step
    // and a workspace's Income section host it).
    QWidget* income(const WorkspaceDefinition& scope) const;
    QWidget* receipts() const;
    // The receipts screen restricted to the receipts linked to these transactions.
    QWidget* receipts(const std::set<UUID>& transactions) const;
    // The accountant-handoff step of a workspace scope, with no transaction open.
    QWidget* accountantHandoff(const WorkspaceDefinition& scope) const;
    // The single-transaction editor, opened on `tab` (one of the editor's four tab titles).
    QWidget* transactionInspector(const UUID& transaction, const std::string& tab = InspectorModel::tagsTab) const;
    QWidget* bulkView(const std::set<UUID>& selection) const;
    QWidget* fastReviewView() const;
    // The workspace scope editor of the active workspace, with its matching rows (the
    // workspace page's "Tags" section).
    QWidget* scopeEditor() const;

    // ---- Sheets over a window ---------------------------------------------------------------
    // `editing`: the profile editor; otherwise the full setup.
    Sheet* setup(QWidget* window, bool editing) const;
    Sheet* importWizard(QWidget* window) const;
    Sheet* fastReview(QWidget* window) const;
    Sheet* bulk(QWidget* window, const std::set<UUID>& selection) const;
    // The guide's export sheet: the export page of the window's rows with a "Done" button.
    Sheet* exportSheet(QWidget* window, const WindowBinding& binding) const;

    // The names of the screens this factory still returns as placeholders, in the order of
    // the window's areas.
    static const std::vector<std::string>& notBuilt();
    // The object name of every sheet a library window opens, here or in a screen. The keys
    // test walks each one (Escape, Return, Ctrl+Z), and the tests fail for a sheet shown under
    // a name missing here: a new sheet is added to this list.
    static const std::vector<std::string>& sheetNames();
private:
    LibraryEnvironment& environment_;
};

}  // namespace wexlet
