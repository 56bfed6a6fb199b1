/*
 * Draws a bar that sums up one workspace's period and accounts and lets the user change them
 * through day pickers and menus. The ScopeBar functions turn a scope into texts, menu entries and
 * new account lists without touching a widget or the store, and the widget class does the rest.
 * Each edit goes through change(), which asks the store to alter the stored workspace and leaves
 * the bar's own copy alone. That copy is replaced in setScope() or, when the store signals a data
 * change, in follow(). Both end in render(), which sets the controls from the copy.
 */
#include "workspaces/WorkspaceScopeBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/DayPicker.hpp"
#include "kit/Kit.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {

namespace ScopeBar {

namespace {

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
    return out;
}

}  // namespace

// Missing parts of the scope are worded rather than left blank: with no dates and no accounts the
// result is "All dates – present · All accounts". An empty account list therefore reads as no
// restriction, not as no accounts.
std::string summary(const WorkspaceDefinition& scope) {
    return (scope.from.empty() ? std::string("All dates") : scope.from) + " – " +
           (scope.to.empty() ? std::string("present") : scope.to) + " · " +
           (scope.accounts.empty() ? std::string("All accounts") : joined(scope.accounts));
}

std::string toggleTitle(bool expanded) { return expanded ? "Hide period & accounts" : "Change period & accounts"; }

// Both firstYear and lastYear are included. The label depends on the country, so the entries have
// to be built again when the country changes.
std::vector<std::pair<int, std::string>> yearEntries(Country country) {
    std::vector<std::pair<int, std::string>> entries;
    for (int year = firstYear; year <= lastYear; ++year) entries.emplace_back(year, LocalYears::yearLabel(country, year));
    return entries;
}

// The closing day comes from LocalYears::lastDay, not straight from the range's end, so the
// returned pair can be stored as a workspace's from and to.
std::pair<std::string, std::string> fullYear(Country country, int year) {
    const DayRange range = LocalJurisdiction(country).range(year);
    return {Day::text(range.start), Day::text(LocalYears::lastDay(range))};
}

std::optional<std::pair<std::string, std::string>> importedPeriod(const LibraryFacts& library) {
    if (!library.importedPeriod) return std::nullopt;
    return std::pair{Day::text(library.importedPeriod->start), Day::text(library.importedPeriod->end)};
}

// Erasing first keeps an account from being listed twice when it is switched on again; it then
// moves to the end, so switching on A in {A, B} gives {B, A}. Switching off the last account
// leaves an empty list, which summary() words as "All accounts".
std::vector<std::string> toggleAccount(std::vector<std::string> accounts, const std::string& account, bool on) {
    std::erase(accounts, account);
    if (on) accounts.push_back(account);
    return accounts;
}

// An empty library gets no notice, since the notice is about a scope that misses rows the library
// does have.
bool showsEmptyNotice(bool scopeRowsEmpty, bool libraryEmpty) { return scopeRowsEmpty && !libraryEmpty; }

std::optional<Date> pickerDay(const std::string& text) { return text.empty() ? std::nullopt : Day::parse(text); }

// Text that is empty or yields no day blanks the picker, so a day from an earlier scope cannot
// linger.
void showDay(DayPicker& picker, const std::string& text) {
    if (const auto day = pickerDay(text)) picker.setDay(*day);
    else picker.setBlank();
}

}  // namespace ScopeBar

WorkspaceScopeBar::WorkspaceScopeBar(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent)
    : QFrame(parent), environment_(environment), scope_(std::move(scope)) {
    setAccessibleName(QStringLiteral("Period and accounts"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(8);
    summary_ = styledLabel("", TextStyle::callout, this);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setMinimumWidth(0);
    // With the Ignored policy and no minimum width, a long account list cannot force the bar
    // wider. The full text stays reachable through the tooltip set in render().
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    toggle_ = new QPushButton(this);
    imported_ = new QPushButton(QStringLiteral("Show imported period"), this);
    summaryRow->addWidget(summary_, 1);
    summaryRow->addWidget(toggle_);
    summaryRow->addWidget(imported_);
    stack->addLayout(summaryRow);

    editing_ = new QWidget(this);
    auto* editRow = new QHBoxLayout(editing_);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(8);
    auto* fromLabel = new QLabel(QStringLiteral("From"), editing_);
    from_ = new DayPicker(editing_);
    from_->setDateForm(environment_.store.setup().dateFormat);
    from_->setAccessibleName(QStringLiteral("From"));
    fromLabel->setBuddy(from_);
    auto* toLabel = new QLabel(QStringLiteral("To"), editing_);
    to_ = new DayPicker(editing_);
    to_->setDateForm(environment_.store.setup().dateFormat);
    to_->setAccessibleName(QStringLiteral("To"));
    toLabel->setBuddy(to_);
    year_ = new QPushButton(QStringLiteral("Full tax year"), editing_);
    // setMenu() does not take ownership, so the button is also made the menu's parent and deletes
    // it.
    year_->setMenu(new QMenu(year_));
    accounts_ = new QPushButton(QStringLiteral("Accounts"), editing_);
    accounts_->setMenu(new QMenu(accounts_));
    editRow->addWidget(fromLabel);
    editRow->addWidget(from_);
    editRow->addWidget(toLabel);
    editRow->addWidget(to_);
    editRow->addWidget(year_);
    editRow->addWidget(accounts_);
    editRow->addStretch(1);
    stack->addWidget(editing_);

    notice_ = styledLabel(ScopeBar::emptyNotice, TextStyle::caption, this);
    notice_->setWordWrap(true);
    makeSecondary(notice_);
    stack->addWidget(notice_);

    connect(toggle_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
    connect(imported_, &QPushButton::clicked, this, [this] { showImportedPeriod(); });
    connect(from_, &DayPicker::dayCommitted, this, [this](Date day) { pickFrom(day); });
    connect(to_, &DayPicker::dayCommitted, this, [this](Date day) { pickTo(day); });
    // The account list is read when the menu opens, so a long library is not walked per redraw.
    connect(accounts_->menu(), &QMenu::aboutToShow, this, &WorkspaceScopeBar::fillAccounts);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &WorkspaceScopeBar::follow);
    render();
}

void WorkspaceScopeBar::setScope(WorkspaceDefinition scope) {
    scope_ = std::move(scope);
    render();
}

void WorkspaceScopeBar::setExpanded(bool expanded) {
    expanded_ = expanded;
    render();
}

// Returns whether the store accepted the step. The workspace is found by id, and the edit is
// applied to the store's definition, not to scope_; after an accepted step the new values reach
// the bar through follow() or setScope().
bool WorkspaceScopeBar::change(const std::string& action, const std::function<void(WorkspaceDefinition&)>& edit) {
    const bool accepted = environment_.store.workspaceAction(scope_.id, action, edit);
    // A refused step leaves the scope as it was: the pickers show it again.
    if (!accepted) render();
    return accepted;
}

bool WorkspaceScopeBar::pickFrom(Date day) {
    const std::string text = Day::text(day);
    return change("Change workspace period", [text](WorkspaceDefinition& w) { w.from = text; });
}

bool WorkspaceScopeBar::pickTo(Date day) {
    const std::string text = Day::text(day);
    return change("Change workspace period", [text](WorkspaceDefinition& w) { w.to = text; });
}

// Both ends are set in one action, so the workspace never holds the start of one tax year with the
// end of another.
bool WorkspaceScopeBar::chooseTaxYear(int year) {
    const auto [from, to] = ScopeBar::fullYear(environment_.store.setup().country, year);
    return change("Change tax year", [from, to](WorkspaceDefinition& w) {
        w.from = from;
        w.to = to;
    });
}

bool WorkspaceScopeBar::chooseAllAccounts() {
    return change("Select accounts", [](WorkspaceDefinition& w) { w.accounts.clear(); });
}

bool WorkspaceScopeBar::switchAccount(const std::string& account, bool on) {
    // The edit refers to this call's parameters, so it has to run before change() returns; it must
    // not be kept for later.
    return change("Select accounts",
                  [&](WorkspaceDefinition& w) { w.accounts = ScopeBar::toggleAccount(std::move(w.accounts), account, on); });
}

bool WorkspaceScopeBar::showImportedPeriod() {
    const auto period = ScopeBar::importedPeriod(ScopeFiguresCache::of(environment_.store).library(environment_.store));
    // The button is enabled whenever there are transactions, but the library may still have no
    // imported period; nothing is written then.
    if (!period) return false;
    return change("Show imported period", [&](WorkspaceDefinition& w) {
        w.from = period->first;
        w.to = period->second;
    });
}

void WorkspaceScopeBar::follow() {
    // The stored definition is what the host passes on its next draw; take it now so the bar
    // never shows a period older than its own last step.
    const AppData& data = environment_.store.data();
    // If there is no workspace list, or none with this id, scope_ keeps its last value and the bar
    // is still redrawn.
    if (data.workspaces)
        for (const WorkspaceDefinition& stored : *data.workspaces)
            if (stored.id == scope_.id) {
                scope_ = stored;
                break;
            }
    render();
}

void WorkspaceScopeBar::fillYears() {
    const Country country = environment_.store.setup().country;
    // render() calls this on every redraw, so the menu is rebuilt only when the country differs
    // from the one it was filled for. Clearing it deletes its actions, including one whose click
    // may have led to this redraw.
    if (yearsCountry_ == country) return;
    yearsCountry_ = country;
    QMenu* menu = year_->menu();
    menu->clear();
    for (const auto& [year, label] : ScopeBar::yearEntries(country))
        menu->addAction(qs(label), this, [this, year = year] { chooseTaxYear(year); });
}

void WorkspaceScopeBar::fillAccounts() {
    QMenu* menu = accounts_->menu();
    menu->clear();
    menu->addAction(QStringLiteral("All accounts"), this, [this] { chooseAllAccounts(); });
    // Only accounts found in the library get an entry. One that is in the scope but not in the
    // library stays there when others are switched, until "All accounts" clears the list.
    for (const std::string& account : ScopeFiguresCache::of(environment_.store).library(environment_.store).accounts) {
        QAction* toggle = menu->addAction(literal(account));
        toggle->setCheckable(true);
        // The check mark is set before toggled is connected; the other way round, opening the menu
        // would call switchAccount() for each account already in the scope.
        toggle->setChecked(std::find(scope_.accounts.begin(), scope_.accounts.end(), account) != scope_.accounts.end());
        connect(toggle, &QAction::toggled, this, [this, account](bool on) { switchAccount(account, on); });
    }
}

void WorkspaceScopeBar::render() {
    const Store& store = environment_.store;
    summary_->setText(qs(ScopeBar::summary(scope_)));
    summary_->setToolTip(summary_->text());
    // "&" would mark a shortcut letter.
    toggle_->setText(qs(ScopeBar::toggleTitle(expanded_)).replace(u'&', QStringLiteral("&&")));
    const bool libraryEmpty = store.data().transactions.empty();
    imported_->setEnabled(!libraryEmpty);
    editing_->setVisible(expanded_);
    // Programmatic sets never report a day, so a redraw of an "All dates" bar writes nothing.
    ScopeBar::showDay(*from_, scope_.from);
    ScopeBar::showDay(*to_, scope_.to);
    fillYears();
    // Returning here skips the row lookup, and lets the last line pass false for an empty library.
    if (libraryEmpty) {
        notice_->setVisible(false);
        return;
    }
    // The rows of a large scope are chosen on the executor with its checks (shared with the
    // summary that shows them); the notice keeps its last state until they arrive.
    ScopeFiguresCache& cache = ScopeFiguresCache::of(store);
    // Three states: no value means the rows are not known yet, so the notice is left alone. Cached
    // rows are tried first; otherwise the figures are requested, with render() as the callback
    // that brings control back here once they are ready.
    std::optional<bool> rowsEmpty;
    if (const auto rows = cache.cachedRows(store, scope_)) rowsEmpty = rows->empty();
    else if (const auto figures = cache.request(environment_.store, scope_, this, [this] { render(); }))
        rowsEmpty = figures->rows.empty();
    if (rowsEmpty) notice_->setVisible(ScopeBar::showsEmptyNotice(*rowsEmpty, false));
}

// QFrame's own painting is not called, so a frame style set on the bar would not show; only the
// faint rounded fill is drawn behind the child widgets.
void WorkspaceScopeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), 10, BrandTheme::withOpacity(BrandTheme::sage(), 0.06));
}

}  // namespace wexlet
