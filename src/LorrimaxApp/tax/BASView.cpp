/*
 * Shows the BAS preparation of one financial year on a scrolling page and turns its controls into
 * store calls. A store change leads to refresh, which gets a BASScreenModel either at once or
 * through a separate rebuild, and then showWorkspace, showQuarter and showRows write that model
 * into the widgets. Edits go the other way: the stored period is read, one part is changed and the
 * store is asked to save it. Choosing a quarter or a drill changes only view state and redraws
 * from the model already held. Text edits are committed against the current quarter, so they must
 * be flushed before it changes.
 */
#include "tax/BASView.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "settings/FormParts.hpp"
#include "kit/EditorClosing.hpp"
#include "kit/WindowContent.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "tax/TaxTransactionRows.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace {

// The switch has no default, so a compiler can warn when a new colour is left out; the final
// return serves values outside the enumeration.
QColor colourOf(BASModel::Colour colour) {
    switch (colour) {
        case BASModel::Colour::accent: return BrandTheme::accent();
        case BASModel::Colour::sage: return BrandTheme::sage();
        case BASModel::Colour::green: return QColor(0x2e, 0x8b, 0x57);
        case BASModel::Colour::orange: return BrandTheme::warning();
    }
    return BrandTheme::accent();
}

QString aud(std::int64_t cents) { return qs(Money::currency(cents, "AUD")); }

// Starts from the label's own palette so that only the text colour changes.
void tint(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Adds a line with the title on the left and the value pushed to the right by the stretch. The
// returned value label starts empty; the caller keeps it to fill in later.
QLabel* spacedRow(QVBoxLayout* stack, const std::string& title, QWidget* parent, bool bold) {
    auto* row = new QHBoxLayout;
    row->addWidget(styledLabel(title, TextStyle::body, parent));
    row->addStretch(1);
    auto* value = styledLabel("", TextStyle::body, parent, bold ? std::optional(QFont::DemiBold) : std::nullopt);
    row->addWidget(value);
    stack->addLayout(row);
    return value;
}

// A quarter's card: a plain button whose labels show the quarter's current figures.
class QuarterCard : public QAbstractButton {
public:
    // Sets up the card's fixed parts only. The chip, dates, amounts and count stay blank until
    // showQuarter writes them through the public members.
    QuarterCard(int quarter, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("quarterCard%1").arg(quarter));
        setAccessibleName(QStringLiteral("Q%1").arg(quarter));
        setCursor(Qt::PointingHandCursor);
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->addWidget(styledLabel("Q" + std::to_string(quarter), TextStyle::title2, this, QFont::Bold));
        top->addStretch(1);
        status = new Chip("", BrandTheme::warning(), this);
        top->addWidget(status);
        stack->addLayout(top);
        dates = styledLabel("", TextStyle::caption, this);
        makeSecondary(dates);
        stack->addWidget(dates);
        sales = spacedRow(stack, "Sales", this, false);
        net = spacedRow(stack, "Net GST", this, true);
        count = styledLabel("", TextStyle::caption, this);
        makeSecondary(count);
        stack->addWidget(count);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

    // Read by paintEvent alone, so whoever changes it must also call update().
    bool selected = false;
    Chip* status;
    QLabel* dates;
    QLabel* sales;
    QLabel* net;
    QLabel* count;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor fill = selected ? BrandTheme::withOpacity(BrandTheme::accent(), 0.045)
                                     : palette().color(QPalette::Base);
        const QColor stroke = selected ? BrandTheme::accent() : BrandTheme::withOpacity(QColor(Qt::gray), 0.15);
        // The half-pixel inset keeps an outline centred on the edge inside the widget: a card 200
        // pixels wide is outlined from 0.5 to 199.5, which also lands a one-pixel line on whole
        // pixels.
        fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill, stroke);
    }
};

// A figure tile that drills the list when pressed.
class TileButton : public QAbstractButton {
public:
    TileButton(const std::string& title, QColor colour, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(qs(title));
        setAccessibleName(qs(title));
        setCursor(Qt::PointingHandCursor);
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        metric = new Metric(title, "", std::move(colour), this);
        // The metric covers the whole button and would otherwise receive the mouse events itself,
        // so the tile would never be clicked.
        metric->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(metric);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return metric->sizeHint(); }
    QSize minimumSizeHint() const override { return metric->minimumSizeHint(); }
    Metric* metric;

protected:
    // QAbstractButton leaves painting to its subclasses. The metric inside draws everything, so
    // nothing is painted here.
    void paintEvent(QPaintEvent*) override {}
};

// Takes the wanted figure as a pointer to a member, so one function serves the three tiles.
// Missing figures give a dash, which keeps them apart from a real zero amount.
std::string figureText(const std::optional<BASFigures>& figures, std::int64_t BASFigures::*figure) {
    return figures ? Money::currency((*figures).*figure, "AUD") : std::string("—");
}

}  // namespace

// ---- DeferredTextField ----------------------------------------------------------------------

DeferredTextField::DeferredTextField(QLineEdit* field, std::function<bool(const std::string&)> commit, QObject* parent)
    : QObject(parent), field_(field), commit_(std::move(commit)), timer_(new QTimer(this)) {
    // Each keystroke restarts the single-shot timer, so a save happens once typing has paused for
    // the whole interval and not once per letter.
    timer_->setSingleShot(true);
    timer_->setInterval(pauseMilliseconds);
    connect(timer_, &QTimer::timeout, this, &DeferredTextField::save);
    // textEdited is sent for typing only, not for setText, so filling the field from show() does
    // not count as an edit and saves nothing.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        editing_ = true;
        timer_->start();
    });
    // Return and the loss of focus both end an edit.
    connect(field_, &QLineEdit::editingFinished, this, &DeferredTextField::flush);
}

void DeferredTextField::show(const std::string& stored) {
    // A redraw that arrives while the user is typing, or after a refused save, must not replace
    // the typed text with the stored one.
    if (editing_) return;
    const QString text = qs(stored);
    // Setting the same text again would still move the cursor to the end, so equal text is left
    // alone.
    if (field_->text() != text) field_->setText(text);
}

void DeferredTextField::flush() {
    // Without an edit there is nothing to save, so tabbing through the field or pressing Return in
    // an untouched one makes no store call.
    if (editing_) save();
}

void DeferredTextField::save() {
    // Return or a loss of focus can come before the pause is over; stopping the timer keeps it
    // from saving the same edit a second time.
    timer_->stop();
    if (!editing_) return;
    // A refused save keeps the typed text; the next Return or focus loss tries again.
    if (commit_(field_->text().toStdString())) editing_ = false;
}

// ---- BASView --------------------------------------------------------------------------------

BASView::BASView(LibraryEnvironment& environment, int year, int initialQuarter, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      year_(year),
      quarter_(std::clamp(initialQuarter, 1, 4)),
      rebuild_(this, environment.store) {
    // The quarter has already been clamped: 0 opens quarter 1 and 7 opens quarter 4. The body
    // first creates the widgets without data, then connects the store's signals, and only then
    // refreshes, because a refresh writes to nearly all of them.
    setObjectName(QStringLiteral("basView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    auto* body = new QWidget(scroll_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 12, 22, 22);
    column->setSpacing(18);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel(QStringLiteral("Business workspace"), body));
    workspace_ = new QComboBox(body);
    workspace_->setAccessibleName(QStringLiteral("Business workspace"));
    workspace_->setMaximumWidth(350);
    workspace_->setMinimumWidth(200);
    // A long workspace name ends in "…" in the closed picker.
    elidePickerText(workspace_);
    // activated is sent only when the user picks an entry, so selecting the stored tag from code
    // does not write it back to the store.
    connect(workspace_, &QComboBox::activated, this,
            [this](int index) { chooseWorkspace(workspace_->itemText(index).toStdString()); });
    pickerRow->addWidget(workspace_);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    column->addWidget(header());

    auto* scopeRow = new QHBoxLayout;
    scope_ = styledLabel("", TextStyle::caption, body);
    scope_->setObjectName(QStringLiteral("basScope"));
    scope_->setWordWrap(true);
    scopeRow->addWidget(scope_, 1);
    // The figures below stay those of the last rebuild until the next one arrives.
    updating_ = new QProgressBar(body);
    // A range from 0 to 0 makes the bar a busy indicator, as the rebuild reports no progress.
    updating_->setRange(0, 0);
    updating_->setTextVisible(false);
    updating_->setFixedSize(60, 8);
    updating_->setAccessibleName(QStringLiteral("Updating BAS figures"));
    updating_->hide();
    scopeRow->addWidget(updating_, 0, Qt::AlignVCenter);
    column->addLayout(scopeRow);
    notice_ = styledLabel(BASModel::unsupportedNotice, TextStyle::body, body);
    notice_->setWordWrap(true);
    tint(notice_, BrandTheme::warning());
    column->addWidget(notice_);

    cardGrid_ = new QGridLayout;
    cardGrid_->setSpacing(12);
    for (int n = 1; n <= 4; ++n) {
        auto* card = new QuarterCard(n, body);
        connect(card, &QAbstractButton::clicked, this, [this, n] { selectQuarter(n); });
        // showQuarter casts these entries back to QuarterCard, so nothing else may be stored in
        // the array. Quarter n sits at index n - 1.
        cards_[std::size_t(n - 1)] = card;
    }
    column->addLayout(cardGrid_);

    lockedPanel_ = new Panel("Quarter locked", BASModel::lockedSubtitle, body);
    lockedPanel_->setObjectName(QStringLiteral("lockedPanel"));
    reopenNote_ = new QLineEdit(lockedPanel_);
    reopenNote_->setPlaceholderText(QStringLiteral("Reason / adjustment note for reopening"));
    reopenNote_->setAccessibleName(reopenNote_->placeholderText());
    lockedPanel_->content()->addWidget(reopenNote_);
    reopen_ = new QPushButton(QStringLiteral("Reopen quarter"), lockedPanel_);
    connect(reopen_, &QPushButton::clicked, this, [this] { reopenQuarter(); });
    auto* reopenRow = new QHBoxLayout;
    reopenRow->addWidget(reopen_);
    reopenRow->addStretch(1);
    lockedPanel_->content()->addLayout(reopenRow);
    column->addWidget(lockedPanel_);

    preparation_ = new QBoxLayout(QBoxLayout::LeftToRight);
    preparation_->setSpacing(16);
    // No alignment flags on the parts: an aligned item is given its size hint, not the height
    // its wrapped texts need at its width; and the fixed-width checklist sits in a row, whose
    // height for a width is taken at the checklist's own width. Stretches keep both at the top.
    auto* left = new QWidget(body);
    auto* leftStack = new QVBoxLayout(left);
    leftStack->setContentsMargins(0, 0, 0, 0);
    auto* leftRow = new QHBoxLayout;
    leftRow->addWidget(checklist());
    leftRow->addStretch(1);
    leftStack->addLayout(leftRow);
    leftStack->addStretch(1);
    preparation_->addWidget(left, 0);
    preparation_->addWidget(figuresColumn(), 1);
    column->addLayout(preparation_);
    column->addStretch(1);

    scroll_->setWidget(body);
    outer->addWidget(scroll_);

    // The cards have been created but not yet placed; this call puts them into the grid.
    reflow();
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &BASView::refresh);
    // A refused change publishes no data; the picker shows the stored tag again (T-BAS-4).
    connect(&environment_.storeSignals, &StoreSignals::errorChanged, this, &BASView::showWorkspace);
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, &BASView::actOnGuide);
    // The first refresh finds a model without a revision and builds it at once, so the page does
    // not open empty behind a busy bar.
    refresh();
}

BASView::~BASView() {
    // No redraw of a screen on its way out; only the save.
    disconnect(&environment_.storeSignals, nullptr, this, nullptr);
    // The fields are children of this view and are deleted only after this body has run, so their
    // texts can still be read and committed here.
    reference_->flush();
    notes_->flush();
}

QWidget* BASView::header() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // A long business name wraps; the registration chip beside it keeps its whole text.
    name_ = nameLabel("", TextStyle::title3, row, 0, QFont::Bold);
    line->addWidget(name_);
    registration_ = new Chip("", BrandTheme::warning(), row);
    line->addWidget(registration_);
    basis_ = styledLabel("", TextStyle::body, row);
    basis_->setWordWrap(false);
    makeSecondary(basis_);
    line->addWidget(basis_);
    settings_ = new QPushButton(QStringLiteral("Edit BAS settings…"), row);
    connect(settings_, &QPushButton::clicked, this, &BASView::openSettings);
    line->addWidget(settings_);
    line->addStretch(1);
    export_ = new QPushButton(row);
    FormParts::makeProminent(export_);
    // Year and quarter are read when the button is pressed, so the export follows the quarter then
    // selected.
    connect(export_, &QPushButton::clicked, this,
            [this] { environment_.store.exportPack(year_, quarter_, std::nullopt, std::nullopt, std::nullopt, [](bool) {}); });
    line->addWidget(export_);
    return row;
}

QWidget* BASView::checklist() {
    checklist_ = new Panel("Preparation checklist", BASModel::checklistSubtitle(quarter_, year_), this);
    checklist_->setObjectName(QStringLiteral("checklist"));
    checklist_->setFixedWidth(275);
    // The check boxes are kept in the order of BASService::steps; showQuarter pairs the two lists
    // by index.
    for (const std::string& step : BASService::steps) {
        auto* toggle = new QCheckBox(qs(step), checklist_);
        // clicked is sent for the user's clicks and not for setChecked, so a redraw does not save.
        // The step is captured by value because the handler outlives this loop.
        connect(toggle, &QCheckBox::clicked, this, [this, step](bool on) { toggleStep(step, on); });
        checklist_->content()->addWidget(toggle);
        steps_.push_back(toggle);
    }
    auto* divider = new QFrame(checklist_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    checklist_->content()->addWidget(divider);
    exceptions_ = styledLabel("", TextStyle::body, checklist_);
    exceptions_->setWordWrap(true);
    tint(exceptions_, BrandTheme::warning());
    checklist_->content()->addWidget(exceptions_);
    lock_ = new QPushButton(QStringLiteral("Lock quarter"), checklist_);
    connect(lock_, &QPushButton::clicked, this, [this] { lockQuarter(); });
    checklist_->content()->addWidget(lock_, 0, Qt::AlignLeft);
    auto* caption = styledLabel(BASModel::preparationOnly, TextStyle::caption, checklist_);
    caption->setWordWrap(true);
    makeSecondary(caption);
    checklist_->content()->addWidget(caption);
    return checklist_;
}

QWidget* BASView::figuresColumn() {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A one-pixel marker with no content of its own: actOnGuide scrolls to its position to bring
    // the records into view.
    anchor_ = new QWidget(holder);
    anchor_->setObjectName(QStringLiteral("basRecords"));
    anchor_->setFixedHeight(1);
    column->addWidget(anchor_);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    const std::array<std::pair<std::string, QColor>, 3> titles{{{"G1 · Total sales", BrandTheme::accent()},
                                                                 {"1A · GST on sales", BrandTheme::sage()},
                                                                 {"1B · GST credits", BrandTheme::warning()}}};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* tile = new TileButton(titles[i].first, titles[i].second, holder);
        // The first two tiles, sales and GST on sales, list the sales rows; the third lists the
        // purchases. showQuarter fills the tiles by these same indices.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { setDrill(i < 2 ? "Sales" : "Purchases"); });
        tiles_[i] = tile;
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    currencyNote_ = styledLabel("", TextStyle::caption, holder);
    currencyNote_->setObjectName(QStringLiteral("currencyNote"));
    currencyNote_->setWordWrap(true);
    tint(currencyNote_, BrandTheme::warning());
    column->addWidget(currencyNote_);

    netPanel_ = new Panel("Estimated net GST", BASModel::netSubtitle, holder);
    netPanel_->setObjectName(QStringLiteral("netPanel"));
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Review"), netPanel_));
    drillPicker_ = FormParts::textPicker(BASModel::drillChoices(), netPanel_);
    drillPicker_->setAccessibleName(QStringLiteral("Review"));
    connect(drillPicker_, &QComboBox::activated, this,
            [this](int index) { setDrill(drillPicker_->itemText(index).toStdString()); });
    controls->addWidget(drillPicker_);
    controls->addStretch(1);
    bulk_ = new QPushButton(QStringLiteral("Bulk classify visible…"), netPanel_);
    connect(bulk_, &QPushButton::clicked, this, &BASView::openBulk);
    controls->addWidget(bulk_);
    netPanel_->content()->addLayout(controls);
    rowsModel_ = new TransactionRowsModel({TransactionColumn::date, TransactionColumn::merchant, TransactionColumn::gst,
                                           TransactionColumn::amount, TransactionColumn::exceptions,
                                           TransactionColumn::review},
                                          this);
    // A row's action hands over the transaction's id and not its position, so review still finds
    // the right one after the list has been filtered or sorted.
    table_ = TransactionRows::table(rowsModel_, [this](const UUID& id) { review(id); }, netPanel_);
    table_->setObjectName(QStringLiteral("basRows"));
    netPanel_->content()->addWidget(table_);
    // Every row of the quarter in the page's one scroll.
    growWithContent(table_);
    // Takes the table's place when the drill leaves no rows; showRows makes exactly one of the two
    // visible.
    empty_ = styledLabel(BASModel::emptyList, TextStyle::body, netPanel_);
    makeSecondary(empty_);
    netPanel_->content()->addWidget(empty_);
    column->addWidget(netPanel_);

    auto* record = new Panel("Preparation / lodgment record", BASModel::recordSubtitle, holder);
    record->setObjectName(QStringLiteral("lodgmentRecord"));
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Status"), record));
    status_ = new QComboBox(record);
    status_->setAccessibleName(QStringLiteral("Status"));
    connect(status_, &QComboBox::activated, this,
            [this](int index) { chooseStatus(status_->itemText(index).toStdString()); });
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    record->content()->addLayout(statusRow);
    auto* referenceField = new QLineEdit(record);
    referenceField->setPlaceholderText(QStringLiteral("Lodgment reference"));
    referenceField->setAccessibleName(referenceField->placeholderText());
    // The commit saves into whichever quarter is selected when it runs, not the one selected when
    // typing began. That is why selectQuarter flushes both fields before it switches.
    reference_ = new DeferredTextField(
        referenceField, [this](const std::string& text) { return saveField([&](BASPeriod& p) { p.reference = text; }); },
        this);
    record->content()->addWidget(referenceField);
    auto* notesField = new QLineEdit(record);
    notesField->setPlaceholderText(QStringLiteral("Notes"));
    notesField->setAccessibleName(notesField->placeholderText());
    notes_ = new DeferredTextField(
        notesField, [this](const std::string& text) { return saveField([&](BASPeriod& p) { p.note = text; }); }, this);
    record->content()->addWidget(notesField);
    lodged_ = new QPushButton(QStringLiteral("Record lodged today"), record);
    connect(lodged_, &QPushButton::clicked, this, [this] { recordLodgedToday(); });
    record->content()->addWidget(lodged_, 0, Qt::AlignLeft);
    lodgment_ = styledLabel("", TextStyle::body, record);
    record->content()->addWidget(lodgment_);
    column->addWidget(record);
    column->addStretch(1);
    return holder;
}

void BASView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reflow();
}

void BASView::reflow() {
    // The 44 pixels are the page's left and right margins of 22 each. A view 764 wide has room for
    // 720 and shows four cards in a row; at 763 they fall into two rows of two.
    const int room = width() - 44;
    const int columns = room >= 720 ? 4 : 2;
    // The grid is laid out again only when the number of columns changes, since this runs at every
    // resize.
    if (columns != columns_) {
        columns_ = columns;
        // All cards leave the grid before the first is placed again, so none shares a cell with a
        // card still at its old position.
        for (int n = 0; n < 4; ++n) cardGrid_->removeWidget(cards_[std::size_t(n)]);
        // With two columns the card at index 3 goes to row 1, column 1; with four it goes to row
        // 0, column 3.
        for (int n = 0; n < 4; ++n) cardGrid_->addWidget(cards_[std::size_t(n)], n / columns, n % columns);
        // Columns no longer in use lose their stretch. Otherwise, going from four columns to two
        // would leave half the width to empty ones.
        for (int c = 0; c < 4; ++c) cardGrid_->setColumnStretch(c, c < columns ? 1 : 0);
    }
    // The checklist stands beside the figures from 960 pixels of room, a view width of 1,004, and
    // above them when narrower.
    preparation_->setDirection(room >= 960 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

Sheet* BASView::openSheet() const { return sheet_.data(); }

void BASView::selectQuarter(int quarter) {
    // The current quarter and numbers outside 1 to 4 are ignored before anything is saved or
    // redrawn.
    if (quarter < 1 || quarter > 4 || quarter == quarter_) return;
    // An edit still waiting belongs to the quarter it was typed in.
    reference_->flush();
    notes_->flush();
    quarter_ = quarter;
    // The model already holds all four quarters, so no rebuild is needed.
    showQuarter();
}

// The drill belongs to the view and not to a quarter: it stays in force when another quarter is
// selected.
void BASView::setDrill(const std::string& drill) {
    drill_ = drill;
    showRows();
}

// Brings the model to the store's revision and redraws the page from it. When the rows changed in
// a large library the model stays behind for a while: the rebuild is started, the old quarters are
// drawn with the busy bar, and the rebuild's callback calls this method again.
void BASView::refresh() {
    const Store& store = environment_.store;
    const std::int64_t revision = store.dataRevision();
    const auto period = [this](int quarter) { return environment_.store.period(year_, quarter); };
    if (model_.revision != revision) {
        // The first draw, a change that left the rows alone and a small library are built at once.
        if (model_.revision < 0 || model_.covers(store.data(), year_) || store.data().transactions.size() < buildAtOnceBelow) {
            // A rebuild still under way was started for older data. It is cancelled so that its
            // result cannot replace the model built here; -1 stands for no rebuild running.
            rebuild_.cancel();
            rebuilding_ = -1;
            // The present model is passed as the previous one, so a change that left rows, tags
            // and workspace alone reuses its quarters and reads only the records again.
            model_ = BASScreenModel::build(store.data(), year_, revision, period, &model_);
        } else if (rebuilding_ != revision) {
            // Remembers the revision being built, so further refreshes for that same revision do
            // not start the work over.
            rebuilding_ = revision;
            rebuild_.start(
                [year = year_, revision](const AppData& data) { return BASScreenModel::build(data, year, revision, {}); },
                [this, period](BASScreenModel& built) {
                    rebuilding_ = -1;
                    // A later change of the rows starts a later rebuild, which drops this one; so
                    // these quarters are the library's and only its records are read again.
                    const Store& current = environment_.store;
                    // The finished quarters are passed as the previous model. They cover the
                    // store's data, so this call skips the pass over the transactions and adds the
                    // periods, lock issues and change flags.
                    model_ = BASScreenModel::build(current.data(), year_, current.dataRevision(), period, &built);
                    // The model now has the store's revision, so this nested call goes straight to
                    // drawing and starts no further rebuild.
                    refresh();
                },
                [this](const std::string&) {
                    // The quarters shown stay; the next change tries again.
                    rebuilding_ = -1;
                    // No redraw follows a failure, so the bar has to be hidden here.
                    updating_->hide();
                });
        }
    }
    updating_->setVisible(rebuilding_ >= 0);
    showWorkspace();
    const BusinessProfile& business = model_.business;
    name_->setText(qs(business.name));
    const auto chip = BASModel::registrationChip(business);
    registration_->setChip(chip.text, colourOf(chip.colour));
    // Set again after each change of the chip, as its two texts differ in width and the row must
    // not squeeze it.
    registration_->setMinimumWidth(registration_->sizeHint().width());
    basis_->setText(qs(BASModel::basisLine(business)));
    notice_->setVisible(!BASModel::supported(business));
    showQuarter();
}

void BASView::showWorkspace() {
    // Clearing and refilling the picker would otherwise send index changes that no user made.
    const QSignalBlocker quiet(workspace_);
    QStringList entries;
    for (const auto& entry : model_.workspaceEntries) entries << qs(entry);
    QStringList current;
    for (int i = 0; i < workspace_->count(); ++i) current << workspace_->itemText(i);
    // The entries are replaced only when they differ, so an ordinary redraw does not reset the
    // picker.
    if (current != entries) {
        workspace_->clear();
        workspace_->addItems(entries);
    }
    // The selection comes from the store and not from the model, which may be older during a
    // rebuild. A tag that is not yet among the entries gives -1, which leaves the picker without a
    // selection until the new model arrives.
    workspace_->setCurrentIndex(workspace_->findText(qs(environment_.store.data().business.workspace)));
}

// Writes the model into the cards, the checklist, the figures and the record. It saves nothing and
// can be called at any time, also to undo what a control shows after the store has refused its
// change.
void BASView::showQuarter() {
    const BASQuarter& selected = model_.quarter(quarter_);
    export_->setText(qs(BASModel::exportTitle(quarter_)));
    scope_->setText(qs(BASModel::scopeLine(model_, quarter_)));
    for (int n = 1; n <= 4; ++n) {
        auto* card = static_cast<QuarterCard*>(cards_[std::size_t(n - 1)]);
        const BASQuarter& quarter = model_.quarter(n);
        const auto status = BASModel::cardStatus(quarter);
        card->status->setChip(status.text, colourOf(status.colour));
        card->dates->setText(qs(BASModel::dateLine(quarter.range)));
        // A quarter whose figures could not be computed shows a dash for sales and net, while its
        // row count is still given.
        card->sales->setText(quarter.figures ? aud(quarter.figures->sales) : QString::fromUtf8("—"));
        std::string net = "—";
        if (quarter.figures) {
            try {
                // The subtraction can leave the 64-bit range even when both figures are valid; the
                // net then keeps its dash and the sales stay visible.
                net = Money::currency(Cents::subtract(quarter.figures->gstSales, quarter.figures->gstPurchases), "AUD");
            } catch (const AppError&) {
            }
        }
        card->net->setText(qs(net));
        card->count->setText(QStringLiteral("%1 transactions").arg(qlonglong(quarter.rows.size())));
        card->selected = n == quarter_;
        card->update();
    }
    const bool locked = selected.period.locked;
    lockedPanel_->setVisible(locked);
    lockedPanel_->titleLabel()->setText(qs(BASModel::lockedTitle(selected)));

    checklist_->subtitleLabel()->setText(qs(BASModel::checklistSubtitle(quarter_, year_)));
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        // The tick comes from the stored record, so setting it must not look like a change.
        const QSignalBlocker quiet(steps_[i]);
        const auto& checks = selected.period.checks;
        steps_[i]->setChecked(std::find(checks.begin(), checks.end(), BASService::steps[i]) != checks.end());
        steps_[i]->setEnabled(!locked);
    }
    exceptions_->setText(qs(BASModel::exceptionLine(selected.exceptionRows)));
    // Open lock issues do not disable the button; lockQuarter passes the request on and the
    // store's answer decides.
    lock_->setEnabled(!locked);

    // For a locked quarter the tiles and the net title use the snapshot taken at locking, while
    // the card above goes on showing figures computed from the present rows. The two can differ
    // once rows have changed.
    const auto figures = BASModel::figuresShown(selected);
    static_cast<TileButton*>(tiles_[0])->metric->valueLabel()->setText(qs(figureText(figures, &BASFigures::sales)));
    static_cast<TileButton*>(tiles_[1])->metric->valueLabel()->setText(qs(figureText(figures, &BASFigures::gstSales)));
    static_cast<TileButton*>(tiles_[2])->metric->valueLabel()->setText(qs(figureText(figures, &BASFigures::gstPurchases)));
    std::string note = BASModel::currencyNote(selected);
    // An error in the figures replaces the currency note. It concerns the present rows, so it is
    // left out when the tiles show a locked snapshot instead.
    if (selected.figuresError && !(locked && selected.period.snapshot)) note = *selected.figuresError;
    currencyNote_->setText(qs(note));
    currencyNote_->setVisible(!note.empty());
    netPanel_->titleLabel()->setText(qs(BASModel::netTitle(figures)));

    {
        const QSignalBlocker quiet(status_);
        status_->clear();
        for (const auto& option : BASModel::statusOptions(locked)) status_->addItem(qs(option));
        // A stored status that is not among the options is not found, and the picker then shows no
        // selection.
        status_->setCurrentIndex(status_->findText(qs(selected.period.status)));
        status_->setEnabled(!locked);
    }
    // Both fields ignore this while an edit is pending, so a redraw caused by another control
    // keeps what is being typed.
    reference_->show(selected.period.reference);
    notes_->show(selected.period.note);
    const std::string lodgment = BASModel::lodgmentLine(selected.period);
    lodgment_->setText(qs(lodgment));
    lodgment_->setVisible(!lodgment.empty());
    showRows();
}

void BASView::showRows() {
    {
        // The drill may have been set by a tile or by the guide, so the picker is brought into
        // line without raising a new choice.
        const QSignalBlocker quiet(drillPicker_);
        FormParts::showChoice(drillPicker_, drill_);
    }
    const BASQuarter& selected = model_.quarter(quarter_);
    // Kept in a member because openBulk acts on exactly the rows listed here.
    shown_ = BASModel::shown(selected.rows, drill_);
    rowsModel_->setRows(shown_);
    table_->setVisible(!shown_.empty());
    empty_->setVisible(shown_.empty());
    // A locked quarter can be browsed and drilled, but its rows cannot be classified in bulk from
    // here.
    bulk_->setEnabled(!selected.period.locked && !shown_.empty());
}

void BASView::actOnGuide() {
    const auto& request = environment_.guide.request();
    // The signal is also sent when the request is withdrawn, in which case there is nothing to act
    // on.
    if (!request) return;
    const auto action = BASModel::guideAction(request->page, request->step);
    if (!action) return;
    if (action->openSettings) openSettings();
    if (action->drill) setDrill(*action->drill);
    // The marker's position is taken relative to the scrolled page, which is the scale the bar
    // uses. The bar limits the value to its own range, so a marker near the end scrolls as far as
    // possible.
    if (action->scroll) scroll_->verticalScrollBar()->setValue(anchor_->mapTo(scroll_->widget(), QPoint(0, 0)).y());
}

bool BASView::chooseWorkspace(const std::string& tag) {
    const bool accepted = environment_.store.perform("Select BAS workspace", std::nullopt, false, true,
                                                     [&](AppData& library) { library.business.workspace = tag; });
    // A refusal leaves the stored tag, which the picker shows again.
    showWorkspace();
    return accepted;
}

// The single path for changes to the period's fields: checklist, status, reference, notes and
// lodgment. It returns the store's answer, which DeferredTextField uses to decide whether an edit
// is finished.
bool BASView::saveField(const std::function<void(BASPeriod&)>& edit) {
    // Read fresh at every commit and set one field, so no other edit made meanwhile is undone.
    BASPeriod period = environment_.store.period(year_, quarter_);
    edit(period);
    return environment_.store.savePeriod(period);
}

bool BASView::toggleStep(const std::string& step, bool on) {
    const bool accepted = saveField([&](BASPeriod& period) { period = BASModel::checklistToggle(period, step, on); });
    // The click has already flipped the box, so after a refusal the stored ticks are drawn again.
    if (!accepted) showQuarter();
    return accepted;
}

// Hands the store the period it holds now and not the model's copy, which may date from an earlier
// draw.
bool BASView::lockQuarter() { return environment_.store.lock(environment_.store.period(year_, quarter_)); }

bool BASView::reopenQuarter() {
    // The note is passed on as typed, even when empty; whether the quarter may be reopened with it
    // is the store's answer.
    return environment_.store.reopen(environment_.store.period(year_, quarter_), reopenNote_->text().toStdString());
}

bool BASView::chooseStatus(const std::string& status) {
    const bool accepted = saveField([&](BASPeriod& period) { period.status = status; });
    // The picker already shows the new choice, so a refusal has to be followed by a redraw of the
    // stored status.
    if (!accepted) showQuarter();
    return accepted;
}

bool BASView::recordLodgedToday() {
    // The date is the user's local calendar day at the moment of the click, and it is saved
    // together with the status "Lodged" in one step.
    return saveField([&](BASPeriod& period) { period = BASModel::lodgedToday(period, ContentModel::localToday()); });
}

void BASView::present(Sheet* sheet) {
    // The view keeps track of one sheet at a time, so the one still open is closed before the new
    // one takes its place.
    if (sheet_) sheet_->close();
    sheet_ = sheet;
    sheet->open();
}

void BASView::review(const UUID& transaction) {
    present(TransactionRows::inspectorSheet(environment_, window(), transaction, QStringLiteral("basInspector"),
                                            InspectorModel::gstTab));
}

void BASView::openBulk() {
    std::set<UUID> ids;
    // The ids are collected when the button is pressed, so a later change of drill or quarter does
    // not alter what the open sheet works on.
    for (const Transaction& row : shown_) ids.insert(row.id);
    present(environment_.screens.bulk(window(), ids));
}

void BASView::openSettings() {
    auto* sheet = new Sheet(window(), QStringLiteral("basSettings"));
    auto* stack = new QVBoxLayout(sheet);
    auto* top = new QHBoxLayout;
    top->addWidget(styledLabel("BAS settings", TextStyle::headline, sheet));
    top->addStretch(1);
    // "Done", Escape and the close button first ask about unsaved business edits.
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    connect(done, &QPushButton::clicked, sheet, &QDialog::reject);
    top->addWidget(done);
    stack->addLayout(top);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* settings = environment_.screens.settings();
    // The question about unsaved edits is attached only when the settings widget provides it;
    // another widget is shown without one. The rule is the widget itself, so it must live as long
    // as the sheet can be closed, which the scroll area ensures by taking ownership.
    if (auto* rule = dynamic_cast<EditorClosing*>(settings)) sheet->guardWith(*rule);
    scroll->setWidget(settings);
    stack->addWidget(scroll, 1);
    sheet->setMinimumSize(520, 480);
    sheet->resize(650, 750);
    present(sheet);
}

}  // namespace wexlet
