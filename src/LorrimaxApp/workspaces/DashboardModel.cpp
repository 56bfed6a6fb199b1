/*
 * Turns library records and check counts into the figures and sentences the dashboard shows,
 * without touching a widget or keeping state. Totals feed the bars: libraryTotals picks a scale
 * and barFraction divides an amount by it. Ledger counts feed the three detail texts the same way.
 * The handoff card takes its status from preparation, or from preparing while the checks still
 * run.
 */
#include "workspaces/DashboardModel.hpp"

#include <unordered_set>

#include "workspaces/ScopeFigures.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace Dashboard {

std::variant<Totals, std::string> libraryTotals(const AppData& data, const std::string& currency) {
    Totals totals;
    try {
        for (const Transaction& t : data.transactions) {
            if (t.excluded || t.currency != currency) continue;
            const std::int64_t amount = t.amount();
            // Both sides are kept positive: subtracting a negative amount makes `out` grow. Rows
            // of 500 and -200 give in 500, out 200, net 300 and scale 500. A zero amount goes to
            // the `in` side and changes nothing.
            if (amount >= 0)
                totals.in = Cents::add(totals.in, amount);
            else
                totals.out = Cents::subtract(totals.out, amount);
        }
        totals.net = Cents::subtract(totals.in, totals.out);
    } catch (const std::exception& refusal) {
        return std::string(refusal.what());
    }
    totals.scale = std::max(totals.in, totals.out);
    // With no money in or out the scale would be 0; 1 keeps it a usable divisor.
    if (totals.scale < 2) totals.scale = 1;
    return totals;
}

double barFraction(std::int64_t amount, std::int64_t scale) {
    if (scale <= 0) return 0;
    // The clamp keeps a bar between empty and full: 200 on a scale of 500 fills 0.4, and a
    // negative amount fills nothing.
    return std::clamp(double(amount) / double(scale), 0.0, 1.0);
}

Ledger ledgerCounts(const AppData& data) {
    Ledger ledger;
    // Several batches can share one file, so distinct file ids are counted, not batches.
    std::unordered_set<UUID> files;
    for (const ImportBatch& batch : data.batches) files.insert(batch.fileID);
    ledger.files = files.size();
    for (const Transaction& t : data.transactions) {
        // Skipping excluded rows before both counters keeps `tagged` from exceeding `active`.
        if (t.excluded) continue;
        ++ledger.active;
        if (!t.tags.empty()) ++ledger.tagged;
    }
    ledger.receipts = data.receipts.size();
    for (const Receipt& r : data.receipts)
        if (r.transactionID) ++ledger.linked;
    return ledger;
}

namespace {
std::string grouped(std::size_t n) { return Text::integer(static_cast<std::int64_t>(n)); }
}  // namespace

std::string statementsDetail(const Ledger& l) { return grouped(l.files) + " original files"; }
std::string transactionsDetail(const Ledger& l) { return grouped(l.tagged) + " of " + grouped(l.active) + " tagged"; }
std::string receiptsDetail(const Ledger& l) { return grouped(l.linked) + " of " + grouped(l.receipts) + " linked"; }
std::string totalsCaption(const std::string& currency) { return "All imported dates · " + currency + " only"; }

std::string scopeDates(const WorkspaceDefinition& scope) {
    // A day that does not parse counts as an open end.
    const auto from = Day::parse(scope.from), to = Day::parse(scope.to);
    if (from && to) return LocalFormatting::abbreviatedDay(*from) + " to " + LocalFormatting::abbreviatedDay(*to);
    if (from) return "From " + LocalFormatting::abbreviatedDay(*from);
    if (to) return "Through " + LocalFormatting::abbreviatedDay(*to);
    return "All dates";
}

Preparation preparation(bool hasScope, std::size_t rows, bool mixedCurrencies, std::size_t blocking, std::size_t warnings,
                        std::size_t complete) {
    Preparation p;
    if (!hasScope) {
        p.status = Status::noScope;
        p.label = noScopeText;
        return p;
    }
    // This return also protects the division by `rows` below. The early returns leave the fraction
    // at 0 and both progress texts empty.
    if (rows == 0) {
        p.status = Status::noRows;
        p.label = noRowsText;
        p.symbol = "tray";
        return p;
    }
    if (mixedCurrencies) {
        p.status = Status::mixedCurrencies;
        p.label = mixedText;
        p.symbol = "exclamationmark.circle";
        return p;
    }
    // Warnings alone keep the status open, even with no blocking check.
    if (blocking + warnings > 0) {
        p.status = Status::open;
        p.label = std::to_string(blocking) + " blocking checks · " + std::to_string(warnings) + " warnings";
        p.symbol = "exclamationmark.circle";
    } else {
        p.status = Status::complete;
        p.label = checksCompleteText;
        p.symbol = "checkmark.circle.fill";
    }
    p.fraction = double(complete) / double(rows);
    p.sentence = grouped(complete) + " of " + grouped(rows) + " records have no outstanding checks";
    p.progressValue = std::to_string(complete) + " of " + std::to_string(rows);
    return p;
}

Preparation preparing() {
    Preparation p;
    p.status = Status::preparing;
    p.label = ScopeFiguresCache::preparingText;
    return p;
}

std::string handoffTitle(const std::optional<WorkspaceDefinition>& scope) {
    return scope ? scope->name : std::string("Choose a workspace");
}

std::string handoffButton(bool hasScope) { return hasScope ? "Open accountant handoff" : "Open workspaces"; }

}  // namespace Dashboard

}  // namespace wexlet
