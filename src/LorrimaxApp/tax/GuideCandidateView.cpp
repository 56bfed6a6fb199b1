/*
 * Finds the expenses of a workspace scope that mention one guide area's search terms and lists
 * them in a sheet whose rows open the transaction editor. The free functions filter and word plain
 * data, so the search task can run them without touching a widget. The constructor, the checkbox
 * and the store's change signal lead to refresh(), which starts a search unless the library
 * revision and the checkbox are the ones last searched. The result comes back through the task's
 * second callback, which fills the model, the headline and the empty text.
 */
#include "tax/GuideCandidateView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/Kit.hpp"
#include "kit/RecordRowDelegate.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "platform/SymbolIcons.hpp"
#include "tax/TaxGuidance.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/exports/ExpenseCandidates.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace GuideCandidates {

RecordList<Transaction> rows(const AppData& data, const WorkspaceDefinition& scope, const GuideArea& area,
                             bool showAll) {
    // Looked up once, outside the filter, because the lambda below runs for each row of the scope.
    const std::vector<std::string> terms = ExpenseCandidates::terms(area.name);
    return scope.rows(data, true).filtered([&](const Transaction& t) {
        // Money out of the three expense kinds only: refunds, sales and transfers never.
        if (!t.isExpenseCandidate()) return false;
        // This comes after the expense test, so showing everything still leaves out refunds, sales
        // and transfers.
        if (showAll) return true;
        // The fields are joined with spaces and searched as one text. A term therefore matches
        // inside a longer word ("car" in "scarf") and, if it holds a space, across two
        // neighbouring fields.
        std::string text = t.merchant + " " + t.source.description + " " + t.category + " " + t.atoCategory;
        for (const std::string& tag : t.tags) text += " " + tag;
        text = Text::lower(text);
        // The text was lowercased but the terms are compared as they come, so a term with a
        // capital letter would find nothing. One hit is enough, and an area without terms gives no
        // rows unless showAll is set.
        for (const std::string& term : terms)
            if (text.find(term) != std::string::npos) return true;
        return false;
    });
}

std::size_t completed(const RecordList<Transaction>& rows) {
    std::size_t count = 0;
    for (const Transaction& t : rows)
        if (t.confirmedClaim() > 0) ++count;
    return count;
}

std::string headline(const RecordList<Transaction>& rows) {
    return std::to_string(rows.size()) + " candidates · " + std::to_string(completed(rows)) +
           " with completed expense checks";
}

std::string searchExamples(const GuideArea& area) {
    std::string joined;
    // The separator goes in front of a term once something is already there, so two terms "a" and
    // "b" give "a, b" with no comma at the end.
    for (const std::string& term : ExpenseCandidates::terms(area.name)) joined += (joined.empty() ? "" : ", ") + term;
    return "Search examples: " + joined;
}

std::string detailLine(const Transaction& t) {
    return Day::text(t.source.date) + " · " + t.source.account + " · " + t.source.filename + ", row " +
           std::to_string(t.source.row);
}

std::string receiptLine(const Transaction& t) {
    if (t.receiptIDs.empty()) return "No linked receipt";
    return std::to_string(t.receiptIDs.size()) + " linked receipts";
}

}  // namespace GuideCandidates

QVariant CandidateListModel::data(const QModelIndex& index, int role) const {
    const Transaction* row = at(index);
    if (!row) return {};
    const Transaction& t = *row;
    switch (role) {
        case RecordRowRoles::title: return qs(t.merchant);
        case RecordRowRoles::lines: return QStringList{qs(GuideCandidates::detailLine(t))};
        case RecordRowRoles::secondaryLine: return qs(GuideCandidates::receiptLine(t));
        case RecordRowRoles::trailing: return qs(Text::currency(t.amount(), t.currency));
        case RecordRowRoles::buttonText: return QStringLiteral("Review & attach evidence");
        // The drawn parts are separate roles, so a screen reader gets them here as one sentence;
        // the receipt line is not part of it.
        case Qt::AccessibleTextRole:
            return qs(t.merchant + ", " + GuideCandidates::detailLine(t) + ", " + Text::currency(t.amount(), t.currency));
        default: return {};
    }
}

GuideCandidateView::GuideCandidateView(LibraryEnvironment& environment, GuideArea area, WorkspaceDefinition scope,
                                       QWidget* window)
    : Sheet(window, QStringLiteral("guideCandidates")),
      environment_(environment),
      area_(std::move(area)),
      scope_(std::move(scope)),
      search_(this, environment.store) {
    resize(850, 680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::pixmap(area_.icon, 22, palette().color(QPalette::WindowText), devicePixelRatioF()));
    header->addWidget(symbol);
    QLabel* title = styledLabel(area_.name, TextStyle::title2, this);
    title->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);

    QLabel* summary = styledLabel(scope_.summary(), TextStyle::caption, this);
    summary->setWordWrap(true);
    makeSecondary(summary);
    column->addWidget(summary);
    QLabel* detail = styledLabel(area_.detail, TextStyle::body, this);
    detail->setWordWrap(true);
    column->addWidget(detail);
    column->addWidget(styledLabel(GuideCandidates::searchExamples(area_), TextStyle::callout, this));
    QLabel* caution = styledLabel(GuideCandidates::caution, TextStyle::caption, this);
    caution->setWordWrap(true);
    makeSecondary(caution);
    column->addWidget(caution);
    auto* link = new QPushButton(QStringLiteral("Check current ATO guidance"), this);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("text-align: left; color: %1;").arg(BrandTheme::accent().name()));
    connect(link, &QPushButton::clicked, this, [this] { environment_.desktop.openURL(TaxGuidance::deductions()); });
    column->addWidget(link, 0, Qt::AlignLeft);
    showAll_ = new QCheckBox(QStringLiteral("Show all expenses in this workspace"), this);
    connect(showAll_, &QCheckBox::toggled, this, &GuideCandidateView::setShowAll);
    column->addWidget(showAll_);
    headline_ = styledLabel("", TextStyle::headline, this);
    column->addWidget(headline_);
    list_ = new RecordRowList(this);
    list_->setModel(&model_);
    list_->setAccessibleName(QStringLiteral("Candidates"));
    // The row is checked against the current rows before it is used as an index, so a click on a
    // row that a newer search took away is ignored.
    connect(list_, &RecordRowList::buttonClicked, this, [this](const QModelIndex& index) {
        if (index.row() < int(model_.rows().size())) review(model_.rows()[std::size_t(index.row())].id);
    });
    column->addWidget(list_, 1);
    empty_ = styledLabel(GuideCandidates::emptyText, TextStyle::body, this);
    makeSecondary(empty_);
    column->addWidget(empty_);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &GuideCandidateView::refresh);
    // Last, because refresh() reads showAll_ and its result writes to the headline, the list's
    // model and the empty text.
    refresh();
}

// Serves both as setter and as the checkbox's slot. Called with true while the box is off, it only
// checks the box; the signal calls it again, the values now agree, and the search starts once.
void GuideCandidateView::setShowAll(bool on) {
    if (showAll_->isChecked() != on) {
        showAll_->setChecked(on);  // toggled() comes back here
        return;
    }
    refresh();
}

void GuideCandidateView::refresh() {
    const bool all = showAll_->isChecked();
    // The search is redone only for a new library or a new choice.
    if (shownRevision_ == environment_.store.dataRevision() && shownAll_ == all) return;
    // Noted before the search ends, so further change signals for the same revision do not start
    // it again while it runs.
    shownRevision_ = environment_.store.dataRevision();
    shownAll_ = all;
    // The first lambda works on copies of the scope, the area and the choice, so it does not
    // depend on the view's members while it runs. The headline is counted there too, since that is
    // another pass over the rows.
    search_.start(
        [scope = scope_, area = area_, all](const AppData& data) {
            Found found;
            found.rows = GuideCandidates::rows(data, scope, area, all);
            found.headline = GuideCandidates::headline(found.rows);
            return found;
        },
        [this](Found& found) {
            model_.setRows(std::move(found.rows));
            headline_->setText(qs(found.headline));
            // Asks the model, because found.rows was moved from two lines above.
            empty_->setVisible(model_.rows().empty());
        });
}

// One editor at a time: while editor_ points to a sheet, a click on another row does nothing. The
// QPointer turns null when that sheet is destroyed, which lets the next one open.
void GuideCandidateView::review(const UUID& transaction) {
    if (editor_) return;
    // The editor closes through its own controls and closing rule (no second "Done"), so
    // unsaved edits are never dropped unasked.
    auto* sheet = new InspectorSheet(environment_, transaction, QSize(480, 780), false, this);
    sheet->setObjectName(QStringLiteral("candidateEditor"));
    editor_ = sheet;
    sheet->open();
}

}  // namespace wexlet
