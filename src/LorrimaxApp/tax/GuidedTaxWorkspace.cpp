#include "tax/GuidedTaxWorkspace.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

#include "kit/WindowContent.hpp"
#include "kit/IdSelection.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "kit/ScrollPage.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {

namespace {

}  // namespace

namespace GuidedTaxModel {

const std::vector<std::string>& steps() {
    static const std::vector<std::string> all{"Find expenses", "Income", "Evidence", "Review & export"};
    return all;
}

std::string headerText(const TaxProfile& profile) {
    return "Personal tax · " + (profile.role.empty() ? std::string("Choose your role") : profile.role);
}

int guideYear(const WorkspaceDefinition& scope, Country country, Date today) {
    const LocalJurisdiction jurisdiction(country);
    if (const auto from = Day::parse(scope.from)) return int(jurisdiction.year(*from));
    return int(jurisdiction.year(today));
}

std::optional<RequestAction> afterRequest(const std::optional<GuideRequest>& request) {
    if (!request || request->page != "Tax & BAS") return std::nullopt;
    switch (request->step) {
        case 0: return RequestAction{true, std::nullopt};
        case 1: return RequestAction{false, "Find expenses"};
        case 2: return RequestAction{false, "Evidence"};
        default: return RequestAction{false, "Review & export"};
    }
}

int positionOf(const std::string& step) {
    if (step == "Find expenses") return 1;
    if (step == "Evidence") return 2;
    if (step == "Review & export") return 3;
    return 0;
}

WorkspaceDefinition taxCopy(const WorkspaceDefinition& scope) {
    WorkspaceDefinition copy = scope;
    copy.kind = "Personal Tax";
    return copy;
}

}  // namespace GuidedTaxModel

GuidedTaxWorkspace::GuidedTaxWorkspace(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent)
    : QWidget(parent), environment_(environment), scope_(std::move(scope)), evidenceRows_(this, environment.store) {
    // The frame scrolls as a whole, so that the embedded screens keep a usable height in a
    // small window; their own scrolling parts grow to their content instead of scrolling.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // The step's screen brings its own margins; the frame's rows above it are inset.
    layout_ = new QVBoxLayout(body);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(22, 0, 22, 0);
    top->setSpacing(12);
    layout_->addLayout(top);
    // The bar works on the stored workspace itself, not on the tax copy.
    bar_ = new WorkspaceScopeBar(environment_, scope_, body);
    top->addWidget(bar_);

    auto* headerRow = new QHBoxLayout;
    // A long role wraps beside the button instead of pushing it off the page.
    header_ = nameLabel("", TextStyle::headline, body);
    headerRow->addWidget(header_, 1);
    auto* edit = new QPushButton(QStringLiteral("Edit role / profile"), body);
    connect(edit, &QPushButton::clicked, this, &GuidedTaxWorkspace::openSetup);
    headerRow->addWidget(edit);
    top->addLayout(headerRow);

    tabs_ = new AccentTabs("Tax task", AccentTabs::titled(GuidedTaxModel::steps()), body);
    tabs_->setSelection(step_);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { chooseStep(value.toStdString()); });
    top->addWidget(tabs_, 0, Qt::AlignLeft);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &GuidedTaxWorkspace::showHeader);
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, &GuidedTaxWorkspace::followRequest);
    showHeader();
    showStep();
    // A request made before this screen existed (the hub was just opened for it) counts too.
    followRequest();
}

void GuidedTaxWorkspace::followRequest() {
    const auto request = environment_.guide.request();
    const auto action = GuidedTaxModel::afterRequest(request);
    if (!action) return;
    // Acted on once: cleared, so a screen made again later does not repeat it.
    environment_.guide.consume(request->id);
    if (action->openSetup) openSetup();
    if (action->step && *action->step != step_) {
        step_ = *action->step;
        tabs_->setSelection(step_);
        showStep();
    }
}

void GuidedTaxWorkspace::chooseStep(const std::string& step) {
    if (step == step_) return;
    step_ = step;
    tabs_->setSelection(step_);
    environment_.guide.setPosition("Tax & BAS", GuidedTaxModel::positionOf(step_));
    showStep();
}

void GuidedTaxWorkspace::setScope(const WorkspaceDefinition& scope) {
    if (scope == scope_) return;
    scope_ = scope;
    bar_->setScope(scope_);
    showStep();
}

void GuidedTaxWorkspace::openSetup() {
    if (setup_) return;
    Sheet* sheet = environment_.screens.setup(window(), true);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    setup_ = sheet;
    sheet->open();
}

void GuidedTaxWorkspace::showHeader() {
    header_->setText(qs(GuidedTaxModel::headerText(environment_.store.data().profile)));
}

void GuidedTaxWorkspace::showStep() {
    evidenceRows_.cancel();
    const Screens& screens = environment_.screens;
    const WorkspaceDefinition copy = GuidedTaxModel::taxCopy(scope_);
    QWidget* shown = nullptr;
    if (step_ == "Income") {
        shown = screens.income(copy);
    } else if (step_ == "Evidence") {
        // The receipts show once the scope's rows are known (a pass over the library).
        evidenceRows_.start(
            [copy](const AppData& data) {
                std::vector<UUID> ids;
                for (const Transaction& t : copy.rows(data, false)) ids.push_back(t.id);
                return idSet(std::move(ids));
            },
            [this](std::set<UUID>& ids) {
                if (step_ == "Evidence") place(environment_.screens.receipts(ids));
            });
        // Receipts shown already (those just found, or an earlier scope's until the new ones come).
        if (content_ && content_->objectName() == qs(step_)) return;
        shown = new QWidget;
    } else if (step_ == "Review & export") {
        shown = screens.accountantHandoff(copy);
    } else {
        shown = new QWidget;
        auto* column = new QVBoxLayout(shown);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel* introduction = styledLabel(GuidedTaxModel::findIntroduction, TextStyle::caption, shown);
        introduction->setWordWrap(true);
        introduction->setContentsMargins(22, 0, 22, 0);
        makeSecondary(introduction);
        column->addWidget(introduction);
        const int year = GuidedTaxModel::guideYear(scope_, environment_.store.setup().country, ContentModel::localToday());
        column->addWidget(screens.taxProfile(year, true, copy), 1);
    }
    place(shown);
}

void GuidedTaxWorkspace::place(QWidget* shown) {
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    shown->setObjectName(qs(step_));
    growInsideThePage(shown);
    // The frame never scrolls sideways: a step's screen takes the frame's width.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    content_ = shown;
    layout_->addWidget(content_, 1);
}

}  // namespace wexlet
