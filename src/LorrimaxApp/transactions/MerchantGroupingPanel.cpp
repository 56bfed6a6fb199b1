/*
 * Groups the transactions still awaiting a tag by merchant, either by a name prefix or by a typed
 * search, and shows each group as a card to select, tag or ignore. The host passes rows through
 * setRows, and render then reads the preferences, asks MerchantGroupCache for the groups and
 * rebuilds the cards only when the cache computed something new. Whether the panel is shown, its
 * expansion and the prefix length live in preferences, so the button handlers write there and call
 * render. Ignored transactions live in the store's workflow data. Cards are built in batches as
 * scrolling nears their end, and contentChanged tells the host that the content may have changed.
 */
#include "transactions/MerchantGroupingPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/AppPreferences.hpp"
#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace MerchantPanelModel {

std::string headerDetail(bool searching, std::int64_t prefixLength) {
    return searching ? "Merchant search · awaiting review"
                     : "First " + std::to_string(prefixLength) + " characters · awaiting review";
}

std::string stepperLabel(std::int64_t prefixLength) {
    return "Group by first " + std::to_string(prefixLength) + " merchant characters";
}

std::string countLine(std::size_t matching, std::size_t awaiting) {
    return std::to_string(matching) + " matching transactions · " + std::to_string(awaiting) +
           " untagged and not ignored · within current dates and filters";
}

std::string note(bool searching) {
    return searching ? "Search matches merchant names and original descriptions, regardless of prefix. Actions apply to "
                       "the untagged matches shown below."
                     : "Suggestions only—different businesses can share the same prefix. Check the merchant names "
                       "before tagging a group.";
}

std::string emptyText(bool searching) {
    return searching ? "No untagged, unignored matches to act on. Clear the search to return to prefix groups."
                     : "No merchant groups left to review in this view. Individual transactions may still remain below.";
}

// A search has its typed text as title. Otherwise the title is the part of the group id before the
// first '|', so "ABC|x" gives "ABC". An id without '|' is used whole, because find then returns
// npos and substr takes everything.
std::string cardTitle(const MerchantPrefixGroup& group, bool searching, const std::string& search) {
    if (searching) return search;
    return group.id.substr(0, group.id.find('|'));
}

// The set removes repeats and sorts by byte value, so rows named Bee, Ant and Bee give "Ant, Bee"
// with the separator ", ". The cards call this twice, with commas for the label and with line
// breaks for its tooltip.
std::string merchantNames(const MerchantPrefixGroup& group, const std::string& separator) {
    std::set<std::string> names;
    for (const Transaction& t : group.rows) names.insert(t.merchant);
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

// The group's first row stands for the whole group. "Unassigned" covers three cases: no rows, a
// first row without an owner, and an owner ID that the workflow no longer lists.
std::string ownerName(const MerchantPrefixGroup& group, const WorkflowData& workflow) {
    if (group.rows.empty() || !group.rows.front().ownerID) return "Unassigned";
    for (const auto& owner : workflow.owners)
        if (owner.id == *group.rows.front().ownerID) return owner.name;
    return "Unassigned";
}

// Amounts are added as integers and formatted once, so 500, 250 and -100 make 650 with no rounding
// in between. The currency comes from the first row, and an empty group falls back to AUD with a
// sum of 0.
std::string amountLine(const MerchantPrefixGroup& group) {
    std::int64_t sum = 0;
    for (const Transaction& t : group.rows) sum += t.source.amount;
    const std::string currency = group.rows.empty() ? std::string("AUD") : group.rows.front().currency.str();
    return std::to_string(group.rows.size()) + " remaining · " + Money::currency(sum, currency);
}

std::string selectTitle(const MerchantPrefixGroup& group) { return "Select " + std::to_string(group.rows.size()); }

// Merges two ID lists without duplicates and sorts them by text, so the same set of IDs gives the
// same list whatever order they arrived in. Stored {B, A} with new {A, C} becomes {A, B, C}. A
// missing stored list counts as empty.
std::vector<UUID> ignoredUnion(const std::optional<std::vector<UUID>>& stored, const std::vector<UUID>& ids) {
    std::vector<std::pair<std::string, UUID>> byText;
    std::unordered_set<UUID> seen;
    const auto add = [&](const UUID& id) {
        // insert reports whether the ID is new, so a repeat is skipped here. The text is kept
        // beside the ID so that sorting does not format it again at each comparison.
        if (seen.insert(id).second) byText.emplace_back(id.text(), id);
    };
    if (stored)
        for (const UUID& id : *stored) add(id);
    for (const UUID& id : ids) add(id);
    std::sort(byText.begin(), byText.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UUID> out;
    out.reserve(byText.size());
    for (const auto& entry : byText) out.push_back(entry.second);
    return out;
}

// Ignoring is recorded per transaction, not per group or prefix: the IDs of the rows in the group
// now are added to the stored list. A later transaction of the same merchant has a new ID and can
// therefore be suggested again.
bool ignore(Store& store, const MerchantPrefixGroup& group) {
    std::vector<UUID> ids;
    for (const Transaction& t : group.rows) ids.push_back(t.id);
    return store.changeWorkflow("Ignore merchant suggestion", [&](WorkflowData& workflow) {
        workflow.ignoredMerchantSuggestionIDs = ignoredUnion(workflow.ignoredMerchantSuggestionIDs, ids);
    });
}

// Stores an empty list rather than clearing the optional. Both count as nothing ignored when
// grouping, and render hides the restore button for either.
bool restore(Store& store) {
    return store.changeWorkflow("Restore ignored merchant suggestions",
                                [](WorkflowData& workflow) { workflow.ignoredMerchantSuggestionIDs = std::vector<UUID>{}; });
}

}  // namespace MerchantPanelModel

// The returned reference points into the cache and its content is replaced by the next
// computation, so callers copy what they keep. Rows are compared by rowsGeneration alone: a caller
// that changes the rows must pass a new generation, or it gets the old groups back.
const MerchantGroupCache::Result& MerchantGroupCache::groups(const RecordList<Transaction>& rows, std::uint64_t rowsGeneration,
                                                             const AppData& data, const std::string& search,
                                                             std::int64_t prefixLength) {
    const auto& ignored = data.workflowOrDefault().ignoredMerchantSuggestionIDs;
    const bool searching = !Text::trim(search).empty();
    // Inputs that do not matter in the current mode are set to fixed values. While searching, the
    // prefix is 0, so a different length causes no new computation. Text of spaces alone counts as
    // no search and becomes an empty string, so typing a space into an empty field still hits the
    // cache.
    Key key{rowsGeneration, ignored, searching ? search : std::string(), searching ? 0 : prefixLength};
    if (key_ && *key_ == key) return result_;
    std::unordered_set<UUID> ignoring;
    if (ignored) ignoring.insert(ignored->begin(), ignored->end());
    // Clears the counts as well as the groups. The prefix branch sets neither matching nor
    // awaiting, so without this they would keep the numbers of an earlier search.
    result_ = {};
    if (searching) {
        result_.groups = MerchantGrouping::searchSuggestions(rows, search, ignoring);
        // matching is counted without the ignored set, while awaiting below adds up just the rows
        // that made it into the suggested groups. The two numbers can therefore differ.
        result_.matching = MerchantGrouping::matching(rows, search).size();
        for (const auto& group : result_.groups) result_.awaiting += group.rows.size();
    } else {
        result_.groups = MerchantGrouping::suggestions(rows, ignoring, prefixLength);
    }
    key_ = std::move(key);
    // This counter is how the panel tells a fresh result from a cached one; it must rise with each
    // computation, or the old cards would stay on screen.
    ++computations_;
    return result_;
}

namespace {

// Batch size for building cards: 30 groups are built as 12, then 24, then all 30.
constexpr std::size_t cardBatch = 12;

// A rounded card on the standard background.
class GroupCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillRounded(painter, QRectF(rect()), 8, palette().color(QPalette::Base));
    }
};

QPushButton* captionButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(styledFont(TextStyle::caption));
    return button;
}

}  // namespace

// Builds the widgets once and leaves their texts and visibility to render, which first runs from
// setRows or the first show event. The environment is held by reference and must outlive the
// panel.
MerchantGroupingPanel::MerchantGroupingPanel(LibraryEnvironment& environment, Action select, Action tagGroup, QWidget* parent)
    : QFrame(parent), environment_(environment), select_(std::move(select)), tagGroup_(std::move(tagGroup)) {
    setAccessibleName(QStringLiteral("Suggested merchant groups"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    AppPreferences& preferences = environment_.preferences;

    show_ = captionButton(QStringLiteral("Show suggested merchant groups"), this);
    // The captured reference is bound to the preferences object inside the environment, not to a
    // local of the constructor, so it stays valid after the constructor returns. Both flags are
    // set, so the panel reopens expanded even if it was collapsed when closed.
    connect(show_, &QPushButton::clicked, this, [this, &preferences] {
        preferences.setFlag(PreferenceKeys::showMerchantGroups.key, true);
        preferences.setFlag(PreferenceKeys::expandMerchantGroups.key, true);
        render();
    });
    column->addWidget(show_, 0, Qt::AlignLeft);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    title_ = new QToolButton(header_);
    title_->setAutoRaise(true);
    title_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title_->setText(QStringLiteral("Suggested merchant groups"));
    title_->setFont(styledFont(TextStyle::headline, QFont::DemiBold));
    detail_ = styledLabel("", TextStyle::caption, header_);
    detail_->setWordWrap(false);
    makeSecondary(detail_);
    toggle_ = new QPushButton(header_);
    close_ = new QToolButton(header_);
    close_->setAutoRaise(true);
    close_->setFixedSize(24, 24);
    close_->setIcon(QIcon(SymbolIcons::pixmap("xmark", 14, palette().color(QPalette::WindowText), 2.0)));
    close_->setAccessibleName(QStringLiteral("Close suggested merchant groups"));
    const auto flipExpanded = [this, &preferences] {
        preferences.setFlag(PreferenceKeys::expandMerchantGroups.key, !PreferenceKeys::expandMerchantGroups.read(preferences));
        render();
    };
    connect(title_, &QToolButton::clicked, this, flipExpanded);
    connect(toggle_, &QPushButton::clicked, this, flipExpanded);
    connect(close_, &QToolButton::clicked, this, [this, &preferences] {
        preferences.setFlag(PreferenceKeys::showMerchantGroups.key, false);
        render();
    });
    headerRow->addWidget(title_);
    headerRow->addWidget(detail_);
    headerRow->addStretch(1);
    headerRow->addWidget(toggle_);
    headerRow->addWidget(close_);
    column->addWidget(header_);

    list_ = new QWidget(this);
    auto* listColumn = new QVBoxLayout(list_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(list_);
    search_->setPlaceholderText(QStringLiteral("Search a merchant to group… e.g. mcdonalds"));
    search_->setAccessibleName(QStringLiteral("Search a merchant to group"));
    search_->setMaximumWidth(380);
    clearSearch_ = new QPushButton(QStringLiteral("Clear search"), list_);
    // Each edit renders, and Clear search arrives here too, because clearing the field emits
    // textChanged. No separate handler is needed to return to prefix groups.
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(clearSearch_, &QPushButton::clicked, search_, &QLineEdit::clear);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(clearSearch_);
    searchRow->addStretch(0);
    listColumn->addLayout(searchRow);
    count_ = styledLabel("", TextStyle::caption, list_);
    makeSecondary(count_);
    listColumn->addWidget(count_);
    restore_ = captionButton(QStringLiteral("Restore ignored suggestions"), list_);
    // This only edits the workflow. The ignored list is part of the cache key, so the next render
    // computes the groups anew even if the rows kept their generation.
    connect(restore_, &QPushButton::clicked, this, [this] { MerchantPanelModel::restore(environment_.store); });
    listColumn->addWidget(restore_, 0, Qt::AlignLeft);
    auto* stepperRow = new QHBoxLayout;
    stepperLabel_ = styledLabel("", TextStyle::caption, list_);
    stepperLabel_->setWordWrap(false);
    stepper_ = new QSpinBox(list_);
    stepper_->setRange(1, 20);
    stepper_->setFont(styledFont(TextStyle::caption));
    connect(stepper_, &QSpinBox::valueChanged, this, [this, &preferences](int value) {
        // A value equal to the stored one needs neither a write nor another render.
        if (value == PreferenceKeys::merchantPrefixLength.read(preferences)) return;
        preferences.setInteger(PreferenceKeys::merchantPrefixLength.key, value);
        render();
    });
    stepperRow->addWidget(stepperLabel_);
    stepperRow->addWidget(stepper_);
    stepperRow->addStretch(1);
    listColumn->addLayout(stepperRow);
    note_ = styledLabel("", TextStyle::caption, list_);
    makeSecondary(note_);
    note_->setWordWrap(true);
    listColumn->addWidget(note_);

    // The cards scroll in an area of their own, so the search field and the filter bar
    // below the panel stay in view however many groups there are.
    cardsScroll_ = new QScrollArea(list_);
    cardsScroll_->setAccessibleName(QStringLiteral("Suggested merchant group cards"));
    cardsScroll_->setFrameShape(QFrame::NoFrame);
    cardsScroll_->setWidgetResizable(true);
    cardsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardsScroll_->viewport()->setAutoFillBackground(false);
    cardsHolder_ = new QWidget(cardsScroll_);
    cardsHolder_->setAutoFillBackground(false);
    cardsColumn_ = new QVBoxLayout(cardsHolder_);
    cardsColumn_->setContentsMargins(0, 0, 0, 0);
    cardsColumn_->setSpacing(8);
    // The stretch must stay the last item: it takes up spare height so the cards gather at the
    // top, and addCards inserts just before it.
    cardsColumn_->addStretch(1);
    cardsScroll_->setWidget(cardsHolder_);
    connect(cardsScroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &MerchantGroupingPanel::revealCards);
    // A range change matters as well as a scroll. When the content or the area changes size
    // without any scrolling, more cards may be needed to fill the view.
    connect(cardsScroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MerchantGroupingPanel::revealCards);
    // No cards exist yet, so this only sets the height and scroll bar policy, and the revealCards
    // call inside returns at once.
    setCardsRoom(MerchantPanelModel::cardsAreaMost);
    listColumn->addWidget(cardsScroll_);
    empty_ = styledLabel("", TextStyle::caption, list_);
    makeSecondary(empty_);
    empty_->setWordWrap(true);
    listColumn->addWidget(empty_);
    column->addWidget(list_);
}

// The rows are kept as a pointer, not copied, so they must stay alive until the next setRows. A
// null pointer is accepted, and render then stops after the header.
void MerchantGroupingPanel::setRows(const RecordList<Transaction>* rows, std::uint64_t generation, std::int64_t importCount) {
    rows_ = rows;
    generation_ = generation;
    // While the panel is not visible, the import count is only remembered. The first show event
    // compares it with the saved count, so an import made before the panel appeared can still open
    // it.
    if (isVisible()) followImports(importCount, false);
    else importCount_ = importCount;
    render();
}

void MerchantGroupingPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Only the first show catches up with imports. Later ones, such as returning to the page, must
    // not reopen a panel the user has closed.
    if (!seen_) {
        seen_ = true;
        followImports(importCount_, true);
        render();
    }
}

// Compares the new import count with an earlier one and opens the panel when opensAfterImport says
// so. On appearing, the earlier count is the saved preference, which lasts between runs;
// afterwards it is importCount_. With 3 saved and 4 passed at first show, the test gets (3, 4).
void MerchantGroupingPanel::followImports(std::int64_t importCount, bool appearing) {
    AppPreferences& preferences = environment_.preferences;
    if (!appearing && importCount == importCount_) return;
    // On appearing the panel compares with the count it last saw; later, with the old value.
    const std::int64_t before = appearing ? PreferenceKeys::merchantGroupsLastImportCount.read(preferences) : importCount_;
    importCount_ = importCount;
    // A negative count is remembered but neither opens the panel nor overwrites the saved count.
    if (importCount < 0) return;
    if (MerchantPanelModel::opensAfterImport(before, importCount)) {
        preferences.setFlag(PreferenceKeys::showMerchantGroups.key, true);
        preferences.setFlag(PreferenceKeys::expandMerchantGroups.key, true);
    }
    if (PreferenceKeys::merchantGroupsLastImportCount.read(preferences) != importCount)
        preferences.setInteger(PreferenceKeys::merchantGroupsLastImportCount.key, importCount);
}

bool MerchantGroupingPanel::searching() const { return !Text::trim(search_->text().toStdString()).empty(); }

// Brings the widgets in line with the preferences, search text and rows. It can be called at any
// time and as often as needed, since an unchanged result leaves the cards and their scroll
// position alone.
void MerchantGroupingPanel::render() {
    AppPreferences& preferences = environment_.preferences;
    const bool shown = PreferenceKeys::showMerchantGroups.read(preferences);
    const bool expanded = PreferenceKeys::expandMerchantGroups.read(preferences);
    // The stored number may lie outside the stepper's range, so it is clamped before it reaches
    // the grouping or the labels.
    const std::int64_t prefix = std::clamp<std::int64_t>(PreferenceKeys::merchantPrefixLength.read(preferences), 1, 20);
    const bool searchMode = searching();
    show_->setVisible(!shown);
    header_->setVisible(shown);
    list_->setVisible(shown && expanded);
    detail_->setText(qs(MerchantPanelModel::headerDetail(searchMode, prefix)));
    title_->setIcon(QIcon(SymbolIcons::pixmap(expanded ? "chevron.down" : "chevron.right", 14,
                                              palette().color(QPalette::WindowText), 2.0)));
    toggle_->setText(expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    // A closed or collapsed panel skips the grouping work. The cards may then be out of date, but
    // they are hidden, and the computation check below catches up on the next open render.
    if (!(shown && expanded) || !rows_) {
        emit contentChanged();
        return;
    }

    const AppData& data = environment_.store.data();
    const std::string search = search_->text().toStdString();
    const auto& result = cache_.groups(*rows_, generation_, data, search, prefix);
    clearSearch_->setVisible(searchMode);
    count_->setVisible(searchMode);
    count_->setText(qs(MerchantPanelModel::countLine(result.matching, result.awaiting)));
    const auto& ignored = data.workflowOrDefault().ignoredMerchantSuggestionIDs;
    restore_->setVisible(ignored && !ignored->empty());
    stepperLabel_->setVisible(!searchMode);
    stepper_->setVisible(!searchMode);
    stepperLabel_->setText(qs(MerchantPanelModel::stepperLabel(prefix)));
    {
        // Without the blocker, setValue could re-enter render through the stepper's handler. A
        // stored 25 is clamped to 20 here; the handler would see 20 differ from 25, save it and
        // render again in the middle of this one.
        const QSignalBlocker quiet(stepper_);
        stepper_->setValue(static_cast<int>(prefix));
    }
    note_->setText(qs(MerchantPanelModel::note(searchMode)));
    empty_->setText(qs(MerchantPanelModel::emptyText(searchMode)));
    empty_->setVisible(result.groups.empty());
    // Must come before rebuildCards, because revealCards does nothing while the scroll area is
    // hidden.
    cardsScroll_->setVisible(!result.groups.empty());
    if (cardsComputation_ != cache_.computations()) {
        cardsComputation_ = cache_.computations();
        // A copy, because the cards refer to groups_ by index for as long as they exist, while the
        // cache's own result may be replaced.
        groups_ = result.groups;
        rebuildCards();
    }
    emit contentChanged();
}

void MerchantGroupingPanel::rebuildCards() {
    for (QWidget* card : cards_) {
        // Hidden at once so the column's size hint stops counting it, but deleted only from the
        // event loop. A card whose button is still delivering a click is thus not destroyed during
        // that click.
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    addCards(cardBatch);
    // The first batch may be too short to fill the view, and then another follows straight away.
    revealCards();
}

// Names the outer page that scrolls the cards when they show in full. It must not be null, and the
// panel must lie inside its viewport, since revealCards maps positions to that viewport.
void MerchantGroupingPanel::scrollsWithin(QScrollArea* page) {
    page_ = page;
    connect(page->verticalScrollBar(), &QScrollBar::valueChanged, this, &MerchantGroupingPanel::revealCards);
    connect(page->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MerchantGroupingPanel::revealCards);
}

// A height gives the cards a scroll area of their own, capped at cardsAreaMost. No height shows
// the built cards in full and leaves scrolling to the page.
void MerchantGroupingPanel::setCardsRoom(std::optional<int> height) {
    cardsRoom_ = height;
    if (height) {
        cardsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        cardsScroll_->setFixedHeight(std::min(*height, MerchantPanelModel::cardsAreaMost));
    } else {
        cardsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Back to the top before the bar is gone for good, since a leftover offset would cut off
        // the first cards with no bar to return to them.
        cardsScroll_->verticalScrollBar()->setValue(0);
        cardsScroll_->setFixedHeight(cardsHeight());
    }
    revealCards();
}

// The height the built cards need, not that of all groups, so it grows with each batch. With no
// cards the result is 0, whatever the layout's own hint says.
int MerchantGroupingPanel::cardsHeight() const {
    const QSize hint = cardsColumn_->sizeHint();
    return cards_.empty() ? 0 : hint.height();
}

int MerchantGroupingPanel::firstCardHeight() const { return cards_.empty() ? 0 : cards_.front()->sizeHint().height(); }

bool MerchantGroupingPanel::cardsShown() const { return listShown() && !cardsScroll_->isHidden() && !cards_.empty(); }

void MerchantGroupingPanel::revealCards() {
    // Cards are built as their scrolling part nears them: a batch more once the last one
    // built comes within 40 px of that part's view (the cards' own area, or the page area
    // while they show in full).
    QScrollArea* scrolling = cardsRoom_ ? cardsScroll_ : page_;
    // With every group built, or with no page set in full mode, there is nothing to add. The null
    // check also protects the use of page_ below.
    if (!scrolling || cards_.empty() || cards_.size() >= groups_.size() || cardsScroll_->isHidden()) return;
    // The cards' heights from their column, not their geometry: cards just added are placed
    // at the next layout pass.
    const int top = cardsRoom_ ? -cardsScroll_->verticalScrollBar()->value()
                               : cardsScroll_->mapTo(page_->viewport(), QPoint(0, 0)).y();
    // With 900 px of cards in a 300 px area scrolled by 560, top is -560 and the cards end at 340,
    // which is within 300 + 40, so a batch is added. Scrolled by 559 they end at 341 and nothing
    // happens.
    if (top + cardsHeight() <= scrolling->viewport()->height() + 40) addCards(cards_.size() + cardBatch);
}

// upTo is the total number of cards wanted, not how many to add. cards_ and groups_ run in step,
// so the number of cards built is also the index of the next group, and a target beyond the last
// group is cut to the group count.
void MerchantGroupingPanel::addCards(std::size_t upTo) {
    const bool searchMode = searching();
    const std::string search = search_->text().toStdString();
    const WorkflowData& workflow = environment_.store.data().workflowOrDefault();
    while (cards_.size() < std::min(upTo, groups_.size())) {
        const MerchantPrefixGroup& group = groups_[cards_.size()];
        std::set<UUID> ids;
        for (const Transaction& t : group.rows) ids.insert(t.id);
        auto* card = new GroupCard(cardsHolder_);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(6);
        auto* titleRow = new QHBoxLayout;
        QLabel* title = nameLabel(MerchantPanelModel::cardTitle(group, searchMode, search), TextStyle::body, card, 1,
                                  QFont::Bold);
        title->setToolTip(title->text());
        // The fixed width lines up the merchant names across cards. A title that does not fit can
        // be read in its tooltip.
        title->setFixedWidth(90);
        title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        QLabel* names = nameLabel(MerchantPanelModel::merchantNames(group, ", "), TextStyle::body, card, 1);
        names->setToolTip(qs(MerchantPanelModel::merchantNames(group, "\n")));
        // The owner's name takes a part of the row, never the room of the merchant names.
        QLabel* owner = nameLabel(MerchantPanelModel::ownerName(group, workflow), TextStyle::caption, card, 1);
        owner->setMaximumWidth(180);
        owner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        makeSecondary(owner);
        titleRow->addWidget(title);
        titleRow->addWidget(names, 1);
        titleRow->addWidget(owner);
        column->addLayout(titleRow);
        auto* actionRow = new QHBoxLayout;
        QLabel* amount = styledLabel(MerchantPanelModel::amountLine(group), TextStyle::caption, card);
        amount->setWordWrap(false);
        actionRow->addWidget(amount);
        actionRow->addStretch(1);
        auto* selectButton = new QPushButton(qs(MerchantPanelModel::selectTitle(group)), card);
        auto* tagButton = new QPushButton(QStringLiteral("Tag group…"), card);
        auto* ignoreButton = new QPushButton(QStringLiteral("Ignore"), card);
        ignoreButton->setToolTip(
            QStringLiteral("Hide this suggestion. Transactions stay unchanged; new imports can be suggested again."));
        // The ID set is captured by value, so the button acts on the transactions its card was
        // built from and does not depend on groups_.
        connect(selectButton, &QPushButton::clicked, this, [this, ids] { select_(ids); });
        connect(tagButton, &QPushButton::clicked, this, [this, ids] { tagGroup_(ids); });
        const std::size_t index = cards_.size();
        connect(ignoreButton, &QPushButton::clicked, this, [this, index] {
            // The index stays right because groups_ and the cards are replaced together. The bound
            // check covers a click on an old card after the list has become shorter.
            if (index < groups_.size()) MerchantPanelModel::ignore(environment_.store, groups_[index]);
        });
        actionRow->addWidget(selectButton);
        actionRow->addWidget(tagButton);
        actionRow->addWidget(ignoreButton);
        column->addLayout(actionRow);
        // A card keeps its natural height; the page scrolls instead of squeezing it.
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Before the column's closing stretch.
        cardsColumn_->insertWidget(cardsColumn_->count() - 1, card);
        // Shown now, not when the layout's queued show comes: the column counts shown cards.
        card->show();
        cards_.push_back(card);
    }
    // Size the list's content now rather than at the next layout pass, so the cards never
    // show squeezed in between.
    cardsColumn_->activate();
    // In full mode the area must grow with each batch, or the new cards would be cut off. With a
    // room of its own, its height stays as setCardsRoom left it.
    if (!cardsRoom_) cardsScroll_->setFixedHeight(cardsHeight());
    emit contentChanged();
}

void MerchantGroupingPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), 8, BrandTheme::withOpacity(BrandTheme::accent(), 0.04));
    QFrame::paintEvent(event);
}

QString MerchantGroupingPanel::headerDetailText() const { return detail_->text(); }
QAbstractButton* MerchantGroupingPanel::showButton() const { return show_; }
QAbstractButton* MerchantGroupingPanel::toggleButton() const { return toggle_; }
QAbstractButton* MerchantGroupingPanel::closeButton() const { return close_; }
QAbstractButton* MerchantGroupingPanel::restoreButton() const { return restore_; }
// isHidden looks at the widget's own flag and not at its parents, so this and the text getters
// below give the right answer even before the panel's window is on screen.
bool MerchantGroupingPanel::listShown() const { return !list_->isHidden() && !header_->isHidden(); }
std::vector<QWidget*> MerchantGroupingPanel::cards() const { return cards_; }
QString MerchantGroupingPanel::emptyText() const { return empty_->isHidden() ? QString() : empty_->text(); }
QString MerchantGroupingPanel::countText() const { return count_->isHidden() ? QString() : count_->text(); }

}  // namespace wexlet
