/*
 * Builds the page that picks which transactions go into an export and which columns they carry.
 * Plain functions choose rows, columns and texts, and the widget draws their results. Changes to
 * the library, the active workspace or the scope tab lead to one redraw, which chooses the rows
 * afresh and stores them. The export buttons hand over those stored rows, so the file holds the
 * records that the panel's count was made from. Column ticks are kept apart from this and are read
 * only when an export starts.
 */
#include "imports/ExportView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "imports/ImportHub.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/WorkspaceScopePicker.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"

namespace wexlet {

namespace ExportPageModel {

RecordList<Transaction> pageRows(const AppData& data, const ContentState& state) {
    // The window's own pipeline less its hide-tagged step, also when this page is the guide's
    // sheet over the Transactions page: the subtitle promises tagged records.
    return ContentModel::rows(data, state.filter, false, state.sortKey, state.sortDescending);
}

// Without the saved scope the page's rows pass through unchanged. With it they are ignored: an
// open workspace supplies its own rows, and no workspace gives an empty list, never a fallback to
// the filtered rows.
RecordList<Transaction> exportRows(bool useSavedScope, const RecordList<Transaction>& pageRows, const AppData& data,
                                   const std::optional<WorkspaceDefinition>& active) {
    if (!useSavedScope) return pageRows;
    if (!active) return {};
    return active->rows(data, false);
}

// The set iterates alphabetically, so the order is taken by walking the export fields and keeping
// the ticked ones. A name that isn't an export field is dropped, and with nothing ticked the
// result is an empty list.
std::vector<std::string> columns(const std::set<std::string>& selected) {
    std::vector<std::string> ordered;
    for (const std::string& field : ExportService::fields)
        if (selected.contains(field)) ordered.push_back(field);
    return ordered;
}

// For example, 12 rows in the saved scope read "12 transactions · Saved workspace scope. Choose
// columns below."
std::string subtitle(std::size_t rows, bool useSavedScope) {
    return std::to_string(rows) + " transactions · " +
           (useSavedScope ? "Saved workspace scope" : "Current transaction search/date/status filters, including tagged records") +
           ". Choose columns below.";
}

std::string scopeLine(const std::optional<WorkspaceDefinition>& active) {
    return active ? active->summary() : "Create a workspace first.";
}

}  // namespace ExportPageModel

// The selection starts with every export field, matching the boxes that are all created ticked.
// `state` is held by reference, so it must outlive the page. The closing render fills in the texts
// and rows, replacing the zero count given to the panel here.
ExportView::ExportView(LibraryEnvironment& environment, const ContentState& state, std::function<void()> importing,
                       QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      state_(state),
      importing_(std::move(importing)),
      selected_(ExportService::fields.begin(), ExportService::fields.end()) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(18);

    tabs_ = new AccentTabs("Export scope", {{"filters", "Transaction filters"}, {"saved", "Saved workspace"}}, this);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { setUseSavedScope(value == u"saved"); });
    column->addWidget(tabs_);
    picker_ = new WorkspaceScopePicker(environment_, this);
    column->addWidget(picker_, 0, Qt::AlignLeft);
    // The line names the workspace and its tags, which may be long words of their own.
    scopeLine_ = nameLabel("", TextStyle::caption, this);
    column->addWidget(scopeLine_);

    panel_ = new Panel("Export filtered transactions", ExportPageModel::subtitle(0, false), this);
    panel_->subtitleLabel()->setWordWrap(true);
    // The fields stand in columns of one width, four to a row where the page has the room
    // and fewer where it is narrow.
    auto* grid = new FlowLayout(nullptr, 6);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const std::string& field : ExportService::fields) {
        auto* toggle = new QCheckBox(qs(field), panel_);
        toggle->setMinimumWidth(180);
        toggle->setChecked(true);
        // Connected after the initial tick, so building the page doesn't run the handler. A tick
        // changes only the selection: rows and count don't depend on columns, so no redraw is
        // needed.
        connect(toggle, &QCheckBox::toggled, this, [this, field](bool on) {
            if (on)
                selected_.insert(field);
            else
                selected_.erase(field);
        });
        grid->addWidget(toggle);
        toggles_.push_back(toggle);
    }
    panel_->content()->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    csv_ = new QPushButton(QStringLiteral("Export CSV…"), panel_);
    csv_->setObjectName(QStringLiteral("exportCSV"));
    connect(csv_, &QPushButton::clicked, this, [this] { exportAs("csv"); });
    buttons->addWidget(csv_);
    excel_ = new QPushButton(QStringLiteral("Export Excel…"), panel_);
    excel_->setObjectName(QStringLiteral("exportExcel"));
    connect(excel_, &QPushButton::clicked, this, [this] { exportAs("xlsx"); });
    buttons->addWidget(excel_);
    buttons->addStretch(1);
    panel_->content()->addLayout(buttons);
    column->addWidget(panel_);

    auto* historyPanel = new Panel("Import history", "", this);
    more_ = new QPushButton(QStringLiteral("Import more statements…"), historyPanel);
    connect(more_, &QPushButton::clicked, this, [this] {
        if (importing_) importing_();
    });
    historyPanel->content()->addWidget(more_, 0, Qt::AlignLeft);
    history_ = new ImportHistoryList(environment_, ImportHistoryModel::Wording::exportPage, historyPanel);
    // The page is the one part that scrolls: the history is as tall as its rows.
    growWithContent(history_->table());
    historyPanel->content()->addWidget(history_);
    column->addWidget(historyPanel);
    column->addStretch(1);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &ExportView::render);
    // Both the saved scope's rows and the scope line depend on the active workspace, so switching
    // it needs a redraw even when the library's data stays the same.
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this, &ExportView::render);
    render();
}

// Serves tab clicks and direct calls alike, as render also moves the tab highlight to the stored
// scope.
void ExportView::setUseSavedScope(bool saved) {
    useSavedScope_ = saved;
    render();
}

// Takes the rows of the last render but the columns as ticked at this moment.
void ExportView::exportAs(const std::string& format) {
    environment_.store.exportRows(rows_, format, ExportPageModel::columns(selected_));
}

// The rows must be chosen before the subtitle is set, since the subtitle shows their number. The
// page's rows are worked out in either scope, and the scope line gets its text even while hidden.
void ExportView::render() {
    const AppData& data = environment_.store.data();
    const auto active = environment_.store.activeWorkspace();
    rows_ = ExportPageModel::exportRows(useSavedScope_, ExportPageModel::pageRows(data, state_), data, active);
    tabs_->setSelection(useSavedScope_ ? "saved" : "filters");
    picker_->setVisible(useSavedScope_);
    scopeLine_->setVisible(useSavedScope_);
    scopeLine_->setText(qs(ExportPageModel::scopeLine(active)));
    panel_->subtitleLabel()->setText(qs(ExportPageModel::subtitle(rows_.size(), useSavedScope_)));
}

std::string ExportView::subtitleText() const { return panel_->subtitleLabel()->text().toStdString(); }
std::string ExportView::scopeLineText() const { return scopeLine_->text().toStdString(); }
// Asks for the line's own hidden flag instead of its visibility on screen, so the answer holds
// before the window is shown.
bool ExportView::scopeLineShown() const { return !scopeLine_->isHidden(); }

}  // namespace wexlet
