/*
 * Builds the dashboard page once and afterwards only rewrites its texts, colours and visibility.
 * The constructor lays out the handoff card, the totals and the ledger, connects two store signals
 * to refresh, and calls refresh itself at the end, when the widgets it writes to exist. refresh
 * takes the handoff state from figures prepared in the background, so it can run again for the
 * same change, while the library totals are worked out anew only for a new revision or currency.
 * The buttons call the callbacks given at construction; the handoff button first leaves a guide
 * request. resizeEvent turns two rows into columns on a narrow page, using the minimum widths set
 * in the constructor.
 */
#include "workspaces/WorkflowHome.hpp"

#include <QBoxLayout>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include "workspaces/AccountantExportView.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "kit/Kit.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/WrappingLabel.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace {

// The "#name" selector confines fill and border to the one widget with this object name; a bare
// rule would pass on to the widgets inside it. The object name must therefore be set first, as
// each caller here does. Colours are written as #AARRGGBB, because the fills are partly
// transparent and #RRGGBB would lose the alpha. The first arg call fills %1 to %3 in one pass,
// which leaves %4 for the radius.
QString boxStyle(const QString& name, QColor fill, QColor edge, int radius) {
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(name, fill.name(QColor::HexArgb), edge.name(QColor::HexArgb))
        .arg(radius);
}

// A QLabel presents itself to assistive tools as plain text, so the description is what marks the
// label as a heading.
QLabel* heading(const std::string& text, QWidget* parent) {
    QLabel* label = styledLabel(text, TextStyle::title2, parent, QFont::DemiBold);
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

// The label is 6 pixels wider than its picture: size 16 gives 22, the width the constructor also
// fixes for statusIcon_, so the dates and the status start their text at the same place. The
// pixmap is made for the parent's pixel ratio, so the parent must not be null.
QLabel* symbol(const std::string& name, QColor colour, QWidget* parent, int size = 16) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(SymbolIcons::pixmap(name, size, colour, parent->devicePixelRatioF()));
    icon->setFixedWidth(size + 6);
    icon->setAccessibleName(QString());
    return icon;
}

}  // namespace

// The colour is for the filled part only; the track behind it is a faint accent in both bars. The
// height is fixed and the width expands, so the length of a bar comes from its row.
MoneyFlowBar::MoneyFlowBar(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores the share and only schedules a repaint, so several calls in a row can end in one paint.
void MoneyFlowBar::setFraction(double fraction) {
    fraction_ = fraction;
    update();
}

void MoneyFlowBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF whole(rect());
    fillRounded(painter, whole, whole.height() / 2, BrandTheme::withOpacity(BrandTheme::accent(), 0.12));
    // At zero or below only the track shows. A small positive share is widened to the bar's height
    // so that its rounded ends still fit: on a bar 200 wide and 8 high, 0.01 would be 2 pixels and
    // becomes 8, while 0.5 gives 100.
    if (fraction_ > 0) {
        QRectF part = whole;
        part.setWidth(std::max(whole.height(), whole.width() * fraction_));
        fillRounded(painter, part, whole.height() / 2, color_);
    }
}

// Each callback may be empty; the buttons check before they call. The environment is held by
// reference and must outlive the page, since refresh reads its store every time.
WorkflowHome::WorkflowHome(LibraryEnvironment& environment, std::function<void(const std::string&)> navigate,
                           std::function<void()> importing, std::function<void()> review, QWidget* parent)
    : QWidget(parent), environment_(environment), navigate_(std::move(navigate)), importing_(std::move(importing)),
      reviewAction_(std::move(review)) {
    QVBoxLayout* page = scrollingColumn(this);
    auto* body = new QWidget(this);
    column_ = body;
    body->setMaximumWidth(maximumColumnWidth);
    // The column takes the window's width up to its limit and is centred beyond it (a
    // horizontal alignment would hold it to its preferred width).
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(body, 1);
    centred->addStretch(0);
    page->addLayout(centred);
    page->addStretch(1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(24);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The handoff card.
    auto* card = new QFrame(body);
    card->setObjectName(QStringLiteral("handoffCard"));
    card->setStyleSheet(boxStyle(card->objectName(), BrandTheme::withOpacity(BrandTheme::accent(), 0.075),
                                 BrandTheme::withOpacity(BrandTheme::accent(), 0.24), 13));
    card_ = new QBoxLayout(QBoxLayout::LeftToRight, card);
    card_->setContentsMargins(22, 22, 22, 22);
    card_->setSpacing(26);
    auto* preparation = new QWidget(card);
    // This 315, the card's spacing of 26 and the contents' width of 214 return as plain numbers in
    // resizeEvent. Change them together, or the card will turn at the wrong width.
    preparation->setMinimumWidth(315);
    auto* prep = new QVBoxLayout(preparation);
    prep->setContentsMargins(0, 0, 0, 0);
    prep->setSpacing(12);
    QLabel* kicker = styledLabel("ACCOUNTANT HANDOFF", TextStyle::caption, preparation, QFont::DemiBold);
    QFont spaced = kicker->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    kicker->setFont(spaced);
    QPalette accent = kicker->palette();
    accent.setColor(QPalette::WindowText, BrandTheme::accent());
    kicker->setPalette(accent);
    prep->addWidget(kicker);
    // The workspace's name: two lines at most, cut at the end of the second.
    title_ = nameLabel("", TextStyle::largeTitle, preparation, 2, QFont::DemiBold);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    prep->addWidget(title_);
    datesRow_ = new QWidget(preparation);
    auto* datesLine = new QHBoxLayout(datesRow_);
    datesLine->setContentsMargins(0, 0, 0, 0);
    datesLine->setSpacing(6);
    datesLine->addWidget(symbol("calendar", palette().color(QPalette::PlaceholderText), datesRow_), 0, Qt::AlignTop);
    dates_ = styledLabel("", TextStyle::callout, datesRow_);
    makeSecondary(dates_);
    datesLine->addWidget(dates_, 1);
    prep->addWidget(datesRow_);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    statusIcon_ = new QLabel(preparation);
    statusIcon_->setFixedWidth(22);
    statusIcon_->setMinimumHeight(16);
    statusLine->addWidget(statusIcon_, 0, Qt::AlignTop);
    status_ = styledLabel("", TextStyle::callout, preparation, QFont::DemiBold);
    statusLine->addWidget(status_, 1);
    prep->addLayout(statusLine);
    progress_ = new QProgressBar(preparation);
    // Finer than percent: refresh writes the fraction times 1000. It also sets the range again on
    // each call, because it uses a different one while the figures are being prepared.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QString::fromUtf8(Dashboard::progressLabel));
    prep->addWidget(progress_);
    sentence_ = styledLabel("", TextStyle::caption, preparation);
    makeSecondary(sentence_);
    // Keeps room for one line while the text is empty, so the button below does not move when a
    // one-line sentence arrives.
    sentence_->setMinimumHeight(sentence_->fontMetrics().height());
    prep->addWidget(sentence_);
    prep->addSpacing(2);
    handoff_ = new QPushButton(preparation);
    handoff_->setIcon(QIcon(SymbolIcons::pixmap("arrow.right", 16, Qt::white, devicePixelRatioF())));
    QPalette prominent = handoff_->palette();
    prominent.setColor(QPalette::Button, BrandTheme::accent());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    handoff_->setPalette(prominent);
    handoff_->setAutoFillBackground(true);
    connect(handoff_, &QPushButton::clicked, this, &WorkflowHome::openHandoff);
    prep->addWidget(handoff_, 0, Qt::AlignLeft);
    card_->addWidget(preparation, 1, Qt::AlignTop);
    auto* contents = new AccountantPackContents(card);
    contents->setFixedWidth(214);
    card_->addWidget(contents, 0, Qt::AlignTop);
    column->addWidget(card);

    // The library totals.
    auto* totals = new QVBoxLayout;
    totals->setSpacing(10);
    totals->addWidget(heading("Library totals", body));
    caption_ = styledLabel("", TextStyle::callout, body);
    makeSecondary(caption_);
    totals->addWidget(caption_);
    auto* totalsBox = new QFrame(body);
    totalsBox->setObjectName(QStringLiteral("totalsBox"));
    totalsBox->setStyleSheet(boxStyle(totalsBox->objectName(), BrandTheme::withOpacity(BrandTheme::surface(), 0.48),
                                      BrandTheme::withOpacity(BrandTheme::accent(), 0.13), 10));
    auto* totalsInner = new QVBoxLayout(totalsBox);
    totalsInner->setContentsMargins(16, 16, 16, 16);
    overflow_ = styledLabel("", TextStyle::callout, totalsBox);
    totalsInner->addWidget(overflow_);
    flowBox_ = new QWidget(totalsBox);
    flows_ = new QBoxLayout(QBoxLayout::LeftToRight, flowBox_);
    flows_->setContentsMargins(0, 0, 0, 0);
    flows_->setSpacing(22);
    auto* flowColumn = new QWidget(flowBox_);
    flowColumn->setMinimumWidth(260);
    auto* flowRows = new QVBoxLayout(flowColumn);
    flowRows->setContentsMargins(0, 0, 0, 0);
    flowRows->setSpacing(14);
    // Builds one row of title, amount and bar, and hands the two widgets that change later back
    // through the reference parameters; the two calls below set moneyIn_, inBar_, moneyOut_ and
    // outBar_ this way. Word wrap is off so that an amount stays on one line.
    const auto flow = [&](const char* title, QColor colour, QLabel*& amount, MoneyFlowBar*& bar) {
        auto* row = new QWidget(flowColumn);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(7);
        auto* top = new QHBoxLayout;
        QLabel* name = styledLabel(title, TextStyle::callout, row);
        name->setWordWrap(false);
        top->addWidget(name);
        top->addStretch(1);
        amount = styledLabel("", TextStyle::headline, row);
        amount->setWordWrap(false);
        top->addWidget(amount);
        lines->addLayout(top);
        bar = new MoneyFlowBar(colour, row);
        lines->addWidget(bar);
        flowRows->addWidget(row);
    };
    flow("Money in", BrandTheme::accent(), moneyIn_, inBar_);
    flow("Money out", BrandTheme::warning(), moneyOut_, outBar_);
    flows_->addWidget(flowColumn, 1, Qt::AlignVCenter);
    netBox_ = new QFrame(flowBox_);
    netBox_->setObjectName(QStringLiteral("netBox"));
    // This minimum of 168, the flow column's 260 and the spacing of 22 make up the sum in
    // resizeEvent that decides when the net box moves below the flows.
    netBox_->setMinimumWidth(168);
    netBox_->setMaximumWidth(260);
    auto* netLines = new QVBoxLayout(netBox_);
    netLines->setContentsMargins(14, 14, 14, 14);
    netLines->setSpacing(6);
    netLines->addWidget(styledLabel("Net", TextStyle::callout, netBox_));
    net_ = styledLabel("", TextStyle::title2, netBox_, QFont::DemiBold);
    net_->setWordWrap(false);
    netLines->addWidget(net_);
    flows_->addWidget(netBox_, 1, Qt::AlignVCenter);
    totalsInner->addWidget(flowBox_);
    totals->addWidget(totalsBox);
    column->addLayout(totals);

    // The library ledger.
    auto* ledger = new QVBoxLayout;
    ledger->setSpacing(10);
    ledger->addWidget(heading("Library ledger", body));
    auto* ledgerBox = new QFrame(body);
    ledgerBox->setObjectName(QStringLiteral("ledgerBox"));
    ledgerBox->setStyleSheet(boxStyle(ledgerBox->objectName(), BrandTheme::withOpacity(BrandTheme::surface(), 0.48),
                                      BrandTheme::withOpacity(BrandTheme::accent(), 0.13), 10));
    auto* ledgerRows = new QVBoxLayout(ledgerBox);
    ledgerRows->setContentsMargins(0, 0, 0, 0);
    ledgerRows->setSpacing(0);
    // Gives its label and button back through references, as flow does. The texts take the spare
    // width, which keeps each button at the right end of its row.
    const auto ledgerRow = [&](const char* title, const char* icon, const char* button, QLabel*& detail, QPushButton*& action) {
        auto* row = new QWidget(ledgerBox);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 11, 14, 11);
        line->setSpacing(12);
        line->addWidget(symbol(icon, BrandTheme::accent(), row, 18));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* name = styledLabel(title, TextStyle::body, row, QFont::Medium);
        texts->addWidget(name);
        detail = styledLabel("", TextStyle::callout, row);
        makeSecondary(detail);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        line->addSpacing(8);
        action = new QPushButton(QString::fromUtf8(button), row);
        line->addWidget(action);
        // The layout is still empty only for the first row, so a divider goes before each later
        // row and none trails the last one.
        if (ledgerRows->count() > 0) {
            auto* divider = new QFrame(ledgerBox);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setForegroundRole(QPalette::Mid);
            auto* inset = new QHBoxLayout;
            inset->setContentsMargins(48, 0, 0, 0);
            inset->addWidget(divider);
            ledgerRows->addLayout(inset);
        }
        ledgerRows->addWidget(row);
    };
    ledgerRow("Statements", "doc.on.doc", "Import statements…", statements_, import_);
    ledgerRow("Transactions", "list.bullet.rectangle", "Start Fast Review", transactions_, review_);
    ledgerRow("Receipts", "paperclip", "Open receipts", receipts_, receiptsButton_);
    // Calling an empty std::function throws, hence the check here and in the handlers below.
    connect(import_, &QPushButton::clicked, this, [this] {
        if (importing_) importing_();
    });
    connect(review_, &QPushButton::clicked, this, [this] {
        if (reviewAction_) reviewAction_();
    });
    connect(receiptsButton_, &QPushButton::clicked, this, [this] {
        if (navigate_) navigate_("Receipts");
    });
    ledger->addWidget(ledgerBox);
    column->addLayout(ledger);

    profile_ = new QPushButton(QString::fromUtf8(Dashboard::profileLink), body);
    profile_->setFlat(true);
    profile_->setCursor(Qt::PointingHandCursor);
    QPalette link = profile_->palette();
    link.setColor(QPalette::ButtonText, BrandTheme::accent());
    profile_->setPalette(link);
    connect(profile_, &QPushButton::clicked, this, [this] {
        if (navigate_) navigate_("Settings");
    });
    column->addWidget(profile_, 0, Qt::AlignLeft);

    // Both signals lead to the same slot, which needs nothing from them and reads the store
    // itself. The direct call after them fills the page for the first time and must stay behind
    // the creation of the last widget.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &WorkflowHome::refresh);
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this, &WorkflowHome::refresh);
    refresh();
}

// Can be called at any time after construction: it sets each state outright instead of building on
// the one before. hasScope_ is kept because openHandoff needs it later, on a click.
void WorkflowHome::refresh() {
    const Store& store = environment_.store;
    const UserSetup setup = store.setup();
    const std::optional<WorkspaceDefinition> scope = store.activeWorkspace();
    hasScope_ = scope.has_value();

    title_->setText(qs(Dashboard::handoffTitle(scope)));
    datesRow_->setVisible(hasScope_);
    // Without a scope the label keeps its old dates, which do not show because the row around it
    // has just been hidden.
    if (scope) {
        dates_->setText(qs(Dashboard::scopeDates(*scope)));
        dates_->setToolTip(qs(scope->summary()));
    }
    Dashboard::Preparation status;
    if (scope) {
        // Prepared on the executor for a new revision; this redraws once they are ready.
        if (const auto figures = ScopeFiguresCache::of(environment_.store).request(environment_.store, *scope, this,
                                                                                  [this] { refresh(); }))
            status = Dashboard::preparation(true, figures->rows.size(), AccountantPackage::mixesCurrencies(figures->rows),
                                            figures->blocking, figures->warnings, figures->complete);
        else
            status = Dashboard::preparing();
    } else {
        status = Dashboard::preparation(false, 0, false, 0, 0, 0);
    }
    status_->setText(qs(status.label));
    // Three weights: normal without a workspace, semi-bold once progress is measured (open or
    // complete), and medium for the rest, preparing included.
    const bool plain = status.status == Dashboard::Status::noScope;
    status_->setFont(styledFont(TextStyle::callout, plain ? QFont::Normal
                                                          : (status.status == Dashboard::Status::open ||
                                                                     status.status == Dashboard::Status::complete
                                                                 ? QFont::DemiBold
                                                                 : QFont::Medium)));
    // Starts from the page's own palette each time, so the colour of the previous status does not
    // linger. The icon is drawn in the resulting text colour, so this has to come before it.
    QPalette tone = palette();
    if (plain) tone.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    if (status.status == Dashboard::Status::complete) tone.setColor(QPalette::WindowText, BrandTheme::sage());
    status_->setPalette(tone);
    // While the checks are prepared the icon's room stays (empty), so the card keeps its height.
    const bool preparing = status.status == Dashboard::Status::preparing;
    statusIcon_->setVisible(!status.symbol.empty() || preparing);
    if (preparing) statusIcon_->clear();
    if (!status.symbol.empty())
        statusIcon_->setPixmap(SymbolIcons::pixmap(status.symbol, 16, tone.color(QPalette::WindowText), devicePixelRatioF()));
    const bool measured = status.status == Dashboard::Status::open || status.status == Dashboard::Status::complete;
    // A range of 0 to 0 makes QProgressBar show its busy animation; the thousand steps return with
    // the figures.
    progress_->setRange(0, preparing ? 0 : 1000);
    progress_->setVisible(measured || preparing);
    sentence_->setVisible(measured || preparing);
    // Adding 0.5 before the cut to int rounds to the nearest step: a fraction of 0.6667 gives
    // 667.2 and is set as 667, where the bare cut would give 666.
    progress_->setValue(static_cast<int>(status.fraction * 1000.0 + 0.5));
    progress_->setAccessibleDescription(qs(status.progressValue));
    sentence_->setText(qs(status.sentence));
    handoff_->setText(qs(Dashboard::handoffButton(hasScope_)));

    // Whole-library figures: once per revision and profile currency.
    if (totalsRevision_ != store.dataRevision() || totalsCurrency_ != setup.currency) {
        // A refresh that finds revision and currency unchanged skips this whole block, the ledger
        // included. Whatever is placed in here must therefore depend on the library data and the
        // profile currency alone, not on the active workspace.
        totalsRevision_ = store.dataRevision();
        totalsCurrency_ = setup.currency;
        caption_->setText(qs(Dashboard::totalsCaption(setup.currency)));
        const auto totals = Dashboard::libraryTotals(store.data(), setup.currency);
        // The result holds either a text that refuses the totals or the totals themselves. Both
        // share one box, so each branch must hide the widget of the other; otherwise old figures
        // would stand under the refusal.
        if (const auto* refusal = std::get_if<std::string>(&totals)) {
            overflow_->setText(qs(*refusal));
            overflow_->show();
            flowBox_->hide();
        } else {
            const auto& t = std::get<Dashboard::Totals>(totals);
            overflow_->hide();
            flowBox_->show();
            moneyIn_->setText(qs(Money::currency(t.in, setup.currency)));
            moneyOut_->setText(qs(Money::currency(t.out, setup.currency)));
            net_->setText(qs(Money::currency(t.net, setup.currency)));
            // Both bars are measured against the same scale, so their lengths can be compared with
            // each other.
            inBar_->setFraction(Dashboard::barFraction(t.in, t.scale));
            outBar_->setFraction(Dashboard::barFraction(t.out, t.scale));
            // A net of exactly zero is not a loss and keeps the accent tint.
            netNegative_ = t.net < 0;
            const QColor tint = BrandTheme::withOpacity(netNegative_ ? BrandTheme::critical() : BrandTheme::accent(), 0.12);
            netBox_->setStyleSheet(QStringLiteral("#netBox { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
        }
        const Dashboard::Ledger ledger = Dashboard::ledgerCounts(store.data());
        statements_->setText(qs(Dashboard::statementsDetail(ledger)));
        transactions_->setText(qs(Dashboard::transactionsDetail(ledger)));
        receipts_->setText(qs(Dashboard::receiptsDetail(ledger)));
        review_->setEnabled(ledger.active > 0);
    }
    // Stands outside the block above because setup.completed is not part of its key.
    profile_->setVisible(!setup.completed);
}

void WorkflowHome::openHandoff() {
    // The workspace page opens on its "Export" section for this request, and clears it.
    if (hasScope_) environment_.guide.go("Dashboard", 3);
    // Has to follow the guide request: the workspace page looks for a waiting one when it is made
    // or shown. Without an active workspace no request is left, and the page keeps to its own
    // section.
    if (navigate_) navigate_("Workspaces");
}

void WorkflowHome::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Takes off the body's side margins, 22 on each side. The cap of maximumColumnWidth can be
    // ignored here, since both limits below lie far under it.
    const int width = event->size().width() - 44;
    // The card's margins (44), the preparation (315), the spacing (26) and the contents (214) need
    // 599. A page 700 wide leaves 656 and stays side by side; one 600 wide leaves 556 and is
    // stacked.
    card_->setDirection(width >= 44 + 315 + 26 + 214 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    card_->setSpacing(card_->direction() == QBoxLayout::LeftToRight ? 26 : 18);
    // The margins inside the totals box (32) with 260, 22 and 168 need 482, less than the card. On
    // a page 600 wide the flows still stand side by side while the card is already stacked.
    flows_->setDirection(width >= 32 + 260 + 22 + 168 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    flows_->setSpacing(flows_->direction() == QBoxLayout::LeftToRight ? 22 : 14);
}

}  // namespace wexlet
