/*
 * Shows the tax profile as an editable form or, in guide-only mode, as a grid of deduction areas
 * chosen by the profile's words. Both modes work from one draft: typing changes draft_.edited, a
 * profile changed in the store is merged in by rebase, and save writes the draft back through the
 * store. In the guide, relevantAreas supplies the cards of GuideAreaGrid, and a chosen card opens
 * a candidate sheet. A form with unsaved edits asks before it goes, in requestClose or in
 * hideEvent.
 */
#include "tax/TaxProfileView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "kit/WindowContent.hpp"
#include "tax/GuideCandidateView.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/ScrollPage.hpp"
#include "platform/SymbolIcons.hpp"
#include "tax/TaxGuidance.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace TaxProfileModel {

// The form looks up a stored state by its exact text, so respelling an entry leaves profiles saved
// with the old spelling without a selection in the picker.
const std::vector<std::string>& states() {
    static const std::vector<std::string> all{"Victoria",        "New South Wales",   "Queensland", "Tasmania",
                                              "South Australia", "Western Australia", "ACT",        "Northern Territory"};
    return all;
}

// Joins role, industry and arrangement in lower case and keeps an area if one of its keywords
// occurs anywhere in that text, even inside a longer word. The keywords must be in lower case to
// match: "nurse" finds the role "Nurse Manager". An area without keywords suits everyone. The
// order of guideAreas() is kept.
std::vector<GuideArea> relevantAreas(const TaxProfile& profile, bool showAll) {
    const std::string words = Text::lower(profile.role + " " + profile.industry + " " + profile.arrangement);
    std::vector<GuideArea> listed;
    for (const GuideArea& area : guideAreas()) {
        bool relevant = showAll || area.roles.empty();
        for (const std::string& keyword : area.roles)
            if (!relevant && words.find(keyword) != std::string::npos) relevant = true;
        if (relevant) listed.push_back(area);
    }
    return listed;
}

// An empty role with the industry "Health" reads "Guidance for your role · Health." before the
// closing sentence.
std::string guideSubtitle(const TaxProfile& profile) {
    return "Guidance for " + (profile.role.empty() ? std::string("your role") : profile.role) + " · " +
           profile.industry + ". Eligibility always depends on your circumstances.";
}

// The host's scope wins over the active workspace. With neither, a scope covering the financial
// year that contains today is put together for the caller; it is not added to the library.
WorkspaceDefinition candidateScope(const std::optional<WorkspaceDefinition>& host,
                                   const std::optional<WorkspaceDefinition>& active, Country country, Date today) {
    if (host) return *host;
    if (active) return *active;
    const LocalJurisdiction jurisdiction(country);
    const DayRange year = jurisdiction.range(jurisdiction.year(today));
    WorkspaceDefinition scope;
    scope.name = "Tax";
    scope.from = Day::text(year.start);
    scope.to = Day::text(LocalYears::lastDay(year));
    scope.includeTaxTools = false;
    return scope;
}

// Merges a newly stored profile field by field. A field that still equals the old base counts as
// untouched and takes the stored value; an edited one stays. With base "Nurse", edit "Teacher" and
// stored "Clerk", the edit remains "Teacher" and the base becomes "Clerk". The base must be
// replaced last, since the comparisons need its old values.
void ProfileDraft::rebase(const TaxProfile& stored) {
    const auto follow = [](std::string& edit, const std::string& was, const std::string& now) {
        if (edit == was) edit = now;
    };
    follow(edited.state, base.state, stored.state);
    follow(edited.role, base.role, stored.role);
    follow(edited.industry, base.industry, stored.industry);
    follow(edited.employment, base.employment, stored.employment);
    follow(edited.arrangement, base.arrangement, stored.arrangement);
    base = stored;
}

}  // namespace TaxProfileModel

// ---- Cards ----------------------------------------------------------------------------------

namespace {

constexpr int cardPadding = 14;
constexpr int iconFrame = 36;

// Lets clicks pass through a label to the card beneath, so that the whole face of the card acts as
// one button.
QLabel* transparentLabel(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// A button whose face is made of child widgets in a layout. It has no button text of its own, so
// the accessible name and description are set explicitly.
GuideAreaCard::GuideAreaCard(const GuideArea& area, QWidget* parent) : QAbstractButton(parent), area_(area) {
    setObjectName(qs("area:" + area.name));
    setAccessibleName(qs(area.name));
    setAccessibleDescription(qs(area.detail));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    row->setSpacing(13);
    auto* icon = transparentLabel(new QLabel(this));
    icon->setPixmap(SymbolIcons::pixmap(area.icon, 28, BrandTheme::accent(), devicePixelRatioF()));
    icon->setFixedWidth(iconFrame);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(transparentLabel(styledLabel(area.name, TextStyle::headline, this)));
    // At most three lines, the third ending in "…" when the detail needs more.
    QLabel* detail = transparentLabel(nameLabel(area.detail, TextStyle::caption, this, 3));
    detail->setObjectName(QStringLiteral("areaDetail"));
    makeSecondary(detail);
    column->addWidget(detail);
    auto* chip = new Chip("Potentially relevant", tagTint("green"), this);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(chip, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addLayout(column, 1);
}

// The width hint is fixed at one column rather than taken from the text, so a long name does not
// ask for a wider card.
QSize GuideAreaCard::sizeHint() const {
    const QSize inner = layout()->sizeHint();
    return {GuideAreaGrid::minimumColumn, std::max(125, inner.height())};
}

// The height follows the wrapped text but never drops below 125: content needing 98 still gets
// 125, while 160 stays 160.
int GuideAreaCard::heightForWidth(int width) const { return std::max(125, layout()->totalHeightForWidth(width)); }

QSize GuideAreaCard::minimumSizeHint() const {
    return {GuideAreaGrid::minimumColumn, std::max(125, layout()->minimumSize().height())};
}

// QAbstractButton draws nothing itself, so focus and pressing must be made visible here: focus
// raises the outline's opacity from 0.12 to 0.5, and pressing raises the fill's from 0.025 to
// 0.08. The half-pixel inset keeps the outline from being cut at the widget's edge.
void GuideAreaCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor stroke = QColor(128, 128, 128);
    stroke.setAlphaF(hasFocus() ? 0.5 : 0.12);
    fillRounded(painter, box, 8, BrandTheme::withOpacity(BrandTheme::accent(), isDown() ? 0.08 : 0.025), stroke);
}

GuideAreaGrid::GuideAreaGrid(QWidget* parent) : QWidget(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(spacing);
    // One column is the least it needs: the columns of a wider grid must not keep it from
    // narrowing (and so re-flowing) when the window does.
    setMinimumWidth(minimumColumn);
}

// n columns have n - 1 gaps, so adding one spacing to the width lets each column be counted with
// its gap. With a column of 200 and a spacing of 10, a width of 410 gives 420 / 210 = 2, and 409
// gives 1. The minimum of 1 also protects the divisions in place().
int GuideAreaGrid::columnsFor(int width) { return std::max(1, (width + spacing) / (minimumColumn + spacing)); }

void GuideAreaGrid::setAreas(const std::vector<GuideArea>& areas) {
    for (GuideAreaCard* card : cards_) {
        grid_->removeWidget(card);
        card->deleteLater();
    }
    cards_.clear();
    for (const GuideArea& area : areas) {
        auto* card = new GuideAreaCard(area, this);
        // The area is captured by value because the caller's list may be gone by the time the card
        // is clicked.
        connect(card, &QAbstractButton::clicked, this, [this, area] { emit chosen(area); });
        cards_.push_back(card);
    }
    // columnsFor never returns 0, so this forces place() to lay out the new cards even when the
    // width has not changed.
    columns_ = 0;
    place();
}

void GuideAreaGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Runs on every resize, so it returns early while the column count is the same and every card is
// already in the grid.
void GuideAreaGrid::place() {
    const int columns = columnsFor(width());
    if (columns == columns_ && grid_->count() == int(cards_.size())) return;
    columns_ = columns;
    for (GuideAreaCard* card : cards_) grid_->removeWidget(card);
    // A grid layout does not give up columns it once had. Going from three columns to two, the
    // third would keep its stretch and take up empty space unless it is reset.
    for (int column = 0; column < grid_->columnCount(); ++column) grid_->setColumnStretch(column, 0);
    // Cards fill row by row: with three columns, the card at index 4 lands in row 1, column 1.
    for (std::size_t i = 0; i < cards_.size(); ++i) grid_->addWidget(cards_[i], int(i) / columns, int(i) % columns);
    for (int column = 0; column < columns; ++column) grid_->setColumnStretch(column, 1);
}

// ---- The screen -----------------------------------------------------------------------------

namespace {

QWidget* labelled(const std::string& label, QWidget* control, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(styledLabel(label, TextStyle::caption, group));
    column->addWidget(control);
    return group;
}

// The placeholder doubles as the accessible name, which matters for the two fields that are added
// without a label above them.
QLineEdit* field(const std::string& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(qs(placeholder));
    edit->setAccessibleName(qs(placeholder));
    return edit;
}

}  // namespace

// Builds the widgets of one mode only, so methods that use them must check guideOnly_ or the
// pointer first. The draft starts from the stored profile, and showDraft fills the widgets once
// they exist.
TaxProfileView::TaxProfileView(LibraryEnvironment& environment, int year, bool guideOnly,
                               std::optional<WorkspaceDefinition> scope, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      year_(year),
      guideOnly_(guideOnly),
      scope_(std::move(scope)),
      draft_(environment.store.data().profile) {
    QVBoxLayout* page = scrollingColumn(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->setAlignment(Qt::AlignTop);
    auto* main = new QVBoxLayout;
    main->setSpacing(16);
    row->addLayout(main, 1);
    page->addLayout(row);
    page->addStretch(1);

    if (!guideOnly_) {
        auto* details = new Panel("Your Details", "Tell us about your situation to tailor the guidance.", this);
        details->subtitleLabel()->setWordWrap(true);
        auto* first = new QHBoxLayout;
        first->setSpacing(12);
        state_ = new QComboBox(details);
        state_->setAccessibleName(QStringLiteral("State"));
        for (const std::string& state : TaxProfileModel::states()) state_->addItem(qs(state));
        role_ = field("Role", details);
        industry_ = field("Industry", details);
        first->addWidget(labelled("State / Territory", state_, details));
        first->addWidget(labelled("Job role", role_, details), 1);
        first->addWidget(labelled("Industry", industry_, details), 1);
        details->content()->addLayout(first);
        auto* second = new QHBoxLayout;
        second->setSpacing(12);
        employment_ = field("Employment type", details);
        arrangement_ = field("Work arrangement", details);
        save_ = new QPushButton(QStringLiteral("Save details"), details);
        second->addWidget(employment_, 1);
        second->addWidget(arrangement_, 1);
        second->addWidget(save_);
        details->content()->addLayout(second);
        auto* info = new QHBoxLayout;
        auto* symbol = new QLabel(details);
        symbol->setPixmap(SymbolIcons::pixmap("info.circle", 14, BrandTheme::accent(), devicePixelRatioF()));
        info->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* note = styledLabel("Role and industry guide relevance. Federal deduction rules do not change simply "
                                   "because you live in a different state.",
                                   TextStyle::caption, details);
        note->setWordWrap(true);
        QPalette accent = note->palette();
        accent.setColor(QPalette::WindowText, BrandTheme::accent());
        note->setPalette(accent);
        info->addWidget(note, 1);
        details->content()->addLayout(info);
        main->addWidget(details);

        // activated reports only a choice made by the user, so setting the index in showDraft does
        // not count as an edit.
        connect(state_, &QComboBox::activated, this, [this](int index) {
            draft_.edited.state = state_->itemText(index).toStdString();
            edited();
        });
        // textEdited fires for typing but not for setText, so showing a stored profile does not
        // write back into the draft. One handler serves all four fields by reading each of them
        // again.
        for (QLineEdit* edit : {role_, industry_, employment_, arrangement_})
            connect(edit, &QLineEdit::textEdited, this, [this] {
                draft_.edited.role = role_->text().toStdString();
                draft_.edited.industry = industry_->text().toStdString();
                draft_.edited.employment = employment_->text().toStdString();
                draft_.edited.arrangement = arrangement_->text().toStdString();
                edited();
            });
        connect(save_, &QPushButton::clicked, this, [this] { save(); });
    } else {
        guidePanel_ = new Panel("Potentially Relevant Deductions", TaxProfileModel::guideSubtitle(draft_.edited), this);
        guidePanel_->subtitleLabel()->setWordWrap(true);
        showAllBox_ = new QCheckBox(QStringLiteral("Show all deduction areas"), guidePanel_);
        connect(showAllBox_, &QCheckBox::toggled, this, [this](bool on) {
            showAll_ = on;
            showAreas();
        });
        guidePanel_->content()->addWidget(showAllBox_);
        grid_ = new GuideAreaGrid(guidePanel_);
        connect(grid_, &GuideAreaGrid::chosen, this, &TaxProfileView::openArea);
        guidePanel_->content()->addWidget(grid_);
        main->addWidget(guidePanel_);

        auto* side = new Panel("Need more guidance?", "", this);
        side->setFixedWidth(330);
        auto* link = new QPushButton(QStringLiteral("Open ATO deductions guide"), side);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("text-align: left; color: %1;").arg(BrandTheme::accent().name()));
        connect(link, &QPushButton::clicked, this, [this] { environment_.desktop.openURL(TaxGuidance::deductions()); });
        side->content()->addWidget(link, 0, Qt::AlignLeft);
        QLabel* rules = styledLabel("Check the financial-year rules before relying on a calculation.", TextStyle::caption, side);
        rules->setWordWrap(true);
        makeSecondary(rules);
        side->content()->addWidget(rules);
        row->addWidget(side, 0, Qt::AlignTop);
    }
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &TaxProfileView::follow);
    showDraft();
}

void TaxProfileView::follow() {
    // A profile saved elsewhere (the setup wizard, undo) moves the fields not being edited.
    const TaxProfile& stored = environment_.store.data().profile;
    // Changes to other data raise the same signal and end here. If it arrives during this view's
    // own save, the rebase leaves the edits as they are and only moves the base.
    if (stored == draft_.base) return;
    draft_.rebase(stored);
    showDraft();
}

// Makes the save button the default one while there are unsaved edits. The guide has no such
// button, hence the check.
void TaxProfileView::edited() {
    if (save_) save_->setDefault(draft_.dirty());
}

void TaxProfileView::showDraft() {
    const TaxProfile& profile = draft_.edited;
    if (!guideOnly_) {
        // A state missing from the list stays in draft_.edited, because the empty selection is not
        // written back; saving another field therefore keeps it.
        const QSignalBlocker quiet(state_);
        // A stored state not in the list leaves the picker without a selection.
        state_->setCurrentIndex(state_->findText(qs(profile.state), Qt::MatchExactly));
        // Equal text is left alone because setText moves the cursor to the end and clears the
        // field's undo history, which would disturb someone typing there.
        const auto show = [](QLineEdit* edit, const std::string& text) {
            if (edit->text().toStdString() != text) edit->setText(qs(text));
        };
        show(role_, profile.role);
        show(industry_, profile.industry);
        show(employment_, profile.employment);
        show(arrangement_, profile.arrangement);
        edited();
        return;
    }
    showAreas();
}

// Rebuilds all the cards from the draft, after a profile change or when the "show all" box is
// toggled.
void TaxProfileView::showAreas() {
    if (!guideOnly_) return;
    guidePanel_->subtitleLabel()->setText(qs(TaxProfileModel::guideSubtitle(draft_.edited)));
    grid_->setAreas(TaxProfileModel::relevantAreas(draft_.edited, showAll_));
}

// Writes a copy of the draft through the store. Only an accepted change marks the draft as saved;
// after a refusal the edits stay, and the false result lets requestClose keep the page open.
bool TaxProfileView::save() {
    const TaxProfile profile = draft_.edited;
    const bool accepted = environment_.store.perform("Update tax profile", std::nullopt, false, true,
                                                     [&](AppData& data) { data.profile = profile; });
    if (accepted) {
        draft_.saved();
        edited();
    }
    return accepted;
}

void TaxProfileView::openArea(const GuideArea& area) {
    // One sheet at a time: while one is set, further card clicks do nothing.
    if (sheet_) return;
    const WorkspaceDefinition scope =
        TaxProfileModel::candidateScope(scope_, environment_.store.activeWorkspace(),
                                        environment_.store.setup().country, ContentModel::localToday());
    sheet_ = new GuideCandidateView(environment_, area, scope, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

// Calls close at once if nothing is unsaved. Otherwise the answer is the position of the chosen
// button: 0 saves, 1 discards, and anything else returns without calling close.
void TaxProfileView::requestClose(std::function<void()> close) {
    if (guideOnly_ || !draft_.dirty()) {
        close();
        return;
    }
    const auto answer = environment_.store.panels().alert(Alert{TaxProfileModel::leaveQuestion, TaxProfileModel::leaveDetail,
                                                                {"Save details", "Discard", "Keep editing"}, 2, 0});
    // A refused save must not close the page, or the edits would go with it.
    if (answer == std::size_t{0} && !save()) return;
    // Resetting the draft also keeps hideEvent from asking a second time when the page then
    // disappears.
    if (answer == std::size_t{1}) {
        draft_.edited = draft_.base;
        showDraft();
        edited();
    }
    if (answer == std::size_t{0} || answer == std::size_t{1}) close();
}

// Covers the ways of leaving that do not pass through requestClose. A spontaneous hide, such as
// minimising the window, does not leave the page and asks nothing. If askSave_ is set, it answers
// in place of the alert.
void TaxProfileView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || guideOnly_ || !draft_.dirty()) return;
    // The page is being left: its edits would be lost.
    const bool wanted = askSave_ ? askSave_() : [this] {
        // The page is already going: only saving or not is left to ask.
        return environment_.store.panels().alert(Alert{TaxProfileModel::leaveQuestion, TaxProfileModel::leaveDetail,
                                                       {"Save details", "Discard"}, 1, 0}) == std::size_t{0};
    }();
    if (wanted) save();
}

}  // namespace wexlet
