/*
 * Turns the active workspace's transactions into tax figures and shows them as text, tiles,
 * category rows and a review list. The functions in TaxSummaryModel do the sums and the wording
 * without any widget; the view puts their results into its labels in refresh. That method runs at
 * the end of the constructor, once the widgets exist, and again on either store signal. Exporting
 * reads the active workspace anew from the store and does not use the figures on the page.
 */
#include "tax/TaxSummaryView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <map>

#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/RecordRowDelegate.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/WorkspaceScopePicker.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace TaxSummaryModel {

namespace {

// Searches from the front, so entries keep their order of first appearance: AUD 500, USD 200 and
// AUD 300 cents give AUD 800, then USD 200. The sum goes through Cents::add, so a total too large
// for 64 bits ends in the error that figures catches.
void add(Amounts& amounts, const std::string& currency, std::int64_t cents) {
    for (Amount& amount : amounts)
        if (amount.currency == currency) {
            amount.cents = Cents::add(amount.cents, cents);
            return;
        }
    amounts.push_back({currency, cents});
}

bool toCheck(TaxStatus status) { return status == TaxStatus::unreviewed || status == TaxStatus::assessed; }

}  // namespace

// One pass adds up totals and counts, a second picks the review rows. An empty list gives zero
// counts and empty amounts, not a failure.
Figures figures(const RecordList<Transaction>& rows) {
    Figures out;
    out.count = rows.size();
    try {
        std::map<std::string, Amounts> categories;  // std::map: plain character order
        for (const Transaction& t : rows) {
            add(out.net, t.currency, t.amount());
            const std::int64_t claim = t.potentialClaim();
            // The confirmed total takes confirmed rows alone, while the category totals below take
            // a row's claim whatever its status, so the two need not agree.
            if (t.tax == TaxStatus::confirmed) add(out.confirmed, t.currency, claim);
            if (toCheck(t.tax)) ++out.toCheck;
            if (t.tax == TaxStatus::accountant) ++out.needsAccountant;
            add(categories[t.atoCategory], t.currency, claim);
        }
        // The map's order carries over into the vector. A category whose claims come to zero is
        // still listed, since the lookup above makes its entry.
        for (auto& [name, claims] : categories) out.categories.push_back({name, std::move(claims)});
        // Wider than the toCheck count: a confirmed row of -4500 cents without a receipt is listed
        // here too, yet adds nothing to toCheck.
        out.needsReview = rows.filtered(
            [](const Transaction& t) { return toCheck(t.tax) || (t.amount() < 0 && t.receiptIDs.empty()); });
    } catch (const AppError& error) {
        // Starts from fresh figures because out may already hold sums of the rows before the
        // failing one. The row count needs no adding up, so it is kept for the count line.
        Figures failed;
        failed.count = rows.size();
        failed.failure = error.what();
        return failed;
    }
    return out;
}

std::string amounts(const Amounts& amounts, const std::string& fallback) {
    if (amounts.empty()) return Text::currency(0, fallback);
    std::string text;
    // The text itself tells whether a separator is due: it is still empty before the first amount.
    for (const Amount& amount : amounts) text += (text.empty() ? "" : ", ") + Text::currency(amount.cents, amount.currency);
    return text;
}

std::string countLine(const Figures& figures, const std::string& fallback) {
    return std::to_string(figures.count) + " transactions · Net " + amounts(figures.net, fallback);
}

// The colour is a name so that this part needs no widget code; badgeColor resolves it. Assessed
// has no case of its own and takes the default: its own text in the accent colour.
Badge badge(TaxStatus status) {
    switch (status) {
        case TaxStatus::unreviewed: return {"Tax not assessed", "accent"};
        case TaxStatus::confirmed: return {"Confirmed", "green"};
        case TaxStatus::personal:
        case TaxStatus::excluded: return {std::string(enumText(status)), "red"};
        case TaxStatus::mixed:
        case TaxStatus::evidence:
        case TaxStatus::accountant: return {std::string(enumText(status)), "orange"};
        default: return {std::string(enumText(status)), "accent"};
    }
}

// A workspace whose start does not parse as a date is treated like no workspace.
std::int64_t exportYear(const std::optional<WorkspaceDefinition>& active, int pageYear) {
    if (active)
        if (const auto from = Day::parse(active->from)) return Day::fy(*from);
    return pageYear;
}

}  // namespace TaxSummaryModel

namespace {

QColor badgeColor(const std::string& name) { return name == "accent" ? BrandTheme::accent() : tagTint(name); }

}  // namespace

QVariant ReviewListModel::data(const QModelIndex& index, int role) const {
    const Transaction* row = at(index);
    if (!row) return {};
    const Transaction& t = *row;
    switch (role) {
        case RecordRowRoles::title: return qs(t.merchant);
        case RecordRowRoles::lines: return QStringList{qs(Day::text(t.source.date))};
        case RecordRowRoles::chipText: return qs(TaxSummaryModel::badge(t.tax).text);
        case RecordRowRoles::chipColor: return badgeColor(TaxSummaryModel::badge(t.tax).color);
        case RecordRowRoles::trailing: return qs(Text::currency(t.potentialClaim(), t.currency));
        case Qt::AccessibleTextRole:
            return qs(t.merchant + ", " + Day::text(t.source.date) + ", " + TaxSummaryModel::badge(t.tax).text);
        default: return {};
    }
}

TaxSummaryView::TaxSummaryView(LibraryEnvironment& environment, int year, QWidget* parent)
    : QWidget(parent), environment_(environment), year_(year) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(18);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new WorkspaceScopePicker(environment_, this));
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    // It names the workspace.
    scope_ = nameLabel("", TextStyle::caption, this);
    scope_->setWordWrap(true);
    makeSecondary(scope_);
    column->addWidget(scope_);
    count_ = styledLabel("", TextStyle::body, this);
    count_->setWordWrap(true);
    column->addWidget(count_);
    column->addWidget(styledLabel("Tax eligibility and GST checks are separate from applying tags.", TextStyle::caption, this));
    failure_ = styledLabel("", TextStyle::callout, this);
    QPalette critical = failure_->palette();
    critical.setColor(QPalette::WindowText, BrandTheme::critical());
    failure_->setPalette(critical);
    failure_->hide();
    column->addWidget(failure_);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    confirmed_ = new Metric("Confirmed transaction claims", "", tagTint("green"), this);
    toCheck_ = new Metric("Tax eligibility to check", "", tagTint("orange"), this);
    accountant_ = new Metric("Needs accountant", "", BrandTheme::accent(), this);
    for (Metric* tile : {confirmed_, toCheck_, accountant_}) tiles->addWidget(tile, 1);
    column->addLayout(tiles);

    auto* categories = new Panel("Tax categories",
                                 "Tool estimates and asset treatment are exported separately to avoid automatic double "
                                 "counting.",
                                 this);
    categories->subtitleLabel()->setWordWrap(true);
    // The rows get a widget and layout of their own, so refresh can empty that layout without
    // touching the export button in the same panel.
    categories_ = new QWidget(categories);
    categoryRows_ = new QVBoxLayout(categories_);
    categoryRows_->setContentsMargins(0, 0, 0, 0);
    categoryRows_->setSpacing(4);
    categories->content()->addWidget(categories_);
    export_ = new QPushButton(QStringLiteral("Export Tax Pack…"), categories);
    export_->setDefault(true);
    connect(export_, &QPushButton::clicked, this, [this] { exportPack(); });
    categories->content()->addWidget(export_, 0, Qt::AlignLeft);
    column->addWidget(categories);

    auto* review = new Panel("Needs review", "", this);
    list_ = new RecordRowList(review);
    list_->setModel(&review_);
    list_->setAccessibleName(QStringLiteral("Needs review"));
    list_->setMinimumHeight(320);
    review->content()->addWidget(list_);
    column->addWidget(review);
    column->addStretch(1);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &TaxSummaryView::refresh);
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this, &TaxSummaryView::refresh);
    refresh();
}

void TaxSummaryView::refresh() {
    const Store& store = environment_.store;
    const auto active = store.activeWorkspace();
    // The figures are worked out again only for another library or another workspace.
    const std::string key = std::to_string(store.dataRevision()) + "|" + (active ? jsonText(*active) : std::string());
    // A key holds at least the revision and the bar, such as "12|" without a workspace, so it
    // differs from the empty shownKey_ of a new page and the first call goes through.
    if (key == shownKey_) return;
    shownKey_ = key;
    // Without a workspace the figures come from an empty list, so the tiles show zeros beside the
    // text that asks for one.
    figures_ = TaxSummaryModel::figures(active ? active->rows(store.data(), false) : RecordList<Transaction>{});
    const std::string fallback = store.setup().currency;
    scope_->setText(qs(active ? active->summary() : std::string(TaxSummaryModel::noWorkspace)));
    count_->setText(qs(TaxSummaryModel::countLine(figures_, fallback)));
    failure_->setText(qs(figures_.failure.value_or("")));
    failure_->setVisible(figures_.failure.has_value());
    confirmed_->valueLabel()->setText(qs(TaxSummaryModel::amounts(figures_.confirmed, fallback)));
    toCheck_->valueLabel()->setText(qs(Text::integer(std::int64_t(figures_.toCheck))));
    accountant_->valueLabel()->setText(qs(Text::integer(std::int64_t(figures_.needsAccountant))));

    QLayoutItem* item = nullptr;
    // takeAt hands over the layout item but not the row widget, which stays a child of
    // categories_, so both have to be released. With deleteLater the widget lives on until the
    // event loop gets to it.
    while ((item = categoryRows_->takeAt(0)) != nullptr) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (const TaxSummaryModel::Category& category : figures_.categories) {
        auto* row = new QWidget(categories_);
        row->setObjectName(QStringLiteral("category"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(qs(category.name), row));
        line->addStretch(1);
        line->addWidget(new QLabel(qs(TaxSummaryModel::amounts(category.claims, fallback)), row));
        categoryRows_->addWidget(row);
    }
    review_.setRows(figures_.needsReview);
}

// Reads the rows through the layout, not as children of categories_, since rows replaced by
// refresh can still be children there until they are deleted. The labels come in the order they
// were made: name, then claims.
QStringList TaxSummaryView::categoryLines() const {
    QStringList lines;
    for (int i = 0; i < categoryRows_->count(); ++i) {
        QWidget* row = categoryRows_->itemAt(i)->widget();
        if (!row) continue;
        const auto labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (labels.size() == 2) lines << labels[0]->text() + QStringLiteral(" | ") + labels[1]->text();
    }
    return lines;
}

// The workspace is taken once, so the year and the scope of the pack rest on the same one. The
// page's year_ matters when that workspace gives no start date; the figures shown do not depend on
// it.
bool TaxSummaryView::exportPack() {
    const auto active = environment_.store.activeWorkspace();
    Store& store = environment_.store;
    return LibrarySteps::start(this, [&](Store::Done done) {
        return store.exportPack(TaxSummaryModel::exportYear(active, year_), std::nullopt, std::nullopt, std::nullopt, active,
                                std::move(done));
    });
}

}  // namespace wexlet
