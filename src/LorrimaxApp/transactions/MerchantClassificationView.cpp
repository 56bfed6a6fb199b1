/*
 * Asks whether a classification made for one transaction should also go to the other matching
 * ones, and writes it to them in one bulk store step. The proposal stays fixed for the life of the
 * view, while the candidate rows are recomputed from the library on each data change. Those
 * candidates are the shared state: the table shows them, the button counts them and the apply step
 * sends their ids. The view only announces its end through signals, so the sheet built around it
 * at the bottom does the actual closing.
 */
#include "transactions/MerchantClassificationView.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/Sheet.hpp"
#include "kit/WrappingLabel.hpp"
#include "platform/SymbolIcons.hpp"
#include "settings/FormParts.hpp"
#include "transactions/TransactionEditor.hpp"
#include "transactions/TransactionInspector.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

// The reset calls must enclose the swap: an attached table then drops its old indexes and asks for
// the row count again instead of reading rows that are gone.
void ProposalRowsModel::setRows(RecordList<Transaction> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children, so the answer is 0. The
// bounds check in data() relies on the default, invalid parent giving the real count.
int ProposalRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int ProposalRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ProposalRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Transaction& t = rows_[static_cast<std::size_t>(index.row())];
    // Alignment has to be answered before the next line, which turns away roles other than
    // display.
    if (role == Qt::TextAlignmentRole && index.column() == 2) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0: return qs(Day::text(t.source.date));
        case 1: return qs(t.merchant);
        case 2: return qs(Money::currency(t.source.amount, t.currency));
        case 3: return qs(TransactionsModel::statusLabel(t.tax));
        default: return {};
    }
}

// The titles must stay in the order of the cases in data(), and their number must match
// columnCount(). The section test comes before the array access, so section 4 yields an empty
// value rather than a read past the end.
QVariant ProposalRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"Date", "Merchant", "Amount", "Current status"};
    return section >= 0 && section < 4 ? QVariant(QString::fromUtf8(titles[section])) : QVariant();
}

// Builds the widgets first and calls reload() last, because reload() writes to the model, header,
// locked line and apply button and would meet unset pointers earlier.
MerchantClassificationView::MerchantClassificationView(LibraryEnvironment& environment, MerchantClassification proposal,
                                                       QWidget* parent)
    : QWidget(parent), environment_(environment), proposal_(std::move(proposal)) {
    setObjectName(QStringLiteral("merchantClassification"));
    setFixedWidth(690);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* top = new QHBoxLayout;
    header_ = styledLabel("", TextStyle::title2, this, QFont::Bold);
    top->addWidget(header_);
    top->addStretch(1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(QIcon(SymbolIcons::pixmap("xmark", 13, palette().color(QPalette::PlaceholderText), 2.0)));
    close->setFixedSize(24, 24);
    close->setAccessibleName(QStringLiteral("Close merchant classification"));
    close->setToolTip(QStringLiteral("Close without applying to other transactions"));
    top->addWidget(close);
    column->addLayout(top);

    // Adds one wrapped label to the layout and records it in lines_, so lines() returns the texts
    // in display order.
    const auto line = [&](const std::string& text, std::optional<QFont::Weight> weight = std::nullopt) {
        // The lines name the merchant and its tags, which may be long words of their own.
        QLabel* label = nameLabel(text, TextStyle::body, this, 0, weight);
        lines_.push_back(label);
        column->addWidget(label);
        return label;
    };
    line(InspectorModel::proposalQuestion(proposal_));
    // Tags and status get a line only when the proposal carries them. With neither, the question
    // is the sole entry in lines_. These texts come from the fixed proposal, so reload() leaves
    // them alone.
    if (const auto tags = InspectorModel::proposalTags(proposal_)) line(*tags, QFont::Bold);
    if (const auto status = InspectorModel::proposalStatus(proposal_)) line(*status, QFont::Bold);
    QLabel* explanation = styledLabel(InspectorModel::proposalExplanation, TextStyle::callout, this);
    makeSecondary(explanation);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    lockedLine_ = styledLabel("", TextStyle::body, this);
    QPalette orange = lockedLine_->palette();
    orange.setColor(QPalette::WindowText, BrandTheme::warning());
    lockedLine_->setPalette(orange);
    column->addWidget(lockedLine_);

    model_ = new ProposalRowsModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setFixedHeight(220);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // The date, amount and status show whole ("Tax not assessed"); the merchant takes the rest.
    for (const int fitted : {0, 2, 3}) table_->horizontalHeader()->setSectionResizeMode(fitted, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->setTextElideMode(Qt::ElideRight);
    column->addWidget(table_);

    failure_ = failureLine(TextStyle::callout, this);
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setToolTip(QStringLiteral("Close without applying to other transactions"));
    only_ = new QPushButton(QStringLiteral("Only this transaction"), this);
    apply_ = new QPushButton(this);
    FormParts::makeProminent(apply_);
    // Return never changes the other transactions: it keeps the classification to this one.
    only_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(only_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    // Cancelling emits both signals: the first tells the listener the offer was declined, the
    // second closes the sheet.
    const auto cancel = [this] {
        emit cancelled();
        emit finished();
    };
    connect(close, &QToolButton::clicked, this, cancel);
    connect(cancel_, &QPushButton::clicked, this, cancel);
    // Closes without a cancelled signal and without touching the store, so a listener can tell
    // this choice from a cancel.
    connect(only_, &QPushButton::clicked, this, &MerchantClassificationView::finished);
    connect(apply_, &QPushButton::clicked, this, [this] {
        applyStep(true);
    });
    LibrarySteps::follow(apply_, environment_.storeSignals);
    // The list follows the library while the sheet is open; computed per change, not per paint.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &MerchantClassificationView::reload);
    reload();
}

// Derives the view from the current library. With 12 candidates the button reads "Apply to all
// 12"; with none it reads "Apply to all 0" and is disabled. The rows are kept in candidates_ as
// well as the model, so applying uses the same set that is listed.
void MerchantClassificationView::reload() {
    const AppData& data = environment_.store.data();
    candidates_ = proposal_.candidates(data);
    locked_ = proposal_.lockedCount(data);
    model_->setRows(candidates_);
    header_->setText(qs(InspectorModel::proposalHeader(candidates_.size())));
    const auto locked = InspectorModel::lockedLine(locked_);
    lockedLine_->setText(qs(locked.value_or("")));
    // The label is hidden rather than left blank, so it takes no room in the layout, and
    // lockedText() reads that hidden state.
    lockedLine_->setVisible(locked.has_value());
    apply_->setText(QStringLiteral("Apply to all ") + QString::number(candidates_.size()));
    apply_->setEnabled(!candidates_.empty());
}

// Applies without closing: on success the view stays open, unlike a click on the button, which
// passes true.
bool MerchantClassificationView::apply() { return applyStep(false); }

// Refuses to begin while another library step runs, leaving the store's error untouched. The
// outcome arrives in the second callback, which either closes the view or shows the failure.
bool MerchantClassificationView::applyStep(bool finish) {
    Store& store = environment_.store;
    if (LibrarySteps::running(store)) return false;
    // The outcome is the step's own result; its sentence moves into the red line.
    store.setError(std::nullopt);
    // Fixes the ids before the step starts, since a data change can make reload() replace
    // candidates_ meanwhile. The progress text below counts this same set.
    std::unordered_set<UUID> ids;
    for (const Transaction& t : candidates_) ids.insert(t.id);
    // The edit captures this copy by value, so it does not need the view's own member when it runs
    // on a row.
    const MerchantClassification proposal = proposal_;
    const bool applied = LibrarySteps::start(
        this,
        [&](Store::Done done) {
            return store.bulk(ids, InspectorModel::proposalAction(proposal_), [proposal](Transaction& t) { proposal.apply(t); },
                              std::move(done));
        },
        [this, finish](bool accepted) {
            Store& store = environment_.store;
            if (accepted) {
                failure_->hide();
                if (finish) emit finished();
                return;
            }
            // The message must be copied before the store's error is cleared below. A failure
            // without a message shows an empty line.
            failure_->setText(qs(store.error().value_or("")));
            failure_->show();
            store.setError(std::nullopt);
        });
    // Progress is needed only if the step is still going after start() returns. A view hosted in
    // some other window gets no progress display.
    if (LibrarySteps::running(store))
        if (auto* sheet = qobject_cast<Sheet*>(window()))
            sheet->showStep(environment_.storeSignals,
                            qs("Applying to " + Text::integer(std::int64_t(ids.size())) + " transactions…"));
    return applied;
}

QString MerchantClassificationView::headerText() const { return header_->text(); }
// Tests the hidden flag rather than visibility, so the text can be read even before the sheet is
// on screen.
QString MerchantClassificationView::lockedText() const { return lockedLine_->isHidden() ? QString() : lockedLine_->text(); }
QString MerchantClassificationView::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

std::vector<QString> MerchantClassificationView::lines() const {
    std::vector<QString> out;
    for (QLabel* label : lines_) out.push_back(label->text());
    return out;
}

// Wraps the view in a sheet and returns it without showing it. Reparenting makes the sheet the
// owner, so the view is deleted along with it. The layout has no margins because the view brings
// its own.
Sheet* MerchantClassificationView::sheet(MerchantClassificationView* view, QWidget* parent) {
    auto* sheet = new Sheet(parent, QStringLiteral("merchantProposal"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    view->setParent(sheet);
    column->addWidget(view);
    // Escape is the sheet's own reject: the same as "Cancel".
    QObject::connect(sheet, &QDialog::rejected, view, [view] { emit view->cancelled(); });
    // Accepting does not emit rejected, so the cancel buttons, which have already sent cancelled
    // themselves, do not send it twice.
    QObject::connect(view, &MerchantClassificationView::finished, sheet, &QDialog::accept);
    // Return presses the focused button: the safe "Only this transaction" has the focus first.
    view->onlyButton()->setFocus();
    return sheet;
}

}  // namespace wexlet
