/*
 * Builds each screen and sheet of a library window as a fresh widget, handing it the shared
 * environment_ that the factory refers to but does not own. A page name is turned into a PageHost,
 * and that value decides which view is made, from the window's current year, filter and guide
 * state. Screens that must change the window get small callbacks which edit its ContentState
 * through the binding's change function, so no view is given the window itself. Sheets are the
 * dialog forms: a few views are sheets already, others are wrapped in a Sheet that ties the view's
 * signals to accept or reject. Nothing is cached, so asking twice gives two independent widgets.
 */
#include "shell/ScreenFactory.hpp"

#include "shell/ContentModel.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "workspaces/AccountantExportView.hpp"
#include "tax/AssetsView.hpp"
#include "tax/BASView.hpp"
#include "transactions/BulkView.hpp"
#include "settings/CategoryHierarchyView.hpp"
#include "settings/CompanionView.hpp"
#include "imports/ExportView.hpp"
#include "transactions/FastReviewView.hpp"
#include "tax/GuidedTaxWorkspace.hpp"
#include "imports/ImportHub.hpp"
#include "imports/ImportView.hpp"
#include "income/IncomeView.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "WexletCompanion/Text.hpp"
#include "settings/LocalTaxInformationView.hpp"
#include "transactions/MerchantView.hpp"
#include "income/PlanView.hpp"
#include "receipts/ReceiptsView.hpp"
#include "recovery/RecoveryView.hpp"
#include "tax/ReportOverview.hpp"
#include "tax/ReportsHub.hpp"
#include "tax/ReportsView.hpp"
#include "settings/RuleList.hpp"
#include "kit/Sheet.hpp"
#include "settings/SettingsHub.hpp"
#include "settings/SettingsView.hpp"
#include "settings/SetupView.hpp"
#include "settings/SourcesView.hpp"
#include "settings/TagList.hpp"
#include "transactions/TransactionInspector.hpp"
#include "tax/TaxHub.hpp"
#include "tax/TaxProfileView.hpp"
#include "tax/TaxSummaryView.hpp"
#include "tax/ToolView.hpp"
#include "transactions/TransactionsPage.hpp"
#include "workspaces/WorkflowHome.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "workspaces/WorkspacePreparationView.hpp"

namespace wexlet {

// The names here have to match the object names given to the Sheet constructors, such as
// "fastReview", "bulk" and "guideExport" further down.
const std::vector<std::string>& ScreenFactory::sheetNames() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference can be kept.
    static const std::vector<std::string> names{
        // The main window's sheets.
        "onboarding", "editProfile", "fastReview", "importing", "importTagReview", "bulk", "guideExport",
        // Transactions and review.
        "transactionEditor", "fastReviewEditor", "split", "merchantProposal",
        // Receipts, tax, BAS and reports.
        "receiptEditor", "assetEditor", "guideCandidates", "candidateEditor", "basInspector", "basSettings",
        "reportInspector", "moreReports",
        // Income, workspaces, management and the reset.
        "incomeEditor", "workspacePrompt", "tagEditor", "ruleEditor", "rulePreview", "sourceEditor", "confirmReset",
    };
    return names;
}

// The view is created without a parent, so the caller has to place it in a layout or otherwise
// take ownership. State is read once, while the page is being made: a later change of year or
// filter does not reach a page that was given the old value here, unless the caller makes the page
// again.
QWidget* ScreenFactory::page(const std::string& page, const WindowBinding& window) const {
    const ContentState& state = window.state;
    switch (ContentModel::host(page)) {
        case PageHost::transactions: return new TransactionsPage(environment_, window);
        case PageHost::workspaces: return new WorkspaceFlow(environment_);
        case PageHost::import: {
            // The callback is copied because the lambdas below live as long as the page, while the
            // window reference is only good for this call. Each lambda hands change a small edit
            // of ContentState, here switching on the flag for the import or the fast review.
            const auto change = window.change;
            return new ImportHub(
                environment_, [change] { change([](ContentState& s) { s.importing = true; }); },
                [change] { change([](ContentState& s) { s.fastReview = true; }); });
        }
        case PageHost::dashboard: {
            const auto change = window.change;
            // The first callback moves the window to another page through ContentModel::choose.
            // Its inner lambda holds the page name by reference, so change has to run the edit
            // before it returns; an edit put off until later would read a name that is gone.
            return new WorkflowHome(
                environment_,
                [change](const std::string& page) { change([&](ContentState& s) { ContentModel::choose(s, page); }); },
                [change] { change([](ContentState& s) { s.importing = true; }); },
                [change] { change([](ContentState& s) { s.fastReview = true; }); });
        }
        case PageHost::plan: return new PlanView(environment_);
        case PageHost::taxHub: {
            // Both conditions must hold: the numbered steps are switched on in the preferences,
            // and this page's guide is not in the window's collapsed set. The set is keyed by the
            // text "Tax & BAS", so a different spelling here would make a collapsed guide appear
            // again.
            const bool showGuide = PreferenceKeys::showNumberedSteps.read(environment_.preferences) &&
                                   !state.collapsedGuidePages.contains("Tax & BAS");
            return new TaxHub(environment_, showGuide);
        }
        case PageHost::merchants: return new MerchantView(environment_, state.filter);
        // Pages that are also embedded in other screens go through the factory's own methods, so
        // both uses are constructed in the same way.
        case PageHost::tags: return tags();
        case PageHost::rules: return rules();
        case PageHost::receipts: return receipts();
        // The tax profile and the deduction guide are one view in two modes, told apart by the
        // guideOnly argument. Neither page is limited to a workspace, hence the empty scope.
        case PageHost::taxProfile: return taxProfile(state.year, false, std::nullopt);
        case PageHost::deductionGuide: return taxProfile(state.year, true, std::nullopt);
        // The page opens on quarter 1 of the window's year; other callers of bas() can choose
        // their own starting quarter.
        case PageHost::bas: return bas(state.year, 1);
        case PageHost::workFromHome: return tool("WFH", state.year);
        case PageHost::carExpenses: return tool("Car", state.year);
        case PageHost::assets: return assets();
        case PageHost::taxSummary: return taxSummary(state.year);
        case PageHost::importExport: return exportView(window);
        case PageHost::recovery: return new RecoveryView(environment_);
        case PageHost::settings: return new SettingsHub(environment_);
        case PageHost::reports: return new ReportsHub(environment_, state.filter);
        // The page name itself is passed on as the report kind, so several page names can share
        // this one host value.
        case PageHost::report: return reports(page, state.filter, "Spend by Merchant");
    }
    // Reached only by a PageHost value that has no case above. Leaving out a default label lets
    // compilers warn when a new enumerator is not handled, while this line still gives such a page
    // a widget.
    return reports(page, state.filter, "Spend by Merchant");
}

QWidget* ScreenFactory::bas(int year, int initialQuarter) const {
    return new BASView(environment_, year, initialQuarter);
}
QWidget* ScreenFactory::tool(const std::string& tool, int year) const { return new ToolView(environment_, tool, year); }
QWidget* ScreenFactory::assets() const { return new AssetsView(environment_); }
QWidget* ScreenFactory::taxProfile(int year, bool guideOnly, const std::optional<WorkspaceDefinition>& scope) const {
    return new TaxProfileView(environment_, year, guideOnly, scope);
}
QWidget* ScreenFactory::taxSummary(int year) const { return new TaxSummaryView(environment_, year); }
QWidget* ScreenFactory::guidedTax(const WorkspaceDefinition& scope) const {
    return new GuidedTaxWorkspace(environment_, scope);
}
QWidget* ScreenFactory::categoryMappings() const { return new CategoryHierarchyView(environment_); }
QWidget* ScreenFactory::reportOverview(const TransactionFilter& filter) const {
    return new ReportOverview(environment_, filter);
}
QWidget* ScreenFactory::identityReport(const TransactionFilter& filter, bool byOwner) const {
    return new IdentityReportView(environment_, filter, byOwner);
}
QWidget* ScreenFactory::reports(const std::string& kind, const TransactionFilter& filter, const std::string& report) const {
    return new ReportsView(environment_, kind, filter, report);
}
QWidget* ScreenFactory::exportView(const WindowBinding& window) const {
    // Copied for the same reason as in page(): the view keeps the callback after the binding
    // reference has ended.
    const auto change = window.change;
    return new ExportView(environment_, window.state, [change] { change([](ContentState& s) { s.importing = true; }); });
}
QWidget* ScreenFactory::sources() const { return new SourcesView(environment_); }
QWidget* ScreenFactory::tags() const { return new TagsView(environment_); }
QWidget* ScreenFactory::rules() const { return new RulesView(environment_); }
QWidget* ScreenFactory::settings() const { return new SettingsView(environment_); }
QWidget* ScreenFactory::companion() const { return new CompanionView(environment_); }
// Takes the country and the desktop services alone, not the whole environment, so this screen is
// not handed the store.
QWidget* ScreenFactory::localTaxInformation(Country country) const {
    return new LocalTaxInformationView(country, environment_.desktop);
}
QWidget* ScreenFactory::income(const WorkspaceDefinition& scope) const { return new IncomeView(environment_, scope); }
QWidget* ScreenFactory::receipts() const { return new ReceiptsView(environment_); }
// Looks the transaction up by id at the moment of the call. An id with no match, for example one
// deleted since the caller read it, gives the transactionUnavailable() widget instead of an
// inspector.
QWidget* ScreenFactory::transactionInspector(const UUID& transaction, const std::string& tab) const {
    const Transaction* found =
        environment_.store.data().transactions.find_if([&](const Transaction& t) { return t.id == transaction; });
    if (!found) return transactionUnavailable();
    InspectorHost host;
    host.tab = tab;
    return new TransactionInspector(environment_, *found, std::move(host));
}
QWidget* ScreenFactory::transactionInspector(const UUID& transaction) const {
    return transactionInspector(transaction, InspectorModel::tagsTab);
}
QWidget* ScreenFactory::receipts(const std::set<UUID>& transactions) const {
    return new ReceiptsView(environment_, transactions);
}
QWidget* ScreenFactory::accountantHandoff(const WorkspaceDefinition& scope) const {
    return new AccountantExportView(environment_, scope);
}
// The embedded form of the bulk editor. Unlike bulk(), it connects nothing to the view's finished
// signal, so reacting to that is left to whoever hosts the view.
QWidget* ScreenFactory::bulkView(const std::set<UUID>& selection) const {
    return new BulkView(environment_.store, selection);
}
// The window to close is looked up when finished fires, not here: the view has no parent yet, and
// window() on a parentless widget returns the widget itself.
QWidget* ScreenFactory::fastReviewView() const {
    auto* view = new FastReviewView(environment_);
    // "Finish" closes whatever window presents the screen.
    QObject::connect(view, &FastReviewView::finished, view, [view] { view->window()->close(); });
    return view;
}
QWidget* ScreenFactory::scopeEditor() const { return new WorkspacePreparationView(environment_); }

// SetupView and ImportView are sheets themselves, so these two are returned directly and need no
// wrapper.
Sheet* ScreenFactory::setup(QWidget* window, bool editing) const { return new SetupView(environment_, editing, window); }
Sheet* ScreenFactory::importWizard(QWidget* window) const { return new ImportView(environment_, window); }
Sheet* ScreenFactory::fastReview(QWidget* window) const {
    auto* sheet = new Sheet(window, QStringLiteral("fastReview"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    // The view is a child of the sheet and is destroyed with it, which keeps the raw view pointer
    // captured below valid for as long as the sheet can ask about typed tags.
    auto* view = new FastReviewView(environment_, nullptr, sheet);
    column->addWidget(view);
    // "Finish", Escape and the close button: at once, unless tags typed for the current group
    // would be lost.
    QObject::connect(view, &FastReviewView::finished, sheet, &QDialog::reject);
    // The question is whether the view's live state holds typed tags, so the lambda reads the
    // state when it is called instead of capturing an answer now.
    sheet->guardInput(environment_.store.panels(), [view] { return view->state().typedTags(); },
                      FastReviewModel::discardQuestion, FastReviewModel::discardDetail, FastReviewModel::discardButton);
    sheet->setFixedSize(1000, 730);
    return sheet;
}
Sheet* ScreenFactory::bulk(QWidget* window, const std::set<UUID>& selection) const {
    auto* sheet = new Sheet(window, QStringLiteral("bulk"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new BulkView(environment_.store, selection, sheet);
    column->addWidget(view);
    // Maps the outcome onto the dialog result: changes applied end the sheet as accepted, anything
    // else as rejected, so the opener can tell the two apart.
    QObject::connect(view, &BulkView::finished, sheet, [sheet](bool applied) { applied ? sheet->accept() : sheet->reject(); });
    StoreSignals& storeSignals = environment_.storeSignals;
    LibrarySteps::follow(view->applyButton(), storeSignals);
    // The count is captured by value because selection is a reference to the caller's set, which
    // may be gone when work starts. The signals object is captured by reference and has to outlive
    // the sheet. With 3 selected, the step reads "Applying tags to 3 transactions…".
    QObject::connect(view, &BulkView::working, sheet, [sheet, &storeSignals, count = selection.size()] {
        sheet->showStep(storeSignals, qs("Applying tags to " + Text::integer(std::int64_t(count)) + " transactions…"));
    });
    // "Cancel", Escape and the close button keep typed changes unless the user lets them go.
    sheet->guardTypedInput(environment_.store.panels(), BulkModel::discardQuestion, BulkModel::discardDetail,
                           BulkModel::discardButton);
    return sheet;
}

Sheet* ScreenFactory::exportSheet(QWidget* window, const WindowBinding& binding) const {
    auto* sheet = new Sheet(window, QStringLiteral("guideExport"));
    auto* column = new QVBoxLayout(sheet);
    auto* top = new QHBoxLayout;
    top->addWidget(styledLabel("Export report records", TextStyle::title2, sheet));
    top->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    top->addWidget(done);
    column->addLayout(top);
    // The export page arrives without a parent and is adopted by the sheet through the layout. Its
    // stretch of 1 gives it the height left under the title row when the sheet is resized.
    column->addWidget(exportView(binding), 1);
    sheet->resize(950, 760);
    return sheet;
}

}  // namespace wexlet
