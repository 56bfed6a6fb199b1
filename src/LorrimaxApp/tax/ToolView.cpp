/*
 * Keeps ledgers of work-from-home and car expense estimates: a form for one entry above a list of
 * the year's saved records. The free functions in ToolModel hold the wording, checks and list
 * operations, while ToolView owns the widgets and the live state: `entry_`, the cost as text in
 * `cost_`, and the current tool and year. Typing flows from the widgets into that state, and
 * showEntry writes it back the other way. Saving runs prepareSave on a copy, then stores it
 * through the environment's store, whose dataChanged signal redraws the list.
 */
#include "tax/ToolView.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <limits>

#include "kit/WindowContent.hpp"
#include "kit/DayPicker.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "tax/TaxGuidance.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace ToolModel {

// These texts are also stored in each record's method, and showEntry finds the choice by exact
// match. Changing one here leaves saved records with a method the box can't select. freshEntry
// repeats the first of each list, so the two must stay in step.
const std::vector<std::string>& methods(const std::string& tool) {
    static const std::vector<std::string> home{"Fixed rate", "Actual cost"};
    static const std::vector<std::string> car{"Cents per kilometre", "Logbook"};
    return tool == "WFH" ? home : car;
}

std::string panelTitle(const std::string& tool) {
    return tool == "WFH" ? "Working from home records" : "Car expense records";
}

std::string subtitle(Country country, int year) {
    // A year that starts on 1 January is named by itself; others span two calendar years.
    const LocalJurisdiction jurisdiction(country);
    // For year 2024, a range starting on 1 January gives "FY2024"; any other start gives
    // "FY2024–2025".
    const DayRange range = jurisdiction.range(year);
    const bool calendarYear = Calendar::civil(range.start).month == 1 && Calendar::civil(range.start).day == 1;
    const std::string label = calendarYear ? std::to_string(year) : std::to_string(year) + "–" + std::to_string(year + 1);
    return "Estimate only · FY" + label +
           ". User-entered rates; eligibility, annual limits and overlapping claims are not automatically checked.";
}

std::string labelTitle(const std::string& tool) { return tool == "Car" ? "Vehicle / trip purpose" : "Record description"; }

std::string unitsTitle(const std::string& tool) { return tool == "WFH" ? "Hours" : "Business kilometres"; }

std::string note(const std::string& tool) {
    if (tool == "WFH")
        return "Check the applicable financial-year rate and retain actual hours. Do not separately claim costs "
               "already included in a fixed rate.";
    return "Verify method eligibility, annual kilometre limits and substantiation. This ledger does not enforce an "
           "annual statutory cap.";
}

TaxToolRecord freshEntry(const std::string& tool, int year, Date today) {
    TaxToolRecord entry;
    entry.year = year;
    entry.tool = tool;
    entry.date = today;
    entry.method = tool == "WFH" ? "Fixed rate" : "Cents per kilometre";
    return entry;
}

// Returns copies, so the caller can lay them out without holding references into the store.
std::vector<TaxToolRecord> entries(const AppData& data, const std::string& tool, int year) {
    std::vector<TaxToolRecord> shown;
    for (const TaxToolRecord& record : data.tools)
        if (record.tool == tool && record.year == year) shown.push_back(record);
    return shown;
}

// An empty list gives 0, which differs from no value: an AppError from an estimate or an addition
// discards the partial sum, and showRecords then shows a message in place of an amount.
std::optional<std::int64_t> total(const std::vector<TaxToolRecord>& entries) {
    std::int64_t sum = 0;
    try {
        for (const TaxToolRecord& record : entries) sum = Cents::add(sum, record.estimate());
    } catch (const AppError&) {
        return std::nullopt;
    }
    return sum;
}

std::string evidenceLabel(const TaxToolRecord& entry) {
    return "Link evidence (" + std::to_string(entry.evidenceIDs.size()) + ")";
}

// The duplicate check keeps the count in evidenceLabel equal to the number of distinct receipts
// linked through here.
void linkEvidence(TaxToolRecord& entry, const UUID& receipt) {
    for (const UUID& linked : entry.evidenceIDs)
        if (linked == receipt) return;
    entry.evidenceIDs.push_back(receipt);
}

std::string costText(const TaxToolRecord& entry) { return Money::plain(entry.cost); }

// The order matters to saveRecord. A failed number check or an unreadable cost leaves `entry`
// untouched, a negative cost changes only its cost, and the tool and year are written only once
// everything has passed.
std::optional<std::string> prepareSave(TaxToolRecord& entry, const std::string& costText, const std::string& tool,
                                       int year) {
    // The limit on the product is strict: 1200 units at 0.67 make 804 and pass, while 1,000,000 at
    // 1000 make exactly 1e9 and are refused. Two finite values whose product overflows to infinity
    // fail the same test.
    const double units = entry.units;
    const double rate = entry.rate;
    // NaN fails every comparison, so it is refused here too.
    if (!(units >= 0) || !(rate >= 0) || !std::isfinite(units) || !std::isfinite(rate) || !(units * rate < 1e9))
        return std::string(unitsError);
    std::int64_t cost = 0;
    try {
        cost = Money::parse(costText);
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    // Assigned before the sign check so that the caller can read the parsed amount even when it is
    // refused.
    entry.cost = cost;
    if (cost < 0) return std::string(negativeCost);
    entry.tool = tool;
    entry.year = year;
    return std::nullopt;
}

// The id alone decides: a record loaded by edit keeps its id and is replaced at its old position,
// so the library order holds. A negative index means no record has that id.
void storeRecord(AppData& data, const TaxToolRecord& entry) {
    const std::ptrdiff_t at = data.tools.index_if([&](const TaxToolRecord& r) { return r.id == entry.id; });
    if (at >= 0)
        data.tools.set(std::size_t(at), entry);
    else
        data.tools.push_back(entry);
}

}  // namespace ToolModel

namespace {

// Fifteen significant digits show 0.85 as typed, without the tail of its binary value. The default
// locale is used here and in numberValue, so a decimal comma written by one is read by the other.
QString numberText(double value) { return QLocale().toString(value, 'g', 15); }

// A number field's value: empty reads as 0; text that is not a number reads as NaN, which
// saving refuses, so nothing other than what is shown is ever stored.
double numberValue(const QString& text) {
    if (text.trimmed().isEmpty()) return 0;
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

QLineEdit* lineField(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(name);
    return edit;
}

}  // namespace

// Builds the widgets first, then connects them, and fills them last, because reset and showRecords
// write to nearly every widget made here. The environment is kept by reference and must outlive
// the view.
ToolView::ToolView(LibraryEnvironment& environment, std::string tool, int year, QWidget* parent)
    : QWidget(parent), environment_(environment), tool_(std::move(tool)), year_(year) {
    QVBoxLayout* page = scrollingColumn(this);
    page->setSpacing(18);

    // Reads `tool_`, since the parameter `tool` has already been moved from.
    entryPanel_ = new Panel(ToolModel::panelTitle(tool_), ToolModel::subtitle(environment_.store.setup().country, year_), this);
    entryPanel_->subtitleLabel()->setWordWrap(true);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    label_ = lineField(QString(), entryPanel_);
    // A label of its own rather than a fixed row text, because showEntry rewrites the title when
    // the tool changes.
    labelTitle_ = new QLabel(entryPanel_);
    form->addRow(labelTitle_, label_);
    date_ = new DayPicker(entryPanel_);
    date_->setDateForm(environment_.store.setup().dateFormat);
    date_->setAccessibleName(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Date"), date_);
    method_ = new QComboBox(entryPanel_);
    method_->setAccessibleName(QStringLiteral("Method"));
    // Its choices change with the tool ("Fixed rate", "Cents per kilometre"): it keeps to the longest.
    method_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(QStringLiteral("Method"), method_);
    units_ = lineField(QString(), entryPanel_);
    unitsTitle_ = new QLabel(entryPanel_);
    form->addRow(unitsTitle_, units_);
    rate_ = lineField(QStringLiteral("Rate in dollars per unit"), entryPanel_);
    form->addRow(QStringLiteral("Rate in dollars per unit"), rate_);
    costField_ = lineField(QStringLiteral("Actual costs"), entryPanel_);
    form->addRow(QStringLiteral("Actual costs"), costField_);
    work_ = new QSpinBox(entryPanel_);
    work_->setRange(0, 100);
    work_->setPrefix(QStringLiteral("Work use "));
    work_->setSuffix(QStringLiteral("%"));
    work_->setAccessibleName(QStringLiteral("Work use"));
    form->addRow(QString(), work_);
    notes_ = lineField(QStringLiteral("Evidence / calculation notes"), entryPanel_);
    form->addRow(QStringLiteral("Evidence / calculation notes"), notes_);
    evidence_ = new QPushButton(entryPanel_);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    evidence_->setMenu(new QMenu(evidence_));
    // The menu is refilled each time it opens, so it lists the receipts the store holds at that
    // moment. Each action keeps a copy of the receipt's id, not a reference into the store's list,
    // which may have changed by the time of the click.
    connect(evidence_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = evidence_->menu();
        menu->clear();
        for (const Receipt& receipt : environment_.store.data().receipts) {
            QAction* action = menu->addAction(literal(receipt.filename));
            connect(action, &QAction::triggered, this, [this, id = receipt.id] { linkEvidence(id); });
        }
    });
    form->addRow(QString(), evidence_);
    entryPanel_->content()->addLayout(form);
    estimate_ = styledLabel("", TextStyle::title3, entryPanel_, QFont::Bold);
    entryPanel_->content()->addWidget(estimate_);
    note_ = styledLabel("", TextStyle::caption, entryPanel_);
    note_->setWordWrap(true);
    makeSecondary(note_);
    entryPanel_->content()->addWidget(note_);
    auto* actions = new QHBoxLayout;
    auto* guidance = new QPushButton(QStringLiteral("ATO method guidance"), entryPanel_);
    guidance->setFlat(true);
    guidance->setCursor(Qt::PointingHandCursor);
    guidance->setStyleSheet(QStringLiteral("text-align: left; color: %1;").arg(BrandTheme::accent().name()));
    // `tool_` is read at the click, so the link follows a later setTool.
    connect(guidance, &QPushButton::clicked, this,
            [this] { environment_.desktop.openURL(TaxGuidance::toolMethod(tool_)); });
    actions->addWidget(guidance);
    actions->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Save record"), entryPanel_);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { saveRecord(); });
    actions->addWidget(save);
    entryPanel_->content()->addLayout(actions);
    page->addWidget(entryPanel_);

    auto* saved = new Panel("Saved records",
                            "Separate estimates for review; these are not automatically added to transaction claims.", this);
    rowsHolder_ = new QWidget(saved);
    rows_ = new QVBoxLayout(rowsHolder_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    saved->subtitleLabel()->setWordWrap(true);
    saved->content()->addWidget(rowsHolder_);
    total_ = styledLabel("", TextStyle::body, saved, QFont::Bold);
    saved->content()->addWidget(total_);
    page->addWidget(saved);
    page->addStretch(1);

    // textEdited fires for the user's typing but not for setText, so showEntry can fill the line
    // fields without writing back into `entry_`.
    connect(label_, &QLineEdit::textEdited, this, [this](const QString& text) { entry_.label = text.toStdString(); });
    connect(date_, &DayPicker::dayCommitted, this, [this](Date day) { entry_.date = day; });
    connect(method_, &QComboBox::activated, this, [this](int index) {
        entry_.method = method_->itemText(index).toStdString();
        showEstimate();
    });
    connect(units_, &QLineEdit::textEdited, this, &ToolView::readNumbers);
    connect(rate_, &QLineEdit::textEdited, this, &ToolView::readNumbers);
    // The cost stays as text until prepareSave parses it, so a half-typed amount raises no error.
    connect(costField_, &QLineEdit::textEdited, this, [this](const QString& text) { cost_ = text.toStdString(); });
    connect(work_, &QSpinBox::valueChanged, this, [this](int value) {
        entry_.workPercent = value;
        showEstimate();
    });
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString& text) { entry_.notes = text.toStdString(); });
    // Redraws only the saved list; an entry being typed is not touched when the store changes.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &ToolView::showRecords);

    reset();
    showRecords();
}

// The entry and the cost text are set together because the form's cost lives in `cost_`, not in
// the entry, until saving.
void ToolView::reset() {
    entry_ = ToolModel::freshEntry(tool_, year_, ContentModel::localToday());
    cost_ = "0.00";
    showEntry();
}

// Going from "WFH" to "Car" parks the first draft under "WFH" before `tool_` changes; coming back
// restores it and removes it from the map, so the shown entry is never also parked. The draft
// carries the cost text too, since it may not parse yet. Parked drafts outlast a year change.
void ToolView::setTool(const std::string& tool) {
    if (tool == tool_) return;
    // The entry being typed waits for this tool's return.
    parked_[tool_] = Draft{entry_, cost_};
    tool_ = tool;
    if (const auto parked = parked_.find(tool_); parked != parked_.end()) {
        entry_ = parked->second.entry;
        cost_ = parked->second.cost;
        parked_.erase(parked);
        showEntry();
    } else {
        reset();
    }
    showRecords();
}

// The list is filtered by the new year at once, but the entry's own year stays as it was until
// prepareSave overwrites it.
void ToolView::setYear(int year) {
    if (year == year_) return;
    year_ = year;
    showEntry();
    showRecords();
}

// Either field's edit reads both, and an unreadable one becomes NaN in the entry, which
// prepareSave refuses later.
void ToolView::readNumbers() {
    entry_.units = numberValue(units_->text());
    entry_.rate = numberValue(rate_->text());
    showEstimate();
}

// Copies the state into the widgets, including titles and accessible names that depend on the
// tool. Call it after any wholesale change of `entry_`, `cost_`, `tool_` or `year_`.
void ToolView::showEntry() {
    entryPanel_->titleLabel()->setText(qs(ToolModel::panelTitle(tool_)));
    entryPanel_->subtitleLabel()->setText(qs(ToolModel::subtitle(environment_.store.setup().country, year_)));
    labelTitle_->setText(qs(ToolModel::labelTitle(tool_)));
    label_->setAccessibleName(labelTitle_->text());
    unitsTitle_->setText(qs(ToolModel::unitsTitle(tool_)));
    units_->setAccessibleName(unitsTitle_->text());
    note_->setText(qs(ToolModel::note(tool_)));
    label_->setText(qs(entry_.label));
    date_->setDay(entry_.date);
    {
        // Clearing and refilling moves the current index several times; blocking keeps those
        // passing states from being reported.
        const QSignalBlocker quiet(method_);
        method_->clear();
        for (const std::string& method : ToolModel::methods(tool_)) method_->addItem(qs(method));
        // A method not among this tool's choices gives index -1, so the box shows no selection
        // while the entry keeps its stored text.
        method_->setCurrentIndex(method_->findText(qs(entry_.method), Qt::MatchExactly));
    }
    // NaN has no useful text, so the field is left alone: after a year change, what was typed
    // still stands there to be corrected.
    units_->setText(std::isnan(entry_.units) ? units_->text() : numberText(entry_.units));
    rate_->setText(std::isnan(entry_.rate) ? rate_->text() : numberText(entry_.rate));
    costField_->setText(qs(cost_));
    {
        // Unlike textEdited, valueChanged also fires for setValue. Without the blocker, a stored
        // 150, shown as 100, would be written back into the entry as 100 just by being displayed.
        const QSignalBlocker quiet(work_);
        // Clamped in 64 bits before the cast, so a huge value can't wrap round when narrowed to
        // int.
        work_->setValue(int(std::clamp<std::int64_t>(entry_.workPercent, 0, 100)));
    }
    notes_->setText(qs(entry_.notes));
    showEstimate();
}

// Also refreshes the evidence count, which linkEvidence relies on after adding a receipt.
void ToolView::showEstimate() {
    estimate_->setText(qs("Estimate: " + Text::currency(entry_.estimate(), "AUD")));
    evidence_->setText(qs(ToolModel::evidenceLabel(entry_)));
}

void ToolView::showRecords() {
    QLayoutItem* item = nullptr;
    // takeAt hands over the layout item but not its widget, so both are disposed of. deleteLater
    // lets a row outlive the handler now running, which matters when the redraw comes from that
    // row's own Delete button.
    while ((item = rows_->takeAt(0)) != nullptr) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const std::vector<TaxToolRecord> shown = ToolModel::entries(environment_.store.data(), tool_, year_);
    for (const TaxToolRecord& record : shown) {
        auto* row = new QWidget(rowsHolder_);
        row->setObjectName(qs("record:" + record.id.text()));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(qs(Day::text(record.date)), row));
        line->addWidget(new QLabel(qs(record.label), row), 1);
        line->addWidget(new QLabel(qs(record.method), row));
        line->addWidget(styledLabel(Text::currency(record.estimate(), "AUD"), TextStyle::body, row, QFont::Bold));
        auto* edit = new QPushButton(QStringLiteral("Edit"), row);
        // The id is copied because `record` refers into a list local to this function. `this->` is
        // needed here and for Delete, as the local button hides the method of the same name.
        connect(edit, &QPushButton::clicked, this, [this, id = record.id] { this->edit(id); });
        line->addWidget(edit);
        auto* remove = new QPushButton(QStringLiteral("Delete"), row);
        connect(remove, &QPushButton::clicked, this, [this, id = record.id] { this->remove(id); });
        line->addWidget(remove);
        rows_->addWidget(row);
    }
    // Tests whether there is a sum, not whether it is zero, so an empty year still shows a zero
    // total.
    const auto sum = ToolModel::total(shown);
    total_->setText(qs(sum ? "Total estimate: " + Text::currency(*sum, "AUD") : std::string(Cents::outOfRange)));
}

// Walks the layout rather than the holder's children, since removed rows remain children until
// their deferred deletion. The labels come in the order they were created, and the buttons are
// passed over because they are not labels.
std::vector<QStringList> ToolView::rowTexts() const {
    std::vector<QStringList> texts;
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* row = rows_->itemAt(i)->widget();
        if (!row) continue;
        QStringList line;
        for (QLabel* label : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) line << label->text();
        texts.push_back(line);
    }
    return texts;
}

bool ToolView::saveRecord() {
    // Works on a copy so that a refusal leaves the form's entry as it was, apart from the negative
    // cost below.
    TaxToolRecord entry = entry_;
    const auto refusal = ToolModel::prepareSave(entry, cost_, tool_, year_);
    if (refusal) {
        // A negative cost stays in the entry, as parsed; everything typed stays.
        if (*refusal == ToolModel::negativeCost) entry_.cost = entry.cost;
        environment_.store.setError(*refusal);
        showEstimate();
        return false;
    }
    entry_ = entry;
    // The list is not redrawn here; the dataChanged connection made in the constructor does that.
    const bool accepted = environment_.store.perform("Save " + tool_ + " calculation", entry.id, false, true,
                                                     [&](AppData& data) { ToolModel::storeRecord(data, entry); });
    // A refused step keeps the entry so that nothing typed is lost.
    if (accepted) reset();
    return accepted;
}

// Takes the place of whatever the form held, without parking it. The copy keeps the record's id,
// which makes a later save replace it, and `cost_` must be set as well because saving parses that
// text rather than the entry's cost. A record no longer in the store leaves the form unchanged.
void ToolView::edit(const UUID& record) {
    const TaxToolRecord* found = environment_.store.data().tools.find_if([&](const TaxToolRecord& r) { return r.id == record; });
    if (!found) return;
    entry_ = *found;
    cost_ = ToolModel::costText(entry_);
    showEntry();
}

bool ToolView::remove(const UUID& record) {
    return environment_.store.perform("Delete calculation", record, false, true, [&](AppData& data) {
        data.tools.erase_if([&](const TaxToolRecord& r) { return r.id == record; });
    });
}

// Changes only the entry in the form; the link reaches the store when the entry is saved.
void ToolView::linkEvidence(const UUID& receipt) {
    ToolModel::linkEvidence(entry_, receipt);
    showEstimate();
}

}  // namespace wexlet
