/*
 * Keeps one report screen at a time under a tab strip and rebuilds it whenever the selected tab or
 * the transaction filter changes. Tab clicks and guide requests both go through selectKind, which
 * stores the new kind and then has showContent replace the old screen. Tabs are plain title
 * strings, mapped to a screen by ReportsHubModel::content, and the stored kind and filter are what
 * each new screen is built from.
 */
#include "tax/ReportsHub.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/WindowContent.hpp"
#include "kit/Kit.hpp"
#include "kit/Screens.hpp"

namespace wexlet {

namespace ReportsHubModel {

// These titles double as the keys content() compares against: one reworded here alone would fall
// through to the overview.
const std::vector<std::string>& tabs() {
    static const std::vector<std::string> titles{"Overview",   "By owner",          "By source", "Coverage",
                                                 "Duplicates", "Evidence to check", "History"};
    return titles;
}

Content content(const std::string& kind) {
    if (kind == "By owner") return Content::byOwner;
    if (kind == "By source") return Content::bySource;
    if (kind == "Coverage") return Content::coverage;
    if (kind == "Duplicates") return Content::duplicates;
    if (kind == "Evidence to check") return Content::evidence;
    if (kind == "History") return Content::history;
    return Content::overview;
}

// The returned names are matched letter for letter by ReportsModel::content, where another
// spelling would end up as its general content.
std::optional<std::string> reportKind(const std::string& kind) {
    switch (content(kind)) {
        case Content::duplicates: return "Duplicate Transactions";
        case Content::evidence: return "Evidence Required";
        case Content::history: return "History";
        default: return std::nullopt;
    }
}

std::string afterRequest(const std::string& kind, const std::string& requestPage, int step) {
    if (requestPage == "Reports" && (step == 0 || step == 2)) return "Overview";
    return kind;
}

}  // namespace ReportsHubModel

ReportsHub::ReportsHub(LibraryEnvironment& environment, TransactionFilter filter, QWidget* parent)
    : QWidget(parent), environment_(environment), filter_(std::move(filter)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(22, 0, 22, 0);
    tabs_ = new AccentTabs("Report", AccentTabs::titled(ReportsHubModel::tabs()), strip);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { selectKind(value.toStdString()); });
    row->addWidget(tabs_);
    layout_->addWidget(strip);
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, [this] {
        if (const auto& request = environment_.guide.request())
            selectKind(ReportsHubModel::afterRequest(kind_, request->page, request->step));
    });
    // The first screen is built directly, since selectKind returns early when the kind is already
    // the current one.
    tabs_->setSelection(kind_);
    showContent();
}

void ReportsHub::selectKind(const std::string& kind) {
    if (kind == kind_) return;
    kind_ = kind;
    tabs_->setSelection(kind_);
    environment_.guide.setPosition("Reports", 2);
    showContent();
}

void ReportsHub::setFilter(const TransactionFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    // The coverage screen takes no filter, so it stays in place; the new filter is already stored
    // and reaches the next screen built.
    if (ReportsHubModel::content(kind_) != ReportsHubModel::Content::coverage) showContent();
}

void ReportsHub::showContent() {
    if (content_) {
        layout_->removeWidget(content_);
        // Deletion waits for the event loop, so the old screen outlives the current call.
        content_->deleteLater();
    }
    const Screens& screens = environment_.screens;
    switch (ReportsHubModel::content(kind_)) {
        case ReportsHubModel::Content::overview: content_ = screens.reportOverview(filter_); break;
        case ReportsHubModel::Content::byOwner: content_ = screens.identityReport(filter_, true); break;
        case ReportsHubModel::Content::bySource: content_ = screens.identityReport(filter_, false); break;
        case ReportsHubModel::Content::coverage: content_ = new SourceCoverageView(environment_); break;
        // Only duplicates, evidence and history get here, exactly the kinds for which reportKind
        // has a value to dereference.
        default: content_ = screens.reports(*ReportsHubModel::reportKind(kind_), filter_, "Spend by Merchant"); break;
    }
    content_->setObjectName(qs(kind_));
    layout_->addWidget(content_, 1);
}

}  // namespace wexlet
