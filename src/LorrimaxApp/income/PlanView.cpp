/*
 * Builds the plan page and keeps it in step with the store: forecast period and tiles, recurring
 * table, budgets and reserves. Detection runs through detection_ and leaves its result in items_,
 * which render combines with the stored choices and the chosen period. User edits go to the store
 * through changeWorkflow, and the store's dataChanged signal brings them back through storeChanged
 * and render. The table follows the same route: a tick is only a request, which setChoice passes
 * to the store before the rows are filled again.
 */
#include "income/PlanView.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include "settings/FormParts.hpp"
#include "ColumnParts.hpp"
#include "kit/WindowContent.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/RowKeys.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

// ---- The recurring table ----------------------------------------------------------------------

void RecurringTableModel::setRows(std::vector<RecurringItem> items, const AppData& data, const UserSetup& setup,
                                  const PlanModel::Window& window) {
    // The label, date and choice lists run parallel to items_ and are read with the same row
    // number, so they must be refilled together and inside the reset. Working the texts out here
    // keeps the lookups out of data(), which the view calls again and again while painting. A
    // reset also makes the view drop its current cell.
    beginResetModel();
    items_ = std::move(items);
    currency_ = setup.currency;
    const WorkflowData& workflow = data.workflowOrDefault();
    sourceLabels_.clear();
    nextDates_.clear();
    choices_.clear();
    for (const RecurringItem& item : items_) {
        sourceLabels_.push_back(PlanModel::sourceLabel(item, workflow));
        nextDates_.push_back(PlanModel::nextExpected(item, window, setup));
        choices_.push_back(PlanModel::choice(workflow.recurringChoices, item.id));
    }
    endResetModel();
}

// The table is flat, so a valid parent, meaning a cell, has no rows beneath it. Views and model
// checks rely on that zero.
int RecurringTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int RecurringTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

QVariant RecurringTableModel::data(const QModelIndex& index, int role) const {
    // Guards the vector lookups below against an index from before the rows shrank. A valid index
    // can't have a negative row, so the upper bound is enough.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const RecurringItem& item = items_[row];
    switch (index.column()) {
        case recurring:
            // An undecided item and a rejected one both show an empty box. The Choice column tells
            // them apart.
            if (role == Qt::CheckStateRole)
                return choices_[row] == PlanModel::Choice::confirmed ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole) return qs("Recurring: " + item.merchant);
            return {};
        case merchant:
            if (role == Qt::DisplayRole) return qs(PlanModel::merchantLine(item.merchant));
            // This extra role carries the small second line. The standard delegate doesn't know
            // it; TwoLineDelegate asks for it when painting.
            if (role == secondLineRole) return qs(sourceLabels_[row]);
            if (role == Qt::ToolTipRole) return qs(item.merchant);
            return {};
        case frequency:
            if (role == Qt::DisplayRole) return qs(item.frequency());
            return {};
        case amount: {
            if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (role != Qt::DisplayRole && role != secondLineRole) return {};
            // Formatted only for the cells drawn.
            const PlanModel::AmountLines lines = PlanModel::amountLines(item, currency_);
            if (role == Qt::DisplayRole) return qs(lines.amount);
            // An empty variant tells the delegate that there is no second line, so it centres the
            // amount on its own.
            return lines.range ? QVariant(qs(*lines.range)) : QVariant();
        }
        case next:
            if (role == Qt::DisplayRole) return qs(nextDates_[row]);
            return {};
        case choice:
            if (role == Qt::DisplayRole) return qs(PlanModel::choiceText(choices_[row]));
            if (role == Qt::ToolTipRole) return qs(PlanModel::choiceTooltip(item));
            if (role == Qt::ForegroundRole)
                return choices_[row] == PlanModel::Choice::confirmed
                           ? QVariant(BrandTheme::forest())
                           : QVariant(QApplication::palette().color(QPalette::PlaceholderText));
            return {};
        default: return {};
    }
}

// The titles must stay in the order of the column numbers, and the range check keeps an unknown
// section from reading past the array.
QVariant RecurringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"Recurring", "Merchant", "Frequency", "Amount", "Next expected", "Choice"};
    return section >= 0 && section < columns ? QVariant(QString::fromUtf8(titles[section])) : QVariant();
}

// Cells are neither selectable nor editable, and only the first column can be ticked. They still
// need to be enabled, or the view would ignore clicks and keys on them.
Qt::ItemFlags RecurringTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (index.column() == recurring) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled;
}

// Passes a tick on as a request and leaves the model as it is, which is why it returns false even
// when the request was sent. The box changes once the page has filled the rows from the store. The
// connected setChoice resets the model before the emit returns, so index must not be used after
// it.
bool RecurringTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != recurring || role != Qt::CheckStateRole) return false;
    emit choiceRequested(index.row(), value.toInt() == Qt::Checked);
    return false;
}

// Lets the style draw the cell without its text, then draws one or two lines of text on top.
// Background and hover effects so stay the style's own.
void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString first = cell.text;
    const QVariant second = index.data(RecurringTableModel::secondLineRole);
    // The text is kept in first and cleared here, or the style would draw it as well, underneath
    // the two lines.
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QRect area = option.rect.adjusted(6, 4, -6, -4);
    // Only the horizontal part is taken from the cell, so amounts stay on the right. The vertical
    // place of each line is worked out below.
    const Qt::Alignment horizontal = cell.displayAlignment & Qt::AlignHorizontal_Mask;
    painter->save();
    const QFont captionFont = styledFont(TextStyle::caption);
    const int firstHeight = QFontMetrics(cell.font).height();
    const int secondHeight = second.isValid() ? QFontMetrics(captionFont).height() : 0;
    // Centres the lines as one block. In an area 40 high, lines of 17 and 13 start 5 below its
    // top; a single line of 17 starts 11 below it.
    const int top = area.top() + (area.height() - firstHeight - secondHeight) / 2;
    painter->setFont(cell.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect firstRect(area.left(), top, area.width(), firstHeight);
    // Text wider than the cell is cut with an ellipsis rather than running into the next column.
    painter->drawText(firstRect, static_cast<int>(horizontal | Qt::AlignVCenter),
                      QFontMetrics(cell.font).elidedText(first, Qt::ElideRight, area.width()));
    if (second.isValid()) {
        painter->setFont(captionFont);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        const QRect secondRect(area.left(), top + firstHeight, area.width(), secondHeight);
        painter->drawText(secondRect, static_cast<int>(horizontal | Qt::AlignVCenter),
                          QFontMetrics(captionFont).elidedText(second.toString(), Qt::ElideRight, area.width()));
    }
    // The view paints its cells with one painter, so a font or pen left behind here would show up
    // in other cells.
    painter->restore();
}

// ---- The page ---------------------------------------------------------------------------------

namespace {

using ColumnParts::caption;
using ColumnParts::divider;

QLineEdit* field(const std::string& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(qs(placeholder));
    return edit;
}

}  // namespace

// Builds the widgets from top to bottom, connects them, and renders only at the end. The render
// methods use nearly every member widget without a null check, so nothing before that point may
// trigger them.
PlanView::PlanView(LibraryEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), detection_(this, environment.store) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(14);
    // scrollingColumn hands back only the layout, so its scroll area is looked up among the
    // children. The widget inside it becomes the parent of the page's parts.
    scroll_ = findChild<QScrollArea*>();
    QWidget* body = scroll_->widget();

    std::vector<AccentTabs::Option> periods;
    // Each option holds a value and a label, such as "30" and "30 days". The value comes back as
    // text through activated and is turned into a number again for setHorizon.
    for (int days : PlanModel::horizons) periods.push_back({std::to_string(days), std::to_string(days) + " days"});
    period_ = new AccentTabs("Forecast period", periods, body);
    period_->setSelection(std::to_string(horizon_));
    connect(period_, &AccentTabs::activated, this, [this](const QString& value) { setHorizon(value.toInt()); });
    column->addWidget(period_);

    auto* amounts = new QWidget(body);
    amounts->setMaximumWidth(620);
    auto* amountsRow = new QHBoxLayout(amounts);
    amountsRow->setContentsMargins(0, 0, 0, 0);
    const auto labelled = [&](const std::string& title, const std::string& placeholder) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(styledLabel(title, TextStyle::caption, amounts));
        QLineEdit* edit = field(placeholder, amounts);
        // Set before textChanged is connected, so this first text doesn't call renderFigures while
        // the tiles don't exist yet.
        edit->setText(QStringLiteral("0.00"));
        box->addWidget(edit);
        amountsRow->addLayout(box, 1);
        return edit;
    };
    balance_ = labelled("Opening balance", "Opening balance");
    discretionary_ = labelled("Other spending during this period", "Other spending");
    connect(balance_, &QLineEdit::textChanged, this, &PlanView::renderFigures);
    connect(discretionary_, &QLineEdit::textChanged, this, &PlanView::renderFigures);
    column->addWidget(amounts);

    auto* forecast = new QWidget(body);
    auto* forecastRow = new QHBoxLayout(forecast);
    forecastRow->setContentsMargins(0, 0, 0, 0);
    forecastRow->setSpacing(14);
    // An invisible marker with no width. It gives the guide a place to scroll to for the forecast
    // row, as step 3 in anchor().
    forecastAnchor_ = new QWidget(forecast);
    forecastAnchor_->setFixedWidth(0);
    forecastRow->addWidget(forecastAnchor_);
    incomeTile_ = new Metric("Expected income", "", BrandTheme::sage(), forecast);
    billsTile_ = new Metric("Expected bills", "", BrandTheme::accent(), forecast);
    remainingTile_ = new Metric("Projected remaining", "", BrandTheme::forest(), forecast);
    for (Metric* tile : {incomeTile_, billsTile_, remainingTile_}) forecastRow->addWidget(tile, 1);
    column->addWidget(forecast);
    figuresFailure_ = FormParts::failureLine(body);
    column->addWidget(figuresFailure_);
    column->addWidget(caption("Forecast includes only items you tick as recurring. Dates and amounts are estimates "
                              "from past transactions. Transfers are excluded; currencies are kept separate.",
                              body));
    column->addWidget(divider(body));

    recurringHeader_ = new QWidget(body);
    auto* headerRow = new QHBoxLayout(recurringHeader_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QLabel* title = styledLabel("Upcoming and recurring", TextStyle::title3, recurringHeader_, QFont::Bold);
    title->setWordWrap(false);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    count_ = styledLabel("", TextStyle::body, recurringHeader_);
    count_->setWordWrap(false);
    makeSecondary(count_);
    headerRow->addWidget(count_);
    column->addWidget(recurringHeader_);
    QLabel* hint = styledLabel("Tick regular bills or income to include them. Leave occasional purchases unticked. "
                               "Your choices are saved for each merchant and account.",
                               TextStyle::callout, body);
    hint->setWordWrap(true);
    makeSecondary(hint);
    column->addWidget(hint);

    table_ = new QTableView(body);
    rows_ = new RecurringTableModel(table_);
    table_->setModel(rows_);
    table_->verticalHeader()->hide();
    // PlanModel::tableHeight counts 48 for each row, so this number and that one belong together.
    table_->verticalHeader()->setDefaultSectionSize(48);
    table_->setWordWrap(false);
    auto* twoLines = new TwoLineDelegate(table_);
    table_->setItemDelegateForColumn(RecurringTableModel::merchant, twoLines);
    table_->setItemDelegateForColumn(RecurringTableModel::amount, twoLines);
    table_->horizontalHeader()->setMinimumSectionSize(60);
    // Column widths follow the viewport rather than the table, because the viewport's width
    // already leaves out a vertical scroll bar. eventFilter does the sizing on each resize.
    table_->viewport()->installEventFilter(this);
    connect(rows_, &RecurringTableModel::choiceRequested, this, &PlanView::setChoice);
    // By keys: Return or Space ticks or unticks the current row.
    RowKeys::install(table_, {[this](int row) {
                                  // Reads the present tick and sends the opposite through setData,
                                  // so a key press takes the same route as a click:
                                  // choiceRequested, setChoice, store, render.
                                  const QModelIndex tick = rows_->index(row, RecurringTableModel::recurring);
                                  const bool ticked = tick.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                                  rows_->setData(tick, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                              },
                              {}});
    // A child of the viewport, so the message lies over the empty table body and not over its
    // header. render shows it only while there are no items.
    empty_ = styledLabel(PlanModel::emptyTable, TextStyle::body, table_->viewport());
    makeSecondary(empty_);
    empty_->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(table_->viewport()))->addWidget(empty_);
    column->addWidget(table_);
    // Every recurring item in the page's one scroll, and room for the empty text.
    growWithContent(table_, 120);
    column->addWidget(divider(body));

    // Budgets and reserves.
    budgetsHeading_ = styledLabel("Optional monthly budgets", TextStyle::headline, body);
    column->addWidget(budgetsHeading_);
    auto* form = new QHBoxLayout;
    form->setSpacing(8);
    budgetName_ = field("Budget name", body);
    form->addWidget(budgetName_, 2);
    form->addWidget(new QLabel(QStringLiteral("By"), body));
    dimension_ = FormParts::textPicker(BudgetModel::dimensions, body);
    dimension_->setFixedWidth(140);
    form->addWidget(dimension_);
    match_ = field("Match", body);
    form->addWidget(match_, 2);
    workspace_ = new QComboBox(body);
    workspace_->setAccessibleName(QStringLiteral("Workspace"));
    form->addWidget(workspace_, 2);
    amount_ = field("Monthly amount", body);
    // Wide enough for the whole placeholder, which would be cut off otherwise when the row gets
    // narrow.
    amount_->setMinimumWidth(amount_->fontMetrics().horizontalAdvance(amount_->placeholderText()) + 20);
    form->addWidget(amount_, 1);
    add_ = new QPushButton(QStringLiteral("Add"), body);
    form->addWidget(add_);
    column->addLayout(form);
    column->addWidget(caption("Workspace budgets use its saved tags, dates, accounts and owners. Actual spending "
                              "excludes transfers and other currencies.",
                              body));
    suggest_ = new QPushButton(QStringLiteral("Suggest amount from previous calendar month"), body);
    auto* suggestRow = new QHBoxLayout;
    suggestRow->addWidget(suggest_);
    suggestRow->addStretch(1);
    column->addLayout(suggestRow);
    column->addWidget(caption("Suggestion uses recorded spending only; missing statements can understate it. Edit "
                              "the amount before adding.",
                              body));
    budgetRows_ = new QVBoxLayout;
    budgetRows_->setSpacing(6);
    column->addLayout(budgetRows_);
    column->addWidget(divider(body));
    column->addWidget(styledLabel("Tax, GST and savings reserves", TextStyle::headline, body));
    auto* reserveForm = new QHBoxLayout;
    reserveForm->setSpacing(8);
    reserveName_ = field("Reserve name", body);
    reserveName_->setText(QStringLiteral("Tax reserve"));
    target_ = field("Target", body);
    setAside_ = field("Already set aside", body);
    for (QLineEdit* edit : {reserveName_, target_, setAside_}) reserveForm->addWidget(edit, 1);
    save_ = new QPushButton(QStringLiteral("Save"), body);
    reserveForm->addWidget(save_);
    column->addLayout(reserveForm);
    reserveRows_ = new QVBoxLayout;
    reserveRows_->setSpacing(6);
    column->addLayout(reserveRows_);
    column->addWidget(caption("Reserve targets are user-defined, not assessed liabilities.", body));
    column->addStretch(1);

    connect(budgetName_, &QLineEdit::textChanged, this, &PlanView::renderForm);
    connect(match_, &QLineEdit::textChanged, this, &PlanView::renderForm);
    connect(dimension_, &QComboBox::currentTextChanged, this, &PlanView::renderForm);
    // activated fires only when the user picks an entry, so refilling the list in renderForm can't
    // come back here. The pick is stored as the workspace's id in match_, which stays the single
    // source of the match even while hidden. The first entry, or no entry, empties it. Setting
    // match_ also calls renderForm, which selects the same workspace again by its id.
    connect(workspace_, &QComboBox::activated, this, [this](int index) {
        match_->setText(index <= 0 ? QString() : workspace_->itemData(index).toString());
    });
    connect(add_, &QPushButton::clicked, this, &PlanView::addBudget);
    connect(suggest_, &QPushButton::clicked, this, &PlanView::suggestAmount);
    connect(save_, &QPushButton::clicked, this, &PlanView::saveReserve);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &PlanView::storeChanged);
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, &PlanView::followGuide);
    // Rendering first shows budgets, reserves and the typed amounts without waiting for detection.
    // Its result then fills items_ and renders once more.
    render();
    detect();
}

// The viewport already has its new width when this event arrives. The event is passed on
// afterwards, since the table still has to handle the resize itself.
bool PlanView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) {
        const auto widths = PlanModel::columnWidths(table_->viewport()->width());
        for (int c = 0; c < RecurringTableModel::columns; ++c)
            table_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    }
    return QWidget::eventFilter(watched, event);
}

// Maps the guide's step numbers to widgets on the page. An unknown step gives null, which
// followGuide takes as nothing to scroll to.
QWidget* PlanView::anchor(int step) const {
    switch (step) {
        case 0: return period_;
        case 1: return recurringHeader_;
        case 2: return budgetsHeading_;
        case 3: return forecastAnchor_;
        default: return nullptr;
    }
}

std::string PlanView::currency() const { return environment_.store.setup().currency; }

void PlanView::detect() {
    const std::string currency = this->currency();
    // The key is noted before the work starts, not when it ends. A store change that arrives
    // meanwhile is then compared with the run under way and doesn't start the same one again.
    detectedKey_ = PlanModel::detectionKey(environment_.store.transactionRevision(), currency);
    detection_.start(
        [currency](const AppData& data) {
            return PlanningEngine::recurring(PlanModel::detectionRows(data.transactions, currency));
        },
        [this](std::vector<RecurringItem>& found) {
            items_ = std::move(found);
            render();
        });
}

// A change that leaves both the transactions' revision and the currency alone, such as a new
// reserve, needs a redraw but no new detection.
void PlanView::detectIfKeyChanged() {
    if (detectedKey_ != PlanModel::detectionKey(environment_.store.transactionRevision(), currency())) detect();
}

// Renders right away with the items at hand. If detection was started again, its result replaces
// them and renders a second time.
void PlanView::storeChanged() {
    detectIfKeyChanged();
    render();
}

void PlanView::followGuide() {
    const auto& request = environment_.guide.request();
    // Requests for other pages arrive here too and are ignored, as is the signal sent when there
    // is no request.
    if (!request || request->page != PlanModel::pageTitle) return;
    QWidget* target = anchor(request->step);
    if (!target) return;
    // Brings pending layout work up to date first. On a page whose rows have just changed, the
    // target's position could otherwise be an old one.
    scroll_->widget()->layout()->activate();
    // The target's top edge, measured in the scrolled content, is the scroll value that brings it
    // to the top of the view. The scroll bar limits it near the end of the page.
    scroll_->verticalScrollBar()->setValue(target->mapTo(scroll_->widget(), QPoint(0, 0)).y());
}

// The period only moves the window in which expected dates are counted. The detected patterns stay
// the same, so rendering is enough and detect isn't called.
void PlanView::setHorizon(int days) {
    horizon_ = days;
    environment_.guide.setPosition(PlanModel::pageTitle, 0);
    render();
}

void PlanView::setChoice(int row, bool included) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_->items().size()) return;
    // The id is copied, not referenced. Changing the store can lead to a render, which replaces
    // the rows and would leave a reference pointing at a destroyed item.
    const std::string id = rows_->items()[static_cast<std::size_t>(row)].id;
    environment_.store.changeWorkflow(included ? PlanModel::confirmAction : PlanModel::excludeAction,
                                      [&](WorkflowData& workflow) {
                                          workflow.recurringChoices =
                                              PlanModel::chosen(workflow.recurringChoices, id, included);
                                      });
    // A refused step leaves the stored choice, which the box shows again.
    render();
}

// Redraws the whole page from the store and items_, without starting detection. The window begins
// at the current moment on each call, so expected dates that have passed drop out at the next
// render.
void PlanView::render() {
    const AppData& data = environment_.store.data();
    const UserSetup setup = environment_.store.setup();
    period_->setSelection(std::to_string(horizon_));
    rows_->setRows(items_, data, setup, PlanModel::window(Date::now(), horizon_));
    const int height = PlanModel::tableHeight(items_.size());
    table_->setFixedHeight(height);
    empty_->setVisible(items_.empty());
    renderFigures();
    renderBudgets();
    renderForm();
}

// Also runs on each keystroke in the two amount fields. It therefore touches only the count, the
// tiles and the failure line, and spares the table a reset that would lose its current cell.
void PlanView::renderFigures() {
    const WorkflowData& workflow = environment_.store.data().workflowOrDefault();
    // The tiles are fed from confirmed items only, while the count line sets their number against
    // all detected ones.
    const std::vector<RecurringItem> confirmed = PlanningEngine::confirmed(items_, workflow.recurringChoices);
    count_->setText(qs(PlanModel::countLine(confirmed.size(), items_.size())));
    const std::string code = currency();
    try {
        const PlanModel::Figures figures =
            PlanModel::figures(confirmed, PlanModel::window(Date::now(), horizon_), balance_->text().toStdString(),
                               discretionary_->text().toStdString());
        incomeTile_->valueLabel()->setText(qs(Money::currency(figures.income, code)));
        billsTile_->valueLabel()->setText(qs(Money::currency(figures.bills, code)));
        remainingTile_->valueLabel()->setText(qs(Money::currency(figures.remaining, code)));
        // An empty message removes a failure left from an earlier attempt.
        FormParts::showFailure(figuresFailure_, "");
    } catch (const AppError& error) {
        // All three tiles go blank together, even if only one sum failed, so no tile shows a
        // figure from before the error.
        for (Metric* tile : {incomeTile_, billsTile_, remainingTile_}) tile->valueLabel()->setText(QStringLiteral("—"));
        FormParts::showFailure(figuresFailure_, error.what());
    }
}

// Swaps between the free match field and the workspace list, depending on the chosen dimension.
// The list is rebuilt from the store each time, so renamed, added or deleted workspaces show up at
// the next render.
void PlanView::renderForm() {
    const bool byWorkspace = dimension_->currentText() == QStringLiteral("Workspace");
    match_->setVisible(!byWorkspace);
    workspace_->setVisible(byWorkspace);
    if (byWorkspace) {
        // Clearing and refilling would otherwise announce a change of selection for each
        // intermediate state, though the user picked nothing.
        const QSignalBlocker quiet(workspace_);
        workspace_->clear();
        // The first entry carries empty data and must stay at index 0, because both the selection
        // below and the activated handler treat that index as no workspace chosen.
        workspace_->addItem(QString::fromUtf8(BudgetModel::chooseWorkspace), QString());
        if (const auto& workspaces = environment_.store.data().workspaces)
            for (const WorkspaceDefinition& workspace : *workspaces)
                workspace_->addItem(qs(workspace.name), qs(workspace.id.text()));
        // A match that names no workspace shows no entry; an empty one shows "Choose workspace".
        workspace_->setCurrentIndex(match_->text().isEmpty() ? 0 : workspace_->findData(match_->text()));
    }
    // The amount isn't part of this test. addBudget checks it on the click, so the button can be
    // enabled while the amount is still unusable.
    add_->setEnabled(!budgetName_->text().isEmpty() && !match_->text().isEmpty());
    suggest_->setEnabled(!match_->text().isEmpty());
}

void PlanView::renderBudgets() {
    const auto clear = [](QVBoxLayout* rows) {
        // takeAt hands the layout item over to the caller, so it is deleted here. The row's widget
        // must wait for deleteLater: a click on Remove can lead back to this function while that
        // button is still handling its own click.
        while (QLayoutItem* item = rows->takeAt(0)) {
            if (QWidget* widget = item->widget()) widget->deleteLater();
            delete item;
        }
    };
    clear(budgetRows_);
    clear(reserveRows_);
    // These lists hold plain pointers to labels in the rows just discarded, so they must be
    // emptied before anything reads them.
    budgetLineLabels_.clear();
    reserveLineLabels_.clear();
    const AppData& data = environment_.store.data();
    const std::string code = currency();
    const WorkflowData& workflow = data.workflowOrDefault();
    // Renders are frequent, for instance after each tick or change of period. The cache measures
    // spending again only when the data revision, the month or the currency differs from last
    // time.
    const auto& actuals = actuals_.actuals(data, environment_.store.dataRevision(),
                                           BudgetModel::currentMonth(ContentModel::localToday()), code);
    QWidget* body = scroll_->widget();
    // Builds one line with name, text and Remove button. The text label is also added to lines, so
    // budgetLines and reserveLines can read back what is on screen.
    const auto addRow = [&](QVBoxLayout* rows, const std::string& name, const std::string& line,
                            std::vector<QLabel*>& lines, std::function<void()> remove) {
        auto* row = new QWidget(body);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(qs(name), row));
        layout->addStretch(1);
        auto* text = new QLabel(qs(line), row);
        lines.push_back(text);
        layout->addWidget(text);
        auto* button = new QPushButton(QStringLiteral("Remove"), row);
        connect(button, &QPushButton::clicked, this, std::move(remove));
        layout->addWidget(button);
        rows->addWidget(row);
    };
    for (const BudgetRecord& budget : BudgetModel::shownBudgets(workflow, code)) {
        const auto found = actuals.find(budget.id);
        // A budget without a measured entry is shown with an actual of zero instead of a failure.
        const BudgetModel::Actual actual = found == actuals.end() ? BudgetModel::Actual{0, {}} : found->second;
        // Copied for the button's handler, which runs long after the list this loop goes through
        // is gone.
        const UUID id = budget.id;
        addRow(budgetRows_, budget.name, BudgetModel::budgetLine(budget, actual), budgetLineLabels_,
               [this, id] { removeBudget(id); });
    }
    // Reserves need no measuring: their line comes from the stored target and savings alone.
    for (const ReserveRecord& reserve : BudgetModel::shownReserves(workflow, code)) {
        const UUID id = reserve.id;
        addRow(reserveRows_, reserve.name, BudgetModel::reserveLine(reserve), reserveLineLabels_,
               [this, id] { removeReserve(id); });
    }
}

std::vector<std::string> PlanView::budgetLines() const {
    std::vector<std::string> lines;
    for (const QLabel* label : budgetLineLabels_) lines.push_back(label->text().toStdString());
    return lines;
}

std::vector<std::string> PlanView::reserveLines() const {
    std::vector<std::string> lines;
    for (const QLabel* label : reserveLineLabels_) lines.push_back(label->text().toStdString());
    return lines;
}

// Checks name and match again, so the rule holds however this is called. An unusable amount stops
// it quietly and leaves the form as typed.
void PlanView::addBudget() {
    if (budgetName_->text().isEmpty() || match_->text().isEmpty()) return;
    const auto monthly = BudgetModel::parseAmount(amount_->text().toStdString());
    if (!monthly) return;
    const BudgetRecord budget = BudgetModel::newBudget(budgetName_->text().toStdString(), dimension_->currentText().toStdString(),
                                                       match_->text().toStdString(), *monthly, currency());
    environment_.store.changeWorkflow("Add budget", [&](WorkflowData& workflow) { workflow.budgets.push_back(budget); });
    // Clearing the name triggers renderForm, which disables Add, so a second click can't store the
    // same budget twice. Match and amount stay for the next entry.
    budgetName_->clear();
}

// Only fills in the amount field, so nothing is stored until the user presses Add and the
// suggestion can be edited first. An error goes to the store's message, and the field keeps its
// earlier text.
void PlanView::suggestAmount() {
    if (match_->text().isEmpty()) return;
    try {
        amount_->setText(qs(BudgetModel::suggestion(environment_.store.data(), budgetName_->text().toStdString(),
                                                    dimension_->currentText().toStdString(),
                                                    match_->text().toStdString(), currency(),
                                                    ContentModel::localToday())));
    } catch (const AppError& error) {
        environment_.store.setError(error.what());
    }
}

// Both amounts must be readable and not negative, or nothing is stored. Each save appends a
// record; an existing reserve with the same name stays as it is.
void PlanView::saveReserve() {
    const auto target = BudgetModel::parseAmount(target_->text().toStdString());
    const auto setAside = BudgetModel::parseAmount(setAside_->text().toStdString());
    if (!target || !setAside) return;
    const ReserveRecord reserve =
        BudgetModel::newReserve(reserveName_->text().toStdString(), *target, *setAside, currency());
    environment_.store.changeWorkflow("Save reserve", [&](WorkflowData& workflow) { workflow.reserves.push_back(reserve); });
}

// Finds the record by id, since names can repeat and positions can shift between drawing the
// button and clicking it. An id that is already gone removes nothing.
void PlanView::removeBudget(const UUID& id) {
    environment_.store.changeWorkflow("Remove budget", [&](WorkflowData& workflow) {
        workflow.budgets.erase_if([&](const BudgetRecord& b) { return b.id == id; });
    });
}

// Works by id for the same reasons as removeBudget, so of two reserves with the same name only the
// one on the clicked row goes.
void PlanView::removeReserve(const UUID& id) {
    environment_.store.changeWorkflow("Remove reserve", [&](WorkflowData& workflow) {
        workflow.reserves.erase_if([&](const ReserveRecord& r) { return r.id == id; });
    });
}

}  // namespace wexlet
