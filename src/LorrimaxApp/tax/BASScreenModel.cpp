// The plain part of the BAS quarter screen: the year's four quarters from one pass over the
// library, and the texts, states and records the screen's controls show and save.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tax/BASView.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// The business tag test, once per distinct tag text: a library has few tag names but each
// is carried by many transactions, and the folded comparison is the costly part.
class TagMatcher {
public:
    // The matcher keeps a reference to the workspace text and views of the tag texts it has
    // tested, so both must outlive it. In build they belong to the library data, which stays put
    // for the whole pass.
    explicit TagMatcher(const std::string& workspace) : workspace_(workspace) {}
    bool carries(const Transaction& t) {
        for (const std::string& own : t.tags) {
            // try_emplace stores false only for a tag text not met before; the costly comparison
            // then runs once and replaces it. A tag carried by 5,000 transactions is compared once
            // and looked up 4,999 times.
            auto [entry, added] = known_.try_emplace(own, false);
            if (added) entry->second = Text::canonicalEquals(own, workspace_);
            if (entry->second) return true;
        }
        return false;
    }

private:
    const std::string& workspace_;
    std::unordered_map<std::string_view, bool> known_;
};

// Every tag of the library and its transactions, and the current workspace tag: sorted by
// plain text comparison. Collected during the one pass over the transactions, through views,
// so the pass allocates only for names it has not seen.
class TagUnion {
public:
    // The current workspace tag goes in even when no transaction or tag record carries it, so the
    // picker has an entry to select.
    explicit TagUnion(const AppData& data) {
        for (const Tag& tag : data.tags) seen_.insert(tag.name);
        seen_.insert(data.business.workspace);
    }
    void add(const Transaction& t) {
        for (const std::string& tag : t.tags) seen_.insert(tag);
    }
    // The result owns its strings. The views in the set would dangle once the library data
    // changes, while this list stays in the model.
    std::vector<std::string> entries() const {
        std::vector<std::string> sorted(seen_.begin(), seen_.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    std::unordered_set<std::string_view> seen_;
};

}  // namespace

// Tells whether the quarters of this model still hold for the given data. A negative revision
// covers nothing. Of the business profile only the workspace tag is compared, since it alone
// decides which rows are selected; a changed name or basis keeps the quarters reusable.
bool BASScreenModel::covers(const AppData& data, int year) const {
    return revision >= 0 && this->year == year && transactions.sameList(data.transactions) && tags.sameList(data.tags) &&
           business.workspace == data.business.workspace;
}

// Builds in two stages: rows and figures, taken over from the previous model when that still
// covers the data, then the stored records. Calling it without a period function stops after the
// first stage, and its result can be passed back as the previous model to add the second.
BASScreenModel BASScreenModel::build(const AppData& data, int year, std::int64_t revision,
                                     const std::function<BASPeriod(int quarter)>& period,
                                     const BASScreenModel* previous) {
    BASScreenModel model;
    model.revision = revision;
    model.year = year;
    model.business = data.business;
    model.transactions = data.transactions;
    model.tags = data.tags;
    if (previous && previous->covers(data, year)) {
        // The copied quarters still carry the previous model's periods, lock issues and change
        // flags; the last loop overwrites them when a period function is given.
        model.quarters = previous->quarters;
        model.workspaceEntries = previous->workspaceEntries;
    } else {
        for (int n = 1; n <= 4; ++n) {
            model.quarters[std::size_t(n - 1)].quarter = n;
            model.quarters[std::size_t(n - 1)].range = Day::range(year, n);
        }
        // One pass: the same selection as BASService::rows, bucketed by quarter.
        const DayRange whole = Day::range(year);
        TagMatcher business(data.business.workspace);
        TagUnion tags(data);
        for (std::size_t i = 0; i < data.transactions.size(); ++i) {
            const Transaction& t = data.transactions[i];
            // Tags are collected before the selection below, so the tags of excluded rows and of
            // rows outside the year are offered too.
            tags.add(t);
            if (t.excluded || !whole.contains(t.source.date) || !business.carries(t)) continue;
            for (BASQuarter& quarter : model.quarters) {
                // A row goes into the first quarter whose range holds its date, and the break
                // keeps it from being counted twice.
                if (!quarter.range.contains(t.source.date)) continue;
                quarter.rows.push_back(data.transactions.pointer(i));
                break;
            }
        }
        for (BASQuarter& quarter : model.quarters) {
            // Ordered by date, then by source row. Rows equal in both keep their library order
            // because the sort is stable, so the list does not shuffle between builds.
            quarter.rows.stable_sort([](const Transaction& a, const Transaction& b) {
                if (a.source.date != b.source.date) return a.source.date < b.source.date;
                return a.source.row < b.source.row;
            });
            // The engines refuse totals that leave the 64-bit range; the screen shows their sentence.
            try {
                // Figures and net are computed in separate attempts, so one can fail and the other
                // still be shown. When both fail, the sentence of the figures is the one kept.
                quarter.figures = BASService::figures(quarter.rows);
            } catch (const AppError& error) {
                quarter.figuresError = error.what();
            }
            try {
                quarter.net = CurrencyTotals::byCurrency(quarter.rows, "AUD");
            } catch (const AppError& error) {
                if (!quarter.figuresError) quarter.figuresError = error.what();
            }
            quarter.exceptionRows = std::count_if(quarter.rows.begin(), quarter.rows.end(),
                                                  [](const Transaction& t) { return !BASService::exceptions(t).empty(); });
        }
        model.workspaceEntries = tags.entries();
    }
    // The records and what depends on them (the checklist, the lock) are read every time.
    if (!period) return model;
    for (BASQuarter& quarter : model.quarters) {
        quarter.period = period(quarter.quarter);
        // The lock issues also depend on the business profile, which may have changed while the
        // rows did not, so they are worked out here and not reused.
        quarter.lockIssues = BASService::lockIssues(quarter.rows, data.business, quarter.period);
        quarter.changedSinceLock = BASService::changed(quarter.period, quarter.rows);
    }
    return model;
}

namespace BASModel {

const std::vector<std::string>& drillChoices() {
    static const std::vector<std::string> choices{"All", "Sales", "Purchases", "Exceptions", "Missing evidence"};
    return choices;
}

// The choices are matched by their exact text, so a renamed entry of drillChoices must be renamed
// here as well. A text that matches none lets each row through, just as "All" does.
bool inDrill(const Transaction& row, const std::string& drill) {
    using K = TransactionKind;
    if (drill == "Sales") return row.kind == K::sale || row.kind == K::salesRefund;
    if (drill == "Purchases") return row.kind == K::purchase || row.kind == K::capital || row.kind == K::purchaseRefund;
    if (drill == "Exceptions") return !BASService::exceptions(row).empty();
    // Only money going out needs a receipt here: a row of -1250 cents without one is listed, a row
    // of +1250 is not.
    if (drill == "Missing evidence") return row.receiptIDs.empty() && row.source.amount < 0;
    return true;
}

RecordList<Transaction> shown(const RecordList<Transaction>& rows, const std::string& drill) {
    return rows.filtered([&](const Transaction& row) { return inDrill(row, drill); });
}

bool supported(const BusinessProfile& business) {
    return business.basis == "Cash" && business.frequency == "Quarterly" && business.reporting == "Simpler BAS";
}

ChipText registrationChip(const BusinessProfile& business) {
    if (business.registered) return {"GST registered", Colour::green};
    return {"GST registration not set", Colour::orange};
}

std::string basisLine(const BusinessProfile& business) { return business.basis + " basis · " + business.frequency; }

std::string exportTitle(int quarter) { return "Export Q" + std::to_string(quarter) + " pack…"; }

std::string scopeLine(const BASScreenModel& model, int quarter) {
    // When the totals by currency could not be computed, net is left empty and the line says so in
    // place of an amount.
    const BASQuarter& shown = model.quarter(quarter);
    // Amounts of different currencies are never added up: one net per currency.
    const std::string net = shown.net.empty() ? Cents::outOfRange : CurrencyTotals::amounts(shown.net, &CurrencyTotals::Totals::net);
    return "Scope: business tag " + model.business.workspace + " · FY " + std::to_string(model.year) + " Q" +
           std::to_string(quarter) + " · " + std::to_string(shown.rows.size()) + " transactions · Net " + net;
}

ChipText cardStatus(const BASQuarter& quarter) {
    // The order of these tests decides the status: a locked quarter reads "Locked" even when it
    // has no rows, and an empty one reads "Not Started" whatever its lock issues.
    if (quarter.period.locked) return {"Locked", Colour::green};
    if (quarter.rows.empty()) return {"Not Started", Colour::orange};
    if (!quarter.lockIssues.empty()) return {"Needs Review", Colour::orange};
    return {"Ready", Colour::orange};
}

std::string dateLine(const DayRange& range) {
    // The range ends at the start of the following day, so one day of 86,400 seconds is taken off
    // for display: an end of 1 October is shown as 30 September.
    return Day::text(range.start) + " – " + Day::text(range.end.adding(-86400));
}

std::string lockedTitle(const BASQuarter& quarter) {
    return quarter.changedSinceLock ? "This quarter has changed since it was locked." : "Quarter locked";
}

std::optional<GuideAction> guideAction(const std::string& page, int step) {
    // No value means the guide's request is for another page and this screen does nothing.
    if (page != "BAS Preparation") return std::nullopt;
    switch (step) {
        case 0: return GuideAction{true, std::nullopt, false};
        case 2: return GuideAction{false, "Missing evidence", true};
        case 3: return GuideAction{false, "Exceptions", true};
        default: return GuideAction{false, "All", true};
    }
}

BASPeriod checklistToggle(BASPeriod period, const std::string& step, bool on) {
    // Works on its own copy of the period, so a refused save leaves the caller's record alone.
    // Unticking removes each entry equal to the step, and a change in either direction puts the
    // status back to "In Progress".
    if (on)
        period.checks.push_back(step);
    else
        std::erase(period.checks, step);
    period.status = "In Progress";
    return period;
}

std::string checklistSubtitle(int quarter, int year) {
    // The year is the one the financial year starts in: quarter 1 of 2024 reads "Q1 •
    // FY2024–2025".
    return "Q" + std::to_string(quarter) + " • FY" + std::to_string(year) + "–" + std::to_string(year + 1);
}

std::string exceptionLine(std::int64_t count) {
    return std::to_string(count) + " transactions have unresolved exceptions";
}

std::optional<BASFigures> figuresShown(const BASQuarter& quarter) {
    // A locked quarter shows the figures stored when it was locked, even if its rows have changed
    // since. Without a snapshot the current figures are used, which may be absent.
    if (quarter.period.locked && quarter.period.snapshot) return quarter.period.snapshot;
    return quarter.figures;
}

std::string netTitle(const std::optional<BASFigures>& figures) {
    if (!figures) return std::string("Estimated net GST  ") + Cents::outOfRange;
    try {
        // Sales GST of 10,000 cents less purchase GST of 4,000 gives 6,000 cents. A difference
        // outside the 64-bit range throws, and its sentence takes the place of the amount.
        return "Estimated net GST  " + Money::currency(Cents::subtract(figures->gstSales, figures->gstPurchases), "AUD");
    } catch (const AppError& error) {
        return std::string("Estimated net GST  ") + error.what();
    }
}

std::string currencyNote(const BASQuarter& quarter) {
    const bool foreign = std::any_of(quarter.net.begin(), quarter.net.end(),
                                     [](const CurrencyTotals::Totals& t) { return t.currency != "AUD"; });
    // An empty text tells the view to hide the note.
    if (!foreign) return {};
    return "This quarter holds rows in other currencies than AUD; the figures count their amounts as AUD. Net by "
           "currency: " +
           CurrencyTotals::amounts(quarter.net, &CurrencyTotals::Totals::net);
}

ChipText gstChip(GSTTreatment treatment) {
    if (treatment == GSTTreatment::review) return {"Review", Colour::orange};
    return {std::string(enumText(treatment)), Colour::accent};
}

std::vector<std::string> statusOptions(bool locked) {
    std::vector<std::string> options{"Not Started", "In Progress", "Needs Review", "Ready", "Prepared", "Lodged"};
    // "Locked" is offered only for a locked quarter, so it cannot be picked by hand as a way round
    // the lock action.
    if (locked) options.insert(options.begin(), "Locked");
    return options;
}

BASPeriod lodgedToday(BASPeriod period, Date localToday) {
    period.lodgmentDate = localToday;
    period.status = "Lodged";
    return period;
}

std::string lodgmentLine(const BASPeriod& period) {
    // An empty line makes the view hide the label.
    if (!period.lodgmentDate) return {};
    return "Lodgment date: " + Day::text(*period.lodgmentDate);
}

}  // namespace BASModel

}  // namespace wexlet
