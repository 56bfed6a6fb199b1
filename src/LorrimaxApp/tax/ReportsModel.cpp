// The plain part of the single-report screen: which rows each report lists and the figures
// it shows, computed once per library revision, filter, kind and report.
#include <algorithm>
#include <numeric>

#include "tax/ReportsView.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/exports/Coverage.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/exports/EvidenceReview.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet::ReportsModel {

namespace {

// Magnitudes compared in 128 bits, so the most negative amount sorts as the largest.
Int128 magnitude(std::int64_t cents) { return cents < 0 ? -Int128(cents) : Int128(cents); }

RecordList<Transaction> byMagnitude(RecordList<Transaction> rows) {
    rows.stable_sort(
        [](const Transaction& a, const Transaction& b) { return magnitude(a.source.amount) > magnitude(b.source.amount); });
    return rows;
}

}  // namespace

Content content(const std::string& kind) {
    if (kind == "Missing Periods") return Content::coverage;
    if (kind == "History") return Content::history;
    if (kind == "Evidence Required") return Content::evidence;
    if (kind == "Duplicate Transactions") return Content::duplicates;
    return Content::general;
}

const std::vector<std::string>& reports() {
    static const std::vector<std::string> all{"Spend by Merchant", "Spend by Category",         "Spend by Tag",
                                              "GST by Quarter",    "Receipt Match Rate",        "Unclassified Transactions",
                                              "Reimbursements"};
    return all;
}

std::string dimension(const std::string& report) {
    if (report == "Spend by Tag") return "Tag";
    if (report == "Spend by Merchant") return "Merchant";
    return "Category";
}

RecordList<Transaction> filtered(const AppData& data, const TransactionFilter& filter) {
    return filter.apply(data.transactions);
}

RecordList<Transaction> evidenceRows(const RecordList<Transaction>& rows, const std::string& businessTag) {
    return byMagnitude(
        rows.filtered([&](const Transaction& t) { return EvidenceReview::needsEvidence(t, businessTag); }));
}

RecordList<Transaction> duplicateRows(const RecordList<Transaction>& rows) {
    return byMagnitude(rows.filtered([](const Transaction& t) { return t.duplicateOf && !t.duplicateResolved; }));
}

RecordList<Transaction> unclassified(const RecordList<Transaction>& rows) {
    return rows.filtered([](const Transaction& t) { return t.category.empty() || t.kind == TransactionKind::unknown; });
}

RecordList<Transaction> reimbursements(const RecordList<Transaction>& rows) {
    return rows.filtered([](const Transaction& t) { return t.reimbursement > 0; });
}

std::string headline(std::size_t count) { return std::to_string(count) + " records requiring review"; }

Tiles tiles(const RecordList<Transaction>& rows) {
    Tiles out;
    out.transactions = std::int64_t(rows.size());
    for (const Transaction& t : rows) {
        if (!t.tags.empty()) ++out.tagged;
        if (t.source.amount < 0 && t.receiptIDs.empty()) ++out.noAttachment;
    }
    return out;
}

std::array<QuarterGST, 4> gstByQuarter(const RecordList<Transaction>& rows) {
    // By the month alone: July to September of every year the filter lets through is quarter 1.
    std::array<RecordList<Transaction>, 4> buckets;
    for (std::size_t i = 0; i < rows.size(); ++i)
        buckets[std::size_t(Day::quarter(rows[i].source.date) - 1)].push_back(rows.pointer(i));
    std::array<QuarterGST, 4> out;
    for (int n = 1; n <= 4; ++n) {
        QuarterGST& quarter = out[std::size_t(n - 1)];
        quarter.quarter = n;
        try {
            quarter.figures = BASService::figures(buckets[std::size_t(n - 1)]);
        } catch (const AppError& error) {
            quarter.error = error.what();
        }
    }
    return out;
}

std::string gstLine(const QuarterGST& quarter) {
    if (!quarter.figures) return quarter.error.value_or(Cents::outOfRange);
    const BASFigures& f = *quarter.figures;
    try {
        return "GST on sales " + Money::currency(f.gstSales, "AUD") + " • Credits " + Money::currency(f.gstPurchases, "AUD") +
               " • Net " + Money::currency(Cents::subtract(f.gstSales, f.gstPurchases), "AUD");
    } catch (const AppError& error) {
        return error.what();
    }
}

std::string matchRate(const RecordList<Receipt>& receipts) {
    const auto linked = std::count_if(receipts.begin(), receipts.end(), [](const Receipt& r) { return r.transactionID.has_value(); });
    return std::to_string(linked) + " / " + std::to_string(receipts.size());
}

std::vector<std::size_t> historyOrder(const RecordList<AuditEvent>& audit) {
    std::vector<std::size_t> order(audit.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return audit[a].date > audit[b].date; });
    return order;
}

std::string historyDetail(const AuditEvent& event) { return "Before: " + event.before + "\nAfter: " + event.after; }

Result Result::build(const AppData& data, const std::string& kind, const TransactionFilter& filter,
                     const std::string& report, std::int64_t revision) {
    Result result;
    result.revision = revision;
    result.report = report;
    result.content = ReportsModel::content(kind);
    switch (result.content) {
        case Content::coverage: result.coverage = Coverage::report(data.batches); return result;
        case Content::history: return result;
        case Content::evidence:
            result.listed = evidenceRows(filtered(data, filter), data.business.workspace);
            return result;
        case Content::duplicates: result.listed = duplicateRows(filtered(data, filter)); return result;
        case Content::general: break;
    }
    const RecordList<Transaction> rows = filtered(data, filter);
    result.tiles = ReportsModel::tiles(rows);
    if (report == "GST by Quarter") {
        result.quarters = gstByQuarter(rows);
    } else if (report == "Receipt Match Rate") {
        result.matchRate = ReportsModel::matchRate(data.receipts);
    } else if (report == "Unclassified Transactions") {
        result.listed = unclassified(rows);
    } else if (report == "Reimbursements") {
        result.listed = reimbursements(rows);
    } else {
        // The engine refuses totals that leave the 64-bit range; the screen shows its sentence.
        try {
            result.summary = ReportSummary::build(rows, dimension(report));
        } catch (const AppError& error) {
            result.summaryError = error.what();
        }
    }
    return result;
}

}  // namespace wexlet::ReportsModel
