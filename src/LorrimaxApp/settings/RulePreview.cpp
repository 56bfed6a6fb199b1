/*
 * Shows the transactions one rule matches and what it would change in each, then applies it to
 * them on request. For each new data revision recompute asks the rule engine for matches and
 * overlaps, sets the two headings and hands the rows to a list model. The delegate paints each row
 * from that model's roles. applyRule takes its ids from the same model, so the rows listed are the
 * ones sent to the store. The sheet keeps its own copy of the rule throughout.
 */
#include "settings/RulePreview.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <unordered_set>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "WexletCompanion/Text.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"

namespace wexlet {

namespace RulePreviewModel {

RecordList<Transaction> matches(const AppData& library, const Rule& rule) {
    return library.transactions.filtered([&rule](const Transaction& t) { return RuleEngine::matches(rule, t); });
}

std::size_t overlapCount(const AppData& library, const Rule& rule, const RecordList<Transaction>& matches) {
    // Rules of another mode are left out of the count. The comparison uses the rules stored in the
    // library, so the previewed rule takes part if it is stored there with this mode.
    const RecordList<Rule> sameMode = library.rules.filtered([&rule](const Rule& r) { return r.mode == rule.mode; });
    return RuleEngine::overlaps(sameMode, matches);
}

std::string title(std::size_t count) { return std::to_string(count) + " matching transactions"; }

std::string overlapLine(std::size_t count) {
    return std::to_string(count) + " rows also match multiple rules. This action applies only the selected rule.";
}

std::string applyAction(const Rule& rule) { return "Apply rule " + rule.name; }

std::string rowLine(const Transaction& transaction) {
    return transaction.merchant + "  " + Day::text(transaction.date());
}

std::string amountText(const Transaction& transaction, const std::string& fallbackCurrency) {
    // The fallback is used only for a transaction that carries no currency of its own.
    return Money::currency(transaction.amount(), transaction.currency.empty() ? fallbackCurrency : transaction.currency.str());
}

}  // namespace RulePreviewModel

// Rule and rows are replaced together between the reset calls, because the text of a row depends
// on both. The reset makes attached views drop their old indexes and read everything anew.
void RulePreviewRows::setRows(Rule rule, RecordList<Transaction> rows, std::string fallbackCurrency) {
    beginResetModel();
    rule_ = std::move(rule);
    rows_ = std::move(rows);
    fallbackCurrency_ = std::move(fallbackCurrency);
    endResetModel();
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int RulePreviewRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant RulePreviewRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows_.size()) return {};
    const Transaction& row = rows_[std::size_t(index.row())];
    switch (role) {
        // Worked out from the rule and the row at each request; nothing is cached here.
        case changesRole: return qs(RuleEngine::changes(rule_, row));
        case lineRole: return qs(RulePreviewModel::rowLine(row));
        case amountRole: return qs(RulePreviewModel::amountText(row, fallbackCurrency_));
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Joins the same three texts the delegate paints, so assistive tools get the whole
            // row.
            return qs(RuleEngine::changes(rule_, row) + "\n" + RulePreviewModel::rowLine(row) + "  " +
                      RulePreviewModel::amountText(row, fallbackCurrency_));
        default: return {};
    }
}

namespace {

QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// Used above and below the texts by both paint and sizeHint, which must agree on it.
constexpr int rowPadding = 6;

}  // namespace

void RulePreviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view passes one painter from row to row, so font and pen are put back at the end.
    painter->save();
    const QRect area = option.rect.adjusted(8, rowPadding, -8, -rowPadding);
    const QFont caption = captionFont(option.font);
    const QString changes = index.data(RulePreviewRows::changesRole).toString();
    painter->setFont(caption);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    // One line per newline plus one: two newlines at a line spacing of 14 give 3 × 14 + 2 = 44
    // pixels.
    const int changesHeight = QFontMetrics(caption).lineSpacing() * int(changes.count(QLatin1Char('\n')) + 1) + 2;
    painter->drawText(QRect(area.left(), area.top(), area.width(), changesHeight), Qt::AlignLeft | Qt::AlignTop, changes);
    const QRect line(area.left(), area.top() + changesHeight + 2, area.width(), QFontMetrics(option.font).height());
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString amount = index.data(RulePreviewRows::amountRole).toString();
    const int amountWidth = QFontMetrics(option.font).horizontalAdvance(amount);
    // The left text stops 12 pixels short of the amount and is elided to that width: in a line of
    // 600 with an amount of 80 it gets 508.
    painter->drawText(line.adjusted(0, 0, -amountWidth - 12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(option.font).elidedText(index.data(RulePreviewRows::lineRole).toString(), Qt::ElideRight,
                                                           line.width() - amountWidth - 12));
    painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter, amount);
    painter->setPen(option.palette.color(QPalette::Mid));
    // Drawn along the bottom of the full row, outside the padding, to divide it from the next.
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// Must add up to the same height as paint uses, or rows are cut off or overlap. With one newline,
// a caption spacing of 14 and a font height of 17 it gives 28 + 17 + 4 + 12 = 61; the 4 is the two
// gaps of 2 that paint leaves under the changes.
QSize RulePreviewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString changes = index.data(RulePreviewRows::changesRole).toString();
    const int lines = int(changes.count(QLatin1Char('\n')) + 1);
    // The row takes the list's width; only its height comes from the texts.
    return {1, QFontMetrics(captionFont(option.font)).lineSpacing() * lines + QFontMetrics(option.font).height() + 4 +
                   2 * rowPadding};
}

RulePreviewSheet::RulePreviewSheet(LibraryEnvironment& environment, Rule rule, QWidget* window)
    : Sheet(window, QStringLiteral("rulePreview")), environment_(environment), rule_(std::move(rule)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    title_ = styledLabel("", TextStyle::title2, this);
    column->addWidget(title_);
    overlap_ = styledLabel("", TextStyle::body, this);
    overlap_->setWordWrap(true);
    overlap_->setStyleSheet(QStringLiteral("color: #c93400;"));
    column->addWidget(overlap_);

    rows_ = new RulePreviewRows(this);
    list_ = new QListView(this);
    list_->setModel(rows_);
    list_->setItemDelegate(new RulePreviewDelegate(list_));
    // With uniform sizes the view would take one row's height for all, though the number of change
    // lines varies.
    list_->setUniformItemSizes(false);
    // Rows differ in height; batched layout keeps a long list of matches from measuring every
    // row before the sheet can paint.
    list_->setLayoutMode(QListView::Batched);
    // Rows are laid out 100 at a time with event handling in between, so 250 matches take three
    // rounds.
    list_->setBatchSize(100);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMinimumHeight(300);
    column->addWidget(list_, 1);

    failure_ = FormParts::failureLine(this);
    failure_->setWordWrap(true);
    column->addWidget(failure_);

    auto* bottom = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    apply_ = new QPushButton(QStringLiteral("Apply rule to these transactions"), this);
    apply_->setDefault(true);
    FormParts::makeProminent(apply_);
    connect(apply_, &QPushButton::clicked, this, [this] { applyRule(); });
    LibrarySteps::follow(apply_, environment_.storeSignals);
    bottom->addWidget(cancel_);
    bottom->addStretch(1);
    bottom->addWidget(apply_);
    column->addLayout(bottom);

    // The matches follow the library; they are worked out once per published library, never
    // per paint.
    connect(&environment_.storeSignals, &StoreSignals::dataRevisionChanged, this, [this] { recompute(); });
    // Fills the sheet before it opens; the signal comes only with a later publication.
    recompute();
    resize(680, 560);
}

void RulePreviewSheet::recompute() {
    const Store& store = environment_.store;
    // A signal that brings no new revision ends here, without matching again.
    if (shownRevision_ == store.dataRevision()) return;
    shownRevision_ = store.dataRevision();
    RecordList<Transaction> found = RulePreviewModel::matches(store.data(), rule_);
    // Counted while found still holds the rows; setRows below takes them away by move, so the
    // title reads its size first too.
    const std::size_t overlaps = RulePreviewModel::overlapCount(store.data(), rule_, found);
    title_->setText(qs(RulePreviewModel::title(found.size())));
    overlap_->setText(qs(RulePreviewModel::overlapLine(overlaps)));
    rows_->setRows(rule_, std::move(found), store.setup().currency);
}

bool RulePreviewSheet::applyRule() {
    Store& store = environment_.store;
    // While another step is running nothing is started, and the sheet stays as it is.
    if (LibrarySteps::running(store)) return false;
    std::unordered_set<UUID> ids;
    // The ids come from the rows on display, with no new matching at this point.
    for (const Transaction& row : rows_->rows()) ids.insert(row.id);
    // The change handed to the store captures this copy by value, so it does not reach back into
    // the sheet.
    const Rule rule = rule_;
    // The first function starts the bulk change and passes on the callback for its result. The
    // second receives that result: acceptance closes the sheet, while a refusal keeps it open with
    // the store's error, or a general sentence if the store gives none.
    const bool applied = LibrarySteps::start(
        this,
        [&](Store::Done done) {
            return store.bulk(ids, RulePreviewModel::applyAction(rule), [rule](Transaction& t) { RuleEngine::apply(rule, t); },
                              std::move(done));
        },
        [this](bool accepted) {
            if (accepted) accept();
            else FormParts::showFailure(failure_, environment_.store.error().value_or("The change could not be made."));
        });
    // A step still running after start returns gets a progress text with the number of
    // transactions; one that has already ended needs none.
    if (LibrarySteps::running(store))
        showStep(environment_.storeSignals, qs("Applying the rule to " + Text::integer(std::int64_t(ids.size())) + " transactions…"));
    return applied;
}

}  // namespace wexlet
