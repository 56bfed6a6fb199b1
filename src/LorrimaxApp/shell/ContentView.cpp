/*
 * Builds the window's content once, then redraws it from a single ContentState. User actions, page
 * requests and guide requests go through change(), which applies them to the state, may put the
 * old page back if an editor refuses to close, and calls render(). Store and preference signals
 * also end in render(), or in its status part alone. render() swaps or updates the hosted page,
 * refreshes the chrome, and last opens or closes sheets to match the state's flags. A closing
 * sheet clears its own flag and renders again, so the state stays the one source of what is shown.
 */
#include "shell/ContentView.hpp"

#include <QPointer>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "settings/HelpViews.hpp"
#include "kit/EditorClosing.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "recovery/RecoveryView.hpp"
#include "tax/BASView.hpp"
#include "tax/ReportsHub.hpp"
#include "shell/Application.hpp"
#include "shell/ScreenFactory.hpp"
#include "kit/Sheet.hpp"
#include "kit/SectionStepGuide.hpp"
#include "settings/SettingsHub.hpp"
#include "platform/QtPlatform.hpp"
#include "platform/SymbolIcons.hpp"
#include "tax/TaxHub.hpp"
#include "tax/TaxSummaryView.hpp"
#include "tax/ToolView.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "transactions/TransactionsPage.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"

namespace wexlet {

// One sidebar entry: symbol and label, a light wash and a marker capsule when selected.
class SidebarEntryButton final : public QAbstractButton {
public:
    // The button is checkable for its selected look only. Which entry is checked is decided by
    // renderSidebar(), not by a button group.
    SidebarEntryButton(SidebarEntry entry, QWidget* parent) : QAbstractButton(parent), entry_(std::move(entry)) {
        setText(qs(ContentModel::sectionTitle(entry_.page)));
        setAccessibleName(text());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const std::string& page() const { return entry_.page; }
    // The width of 176 is the sidebar's fixed 196 less the list's margins of 10 on each side. The
    // height follows the font, with 14 pixels of padding shared above and below the text.
    QSize sizeHint() const override { return {176, QFontMetrics(labelFont()).height() + 14}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            QPainterPath wash;
            wash.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(wash, QColor(255, 255, 255, 41));
            QPainterPath marker;
            // The marker is 3 wide and 16 high, centred vertically: in a button 30 high it starts
            // at y = 7.
            marker.addRoundedRect(QRectF(0, (height() - 16) / 2.0, 3, 16), 1.5, 1.5);
            painter.fillPath(marker, BrandTheme::sidebarMarker());
        }
        // One ink serves both symbol and text, so they dim together: fully opaque when selected,
        // alpha 214 otherwise.
        const QColor ink(255, 255, 255, selected ? 255 : 214);
        const int symbolSize = 15;
        // The 15 pixel symbol is centred in a slot 17 wide that starts at x = 10, so it is drawn
        // at x = 11. The device pixel ratio is passed along to keep it sharp on dense screens.
        painter.drawPixmap(QPoint(10 + (17 - symbolSize) / 2, (height() - symbolSize) / 2),
                           SymbolIcons::pixmap(entry_.symbol, symbolSize, ink, devicePixelRatioF()));
        painter.setPen(ink);
        painter.setFont(labelFont());
        // The text starts at 10 + 17 + 9 = 36. Taking 46 off the width leaves 10 free at the
        // right: in a button 176 wide the text runs from 36 to 166. Change the slot or gap and the
        // 46 must change with them.
        painter.drawText(QRect(10 + 17 + 9, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    // Used for both measuring and painting, so the two agree on size. The weight depends on the
    // checked state, but the pixel size is fixed at 13 whatever the text style gives.
    QFont labelFont() const {
        QFont font = styledFont(TextStyle::body, isChecked() ? QFont::DemiBold : QFont::Normal);
        font.setPixelSize(13);
        return font;
    }
    SidebarEntry entry_;
};

namespace {

// The sidebar's fixed dark green, whatever the appearance.
class SidebarColumn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), BrandTheme::sidebar());
    }
};

// A backdrop of one of the kit's colours, read at paint time.
class Backdrop final : public QWidget {
public:
    // Takes a function instead of a colour value, so a repaint asks for the colour again. The
    // function must stay callable for the widget's life; the callers here pass static theme
    // functions.
    Backdrop(QColor (*colour)(), QWidget* parent = nullptr) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_());
    }

private:
    QColor (*colour_)();
};

// The library line's rounded light panel.
class LibraryLinePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillRounded(painter, QRectF(rect()), 8, QColor(255, 255, 255, 20));
    }
};

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

// Changes only the WindowText role of a copy, which is what a QLabel draws with. A lower alpha
// gives the quieter lines of the sidebar.
QPalette whiteText(QPalette palette, int alpha = 255) {
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
    return palette;
}

// The pixmap is drawn at a fixed ratio of 2.0 because an icon built here has no widget to ask for
// its screen's ratio.
QIcon symbolIcon(const std::string& symbol, const QColor& colour) {
    return QIcon(SymbolIcons::pixmap(symbol, 16, colour, 2.0));
}

}  // namespace

// Members are initialised in the order of their declaration, so environment_ is given screens_
// before that is constructed, and screens_ is then given environment_. Nothing may use screens_
// while environment_ is being built, and reordering the two fields changes which of them comes
// first.
ContentView::ContentView(Store& store, AppPreferences& preferences, DesktopServices& desktop, const ApplicationInfo& info,
                         std::vector<std::string> arguments, const std::string& page, QWidget* parent)
    : QWidget(parent),
      store_(store),
      signals_(store),
      environment_{store_, signals_, guide_, preferences, desktop, info, screens_},
      screens_(environment_),
      arguments_(std::move(arguments)),
      state_(page),
      setupCurrency_(store.setup().currency) {
    setObjectName(QStringLiteral("ContentView"));
    // No minimum of its own: the window's 960 × 650 includes its menu bar, and content that
    // asked for all of it would lose its status bar below the window's edge.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The build functions only create widgets and leave the changing texts empty. The first
    // render() at the end fills them, so every widget it touches must exist by then.
    sidebar_ = buildSidebar();
    row->addWidget(sidebar_);

    auto* main = new Backdrop(&BrandTheme::background, this);
    mainColumn_ = new QVBoxLayout(main);
    mainColumn_->setContentsMargins(0, 0, 0, 0);
    mainColumn_->setSpacing(0);
    mainColumn_->addWidget(buildHeader());
    mainColumn_->addWidget(divider(main));
    stepGuide_ = new SectionStepGuide(environment_, state_.page, std::nullopt, main);
    mainColumn_->addWidget(stepGuide_);
    stepGuideDivider_ = divider(main);
    mainColumn_->addWidget(stepGuideDivider_);
    // An empty placeholder that gives render() something to replace. Since shownPage_ starts
    // empty, the first render() sees a different page and puts the real one here. The stretch of 1
    // gives the page all the height the fixed rows leave.
    page_ = new QWidget(main);
    mainColumn_->addWidget(page_, 1);
    mainColumn_->addWidget(divider(main));
    mainColumn_->addWidget(buildStatusBar());
    row->addWidget(main, 1);

    auto* toggle = new QAction(QStringLiteral("Toggle sidebar"), this);
    // On macOS Qt maps CTRL to the Command key and META to the Control key, so there this is
    // Control-Command-S. The context below limits it to times when the focus is in this widget or
    // one of its children.
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S));
    toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(toggle, &QAction::triggered, this, [this] { change(ContentModel::toggleSidebar); });
    addAction(toggle);

    // Must exist before the first render(), because binding() passes this pointer to each page as
    // it is made.
    review_ = new TransactionReviewWindow(environment_, this, this);
    connect(&signals_, &StoreSignals::dataChanged, this, &ContentView::storeChanged);
    // Notice and busy changes redraw the status bar alone, so progress messages don't refresh the
    // hosted page or touch the sheets.
    connect(&signals_, &StoreSignals::noticeChanged, this, &ContentView::renderStatus);
    connect(&signals_, &StoreSignals::busyChanged, this, &ContentView::renderStatus);
    // "Undo Last Change" follows what the library can take back.
    connect(&signals_, &StoreSignals::changed, this, [this] {
        if (LibraryWindow* library = LibraryWindow::of(this)) library->refreshCommands();
    });
    // After the current step: a screen that takes a refusal into its own line clears it at
    // once, and the alert must not flash up for it.
    connect(&signals_, &StoreSignals::errorChanged, this, &ContentView::showError, Qt::QueuedConnection);
    // The request is read back from the guide, since the signal can also mean that there is none.
    // It then takes the same path as a click, including the question about unsaved edits.
    connect(&guide_, &GuideNavigation::requestChanged, this, [this] {
        if (const auto& request = guide_.request())
            change([&](ContentState& state) { ContentModel::dispatch(state, environment_.preferences, *request); });
    });
    connect(&preferences, &AppPreferences::changed, this, [this](const QString&) { render(); });
    render();
    // An error set before the connections above were made sends no signal to this object, so it is
    // looked up once directly.
    showError();
}

// The order matters: first the review window, then the links from open dialogs, then the remaining
// children, and only after this body the members they use.
ContentView::~ContentView() {
    // The review window's editor uses this content's environment: it goes first.
    delete review_;
    // The finished handlers write to state_ and render. Cutting them here keeps a dialog that
    // closes during teardown from redrawing widgets that are being deleted.
    for (auto& [name, sheet] : sheets_)
        if (sheet) sheet->disconnect(this);
    if (deleteConfirmation_) deleteConfirmation_->disconnect(this);
    if (errorAlert_) errorAlert_->disconnect(this);
    // Every page and sheet uses this content's environment, a member: they go before it does
    // (their closing saves and disconnections need it), not after, as Qt's children would.
    std::vector<QPointer<QObject>> owned;
    // The children are copied first because each deletion alters children(). Deleting one child
    // may take another with it; its QPointer then turns null, and deleting null does nothing.
    for (QObject* child : children()) owned.emplace_back(child);
    for (auto& child : owned) delete child.data();
}

// The action runs first and the page is checked afterwards, so an action need not know about
// unsaved edits. Say the user is on page A and chooses B: state_.page becomes B, and if A's
// editors refuse to let go it is set back to A before anything is drawn. Only the page is put
// back; other fields the action changed keep their new values. A page that is not visible is left
// without asking.
void ContentView::change(const std::function<void(ContentState&)>& action) {
    action(state_);
    // A page holding unsaved edits is asked before it is left; one kept stays shown.
    if (state_.page != shownPage_ && !shownPage_.empty() && page_ && page_->isVisible() && !editorsLetGo(page_))
        state_.page = shownPage_;
    render();
}

void ContentView::choose(const std::string& page) {
    change([&](ContentState& state) { ContentModel::choose(state, page); });
}

// Builds the product mark, the scrolling entry list and the library line from top to bottom. It
// also fills entries_ and libraryLine_, which renderSidebar() needs, and leaves it to the caller
// to place the column.
QWidget* ContentView::buildSidebar() {
    auto* column = new SidebarColumn(this);
    column->setObjectName(QStringLiteral("Sidebar"));
    column->setFixedWidth(196);
    column->setPalette(whiteText(column->palette()));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* mark = new QWidget(column);
    mark->setAccessibleName(QStringLiteral("wexlet"));
    auto* markRow = new QHBoxLayout(mark);
    markRow->setContentsMargins(16, 19, 16, 19);
    markRow->setSpacing(11);
    markRow->addWidget(new ProductAppIcon(38, environment_.preferences, mark), 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* product = new QLabel(mark);
    QFont productFont = styledFont(TextStyle::body, QFont::Black);
    productFont.setPixelSize(24);
    productFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    product->setFont(productFont);
    // Rich text is set explicitly because the raised trademark sign is written as HTML.
    product->setTextFormat(Qt::RichText);
    product->setText(QStringLiteral("wexlet<sup style=\"font-size:10px\">™</sup>"));
    product->setPalette(whiteText(product->palette()));
    auto* maker = new QLabel(QStringLiteral("by wexlet makers"), mark);
    QFont makerFont = styledFont(TextStyle::body, QFont::Medium);
    makerFont.setPixelSize(12);
    maker->setFont(makerFont);
    maker->setPalette(whiteText(maker->palette(), 194));
    words->addWidget(product);
    words->addWidget(maker);
    markRow->addLayout(words, 1);
    stack->addWidget(mark);

    auto* scroll = new QScrollArea(column);
    scroll->setAccessibleName(QStringLiteral("wexlet navigation"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(10, 0, 10, 12);
    // The list separates groups by 15 pixels, while each group's own layout uses 3, so entries of
    // a group read as one block.
    entries->setSpacing(15);
    // The click handler keeps its own copy of the page name, because the entry is a reference that
    // may end with the loop. The button goes into entries_ in display order and into whichever
    // layout is passed.
    const auto addEntry = [this, list](QVBoxLayout* into, const SidebarEntry& entry) {
        auto* button = new SidebarEntryButton(entry, list);
        connect(button, &QAbstractButton::clicked, this, [this, page = entry.page] { choose(page); });
        entries_.push_back(button);
        into->addWidget(button);
    };
    addEntry(entries, ContentModel::dashboardEntry());
    for (const SidebarGroup& group : ContentModel::sidebarGroups()) {
        auto* groupStack = new QVBoxLayout;
        groupStack->setSpacing(3);
        QLabel* heading = styledLabel(group.title, TextStyle::caption, list, QFont::DemiBold);
        heading->setPalette(whiteText(heading->palette(), 184));
        heading->setContentsMargins(10, 0, 10, 3);
        heading->setAccessibleDescription(QStringLiteral("heading"));
        groupStack->addWidget(heading);
        for (const SidebarEntry& entry : group.entries) addEntry(groupStack, entry);
        entries->addLayout(groupStack);
    }
    // The stretch takes up spare height, so a tall window keeps the entries together at the top.
    entries->addStretch(1);
    scroll->setWidget(list);
    // The scroll area fills its widget by default; the sidebar green must show through.
    list->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);

    auto* outer = new QWidget(column);
    auto* outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(10, 10, 10, 10);
    auto* panel = new LibraryLinePanel(outer);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(12, 12, 12, 12);
    panelRow->setSpacing(9);
    auto* drive = new QLabel(panel);
    drive->setPixmap(SymbolIcons::pixmap("internaldrive", 14, Qt::white, devicePixelRatioF()));
    drive->setAlignment(Qt::AlignTop);
    panelRow->addWidget(drive, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    QLabel* local = styledLabel("Local library", TextStyle::caption, panel, QFont::DemiBold);
    local->setPalette(whiteText(local->palette()));
    libraryLine_ = styledLabel("", TextStyle::caption, panel);
    libraryLine_->setPalette(whiteText(libraryLine_->palette(), 191));
    lines->addWidget(local);
    lines->addWidget(libraryLine_);
    panelRow->addLayout(lines, 1);
    outerRow->addWidget(panel);
    stack->addWidget(outer);
    return column;
}

// Controls that apply only to some pages are created once and shown or hidden by renderHeader().
// This way a page change never rebuilds the header.
QWidget* ContentView::buildHeader() {
    auto* header = new Backdrop(&BrandTheme::surface, this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 13, 20, 13);
    row->setSpacing(14);

    sidebarToggle_ = new QToolButton(header);
    sidebarToggle_->setAutoRaise(true);
    connect(sidebarToggle_, &QToolButton::clicked, this, [this] { change(ContentModel::toggleSidebar); });
    row->addWidget(sidebarToggle_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = styledLabel("", TextStyle::title2, header, QFont::DemiBold);
    title_->setWordWrap(false);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    detail_ = styledLabel("", TextStyle::caption, header);
    detail_->setWordWrap(false);
    makeSecondary(detail_);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts);
    row->addStretch(1);

    brisko_ = new SectionBrisko(state_.page, environment_.preferences, header);
    row->addWidget(brisko_);

    // The three transaction buttons share one parent, so a single setVisible() shows or hides them
    // together.
    transactionActions_ = new QWidget(header);
    auto* actions = new QHBoxLayout(transactionActions_);
    actions->setContentsMargins(0, 0, 0, 0);
    auto* fastReview = new QPushButton(QStringLiteral("Fast Review"), transactionActions_);
    fastReview->setObjectName(QStringLiteral("fastReview"));
    fastReview->setIcon(symbolIcon("checklist", BrandTheme::accent()));
    fastReview->setDefault(true);
    // The click only raises a flag. The render() that follows in change() sees it and opens the
    // sheet; the import button works the same way.
    connect(fastReview, &QPushButton::clicked, this, [this] { change([](ContentState& s) { s.fastReview = true; }); });
    auto* importButton = new QPushButton(QStringLiteral("Import…"), transactionActions_);
    importButton->setObjectName(QStringLiteral("import"));
    connect(importButton, &QPushButton::clicked, this, [this] { change([](ContentState& s) { s.importing = true; }); });
    // A push button with a menu keeps room for its arrow beside the title (a tool button draws
    // it over the title's corner).
    auto* exportButton = new QPushButton(QStringLiteral("Export"), transactionActions_);
    exportButton->setObjectName(QStringLiteral("export"));
    auto* exportMenu = new QMenu(exportButton);
    // The rows are fetched when the menu item is chosen, not when the header is built, so the
    // export matches the view at that moment. The menu actions copy this closure, since the local
    // variable is gone by then.
    const auto exportAs = [this](const std::string& format) {
        store_.exportRows(rows(), format, ExportService::fields);
    };
    exportMenu->addAction(QStringLiteral("Current view · CSV"), this, [exportAs] { exportAs("csv"); });
    exportMenu->addAction(QStringLiteral("Current view · Excel"), this, [exportAs] { exportAs("xlsx"); });
    exportButton->setMenu(exportMenu);
    actions->addWidget(fastReview);
    actions->addWidget(importButton);
    actions->addWidget(exportButton);
    row->addWidget(transactionActions_);

    yearPicker_ = new QComboBox(header);
    yearPicker_->setAccessibleName(QStringLiteral("Financial year"));
    yearPicker_->setFixedWidth(140);
    // Each item carries its year as data. The handler reads the year from there and renderHeader()
    // finds the item by it, so the labels can be worded freely.
    for (const auto& [year, label] : ContentModel::yearOptions()) yearPicker_->addItem(qs(label), year);
    // Qt emits activated only for a user's choice, so setting the index from renderHeader() does
    // not come back here as a new year.
    connect(yearPicker_, &QComboBox::activated, this, [this](int index) {
        const int year = yearPicker_->itemData(index).toInt();
        change([year](ContentState& state) { ContentModel::setYear(state, year); });
    });
    row->addWidget(yearPicker_);

    guideToggle_ = new QToolButton(header);
    guideToggle_->setAutoRaise(true);
    connect(guideToggle_, &QToolButton::clicked, this, [this] { change(ContentModel::toggleGuide); });
    row->addWidget(guideToggle_);
    return header;
}

QWidget* ContentView::buildStatusBar() {
    auto* bar = new Backdrop(&BrandTheme::surface, this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(12);
    busy_ = new StepProgressBar(signals_, bar);
    busy_->setShowsBusy(true);
    busy_->setFixedSize(48, 8);
    notice_ = styledLabel("", TextStyle::caption, bar);
    notice_->setWordWrap(false);
    makeSecondary(notice_);
    // With an Ignored width a long notice cannot widen the window; it takes the space that is
    // left. renderStatus() puts the full text into the tooltip for when it is cut off.
    notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_ = styledLabel("", TextStyle::caption, bar);
    count_->setWordWrap(false);
    makeSecondary(count_);
    build_ = styledLabel("", TextStyle::caption, bar);
    build_->setWordWrap(false);
    makeSecondary(build_);
    row->addWidget(busy_);
    row->addWidget(notice_, 1);
    row->addSpacing(4);
    row->addWidget(count_);
    row->addWidget(build_);
    return bar;
}

QWidget* ContentView::makePage() {
    return screens_.page(state_.page, binding());
}

// Connects a screen to this window: its changes run through change(), with the same question and
// redraw as a click, and it shares the window's review window and row cache. The closures hold
// this object, so a binding must not be used after the content is gone.
WindowBinding ContentView::binding() {
    return {state_, [this](const std::function<void(ContentState&)>& action) { change(action); },
            [this]() -> const RecordList<Transaction>& { return rows(); }, review_, &rowCache_};
}

const RecordList<Transaction>& ContentView::rows() { return rowCache_.rows(store_, state_, environment_.preferences); }

// Brings everything drawn into line with state_, and may be called at any time after construction.
// A new page is built only when the page differs from shownPage_, or when a BASView holds another
// year than the state. Going from 2024 to 2025 on that view makes a new one, while a ToolView just
// gets setYear(2025). Page types without a branch below are left as they are.
void ContentView::render() {
    // The BAS screen is made for one financial year: the window's year picker makes it anew.
    const auto* bas = qobject_cast<BASView*>(page_);
    if (state_.page != shownPage_ || (bas && bas->year() != state_.year)) {
        // Leaving a page closes the review; kept edits keep the window open while the page changes.
        if (!shownPage_.empty() && state_.page != shownPage_) review_->close();
        // A hosted page keeps its own state only while it is shown.
        shownPage_ = state_.page;
        QWidget* next = makePage();
        next->setObjectName(qs(shownPage_));
        // replaceWidget() returns the old layout item, which the caller owns. This deletes only
        // that item; the old page widget is still alive and is handled next.
        delete mainColumn_->replaceWidget(page_, next);
        page_->hide();
        // Deletion is put off because render() may be running inside a signal of this very page,
        // for instance a button in it that changed the state. Deleting it at once would return
        // into a destroyed object.
        page_->deleteLater();
        page_ = next;
    } else if (auto* transactions = qobject_cast<TransactionsPage*>(page_)) {
        transactions->refresh();
    } else if (auto* reports = qobject_cast<ReportsHub*>(page_)) {
        reports->setFilter(state_.filter);
    } else if (auto* tool = qobject_cast<ToolView*>(page_)) {
        tool->setYear(state_.year);
    } else if (auto* summary = qobject_cast<TaxSummaryView*>(page_)) {
        summary->setYear(state_.year);
    } else if (auto* tax = qobject_cast<TaxHub*>(page_)) {
        // The guide shows only if the preference is on and this page is not among the collapsed
        // ones. With the preference on and "Tax & BAS" collapsed, the result is false.
        tax->setShowGuide(PreferenceKeys::showNumberedSteps.read(environment_.preferences) &&
                          !state_.collapsedGuidePages.contains("Tax & BAS"));
    }
    renderSidebar();
    renderHeader();
    stepGuide_->setPage(state_.page);
    const bool guide = ContentModel::showsStepGuide(state_, environment_.preferences);
    // The guide and the line beneath it are switched together, so a hidden guide does not leave a
    // second divider under the header.
    stepGuide_->setVisible(guide);
    stepGuideDivider_->setVisible(guide);
    renderStatus();
    // Sheets come last, so one that opens sits over a window already drawn for the new state.
    presentSheets();
}

void ContentView::renderSidebar() {
    sidebar_->setVisible(state_.sidebarVisible);
    // Every entry is set, not just the new one, because a click toggles a checkable button by
    // itself. Clicking the current page's entry unchecks it, and this loop checks it again; it
    // also restores the selection when the user stays on a page with unsaved edits.
    for (SidebarEntryButton* entry : entries_) entry->setChecked(entry->page() == state_.page);
    libraryLine_->setText(qs(ContentModel::statementCount(store_.data().batches)));
}

void ContentView::renderHeader() {
    const QString toggleLabel = qs(ContentModel::sidebarToggleLabel(state_.sidebarVisible));
    sidebarToggle_->setIcon(symbolIcon("sidebar.left", palette().color(QPalette::WindowText)));
    sidebarToggle_->setAccessibleName(toggleLabel);
    sidebarToggle_->setToolTip(toggleLabel);
    title_->setText(qs(ContentModel::sectionTitle(state_.page)));
    detail_->setText(qs(ContentModel::sectionDetail(state_.page, state_.filter)));
    brisko_->setPage(state_.page);
    transactionActions_->setVisible(ContentModel::showsTransactionActions(state_.page));
    yearPicker_->setVisible(ContentModel::showsYearPicker(state_.page));
    // findData() gives -1 when the state's year is not among the options, and the picker then
    // shows no selection.
    const int yearIndex = yearPicker_->findData(state_.year);
    {
        // Blocks the picker's signals while it is set from the state, so that the redraw is not
        // taken for an input.
        const QSignalBlocker quiet(yearPicker_);
        yearPicker_->setCurrentIndex(yearIndex);
    }
    guideToggle_->setVisible(ContentModel::showsGuideToggle(environment_.preferences));
    const GuideToggle toggle = ContentModel::guideToggle(state_);
    guideToggle_->setIcon(symbolIcon(toggle.symbol, BrandTheme::accent()));
    guideToggle_->setAccessibleName(qs(toggle.accessibleLabel));
    guideToggle_->setToolTip(qs(toggle.tooltip));
}

// Runs both as part of render() and alone from the notice and busy signals, so it must stay free
// of page and sheet work. The progress bar is not set here, having been given the store signals
// when it was made.
void ContentView::renderStatus() {
    const QString notice = qs(store_.notice());
    notice_->setVisible(!notice.isEmpty());
    notice_->setText(notice);
    notice_->setToolTip(notice);
    count_->setText(qs(ContentModel::transactionCount(store_.data().transactions.size())));
    // The build line is optional; without one the label is both hidden and emptied.
    const auto build = ContentModel::buildLine(environment_.info.buildVersion());
    build_->setVisible(build.has_value());
    build_->setText(build ? qs(*build) : QString());
}

// The view's currency is overwritten only when the library's own currency has changed since last
// seen. If it goes from AUD to NZD, setCurrency() runs once; later data changes that keep NZD
// leave the state's currency alone.
void ContentView::storeChanged() {
    const std::string currency = store_.setup().currency;
    if (currency != setupCurrency_) {
        setupCurrency_ = currency;
        ContentModel::setCurrency(state_, currency);
    }
    render();
}

// Keeps one dialog in step with one flag. Flag off closes an open dialog, flag on with a dialog
// open does nothing, and flag on without one makes and opens it. Calling it on every render is
// therefore harmless.
void ContentView::presentSheet(bool ContentState::* flag, const QString& name, const std::function<QDialog*()>& make,
                               const std::function<void()>& closed) {
    // The lookup creates an empty entry on first use. The reference stays valid because a std::map
    // does not move its entries when others are added.
    QPointer<QDialog>& open = sheets_[name];
    if (!(state_.*flag)) {
        if (open) open->close();
        return;
    }
    if (open) return;
    QDialog* sheet = make();
    sheet->setObjectName(name);
    open = sheet;
    // The flag is cleared before render(), or that pass would still see the sheet as wanted. The
    // closed callback is captured by copy since the parameter ends with this call, and it runs
    // between the two so the redraw shows its effect.
    connect(sheet, &QDialog::finished, this, [this, flag, closed] {
        state_.*flag = false;
        if (closed) closed();
        render();
    });
    // open() shows the dialog as window-modal and returns at once, so the outcome arrives only
    // through finished.
    sheet->open();
}

void ContentView::presentSheets() {
    QWidget* host = window();
    presentSheet(&ContentState::guideExport, QStringLiteral("guideExport"),
                 [this, host]() { return screens_.exportSheet(host, binding()); });
    presentDeleteConfirmation();
    presentSheet(&ContentState::releaseNotice, QStringLiteral("releaseNotice"),
                 [host] { return new ReleaseNoticeView(host); });
    presentSheet(&ContentState::onboarding, QStringLiteral("onboarding"),
                 [this, host]() { return screens_.setup(host, false); });
    presentSheet(&ContentState::fastReview, QStringLiteral("fastReview"),
                 [this, host]() { return screens_.fastReview(host); });
    presentSheet(&ContentState::importing, QStringLiteral("importing"),
                 [this, host]() { return screens_.importWizard(host); });
    // The selection is handed over when the sheet is made. On closing, trimSelection() gets the
    // rows as they are by then, since a bulk edit can change which rows the view contains.
    presentSheet(
        &ContentState::bulk, QStringLiteral("bulk"),
        [this, host]() { return screens_.bulk(host, state_.selection); },
        [this] { ContentModel::trimSelection(state_, rows()); });
}

// Follows the flag as presentSheet() does, but is written out because its handler must know which
// button was clicked.
void ContentView::presentDeleteConfirmation() {
    if (!state_.confirmDeleteTransactions) {
        if (deleteConfirmation_) deleteConfirmation_->close();
        return;
    }
    if (deleteConfirmation_) return;
    const DeleteConfirmation texts = ContentModel::deleteConfirmation(state_.selection.size());
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("confirmDeleteTransactions"));
    box->setWindowTitle(QStringLiteral("wexlet"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(qs(texts.title));
    box->setInformativeText(qs(texts.message));
    QPushButton* remove = box->addButton(qs(texts.deleteButton), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(qs(texts.cancelButton), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape deletes
    // anything by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QtPanels::fitWidth(*box);
    deleteConfirmation_ = box;
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Only a click on the delete button counts. Closing the box in another way, including from
        // the flag branch above, gives a different button or none and leaves the transactions
        // alone.
        const bool confirmed = box->clickedButton() == remove;
        // The box goes later; a confirmation asked again meanwhile is a new one.
        deleteConfirmation_ = nullptr;
        state_.confirmDeleteTransactions = false;
        if (confirmed) {
            // The ids are copied from the selection as it stands at confirmation. The selection
            // itself is cleared only once the deletion is accepted, so after a refusal the same
            // rows are still selected.
            const std::unordered_set<UUID> ids(state_.selection.begin(), state_.selection.end());
            LibrarySteps::start(
                this, [&](Store::Done done) { return store_.deleteTransactions(ids, std::nullopt, std::move(done)); },
                [this](bool accepted) {
                    if (!accepted) return;
                    state_.selection.clear();
                    render();
                });
        }
        render();
    });
    box->open();
}

// Shows the store's current error in at most one alert. A further error replaces the text of the
// open alert, and an error cleared elsewhere closes it.
void ContentView::showError() {
    const auto& error = store_.error();
    if (!error) {
        if (errorAlert_) errorAlert_->close();
        return;
    }
    if (errorAlert_) {
        errorAlert_->setInformativeText(qs(*error));
        QtPanels::fitWidth(*errorAlert_);
        return;
    }
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setWindowTitle(QStringLiteral("wexlet"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setText(QStringLiteral("wexlet"));
    alert->setInformativeText(qs(*error));
    alert->setStandardButtons(QMessageBox::Ok);
    QtPanels::fitWidth(*alert);
    errorAlert_ = alert;
    connect(alert, &QMessageBox::finished, this, [this] {
        // The pointer is cleared first, because the alert object lives on for a moment after
        // finishing. An error arriving in that time then gets a new alert instead of being written
        // into the closing one.
        errorAlert_ = nullptr;
        // Dismissing the alert is what clears the error in the store. The showError() call this
        // may queue finds no error and no alert, and returns.
        store_.setError(std::nullopt);
    });
    alert->open();
}

// Runs through change(), so any page or sheet flag that the checks set is drawn or opened by the
// render that follows.
void ContentView::runStartChecks() {
    const UserSetup setup = store_.setup();
    StartCheckInput input{store_.root(), setup.completed, setup.currency, environment_.info.build(), arguments_};
    change([&](ContentState& state) { ContentModel::startChecks(state, environment_.preferences, input); });
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // must not repeat the checks. A show made by the program does run them, each time it happens.
    if (!event->spontaneous()) runStartChecks();
    if (LibraryWindow* library = LibraryWindow::of(this)) library->refreshCommands();
}

QString ContentView::headerTitle() const { return title_->text(); }
QString ContentView::headerDetail() const { return detail_->text(); }
// This and the similar getters use isHidden(), which reports an explicit hide. isVisible() would
// be false for everything until the window itself is shown.
bool ContentView::stepGuideShown() const { return !stepGuide_->isHidden(); }
std::vector<QAbstractButton*> ContentView::sidebarEntries() const { return {entries_.begin(), entries_.end()}; }
QAbstractButton* ContentView::sidebarToggle() const { return sidebarToggle_; }
QAbstractButton* ContentView::guideToggle() const { return guideToggle_; }
// A hidden notice reads as an empty string, so callers see what is drawn and not what the label
// holds.
QString ContentView::statusNotice() const { return notice_->isHidden() ? QString() : notice_->text(); }
QString ContentView::statusCount() const { return count_->text(); }
QString ContentView::statusBuild() const { return build_->isHidden() ? QString() : build_->text(); }
bool ContentView::busyShown() const { return !busy_->isHidden(); }
QString ContentView::libraryLine() const { return libraryLine_->text(); }
bool ContentView::sidebarShown() const { return !sidebar_->isHidden(); }
QDialog* ContentView::sheet(const QString& name) const {
    // The delete confirmation has its own pointer outside sheets_, so its name is handled first.
    if (name == u"confirmDeleteTransactions") return deleteConfirmation_;
    // find() is used because this method is const and must not add an entry. A sheet that was
    // never opened and one already deleted both give null.
    const auto it = sheets_.find(name);
    return it == sheets_.end() ? nullptr : it->second.data();
}

}  // namespace wexlet
