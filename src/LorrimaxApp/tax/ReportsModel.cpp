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
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::ReportsModel {

namespace {

// Magnitudes compared in 128 bits, so the most negative amount sorts as the largest.
Int128 magnitude(std::int64_t cents) { return cents < 0 ? -Int128(cents) : Int128(cents); }

// Sorts its own copy, largest magnitude first whatever the sign: -5000 comes before 3000. Rows of
// equal magnitude keep their incoming order.
RecordList<Transaction> byMagnitude(RecordList<Transaction> rows) {
    rows.stable_sort(
        [](const Transaction& a, const Transaction& b) { return magnitude(a.source.amount) > magnitude(b.source.amount); });
    return rows;
}

}  // namespace

// An unknown kind counts as general, the one content for which the report name selects what is
// computed.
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

// Category is the fallback, so build() also groups by category for a report name it doesn't
// recognize.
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

// A row leaves this list once its duplicate is marked resolved, even though duplicateOf is still
// set.
RecordList<Transaction> duplicateRows(const RecordList<Transaction>& rows) {
    return byMagnitude(rows.filtered([](const Transaction& t) { return t.duplicateOf && !t.duplicateResolved; }));
}

// Either gap is enough: a row with a category but an unknown kind is still listed. Unlike the
// evidence and duplicate lists, this one keeps the order of the filtered rows.
RecordList<Transaction> unclassified(const RecordList<Transaction>& rows) {
    return rows.filtered([](const Transaction& t) { return t.category.empty() || t.kind == TransactionKind::unknown; });
}

RecordList<Transaction> reimbursements(const RecordList<Transaction>& rows) {
    return rows.filtered([](const Transaction& t) { return t.reimbursement > 0; });
}

std::string headline(std::size_t count) { return std::to_string(count) + " records requiring review"; }

// The counts are independent, so one row can add to both tagged and noAttachment. Only negative
// amounts can lack an attachment here; income and zero amounts are passed over.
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
    // The index relies on Day::quarter giving 1 to 4: an August date is quarter 1 and lands in
    // bucket 0, while a result of 0 would wrap to a huge index.
    for (std::size_t i = 0; i < rows.size(); ++i)
        buckets[std::size_t(Day::quarter(rows[i].source.date) - 1)].push_back(rows.pointer(i));
    std::array<QuarterGST, 4> out;
    for (int n = 1; n <= 4; ++n) {
        QuarterGST& quarter = out[std::size_t(n - 1)];
        quarter.quarter = n;
        // Caught per quarter, so a quarter whose figures can't be computed carries its own message
        // and the other three still show theirs.
        try {
            quarter.figures = BASService::figures(buckets[std::size_t(n - 1)]);
        } catch (const AppError& error) {
            quarter.error = error.what();
        }
    }
    return out;
}

std::string gstLine(const QuarterGST& quarter) {
    // Without figures the stored message takes the place of the line, or the general out-of-range
    // text if there is none.
    if (!quarter.figures) return quarter.error.value_or(Cents::outOfRange);
    const BASFigures& f = *quarter.figures;
    // Net is sales minus credits, so 110.00 and 40.00 give 70.00, and larger credits make it
    // negative. The subtraction is checked as well: an AppError here replaces the whole line with
    // its message.
    try {
        return "GST on sales " + Money::currency(f.gstSales, "AUD") + " • Credits " + Money::currency(f.gstPurchases, "AUD") +
               " • Net " + Money::currency(Cents::subtract(f.gstSales, f.gstPurchases), "AUD");
    } catch (const AppError& error) {
        return error.what();
    }
}

// Gives a count, not a percentage: 3 linked receipts out of 10 read "3 / 10", and no receipts read
// "0 / 0" without any division.
std::string matchRate(const RecordList<Receipt>& receipts) {
    const auto linked = std::count_if(receipts.begin(), receipts.end(), [](const Receipt& r) { return r.transactionID.has_value(); });
    return std::to_string(linked) + " / " + std::to_string(receipts.size());
}

// Returns positions into the audit list, newest first, and leaves the list itself untouched.
// Events with equal dates keep their stored order: dates 5, 9, 5 give 1, 0, 2.
std::vector<std::size_t> historyOrder(const RecordList<AuditEvent>& audit) {
    std::vector<std::size_t> order(audit.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return audit[a].date > audit[b].date; });
    return order;
}

namespace {

// Measured in bytes of UTF-8, as std::string::size() counts them.
constexpr std::size_t valueLimit = 240;

// The first characters of a text (whole UTF-8 characters), and how long it was.
std::string shortened(const std::string& text) {
    if (text.size() <= valueLimit) return text;
    // Steps back while the first byte to be dropped continues a character. With a three-byte
    // character starting at byte 239, byte 240 is a continuation, so the cut moves to 239 and the
    // whole character is left out.
    std::size_t end = valueLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "… (" + Text::integer(std::int64_t(text.size())) + " characters)";
}

std::string valueText(const Json& value) {
    // Compact output on one line; invalid UTF-8 is replaced, because the default handler would
    // throw and lose the whole history text.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (value.is_array() && text.size() > valueLimit)
        return shortened(text) + " · " + Text::integer(std::int64_t(value.size())) + " entries";
    return shortened(text);
}

// Only a pair of objects is descended into, building dotted paths: {"a":{"x":1}} against
// {"a":{"x":2}} reports "a.x" from 1 to 2. Arrays are compared whole, so one changed element
// reports the entire array.
void compare(const std::string& path, const Json& before, const Json& after, std::vector<AuditChange>& out) {
    if (before.is_object() && after.is_object()) {
        auto b = before.begin();
        auto a = after.begin();
        // Both sides list their keys in order: walk them together.
        while (b != before.end() || a != after.end()) {
            // True when the key exists only in the before object. The end checks come first so
            // that key() is never read past the end. With keys a, c before and b, c after, the
            // walk takes a as removed, b as added, then c on both sides.
            const bool takeBefore = a == after.end() || (b != before.end() && b.key() < a.key());
            const bool takeAfter = b == before.end() || (a != after.end() && a.key() < b.key());
            const std::string& key = takeBefore ? b.key() : a.key();
            const std::string field = path.empty() ? key : path + "." + key;
            if (takeBefore) {
                out.push_back({field, valueText(*b), "(none)"});
                ++b;
            } else if (takeAfter) {
                out.push_back({field, "(none)", valueText(*a)});
                ++a;
            } else {
                compare(field, *b, *a, out);
                ++b;
                ++a;
            }
        }
        return;
    }
    if (before != after) out.push_back({path, valueText(before), valueText(after)});
}

}  // namespace

std::vector<AuditChange> auditChanges(const std::string& before, const std::string& after) {
    std::vector<AuditChange> out;
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object, so such input falls through to the plain text comparison below.
    const Json b = Json::parse(before, nullptr, false);
    const Json a = Json::parse(after, nullptr, false);
    if (b.is_object() && a.is_object()) {
        compare("", b, a, out);
        return out;
    }
    // The field name stays empty because the change concerns the whole text; historyDetail then
    // leaves out the field line.
    if (before != after) out.push_back({"", shortened(before), shortened(after)});
    return out;
}

std::string historyDetail(const AuditEvent& event) {
    const std::vector<AuditChange> changes = auditChanges(event.before, event.after);
    if (changes.empty()) return "No field changed.";
    std::string text;
    // Caps the entries written out; the remainder is only counted, so 3 changes beyond the limit
    // end the text with "… and 3 more changed fields".
    const std::size_t shown = std::min(changes.size(), historyDetailLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        const AuditChange& change = changes[i];
        if (!text.empty()) text += "\n\n";
        if (!change.field.empty()) text += change.field + "\n";
        text += "Before: " + change.before + "\nAfter: " + change.after;
    }
    if (changes.size() > shown)
        text += "\n\n… and " + Text::integer(std::int64_t(changes.size() - shown)) + " more changed fields";
    return text;
}

// Fills only the parts that the chosen content needs and leaves the others at their defaults, so a
// reader must go by content and report before using a field.
Result Result::build(const AppData& data, const std::string& kind, const TransactionFilter& filter,
                     const std::string& report, std::int64_t revision) {
    Result result;
    result.revision = revision;
    result.report = report;
    result.content = ReportsModel::content(kind);
    switch (result.content) {
        case Content::coverage: result.coverage = Coverage::report(data.batches); return result;
        // Nothing is computed for history here; historyOrder and historyDetail work from the audit
        // events themselves.
        case Content::history: return result;
        case Content::evidence:
            result.listed = evidenceRows(filtered(data, filter), data.business.workspace);
            return result;
        case Content::duplicates: result.listed = duplicateRows(filtered(data, filter)); return result;
        case Content::general: break;
    }
    // From here on the content is general: the tiles are filled for each of its reports, and the
    // report name adds one further part.
    const RecordList<Transaction> rows = filtered(data, filter);
    result.tiles = ReportsModel::tiles(rows);
    if (report == "GST by Quarter") {
        result.quarters = gstByQuarter(rows);
    } else if (report == "Receipt Match Rate") {
        // Counts all receipts in the data, so the transaction filter changes the tiles but not
        // this rate.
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
