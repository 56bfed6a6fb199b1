/*
 * Turns a workspace's transactions into quarterly BAS figures and into the texts that hold a
 * quarter back from locking. The ordered list that rows() selects is what figures() totals and
 * what changed() compares with a locked snapshot. exceptions() judges one transaction by itself
 * and reaches lockIssues() by way of PreparationReadiness::bas. The functions keep no state and
 * leave their inputs alone; amounts are signed integer cents, money in being positive and money
 * out negative.
 */
#include "LorrimaxCore/exports/BASService.hpp"

#include <algorithm>
#include <vector>

#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/exports/PreparationReadiness.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::BASService {

namespace {

// A refund belongs to the side it reverses, so figures() nets it there through its sign.
bool isSalesSide(TransactionKind k) { return k == TransactionKind::sale || k == TransactionKind::salesRefund; }

bool isPurchaseSide(TransactionKind k) {
    return k == TransactionKind::purchase || k == TransactionKind::capital || k == TransactionKind::purchaseRefund;
}

// Uses canonicalEquals instead of ==, so spellings that differ in bytes but are canonically equal
// count as one tag.
bool carriesTag(const Transaction& t, const std::string& tag) {
    return std::any_of(t.tags.begin(), t.tags.end(), [&](const std::string& own) { return Text::canonicalEquals(own, tag); });
}

// Holds the share within 0 to 100: a stored 150 credits the full GST and -20 credits none.
std::int64_t clampPercent(std::int64_t p) { return p <= 0 ? 0 : (p >= 100 ? 100 : p); }

}  // namespace

// A quarter outside 1 to 4 gives an empty list, and Day::range is not asked for it.
RecordList<Transaction> rows(const AppData& data, std::int64_t year, std::int64_t quarter) {
    if (quarter < 1 || quarter > 4) return {};
    // The quarter's half-open day range is the same test as financial year and quarter
    // number of the date, at a fraction of the cost.
    const DayRange range = Day::range(year, quarter);
    const std::string& workspace = data.business.workspace;
    RecordList<Transaction> selected = data.transactions.filtered([&](const Transaction& t) {
        return !t.excluded && range.contains(t.source.date) && carriesTag(t, workspace);
    });
    // Date first, then the row in the source file. Rows equal in both keep their library order
    // because the sort is stable.
    selected.stable_sort([](const Transaction& a, const Transaction& b) {
        if (a.source.date != b.source.date) return a.source.date < b.source.date;
        return a.source.row < b.source.row;
    });
    return selected;
}

// Totals come out positive for ordinary trade on both sides. Kinds on neither side, adjustment and
// unknown, add nothing.
BASFigures figures(const RecordList<Transaction>& rows) {
    BASFigures out;
    for (const Transaction& t : rows) {
        // rows() drops these already; the test covers lists built in another way.
        if (t.excluded) continue;
        const bool sales = isSalesSide(t.kind);
        const bool purchases = isPurchaseSide(t.kind);
        if (!sales && !purchases) continue;
        const std::int64_t a = t.source.amount;
        Cents::requireMagnitude(a);
        const std::int64_t g = t.gstValue();
        if (sales) {
            out.sales = Cents::add(out.sales, a);
            // The direction of the GST follows the amount: a sales refund of -2200 with a GST
            // value of 200 lowers sales by 2200 and gstSales by 200.
            out.gstSales = a >= 0 ? Cents::add(out.gstSales, g) : Cents::subtract(out.gstSales, g);
        } else {
            // Subtracting turns money out into a positive total, so -11000 adds 11000. The whole
            // amount counts here; the business share limits just the credit below.
            out.purchases = Cents::subtract(out.purchases, a);
            // With a GST value of 1000 and a business share of 50, the credit is 1000 * 50 / 100 =
            // 500.
            const std::int64_t credit = Money::mulDivRounded(g, clampPercent(t.businessPercent), 100);
            out.gstPurchases = a < 0 ? Cents::add(out.gstPurchases, credit) : Cents::subtract(out.gstPurchases, credit);
        }
    }
    return out;
}

// Collects each text that applies, so one row can give several; an empty result means the row is
// clear. The excluded flag plays no part.
std::vector<std::string> exceptions(const Transaction& t) {
    using K = TransactionKind;
    std::vector<std::string> out;
    const std::int64_t amount = t.source.amount;
    const bool gst = t.gst == GSTTreatment::gst;
    if (t.gst == GSTTreatment::review) out.emplace_back("Missing GST classification");
    if (t.kind == K::unknown) out.emplace_back("Unclassified transaction");
    if (gst && !t.gstConfirmed) out.emplace_back("GST value needs confirmation");
    if (amount < 0 && t.receiptIDs.empty()) out.emplace_back("Missing receipt");
    if (gst && (t.kind == K::purchase || t.kind == K::capital) && !t.taxInvoice) out.emplace_back("Tax invoice unconfirmed");
    if (t.duplicateOf && !t.duplicateResolved) out.emplace_back("Possible duplicate");
    if (t.tags.empty()) out.emplace_back("Transaction needs a tag");
    if ((t.kind == K::salesRefund || t.kind == K::purchaseRefund || t.kind == K::adjustment) && t.notes.empty())
        out.emplace_back("Refund/adjustment explanation required");
    // Given even when notes are filled in, so an adjustment never comes out without exceptions.
    if (t.kind == K::adjustment) out.emplace_back("Adjustment requires accountant treatment; excluded from computed figures");
    // Unknown and adjustment expect neither direction, and a zero amount conflicts with none.
    const bool expectsIn = t.kind == K::sale || t.kind == K::purchaseRefund;
    const bool expectsOut = t.kind == K::purchase || t.kind == K::capital || t.kind == K::salesRefund;
    if ((expectsIn && amount < 0) || (expectsOut && amount > 0)) out.emplace_back("Amount sign conflicts with type");
    return out;
}

// An unlocked period has nothing to differ from. The copies are sorted by id, so a mere reordering
// is no change and the callers' lists keep their order.
bool changed(const BASPeriod& period, const RecordList<Transaction>& rows) {
    if (!period.locked) return false;
    if (period.snapshotRows.size() != rows.size()) return true;
    // Byte order of UUIDs is the order of their canonical upper-case texts.
    auto byID = [](const Transaction& a, const Transaction& b) { return a.id < b.id; };
    RecordList<Transaction> locked = period.snapshotRows;
    RecordList<Transaction> current = rows;
    locked.stable_sort(byID);
    current.stable_sort(byID);
    // The full field comparison runs just for pairs that sameRecord does not already settle.
    for (std::size_t i = 0; i < locked.size(); ++i)
        if (!locked.sameRecord(i, current, i) && !(locked[i] == current[i])) return true;
    return false;
}

std::vector<std::string> lockIssues(const RecordList<Transaction>& rows, const BusinessProfile& business,
                                    const BASPeriod& period) {
    std::vector<std::string> out = PreparationReadiness::bas(rows, business);
    const bool predates = std::any_of(rows.begin(), rows.end(),
                                      [&](const Transaction& t) { return t.source.date < business.registrationDate; });
    if (predates) out.emplace_back("Transactions predate the GST registration date; review the reporting scope.");
    // The last step, "Export", may still be open when the quarter is locked.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        if (std::find(period.checks.begin(), period.checks.end(), steps[i]) == period.checks.end()) {
            out.emplace_back("Complete the preparation checklist before locking.");
            break;
        }
    }
    return out;
}

}  // namespace wexlet::BASService
