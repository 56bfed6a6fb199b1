/*
 * Runs the workspace page: a row of workspace tabs, a strip of sections, a scope bar and the
 * content of the chosen section. A click on a tab or section, an accepted guide request and the
 * store's signals all end in follow, which compares the store with what is shown and rebuilds only
 * the tabs or the section that no longer match. A tag picked in the summary is held in chartTag_
 * and narrows the transaction table until it is cleared. WorkspaceSummaryView draws itself once,
 * when its figures are ready, and is replaced instead of updated. Replaced tabs and sections are
 * hidden and deleted later, since one of them may have sent the signal being handled.
 */
#include "workspaces/WorkspaceFlow.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/FormParts.hpp"
#include "workspaces/AccountantExportView.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "tax/AssetsView.hpp"
#include "kit/BarChart.hpp"
#include "kit/WindowContent.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "receipts/ReceiptsView.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "workspaces/ScopedRowsView.hpp"
#include "kit/Screens.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/Sheet.hpp"
#include "platform/SymbolIcons.hpp"
#include "workspaces/WorkspaceModel.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Extra width at the left of a pinned tab. sizeHint adds it and paintEvent keeps the text out of
// it, so both must use the same value.
constexpr int pinRoom = 18;

QColor orange() { return tagTint("orange"); }

}  // namespace

// Name and pin state are read here once; rebuildTabs makes new buttons when the list of workspaces
// changes. A workspace without a pinned value counts as not pinned.
WorkspaceTabButton::WorkspaceTabButton(const WorkspaceDefinition& workspace, QWidget* parent)
    : QAbstractButton(parent), id_(workspace.id), pinned_(workspace.pinned.value_or(false)) {
    // Must come before the shortcut is cleared: setText itself creates a shortcut from an "&" in
    // the text.
    setText(qs(workspace.name));
    // The name is painted as written: a user's "&" is no keyboard mnemonic.
    setShortcut(QKeySequence());
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The pin is only painted, so the accessible name has to say it in words.
    setAccessibleName(pinned_ ? QStringLiteral("Pinned, ") + text() : text());
    setToolTip(text());
    setProperty("elidesText", true);
}

QSize WorkspaceTabButton::sizeHint() const {
    // A long name is cut at its end (its whole text is the tooltip), so several tabs show.
    constexpr int widest = 260;
    // Measured in the checked style whatever the state, so the row does not shift when another tab
    // is chosen. The cap applies to the text part only: a name that needs 300 gives 260, or 260 +
    // 18 = 278 when pinned.
    const QSize size = AccentTabStyle{true, Appearance::increasedContrast()}.size(text());
    return {std::min(size.width(), widest) + (pinned_ ? pinRoom : 0), size.height()};
}

void WorkspaceTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AccentTabStyle style{isChecked(), Appearance::increasedContrast()};
    QRect area = rect();
    if (pinned_) {
        // The pin's strip is filled here from 0 to 17 and the style paints from 18 on, so the two
        // backgrounds meet without a gap.
        painter.fillRect(QRect(0, 0, pinRoom, height()), style.background(isDown()));
        const int size = 12;
        painter.drawPixmap(AccentTabStyle::horizontalPadding, (height() - size) / 2,
                           SymbolIcons::pixmap("pin.fill", size, style.foreground(palette()), devicePixelRatioF()));
        area.setLeft(pinRoom);
    }
    style.paint(painter, area, text(), isDown(), palette());
}

// Sets up only a progress bar with a stretch below it, then calls draw, which either replaces both
// at once or leaves them until the figures arrive.
WorkspaceSummaryView::WorkspaceSummaryView(LibraryEnvironment& environment, const WorkspaceDefinition& workspace,
                                           QWidget* parent)
    : QWidget(parent), environment_(environment), workspace_(workspace) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    body_ = new QWidget(scroll);
    scroll->setWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(20);
    // The checks of a large scope take longer than a redraw may: they are prepared on the
    // executor while this shows.
    preparing_ = new QProgressBar(body_);
    // An equal minimum and maximum of 0 puts the bar in its busy state, as no share is known yet.
    preparing_->setRange(0, 0);
    preparing_->setFormat(QString::fromUtf8(ScopeFiguresCache::preparingText));
    preparing_->setTextVisible(true);
    preparing_->setAccessibleName(preparing_->format());
    column->addWidget(preparing_);
    column->addStretch(1);
    draw();
}

void WorkspaceSummaryView::draw() {
    Store& store = environment_.store;
    const auto figures = ScopeFiguresCache::of(store).request(store, workspace_, this, [this] { draw(); });
    // draw is called by the constructor and again when requested figures are ready. No figures
    // means they are still being prepared. A percent_ that is set means the page has been drawn,
    // and a second pass would add its widgets twice. Later changes of the library are not drawn
    // here: WorkspaceFlow makes a new view for them.
    if (!figures || percent_) return;
    auto* body = body_;
    auto* column = static_cast<QVBoxLayout*>(body->layout());
    // Deleting the bar also takes its item out of the layout, which leaves the stretch at index 0
    // for the takeAt below. In the other order takeAt would remove the bar's item, and the stretch
    // would stay above the new content.
    delete preparing_;
    preparing_ = nullptr;
    delete column->takeAt(0);  // the stretch below the progress
    const bool tax = workspace_.isTaxScope();
    const RecordList<Transaction>& rows = figures->rows;
    const std::size_t issues = figures->progress.issues.size();
    const std::size_t evaluated = figures->progress.transactions.size();
    // The helper below uses this one currency, so the total, the bars and the tag buttons are all
    // written alike.
    const std::string currency = WorkspaceTabs::moneyCurrency(workspace_, rows, store.setup().currency);
    const auto money = [&](std::int64_t cents) { return Money::currency(cents, currency); };

    auto* header = new QHBoxLayout;
    percent_ = styledLabel(WorkspaceSummary::percentText(figures->complete, evaluated), TextStyle::headline, body);
    header->addWidget(percent_, 1, Qt::AlignVCenter);
    next_ = new QPushButton(qs(WorkspaceSummary::nextButton(issues)), body);
    // The view does not change section itself; WorkspaceFlow connects this signal to setTab. That
    // replaces the view while this click is still being handled, one reason why old content is
    // deleted later and not at once.
    connect(next_, &QPushButton::clicked, this, [this] { emit tabWanted(QStringLiteral("Export")); });
    header->addWidget(next_, 0, Qt::AlignVCenter);
    review_ = new QPushButton(QStringLiteral("Start Fast Review"), body);
    connect(review_, &QPushButton::clicked, this, &WorkspaceSummaryView::fastReviewWanted);
    header->addWidget(review_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    progress_ = new QProgressBar(body);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    // A scope with nothing evaluated is caught first, as it would divide by zero. Otherwise the
    // share is rounded to the nearest thousandth: 7 of 12 gives 583.83 and is set as 583.
    progress_->setValue(evaluated == 0 ? 0 : int(double(figures->complete) / double(evaluated) * 1000.0 + 0.5));
    column->addWidget(progress_);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    const auto tile = [&](const char* title, std::size_t value, QColor colour) {
        auto* metric = new Metric(title, Text::integer(static_cast<std::int64_t>(value)), colour, body);
        metrics_.push_back(metric);
        tiles->addWidget(metric, 1, Qt::AlignVCenter);
    };
    tile("Transactions", rows.size(), BrandTheme::accent());
    tile("Checks to resolve", issues, issues > 0 ? orange() : BrandTheme::sage());
    tile("Warnings", figures->warnings, figures->warnings > 0 ? orange() : BrandTheme::forest());
    column->addLayout(tiles);

    // Worked out with the checks, off this thread.
    const bool mixed = figures->mixedCurrencies;
    const auto& totals = figures->tagTotals;
    const std::optional<std::string>& overflow = figures->totalsRefusal;
    const std::int64_t headline = figures->headline;
    // One warning takes the place of the total when currencies are mixed or the totals were
    // refused; the mixed notice wins if both hold. Chart and tag buttons are left out under the
    // same condition, so other methods must not count on them: layoutButtons checks gridLayout_
    // for this reason.
    if (mixed || overflow) {
        total_ = styledLabel(mixed ? WorkspaceSummary::mixedNotice : *overflow, TextStyle::body, body);
        QPalette warn = total_->palette();
        warn.setColor(QPalette::WindowText, orange());
        total_->setPalette(warn);
    } else {
        total_ = styledLabel(WorkspaceSummary::totalLine(tax, money(headline)), TextStyle::title2, body);
    }
    column->addWidget(total_);

    if (!mixed && !overflow) {
        chart_ = new BarChart(body);
        std::vector<BarChart::Bar> bars;
        // At most ten bars, in the order of the totals; the height set below uses the same limit
        // and has to change with it. Dividing by 100 turns cents into units for the bar's length,
        // 12345 into 123.45, while the text beside it is formatted from the exact cents.
        for (std::size_t i = 0; i < totals.size() && i < 10; ++i)
            bars.push_back({qs(totals[i].first), double(totals[i].second) / 100.0, qs(money(totals[i].second))});
        chart_->setBars(std::move(bars));
        chart_->setFixedHeight(BarChartLayout::preferredHeight(std::min<std::size_t>(totals.size(), 10)));
        // The label of a bar is the tag itself, so the index is turned back into a tag through the
        // chart's own bars and the totals need not be kept.
        connect(chart_, &BarChart::barSelected, this, [this](int index) {
            emit tagChosen(chart_->bars()[static_cast<std::size_t>(index)].label);
        });
        column->addWidget(chart_);
        caption_ = styledLabel(WorkspaceSummary::chartCaption, TextStyle::caption, body);
        makeSecondary(caption_);
        column->addWidget(caption_);
        grid_ = new QWidget(body);
        gridLayout_ = new QGridLayout(grid_);
        gridLayout_->setContentsMargins(0, 0, 0, 0);
        gridLayout_->setSpacing(8);
        // Twice the chart's limit, so the tags from the eleventh to the twentieth can be chosen
        // only through these buttons.
        for (std::size_t i = 0; i < totals.size() && i < 20; ++i) {
            const QString tag = qs(totals[i].first);
            // A long tag name is cut; the amount after it always shows.
            auto* button = new ElidingButton(grid_);
            const std::string title = WorkspaceSummary::tagButton(totals[i].first, money(totals[i].second));
            // Splits the title so that only the tag part can be shortened. This relies on
            // tagButton beginning with the tag, byte for byte: what follows its length is the
            // separator and the amount.
            button->setTitle(tag, qs(title.substr(totals[i].first.size())));
            button->setMinimumWidth(160);
            connect(button, &QPushButton::clicked, this, [this, tag] { emit tagChosen(tag); });
            tagButtons_.push_back(button);
        }
        column->addWidget(grid_);
        // Needed here because resize events before this point found no grid and returned early,
        // and another may not come until the window changes size.
        layoutButtons();
    }
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    QLabel* next = styledLabel(WorkspaceSummary::nextLine, TextStyle::body, body);
    makeSecondary(next);
    column->addWidget(next);
    column->addStretch(1);
}

void WorkspaceSummaryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

// Places the tag buttons in as many columns as fit. With n columns there are only n - 1 gaps, so
// one gap of 8 is added to the room before dividing by 168; 44 are the body's side margins. A
// width of 900 gives 864 / 168 = 5 columns. A width of 100 gives 0, which is raised to 1 so that
// the divisions below stay valid.
void WorkspaceSummaryView::layoutButtons() {
    if (!gridLayout_) return;
    // Adaptive columns of at least 160 points.
    const int columns = std::max(1, (width() - 44 + 8) / (160 + 8));
    // A resize that leaves the number of columns as it was moves no button; the grid stretches by
    // itself.
    if (columns == gridColumns_) return;
    gridColumns_ = columns;
    // removeWidget takes a button out of the layout without deleting it. The buttons are then
    // placed row by row: with 5 columns, index 7 goes to row 1, column 2.
    for (QPushButton* button : tagButtons_) gridLayout_->removeWidget(button);
    for (std::size_t i = 0; i < tagButtons_.size(); ++i)
        gridLayout_->addWidget(tagButtons_[i], int(i) / columns, int(i) % columns);
}

// Builds the fixed frame only: the tab row and, below it, active_ and placeholder_, of which
// rebuildSection shows exactly one. Tabs, section titles, scope bar and content come from follow.
WorkspaceFlow::WorkspaceFlow(LibraryEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 14, 0, 0);
    page->setSpacing(14);

    tabRow_ = new QHBoxLayout;
    tabRow_->setContentsMargins(22, 0, 22, 0);
    tabScroll_ = new QScrollArea(this);
    tabScroll_->setFrameShape(QFrame::NoFrame);
    tabScroll_->setWidgetResizable(true);
    tabScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabScroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tabStrip_ = new QWidget(tabScroll_);
    // rebuildTabs casts this layout back to QHBoxLayout, so its type must stay the same.
    new QHBoxLayout(tabStrip_);
    tabStrip_->layout()->setContentsMargins(0, 0, 0, 0);
    tabStrip_->layout()->setSpacing(2);
    tabScroll_->setWidget(tabStrip_);
    // The strip scrolls sideways by design; its bar sits below the tabs, never over them.
    tabScroll_->setProperty("scrollsSideways", true);
    // The scroll bar takes height of its own when it appears, so the strip is measured again
    // whenever the range changes.
    connect(tabScroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &WorkspaceFlow::fitTabStrip);
    tabRow_->addWidget(tabScroll_, 1);
    tabRow_->addSpacing(12);
    actions_ = new QToolButton(this);
    actions_->setIcon(QIcon(SymbolIcons::pixmap("plus", 16, palette().color(QPalette::WindowText), devicePixelRatioF())));
    actions_->setAccessibleName(QStringLiteral("Workspace actions"));
    actions_->setToolTip(QStringLiteral("Workspace actions"));
    actions_->setPopupMode(QToolButton::InstantPopup);
    actions_->setMenu(new QMenu(actions_));
    // The menu is filled as it opens, so its enabled entries and the list of closed workspaces
    // match the store at that moment.
    connect(actions_->menu(), &QMenu::aboutToShow, this, &WorkspaceFlow::buildActionsMenu);
    tabRow_->addWidget(actions_);
    page->addLayout(tabRow_);

    active_ = new QWidget(this);
    auto* activeColumn = new QVBoxLayout(active_);
    activeColumn->setContentsMargins(0, 0, 0, 0);
    activeColumn->setSpacing(14);
    // Starts without options: they depend on whether the active workspace is a tax scope, and
    // rebuildSection sets them.
    sections_ = new AccentTabs("Workspace section", {}, active_);
    connect(sections_, &AccentTabs::activated, this, [this](const QString& value) { setTab(value.toStdString()); });
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(22, 0, 22, 0);
    strip->addWidget(sections_);
    activeColumn->addLayout(strip);
    // A section keeps the height its controls need: in a short window the section scrolls
    // below the strips instead of its controls being pressed over each other.
    auto* sectionScroll = new QScrollArea(active_);
    sectionScroll->setFrameShape(QFrame::NoFrame);
    sectionScroll->setWidgetResizable(true);
    sectionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sectionBody = new QWidget(sectionScroll);
    sectionScroll->setWidget(sectionBody);
    sectionArea_ = new QVBoxLayout(sectionBody);
    sectionArea_->setContentsMargins(0, 0, 0, 0);
    activeColumn->addWidget(sectionScroll, 1);
    page->addWidget(active_, 1);

    placeholder_ = new QWidget(this);
    auto* empty = new QVBoxLayout(placeholder_);
    empty->addStretch(1);
    auto* emptyIcon = new QLabel(placeholder_);
    emptyIcon->setPixmap(SymbolIcons::pixmap("rectangle.on.rectangle", 40, palette().color(QPalette::PlaceholderText),
                                             devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon);
    QLabel* emptyTitle = styledLabel(WorkspaceTabs::placeholderTitle, TextStyle::title2, placeholder_, QFont::DemiBold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    QLabel* emptyText = styledLabel(WorkspaceTabs::placeholderDescription, TextStyle::callout, placeholder_);
    makeSecondary(emptyText);
    emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText);
    empty->addStretch(2);
    page->addWidget(placeholder_, 1);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &WorkspaceFlow::follow);
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this, &WorkspaceFlow::follow);
    // This connection serves requests made while the page exists. One that was already waiting is
    // picked up by the call below or by showEvent.
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, [this] { takeRequest(false); });
    // The window makes this page with the dashboard's request already waiting.
    takeRequest(true);
    // Needed when no request was taken. After one that was, setTab has already run follow, and
    // this second run finds nothing to rebuild.
    follow();
}

void WorkspaceFlow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor has already looked for a waiting request, so the first show skips it. A
    // later show can follow the dashboard's handoff button without the page being made again.
    if (appeared_) takeRequest(true);
    appeared_ = true;
}

// Accepts two kinds of request: step 3 from "Dashboard" only when the page appears, and a step of
// "Workspaces" only while the page exists. What fits neither is left in the guide, not consumed.
void WorkspaceFlow::takeRequest(bool onAppear) {
    const auto request = environment_.guide.request();
    if (!request) return;
    if (onAppear && request->page == "Dashboard" && request->step == 3) {
        // Acted on once: a page made later does not open "Export" again.
        environment_.guide.consume(request->id);
        setTab("Export");
        return;
    }
    if (!onAppear && request->page == "Workspaces") {
        // A step that has no section leaves the request unconsumed and the tab as it is.
        if (const auto section = WorkspaceTabs::sectionOfStep(request->step)) {
            environment_.guide.consume(request->id);
            setTab(*section);
        }
    }
}

// Tells the guide the new position before the page is rebuilt. Called with the current tab it
// still runs follow, which the rename prompt makes use of.
void WorkspaceFlow::setTab(const std::string& tab) {
    tab_ = tab;
    environment_.guide.setPosition("Workspaces", WorkspaceTabs::guideStep(tab_));
    follow();
}

// A workspace opens on its summary, without the tag filter left from the one before. A click on
// the tab that is already active does the same.
void WorkspaceFlow::chooseTab(const UUID& workspace) {
    environment_.store.setActiveWorkspaceID(workspace);
    chartTag_.reset();
    setTab("Summary");
}

// The tag stays in force while the user visits other sections, because setTab leaves it alone;
// chooseTab and the table's clear action reset it.
void WorkspaceFlow::chooseChartTag(const std::string& tag) {
    chartTag_ = tag;
    setTab("Transactions");
}

void WorkspaceFlow::follow() {
    rebuildTabs();
    rebuildSection();
}

void WorkspaceFlow::rebuildTabs() {
    const Store& store = environment_.store;
    const auto tabs = WorkspaceTabs::tabOrder(store.data());
    const auto active = store.activeWorkspace();
    const std::optional<UUID> activeID = active ? std::optional<UUID>(active->id) : std::nullopt;
    shownActive_ = activeID;
    // With an equal list the buttons are kept. The second test compares emptiness, so buttons are
    // also made when the lists agree but none exist yet.
    if (tabs == shownTabs_ && !tabButtons_.empty() == !tabs.empty()) {
        // Needed even when the active workspace is the same: the buttons are checkable and a click
        // toggles its own before this runs, so a click on the active tab would otherwise leave it
        // unchecked.
        for (WorkspaceTabButton* button : tabButtons_) button->setChecked(activeID == button->workspace());
        return;
    }
    shownTabs_ = tabs;
    // A tab's own click or menu may have led here: its button goes once that has returned.
    for (WorkspaceTabButton* button : tabButtons_) {
        button->hide();
        button->deleteLater();
    }
    tabButtons_.clear();
    // Deleting a layout item leaves its widget alone; the old buttons go through deleteLater
    // above. The loop also takes out the stretch added last time, which would otherwise stand
    // before the new tabs.
    auto* row = static_cast<QHBoxLayout*>(tabStrip_->layout());
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    for (const WorkspaceDefinition& w : tabs) {
        auto* button = new WorkspaceTabButton(w, tabStrip_);
        button->setChecked(activeID == w.id);
        // Copied for the handlers, because w belongs to the local list and is gone by the time of
        // a click.
        const UUID id = w.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            chooseTab(id);
        });
        connect(button, &QWidget::customContextMenuRequested, this, [this, id, button](const QPoint& at) {
            QMenu* menu = contextMenu(id);
            // popup returns at once while the menu is still open, so the menu has to delete itself
            // on closing.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(at));
        });
        row->addWidget(button);
        tabButtons_.push_back(button);
    }
    row->addStretch(1);
    fitTabStrip();
}

void WorkspaceFlow::fitTabStrip() {
    QScrollBar* bar = tabScroll_->horizontalScrollBar();
    const int tabs = AccentTabStyle{true, false}.size(QStringLiteral("Ag")).height() + 4;
    // The bar's height is added only while there is something to scroll. With 34 for the tabs and
    // 14 for the bar, the strip is 34 or 48 high.
    const bool scrolls = bar->maximum() > 0;
    const int height = tabs + (scrolls ? bar->sizeHint().height() : 0);
    // Setting the height lays the area out again and can lead back here through rangeChanged, so
    // an equal height is left alone. minimumHeight is tested as well, since the height may match
    // by chance before it has been fixed.
    if (tabScroll_->height() != height || tabScroll_->minimumHeight() != height) tabScroll_->setFixedHeight(height);
}

QMenu* WorkspaceFlow::contextMenu(const UUID& id) {
    auto* menu = new QMenu(this);
    const auto tabs = WorkspaceTabs::tabOrder(environment_.store.data());
    const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const WorkspaceDefinition& w) { return w.id == id; });
    // An id that is no longer among the tabs gives an empty menu, not null, so the caller can use
    // the result without a check.
    if (at == tabs.end()) return menu;
    // A copy for the actions, which run after the local list is gone.
    const WorkspaceDefinition workspace = *at;
    menu->addAction(QStringLiteral("Rename…"), this, [this, workspace] {
        // The prompt renames the active workspace, whichever tab was clicked, so this one must
        // become active before it opens.
        environment_.store.setActiveWorkspaceID(workspace.id);
        name_ = workspace.name;
        openPrompt(false);
    });
    menu->addAction(qs(WorkspaceTabs::pinTitle(workspace)), this,
                    [this, workspace] { WorkspaceActions::togglePin(environment_.store, workspace); });
    menu->addAction(QStringLiteral("Move left"), this, [this, id] { WorkspaceActions::move(environment_.store, id, -1); });
    menu->addAction(QStringLiteral("Move right"), this, [this, id] { WorkspaceActions::move(environment_.store, id, +1); });
    menu->addAction(QStringLiteral("Close workspace…"), this, [this, workspace] { confirmClose(workspace); });
    return menu;
}

void WorkspaceFlow::buildActionsMenu() {
    QMenu* menu = actions_->menu();
    // The menu is filled at each opening; without this the entries would be added again every
    // time.
    menu->clear();
    const auto active = environment_.store.activeWorkspace();
    menu->addAction(QStringLiteral("New"), this, &WorkspaceFlow::openNewPrompt);
    QAction* rename = menu->addAction(QStringLiteral("Rename"), this, &WorkspaceFlow::openRenamePrompt);
    rename->setEnabled(active.has_value());
    // The active workspace is read again when the entry is chosen; the value read above serves
    // only to enable or disable the entries.
    QAction* remove = menu->addAction(QStringLiteral("Delete"), this, [this] {
        if (const auto current = environment_.store.activeWorkspace()) confirmDelete(*current);
    });
    remove->setEnabled(active.has_value());
    const auto closed = WorkspaceTabs::closedWorkspaces(environment_.store.data());
    if (!closed.empty()) {
        QMenu* reopen = menu->addMenu(QStringLiteral("Reopen"));
        for (const WorkspaceDefinition& w : closed) {
            const UUID id = w.id;
            reopen->addAction(literal(w.name), this, [this, id] { WorkspaceActions::reopen(environment_.store, id); });
        }
    }
}

void WorkspaceFlow::openNewPrompt() { openPrompt(true); }

void WorkspaceFlow::openRenamePrompt() {
    const auto active = environment_.store.activeWorkspace();
    if (!active) return;
    name_ = active->name;
    openPrompt(false);
}

// One sheet for two uses. Each change of the text is written back to newName_ or name_, so an
// abandoned new name is offered again next time. A rename starts from the present name, which both
// callers put into name_ first.
void WorkspaceFlow::openPrompt(bool creating) {
    // Only one prompt is open at a time, as promptField_ and promptConfirm_ refer to the latest
    // sheet.
    if (prompt_) prompt_->reject();
    prompt_ = new Sheet(window(), QStringLiteral("workspacePrompt"));
    prompt_->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(prompt_);
    column->addWidget(styledLabel(creating ? "New workspace" : "Rename workspace", TextStyle::headline, prompt_, QFont::DemiBold));
    promptField_ = new QLineEdit(qs(creating ? newName_ : name_), prompt_);
    promptField_->setPlaceholderText(QStringLiteral("Name"));
    promptField_->setAccessibleName(QStringLiteral("Name"));
    connect(promptField_, &QLineEdit::textChanged, this, [this, creating](const QString& text) {
        (creating ? newName_ : name_) = text.toStdString();
    });
    column->addWidget(promptField_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), prompt_);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, prompt_, &QDialog::reject);
    buttons->addWidget(cancel);
    promptConfirm_ = new QPushButton(creating ? QStringLiteral("Create") : QStringLiteral("Rename"), prompt_);
    promptConfirm_->setDefault(true);
    connect(promptConfirm_, &QPushButton::clicked, this, [this, creating] {
        Sheet* sheet = prompt_;
        if (creating) {
            WorkspaceActions::create(environment_.store, newName_, ContentModel::localToday());
            // Cleared once used, so the next new workspace starts with an empty field.
            newName_.clear();
            // Assigned directly because the setTab at the end serves both cases: a new workspace
            // opens on "Tags", a rename stays in its section.
            tab_ = "Tags";
        } else if (const auto active = environment_.store.activeWorkspace();
                   WorkspaceTabs::renameAllowed(active, name_)) {
            WorkspaceActions::rename(environment_.store, active->id, name_);
        }
        if (sheet) sheet->accept();
        setTab(tab_);
    });
    buttons->addWidget(promptConfirm_);
    column->addLayout(buttons);
    // Return in the name field gives the name (Escape keeps it for the next time).
    connect(promptField_, &QLineEdit::returnPressed, promptConfirm_, &QPushButton::click);
    prompt_->resize(360, prompt_->sizeHint().height());
    prompt_->open();
}

void WorkspaceFlow::confirmDelete(const WorkspaceDefinition& workspace) {
    const auto answer = environment_.store.panels().alert(
        Alert{WorkspaceTabs::deleteTitle, WorkspaceTabs::deleteMessage, {"Delete workspace", "Cancel"}, 1, 1});
    // The answer is a position in the button list, so 0 is "Delete workspace"; any other answer
    // leaves the workspace as it is.
    if (answer == std::size_t{0}) WorkspaceActions::remove(environment_.store, workspace.id);
}

void WorkspaceFlow::confirmClose(const WorkspaceDefinition& workspace) {
    const auto answer = environment_.store.panels().alert(
        Alert{WorkspaceTabs::closeTitle, WorkspaceTabs::closeMessage, {"Close workspace", "Cancel"}, 1, 1});
    // As in confirmDelete, only position 0, here "Close workspace", acts.
    if (answer == std::size_t{0}) WorkspaceActions::close(environment_.store, workspace.id);
}

// Brings the section in line with the store while keeping as much as possible. Titles and scope
// bar are updated on each call with an active workspace. Then an unchanged section returns early,
// one that can take new data is kept and given it, and the rest are built anew. A kept transaction
// table also keeps its selection.
void WorkspaceFlow::rebuildSection() {
    const Store& store = environment_.store;
    const auto active = store.activeWorkspace();
    active_->setVisible(active.has_value());
    placeholder_->setVisible(!active.has_value());
    if (!active) {
        if (content_) {
            delete content_;
            content_ = nullptr;
        }
        if (bar_) {
            delete bar_;
            bar_ = nullptr;
        }
        // Forgotten, so that a workspace activated later is not taken for the one already shown.
        shownWorkspace_.reset();
        return;
    }
    const auto& titles = WorkspaceTabs::sections(active->isTaxScope());
    std::vector<AccentTabs::Option> options;
    for (const std::string& t : titles) options.push_back({t, t});
    // Equal titles leave the strip alone. The sizes are compared first because std::equal reads as
    // many elements from the second list as the first one has.
    if (sections_->options().size() != options.size() ||
        !std::equal(options.begin(), options.end(), sections_->options().begin(),
                    [](const auto& a, const auto& b) { return a.value == b.value; }))
        sections_->setOptions(options);
    sections_->setSelection(tab_);

    const WorkspaceTabs::Content kind = WorkspaceTabs::contentOf(tab_);
    // The workspace is matched by id only, so an edited one still counts as the same section; the
    // comparison of whole definitions in libraryMoved notices the edit.
    const bool sameSection = content_ && shownTab_ == tab_ && shownWorkspace_ && shownWorkspace_->id == active->id &&
                             shownChartTag_ == chartTag_;
    const bool libraryMoved = shownRevision_ != store.dataRevision() || !(shownWorkspace_ && *shownWorkspace_ == *active);
    // Only the sections that list the scope's transactions choose its rows here (first, so the
    // bar finds them); the summary is given them with its checks, on the executor.
    const bool listsRows = kind == WorkspaceTabs::Content::transactions || kind == WorkspaceTabs::Content::assets ||
                           kind == WorkspaceTabs::Content::receipts;
    // Rows are not chosen when the function is about to return early. For the other kinds of
    // section the list is empty, which does not mean that the scope is.
    const RecordList<Transaction> rows = listsRows && !(sameSection && !libraryMoved)
                                             ? ScopeFiguresCache::of(store).rows(store, *active)
                                             : RecordList<Transaction>{};

    if (!bar_) {
        bar_ = new WorkspaceScopeBar(environment_, *active, active_);
        // Index 1 lies between the section strip and the scrolled content.
        static_cast<QVBoxLayout*>(active_->layout())->insertWidget(1, bar_);
        bar_->setContentsMargins(22, 0, 22, 0);
    } else {
        bar_->setScope(*active);
    }
    if (sameSection && !libraryMoved) return;

    // Only the transaction table uses the narrowed list. The ids below come from all rows, so a
    // chosen tag does not hide assets or receipts.
    const RecordList<Transaction> narrowed =
        chartTag_ ? rows.filtered([&](const Transaction& t) {
            return std::find(t.tags.begin(), t.tags.end(), *chartTag_) != t.tags.end();
        })
                  : rows;
    // The transactions of the scope, for the sections that show what is linked to them.
    std::set<UUID> ids;
    if (kind == WorkspaceTabs::Content::assets || kind == WorkspaceTabs::Content::receipts)
        for (const Transaction& t : rows) ids.insert(t.id);
    if (sameSection) {
        // The library moved under a section that follows it by itself, or is given new rows.
        if (auto* table = qobject_cast<ScopedRowsView*>(content_)) table->setRows(narrowed, chartTag_);
        else if (auto* handoff = qobject_cast<AccountantExportView*>(content_)) handoff->setScope(*active);
        else if (auto* receipts = qobject_cast<ReceiptsView*>(content_)) receipts->setTransactions(ids);
        // The summary draws only once and the assets view gets its ids at construction, so both
        // are built anew. The income page is given the workspace, so an edited workspace replaces
        // it while a new revision alone does not. The other kinds stay, and the marks are moved on
        // so that the next call does not see the same change again.
        if (kind != WorkspaceTabs::Content::summary && kind != WorkspaceTabs::Content::assets &&
            !(kind == WorkspaceTabs::Content::income && !(*shownWorkspace_ == *active))) {
            shownRevision_ = store.dataRevision();
            shownWorkspace_ = active;
            return;
        }
    }
    shownRevision_ = store.dataRevision();
    shownWorkspace_ = active;
    shownTab_ = tab_;
    shownChartTag_ = chartTag_;
    if (content_) {
        // Hidden now because deleteLater waits for the event loop, and the old and new content
        // would otherwise show together. Deleting at once could destroy the sender of the signal
        // that led here, such as the summary when a tag is chosen.
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }

    const Screens& screens = environment_.screens;
    switch (kind) {
    case WorkspaceTabs::Content::summary: {
        auto* summary = new WorkspaceSummaryView(environment_, *active, active_);
        connect(summary, &WorkspaceSummaryView::tabWanted, this, [this](const QString& t) { setTab(t.toStdString()); });
        connect(summary, &WorkspaceSummaryView::tagChosen, this,
                [this](const QString& tag) { chooseChartTag(tag.toStdString()); });
        connect(summary, &WorkspaceSummaryView::fastReviewWanted, this, [this] {
            // A further click while the review sheet is open does nothing.
            if (fastReview_) return;
            fastReview_ = environment_.screens.fastReview(window());
            fastReview_->setAttribute(Qt::WA_DeleteOnClose);
            fastReview_->open();
        });
        content_ = summary;
        break;
    }
    case WorkspaceTabs::Content::transactions:
        // Clearing the tag makes chartTag_ differ from shownChartTag_, so follow builds a new
        // table with all rows; the old one lives on until its own click has been handled.
        content_ = new ScopedRowsView(environment_, narrowed, chartTag_, [this] {
            chartTag_.reset();
            follow();
        }, active_);
        break;
    case WorkspaceTabs::Content::tags: content_ = screens.scopeEditor(); break;
    case WorkspaceTabs::Content::rules: content_ = screens.rules(); break;
    case WorkspaceTabs::Content::income: content_ = screens.income(*active); break;
    case WorkspaceTabs::Content::assets: content_ = new AssetsView(environment_, ids, active_); break;
    case WorkspaceTabs::Content::receipts:
        // Its list would scroll inside the section in a short window.
        content_ = screens.receipts(ids);
        growInsideThePage(content_);
        break;
    case WorkspaceTabs::Content::handoff: content_ = new AccountantExportView(environment_, *active, active_); break;
    }
    // addWidget afterwards moves the content into the scrolled section body, whose layout this is.
    content_->setParent(active_);
    sectionArea_->addWidget(content_, 1);
}

}  // namespace wexlet
