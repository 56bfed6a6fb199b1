/*
 * Groups a filtered set of transactions by merchant text and shows one painted card per group,
 * below a form that adds merchant aliases. The plain functions of MerchantsModel do the grouping,
 * build the card texts and change the library, while the Qt classes display and dispatch. A change
 * of the library's revision makes the view regroup in a background task, whose result replaces the
 * list model's contents; the delegate then reads those texts by role when it paints. Clicks come
 * back as a row number and a button, which the view turns into a bulk sheet or a new rule.
 * Painting, size hint and hit testing share one set of geometry constants, so these have to change
 * together.
 */
#include "transactions/MerchantView.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "kit/BrandTheme.hpp"
#include "kit/WindowContent.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Card geometry, in pixels inside the item's rectangle.
constexpr int cardGap = 6;  // above and below each card: 12 between two cards
constexpr int padding = 14;
// Stacked from the item's top: gap 6, padding 14, title 22, subtitle 18, gap 8, buttons 28, gap 8,
// chips 22, padding 14, gap 6, which makes 146 in all.
constexpr int titleHeight = 22;
constexpr int subtitleHeight = 18;
constexpr int rowGap = 8;
constexpr int buttonHeight = 28;
constexpr int chipHeight = 22;
constexpr int applyWidth = 118;
constexpr int ruleWidth = 104;

QRect cardOf(const QRect& item) { return item.adjusted(0, cardGap, 0, -cardGap); }
// The top edge shared by the totals, the evidence count and the two buttons: 14 + 22 + 18 + 8 = 62
// below the card's top. The chip row hangs from it too.
int moneyRowTop(const QRect& card) { return card.top() + padding + titleHeight + subtitleHeight + rowGap; }

}  // namespace

namespace MerchantsModel {

RecordList<Transaction> rows(const AppData& data, const TransactionFilter& filter) {
    return ContentModel::rows(data, filter, false, "date", true);
}

// Buckets the rows in one pass, sorts the buckets by merchant, then derives the card texts. The
// bucket order before the sort is that of first appearance.
std::vector<MerchantGroup> groups(const RecordList<Transaction>& rows) {
    std::vector<MerchantGroup> out;
    // Maps a merchant text to its index in `out`. An index stays valid when the vector grows,
    // where a pointer or reference would not; after the sort below the indexes no longer match.
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Transaction& t = rows[i];
        // A text already present keeps its old index, because emplace does not overwrite. For the
        // texts A, B, A the indexes are 0, 1, 0, and just the first two add a group.
        auto [slot, added] = at.emplace(t.merchant, out.size());
        if (added) out.push_back(MerchantGroup{t.merchant, {}});
        out[slot->second].rows.push_back(rows.pointer(i));
    }
    std::sort(out.begin(), out.end(),
              [](const MerchantGroup& a, const MerchantGroup& b) { return Text::plainLess(a.merchant, b.merchant); });
    // Has to wait until every row is in its group, since the four texts are computed from the
    // complete row list.
    for (MerchantGroup& group : out) {
        group.subtitle = subtitle(group);
        group.total = total(group);
        group.evidence = evidence(group);
        group.tags = tags(group);
    }
    return out;
}

// Finds both ends in one pass by comparing the day texts as strings, so it relies on Day::text
// giving texts that sort in date order. A group with a single row shows the same day twice; one
// without rows shows no days.
std::string subtitle(const MerchantGroup& group) {
    std::optional<std::string> earliest, latest;
    for (const Transaction& t : group.rows) {
        const std::string day = Day::text(t.source.date);
        if (!earliest || day < *earliest) earliest = day;
        if (!latest || day > *latest) latest = day;
    }
    return std::to_string(group.rows.size()) + " transactions • " + earliest.value_or("") + " – " + latest.value_or("");
}

std::string total(const MerchantGroup& group) {
    // Amounts in different currencies are never added up.
    std::map<std::string, std::int64_t> sums;
    // A row without a currency counts as AUD, so -1250 with no currency and -750 in AUD end as one
    // sum of -2000. Signs are kept, so a refund lowers what was spent. The ordered map makes the
    // text independent of the row order.
    for (const Transaction& t : group.rows) sums[t.currency.empty() ? "AUD" : t.currency] += t.source.amount;
    std::string out;
    for (const auto& [currency, cents] : sums) {
        if (!out.empty()) out += " · ";
        out += Money::currency(cents, currency);
    }
    return out;
}

std::string evidence(const MerchantGroup& group) {
    // Counts rows, not receipts: a transaction with three receipts adds one.
    const auto count = std::count_if(group.rows.begin(), group.rows.end(), [](const Transaction& t) { return !t.receiptIDs.empty(); });
    return std::to_string(count) + " with evidence";
}

std::vector<std::string> tags(const MerchantGroup& group) {
    std::set<std::string> distinct;
    for (const Transaction& t : group.rows) distinct.insert(t.tags.begin(), t.tags.end());
    std::vector<std::string> out(distinct.begin(), distinct.end());
    // The set removed the duplicates but orders by raw string comparison; the display order is
    // that of Text::plainLess, hence the second sort.
    std::sort(out.begin(), out.end(), Text::plainLess);
    return out;
}

// Checked both for the button's enabled state and again on saving, so the two cannot disagree.
bool canSaveAlias(const std::string& raw, const std::string& clean) { return !raw.empty() && !clean.empty(); }

// Runs inside a store step, so the new record and the renamed transactions belong to the same
// change.
void aliasChange(AppData& data, const std::string& raw, const std::string& clean) {
    Merchant merchant;
    merchant.name = clean;
    merchant.aliases = {raw};
    merchant.gst = GSTTreatment::review;
    data.merchants.push_back(merchant);
    // Tests the bank description rather than the merchant, so rows already renamed by an earlier
    // alias still match. The raw text "Acme 12" matches "ACME 12" but not "ACME 123". The
    // description itself stays as it was.
    data.transactions.modify_if([&](const Transaction& t) { return Text::caseInsensitiveEquals(t.source.description, raw); },
                                [&](Transaction& t) { t.merchant = clean; });
}

Rule ruleFor(const MerchantGroup& group) {
    Rule rule;
    rule.priority = std::nullopt;
    rule.name = group.merchant + " classification";
    rule.mode = "Suggested";
    rule.enabled = true;
    rule.conditions = {RuleCondition{"Merchant equals", group.merchant}};
    std::string tags;
    // front() needs at least one row; a group without rows gives a rule with no tags. Tags found
    // just on later rows are left out, unlike in the card's chips, which gather them from the
    // whole group.
    if (!group.rows.empty())
        for (const auto& tag : group.rows.front().tags) tags += (tags.empty() ? "" : ", ") + tag;
    rule.addTags = tags;
    return rule;
}

bool saveAliasStep(Store& store, const std::string& raw, const std::string& clean) {
    return store.perform(aliasAction, std::nullopt, false, true, [&](AppData& data) { aliasChange(data, raw, clean); });
}

bool createRuleStep(Store& store, const MerchantGroup& group) {
    const Rule rule = ruleFor(group);
    return store.perform(ruleAction, std::nullopt, false, true, [&](AppData& data) { data.rules.push_back(rule); });
}

}  // namespace MerchantsModel

// ---- Model and delegate -------------------------------------------------------------------

MerchantGroupsModel::MerchantGroupsModel(QObject* parent) : QAbstractListModel(parent) {}

// The swap has to happen between the two reset calls, so that attached views drop their old
// indexes before they ask for the new rows.
void MerchantGroupsModel::setGroups(std::vector<MerchantGroup> groups) {
    beginResetModel();
    groups_ = std::move(groups);
    endResetModel();
}

int MerchantGroupsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : static_cast<int>(groups_.size());
}

QVariant MerchantGroupsModel::data(const QModelIndex& index, int role) const {
    // A row past the end yields an empty value instead of reading outside the vector.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MerchantGroup& group = groups_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return qs(group.merchant);
        case subtitleRole: return qs(group.subtitle);
        case totalRole: return qs(group.total);
        case evidenceRole: return qs(group.evidence);
        case tagsRole: {
            QStringList names;
            for (const auto& tag : group.tags) names << qs(tag);
            return names;
        }
        default: return {};
    }
}

// Places the buttons from the right edge inwards. The + 1 is there because QRect::right() is the
// last pixel inside, not the one after it. For an item 600 wide at x = 0, the last usable pixel is
// 585, so the rule button covers 482 to 585 and the apply button 356 to 473, 8 pixels apart.
QRect MerchantCardDelegate::buttonRect(const QRect& item, Button button) {
    const QRect card = cardOf(item);
    const int top = moneyRowTop(card);
    const int right = card.right() - padding;
    if (button == Button::createRule) return {right - ruleWidth + 1, top, ruleWidth, buttonHeight};
    return {right - ruleWidth - rowGap - applyWidth + 1, top, applyWidth, buttonHeight};
}

QSize MerchantCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The list gives each card the viewport's width; asking for more would only grow it.
    const int height = 2 * cardGap + 2 * padding + titleHeight + subtitleHeight + rowGap + buttonHeight + rowGap + chipHeight;
    // The index plays no part in the result, so all cards have the same height; the list's uniform
    // item sizes depend on that.
    return {applyWidth + ruleWidth + 2 * padding + rowGap, height};
}

// Draws top to bottom from the texts made with the group. Nothing is computed from transactions
// here, which keeps scrolling cheap.
void MerchantCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardOf(option.rect);
    const QPalette& palette = option.palette;
    fillRounded(*painter, card, 10, BrandTheme::surface(), BrandTheme::withOpacity(QColor(Qt::gray), 0.25));
    const QRect inner = card.adjusted(padding, padding, -padding, -padding);

    painter->setPen(palette.color(QPalette::Text));
    QFont title = styledFont(TextStyle::headline, QFont::Bold);
    painter->setFont(title);
    const QString merchant = QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, inner.width());
    painter->drawText(QRect(inner.left(), inner.top(), inner.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, merchant);
    QFont caption = styledFont(TextStyle::caption);
    painter->setFont(caption);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(inner.left(), inner.top() + titleHeight, inner.width(), subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(MerchantGroupsModel::subtitleRole).toString());

    // The money row: the totals and the evidence count left of the two buttons.
    const int top = moneyRowTop(card);
    const QRect apply = buttonRect(option.rect, Button::applyToAll);
    const int textWidth = apply.left() - rowGap - inner.left();
    QFont money = styledFont(TextStyle::title3, QFont::Bold);
    const QFontMetrics moneyMetrics(money);
    // The total gets at most two thirds of the room left of the buttons, so a long list of
    // currencies cannot push out the evidence count. With 334 pixels of room it is cut at 222,
    // which leaves 100 for the evidence after the 12 pixel gap.
    const QString total = moneyMetrics.elidedText(index.data(MerchantGroupsModel::totalRole).toString(), Qt::ElideRight,
                                                  std::max(0, textWidth * 2 / 3));
    painter->setFont(money);
    painter->setPen(palette.color(QPalette::Text));
    const QRect totalRect(inner.left(), top, moneyMetrics.horizontalAdvance(total), buttonHeight);
    painter->drawText(totalRect, Qt::AlignLeft | Qt::AlignVCenter, total);
    painter->setFont(styledFont(TextStyle::body));
    painter->setPen(palette.color(QPalette::PlaceholderText));
    const QRect evidenceRect(totalRect.right() + 12, top, std::max(0, textWidth - totalRect.width() - 12), buttonHeight);
    painter->drawText(evidenceRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font()).elidedText(index.data(MerchantGroupsModel::evidenceRole).toString(),
                                                               Qt::ElideRight, evidenceRect.width()));
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    const std::pair<Button, QString> buttons[] = {{Button::applyToAll, QString::fromUtf8(MerchantsModel::applyToAll)},
                                                  {Button::createRule, QString::fromUtf8(MerchantsModel::createRule)}};
    // The buttons are pictures drawn by the widget's style, with no focus or pressed state;
    // without a widget in the option they are not drawn. Clicks on them are recognised in
    // editorEvent.
    for (const auto& [button, text] : buttons) {
        QStyleOptionButton look;
        look.rect = buttonRect(option.rect, button);
        look.text = text;
        look.state = QStyle::State_Enabled | QStyle::State_Raised;
        look.palette = palette;
        if (style) style->drawControl(QStyle::CE_PushButton, &look, painter, widget);
    }

    // The tag chips: as many as keep a few letters, long ones cut at their end, and a "+N"
    // chip counting the ones that do not fit (never dropped without a word).
    QFont chipFont = styledFont(TextStyle::caption, QFont::DemiBold);
    painter->setFont(chipFont);
    const QFontMetrics chipMetrics(chipFont);
    const QVariantList tags = index.data(MerchantGroupsModel::tagsRole).toList();
    std::vector<int> natural;
    // The 16 is 8 pixels on either side of the text, and is taken off again when the text is
    // elided below.
    for (const QVariant& value : tags) natural.push_back(chipMetrics.horizontalAdvance(value.toString()) + 16);
    const int least = chipMetrics.horizontalAdvance(QStringLiteral("Mmm…")) + 16;
    // The first try uses the full width; just when some tags are left over is it repeated with
    // room set aside for the counter chip.
    std::vector<int> widths = chipWidths(natural, inner.width(), least, 6);
    QString more;
    if (widths.size() < natural.size()) {
        // Measured with the total number of tags, because the number left over is not known yet
        // and cannot have more digits. With 12 tags of which 9 fit, room is kept for "+12" and the
        // chip reads "+3".
        const int counter = chipMetrics.horizontalAdvance(QStringLiteral("+") + QString::number(natural.size())) + 16;
        widths = chipWidths(natural, inner.width() - counter - 6, least, 6);
        more = QStringLiteral("+") + QString::number(natural.size() - widths.size());
    }
    int x = inner.left();
    const int chipTop = top + buttonHeight + rowGap;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const QRect chip(x, chipTop, widths[i], chipHeight);
        fillRounded(*painter, chip, chipHeight / 2.0, BrandTheme::withOpacity(BrandTheme::accent(), 0.16));
        painter->setPen(BrandTheme::accent());
        painter->drawText(chip, Qt::AlignCenter, chipMetrics.elidedText(tags[int(i)].toString(), Qt::ElideRight, widths[i] - 16));
        x += widths[i] + 6;
    }
    // x now stands one gap after the last tag chip, where the room was set aside.
    if (!more.isEmpty()) {
        const QRect chip(x, chipTop, chipMetrics.horizontalAdvance(more) + 16, chipHeight);
        fillRounded(*painter, chip, chipHeight / 2.0, BrandTheme::withOpacity(palette.color(QPalette::PlaceholderText), 0.16));
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(chip, Qt::AlignCenter, more);
    }
    painter->restore();
}

// Hit tests with the same buttonRect that paint uses, so the clickable area is exactly the drawn
// one. Returning true marks the release as handled; other events go on to the base class.
bool MerchantCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            for (Button button : {Button::applyToAll, Button::createRule})
                if (buttonRect(option.rect, button).contains(mouse->position().toPoint())) {
                    emit pressed(index.row(), button);
                    return true;
                }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- Page ---------------------------------------------------------------------------------

MerchantView::MerchantView(LibraryEnvironment& environment, TransactionFilter filter, QWidget* parent)
    : QWidget(parent), environment_(environment), filter_(std::move(filter)), grouping_(this, environment.store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 12, 22, 12);
    column->setSpacing(12);

    auto* panel = new Panel(MerchantsModel::panelTitle, MerchantsModel::panelSubtitle, this);
    auto* form = new QHBoxLayout;
    raw_ = new QLineEdit(panel);
    raw_->setPlaceholderText(QString::fromUtf8(MerchantsModel::rawPlaceholder));
    raw_->setAccessibleName(raw_->placeholderText());
    clean_ = new QLineEdit(panel);
    clean_->setPlaceholderText(QString::fromUtf8(MerchantsModel::cleanPlaceholder));
    clean_->setAccessibleName(clean_->placeholderText());
    save_ = new QPushButton(literal(MerchantsModel::saveAlias), panel);
    form->addWidget(raw_, 1);
    form->addWidget(clean_, 1);
    form->addWidget(save_);
    panel->content()->addLayout(form);
    column->addWidget(panel);

    model_ = new MerchantGroupsModel(this);
    delegate_ = new MerchantCardDelegate(this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    list_->setAccessibleName(QStringLiteral("Merchants"));
    list_->viewport()->setAutoFillBackground(false);
    column->addWidget(list_, 1);

    // Runs on each edit of either field, and once directly below, so the button starts disabled
    // while both fields are empty.
    const auto enable = [this] { save_->setEnabled(MerchantsModel::canSaveAlias(raw_->text().toStdString(), clean_->text().toStdString())); };
    connect(raw_, &QLineEdit::textChanged, this, enable);
    connect(clean_, &QLineEdit::textChanged, this, enable);
    enable();
    connect(save_, &QPushButton::clicked, this, &MerchantView::saveAlias);
    connect(delegate_, &MerchantCardDelegate::pressed, this, [this](int row, MerchantCardDelegate::Button button) {
        if (button == MerchantCardDelegate::Button::applyToAll)
            applyToAll(static_cast<std::size_t>(row));
        else
            createRule(static_cast<std::size_t>(row));
    });
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &MerchantView::refresh);
    // The first load: revision_ starts at -1, so the check in refresh does not take the page for
    // up to date.
    refresh();
}

void MerchantView::refresh() {
    // The groups are cached per library revision; the page's filter is fixed while it shows.
    const Store& store = environment_.store;
    if (store.dataRevision() == revision_) return;
    // Recorded before the task starts, so further signals for the same revision do not start the
    // grouping again while it runs.
    revision_ = store.dataRevision();
    // The filter is copied into the task, which therefore does not touch the view's member while
    // it runs. The cards of the previous revision stay in the model until the result arrives.
    grouping_.start([filter = filter_](const AppData& data) { return MerchantsModel::groups(MerchantsModel::rows(data, filter)); },
                    [this](std::vector<MerchantGroup>& groups) { model_->setGroups(std::move(groups)); });
}

void MerchantView::saveAlias() {
    const std::string raw = raw_->text().toStdString();
    const std::string clean = clean_->text().toStdString();
    if (!MerchantsModel::canSaveAlias(raw, clean)) return;
    // A refused alias keeps what was typed; the window's alert shows why.
    if (!MerchantsModel::saveAliasStep(environment_.store, raw, clean)) return;
    // Clearing also fires textChanged, which disables the save button again.
    raw_->clear();
    clean_->clear();
}

void MerchantView::applyToAll(std::size_t group) {
    // Ignores a row that no longer exists, and a second click while a bulk sheet is still there.
    // bulk_ is a QPointer, so it becomes null by itself once the sheet is deleted.
    if (group >= model_->groups().size() || bulk_) return;
    // The ids are collected up front, so the sheet's selection does not depend on groups that a
    // later refresh may replace.
    std::set<UUID> ids;
    for (const Transaction& t : model_->groups()[group].rows) ids.insert(t.id);
    Sheet* sheet = environment_.screens.bulk(window(), ids);
    bulk_ = sheet;
    // Deletion on finish is also what clears bulk_ and lets the next sheet open.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->open();
}

void MerchantView::createRule(std::size_t group) {
    if (group >= model_->groups().size()) return;
    // A copy rather than a reference, so the group stays valid even if the model's groups are
    // replaced while the step runs.
    const MerchantGroup chosen = model_->groups()[group];
    MerchantsModel::createRuleStep(environment_.store, chosen);
}

}  // namespace wexlet
