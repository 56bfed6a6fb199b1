#pragma once
#include <optional>
#include <set>
#include <string>

#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QWidget;

namespace wexlet {

class Sheet;

// How a screen reaches the other screens of its window: the pages and hubs that host or
// open another screen ask for it here by what it shows, and the window's screen factory
// (above every screen) makes it. A screen never names the shell.
class Screens {
public:
    virtual ~Screens() = default;

    // ---- Screens the hubs and pages host ----------------------------------------------------
    virtual QWidget* bas(int year, int initialQuarter) const = 0;
    // `tool` is "WFH" or "Car".
    virtual QWidget* tool(const std::string& tool, int year) const = 0;
    virtual QWidget* assets() const = 0;
    virtual QWidget* taxProfile(int year, bool guideOnly, const std::optional<WorkspaceDefinition>& scope) const = 0;
    virtual QWidget* guidedTax(const WorkspaceDefinition& scope) const = 0;
    virtual QWidget* categoryMappings() const = 0;
    virtual QWidget* reportOverview(const TransactionFilter& filter) const = 0;
    virtual QWidget* identityReport(const TransactionFilter& filter, bool byOwner) const = 0;
    // The single-report screen of a report kind, with `report` selected first.
    virtual QWidget* reports(const std::string& kind, const TransactionFilter& filter, const std::string& report) const = 0;
    virtual QWidget* sources() const = 0;
    virtual QWidget* tags() const = 0;
    virtual QWidget* rules() const = 0;
    virtual QWidget* settings() const = 0;
    virtual QWidget* companion() const = 0;
    virtual QWidget* localTaxInformation(Country country) const = 0;
    // The income screen of a workspace scope (the guided personal-tax workspace's Income step
    // and a workspace's Income section host it).
    virtual QWidget* income(const WorkspaceDefinition& scope) const = 0;
    virtual QWidget* receipts() const = 0;
    // The receipts screen restricted to the receipts linked to these transactions.
    virtual QWidget* receipts(const std::set<UUID>& transactions) const = 0;
    // The accountant-handoff step of a workspace scope, with no transaction open.
    virtual QWidget* accountantHandoff(const WorkspaceDefinition& scope) const = 0;
    // The single-transaction editor, opened on `tab` (one of the editor's four tab titles).
    virtual QWidget* transactionInspector(const UUID& transaction, const std::string& tab) const = 0;
    // The workspace scope editor of the active workspace, with its matching rows (the
    // workspace page's "Tags" section).
    virtual QWidget* scopeEditor() const = 0;

    // ---- Sheets over a window ---------------------------------------------------------------
    // `editing`: the profile editor; otherwise the full setup.
    virtual Sheet* setup(QWidget* window, bool editing) const = 0;
    virtual Sheet* fastReview(QWidget* window) const = 0;
    virtual Sheet* bulk(QWidget* window, const std::set<UUID>& selection) const = 0;
};

}  // namespace wexlet
