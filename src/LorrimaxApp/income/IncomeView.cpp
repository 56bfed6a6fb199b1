/*
 * Draws the income page of one workspace scope: a table of the chosen owner's income records above
 * an indicative income-tax comparison. The constructor builds the widgets once. After that, render
 * refills the picker and table from the store and ends in renderComparison, which decides whether
 * the comparison can be shown and fills it in. Edits and removals aren't written into the table:
 * they go to the store or an editor sheet, and the store's dataChanged signal runs render again.
 * Both render steps use the same cache, keyed by library revision, owner and currency, so ownerID_
 * must be set before either runs.
 */
#include "income/IncomeView.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>

#include "ColumnParts.hpp"
#include "kit/WindowContent.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/RowKeys.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

// ---- The listed records -------------------------------------------------------------------

void IncomeListModel::setRows(std::vector<IncomeRecord> rows, std::string currency) {
    // The whole list is replaced inside a model reset, so attached views drop their old indexes.
    // Changing rows_ outside the begin/end pair would leave them holding row numbers of the
    // earlier list.
    beginResetModel();
    rows_ = std::move(rows);
    currency_ = std::move(currency);
    endResetModel();
}

// The table is flat: a valid parent means a cell is being asked for children, and cells have none.
int IncomeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The enumerator columns stands last, after date = 0 up to remove = 7, so its value 8 is the
// column count. A new column must go before it.
int IncomeListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

// Each role is answered on its own, and anything not handled falls through to an empty QVariant.
// The link column has no display text: its icon comes from the decoration role and its wording
// from the accessible-text role, both only when the record names a transaction.
QVariant IncomeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const IncomeRecord& record = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
            case date: return qs(Day::text(record.date));
            case employer: return qs(record.employer);
            case state: return qs(record.state);
            case gross: return qs("Gross " + Money::currency(record.gross, currency_));
            case withheld: return qs("Withheld " + Money::currency(record.withholding, currency_));
            case verify: return QStringLiteral("Verify / edit");
            case remove: return QStringLiteral("Remove");
            default: return {};
        }
    }
    if (role == Qt::DecorationRole && column == link && record.transactionID)
        return SymbolIcons::pixmap("link", 16, QApplication::palette().color(QPalette::Text));
    if (role == Qt::AccessibleTextRole && column == link && record.transactionID) return QStringLiteral("Linked deposit");
    // Colours are read from the palette on each call, so nothing has to be stored per row. The
    // verify and remove cells take the accent colour because they act as buttons when clicked.
    if (role == Qt::ForegroundRole) {
        if (column == state) return QApplication::palette().color(QPalette::PlaceholderText);
        if (column == verify || column == remove) return BrandTheme::accent();
    }
    if (role == Qt::TextAlignmentRole && (column == gross || column == withheld))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// ---- The screen ---------------------------------------------------------------------------

namespace {

using ColumnParts::divider;
using ColumnParts::caption;

}  // namespace

// Signals are connected only after every widget exists, because render and renderComparison touch
// nearly all of them. The final lines set the owner and the typed gross, then render once so that
// the page is complete before it is first shown.
IncomeView::IncomeView(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent)
    : QWidget(parent), environment_(environment), scope_(std::move(scope)) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(18);
    // Widgets are parented to the widget that carries the scrolling column, not to the view
    // itself, so they scroll with the page and are deleted with it.
    QWidget* body = column->parentWidget();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Income belongs to"), body));
    owner_ = new QComboBox(body);
    owner_->setFixedWidth(300);
    // An owner's long name ends in "…" in the closed picker.
    elidePickerText(owner_);
    owner_->setAccessibleName(QStringLiteral("Income belongs to"));
    top->addWidget(owner_);
    top->addStretch(1);
    add_ = new QPushButton(QStringLiteral("Add income"), body);
    import_ = new QPushButton(QStringLiteral("Import payslip…"), body);
    top->addWidget(add_);
    top->addWidget(import_);
    column->addLayout(top);
    column->addWidget(caption("Payslip fields are suggestions until confirmed. Bank deposits reconcile net "
                                       "pay; they are not added to gross salary again.",
                                       body));

    list_ = new QTableView(body);
    rows_ = new IncomeListModel(list_);
    list_->setModel(rows_);
    list_->horizontalHeader()->hide();
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(30);
    list_->setShowGrid(false);
    list_->setFrameShape(QFrame::NoFrame);
    // The table never scrolls by itself: render fixes its height to fit all rows, and the
    // surrounding page does the scrolling.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Employer takes whatever width is left, while the other columns are only as wide as their
    // contents.
    list_->horizontalHeader()->setSectionResizeMode(IncomeListModel::employer, QHeaderView::Stretch);
    for (int c : {IncomeListModel::date, IncomeListModel::state, IncomeListModel::gross, IncomeListModel::withheld,
                  IncomeListModel::link, IncomeListModel::verify, IncomeListModel::remove})
        list_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_->rows().size()) return;
        // This is a copy on purpose. Removing a record can lead to render and so to setRows, which
        // replaces the vector; a reference into it, including the id handed to remove, would then
        // dangle.
        const IncomeRecord record = rows_->rows()[static_cast<std::size_t>(index.row())];
        if (index.column() == IncomeListModel::verify) edit(record);
        if (index.column() == IncomeListModel::remove) remove(record.id);
    });
    // By keys: Return or Space verifies the row, the menu key offers both of its actions.
    RowKeys::install(list_, {[this](int row) {
                                 // The cast also covers a negative row: -1 becomes a huge unsigned
                                 // number and fails the same comparison as a row past the end.
                                 if (static_cast<std::size_t>(row) < rows_->rows().size())
                                     edit(rows_->rows()[static_cast<std::size_t>(row)]);
                             },
                             [this](int row, QWidget* parent) -> QMenu* {
                                 if (static_cast<std::size_t>(row) >= rows_->rows().size()) return nullptr;
                                 const IncomeRecord record = rows_->rows()[static_cast<std::size_t>(row)];
                                 auto* menu = new QMenu(parent);
                                 // The actions fire after this function has returned, so they hold
                                 // their own copy of the record or id, not the row number, which
                                 // may mean another record by then.
                                 menu->addAction(QStringLiteral("Verify / edit"), this, [this, record] { edit(record); });
                                 menu->addAction(QStringLiteral("Remove"), this, [this, id = record.id] { remove(id); });
                                 return menu;
                             }});
    column->addWidget(list_);
    column->addWidget(divider(body));
    column->addWidget(styledLabel("Indicative income-tax comparison", TextStyle::headline, body));
    usePayslips_ = new QCheckBox(QStringLiteral("Use confirmed payslips in this period"), body);
    usePayslips_->setChecked(true);
    column->addWidget(usePayslips_);

    // Both typed fields and their captions sit in one wrapper, so render can hide them with a
    // single call while payslips are used.
    typed_ = new QWidget(body);
    auto* typedRow = new QHBoxLayout(typed_);
    typedRow->setContentsMargins(0, 0, 0, 0);
    gross_ = new QLineEdit(QStringLiteral("0.00"), typed_);
    // The placeholder text also serves as the accessible name and as the caption above the field,
    // so the wording has to be changed in one place only. The caption is needed because a
    // placeholder disappears as soon as the field holds text, and it starts with 0.00.
    gross_->setPlaceholderText(QStringLiteral("Gross annual income excluding employer super"));
    gross_->setAccessibleName(gross_->placeholderText());
    withheld_ = new QLineEdit(QStringLiteral("0.00"), typed_);
    withheld_->setPlaceholderText(QStringLiteral("Tax withheld"));
    withheld_->setAccessibleName(withheld_->placeholderText());
    for (QLineEdit* field : {gross_, withheld_}) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(styledLabel(field->placeholderText().toStdString(), TextStyle::caption, typed_));
        box->addWidget(field);
        typedRow->addLayout(box, 1);
    }
    column->addWidget(typed_);
    column->addWidget(caption(
        "Australian full-year resident base income tax only, for supported years. Excludes Medicare levy, offsets, "
        "HELP, residency changes and other taxes. This is not a refund estimate or a full return calculation.",
        body));
    acknowledged_ = new QCheckBox(QStringLiteral("The income covers the full tax year and these limits fit my comparison"), body);
    column->addWidget(acknowledged_);
    fullYearHint_ = styledLabel(IncomeModel::fullYearHint, TextStyle::body, body);
    fullYearHint_->setWordWrap(true);
    makeSecondary(fullYearHint_);
    column->addWidget(fullYearHint_);
    unavailable_ = styledLabel(IncomeModel::unavailable, TextStyle::body, body);
    unavailable_->setWordWrap(true);
    makeSecondary(unavailable_);
    column->addWidget(unavailable_);

    block_ = new QWidget(body);
    auto* blockColumn = new QVBoxLayout(block_);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(14);
    blockColumn->addWidget(styledLabel("Income, expenses and your tax bracket", TextStyle::headline, block_));
    // Adds one row of tiles and records each in tiles_ in creation order. renderComparison fills
    // them by index, so the order of these calls and of the titles within them is part of the
    // contract.
    const auto tileRow = [&](std::initializer_list<std::pair<const char*, QColor>> tiles) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        for (const auto& [title, colour] : tiles) {
            auto* tile = new Metric(title, "", colour, block_);
            tiles_.push_back(tile);
            row->addWidget(tile, 1);
        }
        blockColumn->addLayout(row);
    };
    tileRow({{"Income before deductions", BrandTheme::accent()},
             {"Confirmed expense deductions", BrandTheme::sage()},
             {"Taxable income after deductions", BrandTheme::forest()}});
    headline_ = styledLabel("", TextStyle::headline, block_);
    sentence_ = new QLabel(block_);
    sentence_->setWordWrap(true);
    boundary_ = styledLabel("", TextStyle::caption, block_);
    boundary_->setWordWrap(true);
    blockColumn->addWidget(headline_);
    blockColumn->addWidget(sentence_);
    blockColumn->addWidget(boundary_);
    blockColumn->addWidget(caption("Only the portion of income in each band is taxed at that band's rate. "
                                            "Moving down a bracket does not apply the lower rate to all your income.",
                                            block_));
    // These three become tiles 3 to 5, after the three income tiles 0 to 2.
    tileRow({{"Base tax before deductions", BrandTheme::accent()},
             {"Base tax after deductions", BrandTheme::sage()},
             {"Base tax reduction", BrandTheme::forest()}});
    withheldLine_ = new QLabel(block_);
    balance_ = new QLabel(block_);
    blockColumn->addWidget(withheldLine_);
    blockColumn->addWidget(balance_);
    blockColumn->addWidget(caption("This balance is not your final tax bill or refund. Medicare levy, HELP, "
                                            "offsets and other adjustments are excluded.",
                                            block_));
    bandsToggle_ = new QToolButton(block_);
    bandsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bandsToggle_->setArrowType(Qt::RightArrow);
    bandsToggle_->setAutoRaise(true);
    bandsToggle_->setCheckable(true);
    blockColumn->addWidget(bandsToggle_);
    bands_ = new QWidget(block_);
    bandRows_ = new QVBoxLayout(bands_);
    bandRows_->setContentsMargins(18, 0, 0, 0);
    bandRows_->setSpacing(0);
    // Starts hidden to match the unchecked toggle. Later only the toggle changes this visibility;
    // renderComparison replaces the rows inside, so an opened list stays open while amounts are
    // typed.
    bands_->hide();
    blockColumn->addWidget(bands_);
    connect(bandsToggle_, &QToolButton::toggled, this, [this](bool open) {
        bandsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        bands_->setVisible(open);
    });
    blockColumn->addWidget(caption("Only explicitly confirmed, checked, evidenced transaction expenses for "
                                            "this owner and workspace are included. Separate WFH/car/asset estimates "
                                            "are not added automatically.",
                                            block_));
    auto* source = new QPushButton(QStringLiteral("Rate source and version"), block_);
    source->setFlat(true);
    QPalette linkColours = source->palette();
    linkColours.setColor(QPalette::ButtonText, BrandTheme::accent());
    source->setPalette(linkColours);
    source->setCursor(Qt::PointingHandCursor);
    connect(source, &QPushButton::clicked, this, [this] { environment_.desktop.openURL(rateSourceURL()); });
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(source);
    sourceRow->addStretch(1);
    blockColumn->addLayout(sourceRow);
    column->addWidget(block_);
    column->addStretch(1);

    // The activated signal comes only from a choice by the user, so refilling the picker in render
    // doesn't lead back into setOwner. The "Choose person" entry carries an empty string, which
    // becomes no owner.
    connect(owner_, &QComboBox::activated, this, [this](int index) {
        const QString id = owner_->itemData(index).toString();
        setOwner(id.isEmpty() ? std::nullopt : UUID::parse(id.toStdString()));
    });
    connect(add_, &QPushButton::clicked, this, &IncomeView::addIncome);
    connect(import_, &QPushButton::clicked, this, &IncomeView::importPayslip);
    // This switch needs the full render because the visibility of the typed fields is decided
    // there.
    connect(usePayslips_, &QCheckBox::toggled, this, &IncomeView::render);
    connect(acknowledged_, &QCheckBox::toggled, this, &IncomeView::render);
    // Typing affects only the comparison, so the picker and the table aren't rebuilt on each
    // keystroke.
    connect(gross_, &QLineEdit::textChanged, this, &IncomeView::renderComparison);
    connect(withheld_, &QLineEdit::textChanged, this, &IncomeView::renderComparison);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &IncomeView::render);

    const AppData& data = environment_.store.data();
    ownerID_ = IncomeModel::initialOwner(scope_, data.workflowOrDefault());
    gross_->setText(qs(IncomeModel::initialGross(environment_.store.setup())));
    render();
}

IncomeView::~IncomeView() {
    // The screen goes: its editor goes with it, with no question it could no longer answer.
    if (editor_) editor_->done(QDialog::Rejected);
}

std::string IncomeView::currency() const { return IncomeModel::currency(scope_, environment_.store.setup()); }

void IncomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They return here, so the chosen owner and typed gross survive.
    if (event->spontaneous()) return;
    // Each appearance starts from the scope's or the library's first owner and the profile's income.
    ownerID_ = IncomeModel::initialOwner(scope_, environment_.store.data().workflowOrDefault());
    {
        // Without the blocker, setText would run renderComparison through textChanged, just before
        // render does the same work. The withheld amount and both check boxes are not reset here
        // and keep their state.
        const QSignalBlocker quiet(gross_);
        gross_->setText(qs(IncomeModel::initialGross(environment_.store.setup())));
    }
    render();
}

void IncomeView::setOwner(const std::optional<UUID>& owner) {
    ownerID_ = owner;
    render();
}

// Safe to call repeatedly with unchanged data: everything is derived again from the store,
// ownerID_ and the switches. It must run after any change to ownerID_, as the buttons, table and
// comparison all depend on it.
void IncomeView::render() {
    const AppData& data = environment_.store.data();
    const WorkflowData& workflow = data.workflowOrDefault();
    {
        const QSignalBlocker quiet(owner_);
        owner_->clear();
        owner_->addItem(QStringLiteral("Choose person"), QString());
        for (const OwnerEntity& owner : workflow.owners) owner_->addItem(qs(owner.name), qs(owner.id.text()));
        // findData gives -1 for an owner who is not in the list, and max turns that into 0, the
        // "Choose person" entry. A found owner is at position 1 or later.
        owner_->setCurrentIndex(ownerID_ ? std::max(0, owner_->findData(qs(ownerID_->text()))) : 0);
    }
    add_->setEnabled(ownerID_.has_value());
    import_->setEnabled(ownerID_.has_value());
    const std::string code = currency();
    // The key leaves out the scope, which is set only in the constructor. If the scope could
    // change during the view's life, it would have to join the key.
    const auto& listed = cache_.listed(data, scope_, {environment_.store.dataRevision(), ownerID_, code});
    rows_->setRows(listed, code);
    list_->setVisible(!listed.empty());
    // The height is rows times row height plus 2 spare pixels: three records give 3 * 30 + 2 = 92.
    // An empty list is hidden by the line before.
    list_->setFixedHeight(static_cast<int>(listed.size()) * list_->verticalHeader()->defaultSectionSize() + 2);
    typed_->setVisible(!usePayslips_->isChecked());
    fullYearHint_->setVisible(!IncomeModel::fullYear(scope_, environment_.store.setup().country));
    renderComparison();
}

void IncomeView::renderComparison() {
    const UserSetup setup = environment_.store.setup();
    // The comparison is attempted only when the user has ticked the acknowledgement, an owner is
    // chosen and the scope is exactly one financial year. Short of that, neither the result nor
    // the "unavailable" text is shown.
    const bool gate = acknowledged_->isChecked() && ownerID_ && IncomeModel::fullYear(scope_, setup.country);
    std::optional<IncomeModel::IncomeTaxComparison> c;
    const std::string code = currency();
    if (gate) {
        const AppData& data = environment_.store.data();
        const IncomeModel::Cache::Key key{environment_.store.dataRevision(), ownerID_, code};
        const auto deductions = cache_.deductions(data, scope_, key);
        // No value means the claims could not be totalled. The comparison then stays empty and the
        // page reports it as unavailable, instead of treating the deductions as zero.
        if (deductions) {
            IncomeModel::ComparisonInput input;
            input.usePayslips = usePayslips_->isChecked();
            // Both amounts are passed as typed, without parsing here; IncomeModel::comparison
            // decides whether they make a usable result.
            input.gross = gross_->text().toStdString();
            input.withheld = withheld_->text().toStdString();
            input.deductions = *deductions;
            input.year = IncomeModel::year(scope_, setup.country, ContentModel::localToday());
            input.country = setup.country;
            c = IncomeModel::comparison(cache_.listed(data, scope_, key), input);
        }
    }
    unavailable_->setVisible(gate && !c);
    block_->setVisible(c.has_value());
    // An early return leaves the former texts in the block, which is hidden at this point and
    // filled again before it is next shown.
    if (!c) return;
    const auto money = [&](std::int64_t cents) { return qs(Money::currency(cents, code)); };
    // The order matches tiles_: gross, deductions, taxable, then tax before, tax after and the
    // reduction. Amounts are in cents, so 2,000,000 before and 1,850,000 after give 150,000, or
    // 1,500.00. Every tile needs an entry here, since the loop runs over the tiles.
    const std::int64_t values[] = {c->gross, c->deductions, c->taxable, c->before, c->after, c->before - c->after};
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->valueLabel()->setText(money(values[i]));
    headline_->setText(qs(IncomeModel::bracketHeadline(*c)));
    sentence_->setText(qs(IncomeModel::bracketSentence(*c)));
    boundary_->setText(qs(IncomeModel::boundaryCaption(*c, code)));
    // The tax-free caption is in the normal colour, the boundary caption in the secondary one.
    boundary_->setPalette(QApplication::palette());
    // The palette has to be reset first, because an earlier pass with a taxed band may have left
    // this label in the secondary colour.
    if (c->afterBand.rate != 0) makeSecondary(boundary_);
    withheldLine_->setText("Tax withheld / paid: " + money(c->withheld));
    balance_->setText(qs(IncomeModel::balanceLine(*c, code)));
    const std::int64_t year = IncomeModel::year(scope_, setup.country, ContentModel::localToday());
    bandsToggle_->setText(qs(IncomeModel::bandsTitle(year)));
    // takeAt hands over the layout item but not its widget, so both are disposed of: the item at
    // once, the row widget when control returns to the event loop.
    while (QLayoutItem* item = bandRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // The rates stand in one column: every row keeps the room of the "Current" mark after its
    // rate, whether it shows the mark or not.
    const QFontMetrics metrics(font());
    const int rateWidth = metrics.horizontalAdvance(QStringLiteral("100%")) + 4;
    const int markWidth = metrics.horizontalAdvance(QStringLiteral("Current")) + 4;
    for (const IncomeTaxBand& band : c->bands) {
        auto* row = new QWidget(bands_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(new QLabel(qs(IncomeModel::bandLabel(band, code)), row));
        layout->addStretch(1);
        auto* rate = new QLabel(qs(std::to_string(band.rate) + "%"), row);
        rate->setObjectName(QStringLiteral("bandRate"));
        rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rate->setFixedWidth(rateWidth);
        layout->addWidget(rate);
        auto* current = new QLabel(band == c->afterBand ? QStringLiteral("Current") : QString(), row);
        current->setFixedWidth(markWidth);
        // The mark goes to the band reached after deductions. If deductions move the income from
        // one band into a lower one, the lower band is marked.
        if (band == c->afterBand) {
            QPalette colours = current->palette();
            colours.setColor(QPalette::WindowText, BrandTheme::accent());
            current->setPalette(colours);
            current->setObjectName(QStringLiteral("currentBand"));
        }
        layout->addWidget(current);
        bandRows_->addWidget(row);
    }
}

std::vector<std::string> IncomeView::comparisonTexts() const {
    std::vector<std::string> texts;
    for (const QLabel* label : block_->findChildren<QLabel*>(QString(), Qt::FindChildrenRecursively)) {
        // Visibility is tested relative to the block, so the texts can be read even while the
        // block or the whole page is hidden. Band rows are left out as long as their list is
        // closed.
        if (!label->isVisibleTo(block_) || label->text().isEmpty()) continue;
        texts.push_back(label->text().toStdString());
    }
    // The toggle is a button and not a label, so the search above misses it; its text is added
    // last, whatever its place on the page.
    texts.push_back(bandsToggle_->text().toStdString());
    return texts;
}

void IncomeView::addIncome() {
    // The button is disabled without an owner, but this method is public and can be called
    // directly. The new record only goes to the editor here; nothing is added to the library.
    if (!ownerID_) return;
    edit(IncomeModel::newRecord(ownerID_, currency(), ContentModel::localDay(now())));
}

void IncomeView::edit(const IncomeRecord& record) {
    // The editor open now asks about its corrections first; kept, it stays the one open.
    if (editor_ && !editor_->close()) return;
    // The sheet is given the top-level window instead of this view, which is why the destructor
    // has to end it explicitly. The QPointer becomes null by itself once the sheet is deleted.
    editor_ = new IncomeEditor(environment_, record, window());
    editor_->open();
}

// Matches by id, not by row, so it doesn't depend on the table's current order; an id no longer in
// the list erases nothing.
void IncomeView::remove(const UUID& id) {
    environment_.store.changeWorkflow(IncomeModel::removeAction, [&](WorkflowData& workflow) {
        workflow.income.erase_if([&](const IncomeRecord& r) { return r.id == id; });
    });
}

void IncomeView::importPayslip() {
    if (!ownerID_) return;
    Store& store = environment_.store;
    const auto files = store.panels().chooseFiles({{ContentType::pdf, ContentType::image}, false});
    // Leaving here, before the busy state is held, means a cancelled choice has nothing to
    // release.
    if (files.empty()) return;
    // Held, not set: other long operations (a receipt queue, an export) may hold it too.
    store.holdBusy();
    QPointer<IncomeView> self(this);
    // Owner and currency are copied now because the completion may run after the view is gone,
    // when self is null and its members can't be read.
    const std::optional<UUID> startOwner = ownerID_;
    const std::string startCurrency = currency();
    store.attachReceipt(files.front(), std::nullopt,
                        [self, &store, alive = store.lifetime(), startOwner, startCurrency](std::optional<UUID> added) {
                            // This check must come before anything that touches the store, which
                            // is captured by reference. When the store no longer exists, there is
                            // also no busy state left to release.
                            if (alive.expired()) return;
                            // Releases the hold on every way out below, including the early
                            // returns for a failed attachment or a missing receipt. It balances
                            // the one holdBusy call made before the attachment started.
                            struct Release {
                                Store& store;
                                ~Release() { store.releaseBusy(); }
                            } release{store};
                            // The new receipt is the one the attachment names, never a guess from the list.
                            if (!added) return;
                            const auto at =
                                store.data().receipts.index_if([&](const Receipt& r) { return r.id == *added; });
                            // index_if reports a missing receipt as a negative index, so this test
                            // must precede the cast to an unsigned position.
                            if (at < 0) return;
                            // An owner picked while the file was being read counts.
                            const std::optional<UUID> owner = self ? self->ownerID_ : startOwner;
                            const std::string currency = self ? self->currency() : startCurrency;
                            const Receipt marked =
                                PayslipImport::marked(store.data().receipts[static_cast<std::size_t>(at)], owner);
                            const IncomeRecord record = PayslipImport::record(marked, owner, currency);
                            // The marked receipt and the new income record are written in one
                            // store action. The receipt is looked up again by id in the library
                            // being edited, so the position found earlier isn't relied on.
                            store.perform(PayslipImport::action, marked.id, false, true, [&](AppData& library) {
                                const auto found =
                                    library.receipts.index_if([&](const Receipt& r) { return r.id == marked.id; });
                                if (found >= 0) library.receipts.set(static_cast<std::size_t>(found), marked);
                                library.editWorkflow().income.push_back(record);
                            });
                            // The record is already in the library by now; the editor only lets
                            // the user verify it. If the view was closed meanwhile, the record
                            // stays in the list for later.
                            if (self) self->edit(record);
                        });
}

}  // namespace wexlet
