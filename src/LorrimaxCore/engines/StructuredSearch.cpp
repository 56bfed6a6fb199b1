/*
 * Turns a typed search into conditions and returns the transactions that meet them all. parse
 * takes the phrases for an amount, a missing receipt and a quarter out of the words and leaves the
 * rest as terms. apply tests each term once against owners, sources, receipts and GST treatments,
 * then walks the row index. That index is updated from the same transactions first, because a row
 * number serves as a position in both.
 */
#include "LorrimaxCore/engines/StructuredSearch.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "engines/LibraryIndex.hpp"
#include "engines/SearchTerms.hpp"

namespace wexlet::StructuredSearch {

namespace {

struct Query {
    std::optional<std::int64_t> threshold;
    bool withoutReceipt = false;
    std::optional<int> quarter;
    std::vector<std::string> terms;
};

Query parse(std::string_view text) {
    Query q;
    std::vector<std::string> words = search::words(text);
    const auto over = std::find(words.begin(), words.end(), "over");
    if (over != words.end() && over + 1 != words.end()) {
        try {
            // Parsing comes before the erase, so when it throws an AppError both words stay in the
            // list and are searched as ordinary terms. "coffee over 50 q2" gives the threshold
            // parsed from "50", quarter 2 and the single term "coffee".
            q.threshold = Money::parse(*(over + 1));
            words.erase(over, over + 2);
        } catch (const AppError&) {
        }
    }
    const auto without = std::find(words.begin(), words.end(), "without");
    if (without != words.end() && without + 1 != words.end() && *(without + 1) == "receipt") {
        q.withoutReceipt = true;
        words.erase(without, without + 2);
    }
    // Only the first quarter word sets the quarter: in "q1 q3" the quarter is 1 and "q3" stays as
    // a term.
    const auto quarter = std::find_if(words.begin(), words.end(),
                                      [](const std::string& w) { return w == "q1" || w == "q2" || w == "q3" || w == "q4"; });
    if (quarter != words.end()) {
        q.quarter = (*quarter)[1] - '0';
        words.erase(quarter);
    }
    q.terms = std::move(words);
    return q;
}

// Adding 1 before negating keeps the lowest int64 value from overflowing, since its positive
// counterpart does not fit. For -500 this gives 499 + 1 = 500.
std::uint64_t magnitude(std::int64_t cents) {
    return cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
}

// Whole calendar months from start to date (a later day of the month, or the same day
// at a later time, completes the month).
int quarterOf(Date date, const LocalJurisdiction& jurisdiction) {
    if (!std::isfinite(date.seconds)) return 1;
    int y = Calendar::civil(date).year;
    if (date < jurisdiction.range(y).start) --y;
    const Date start = jurisdiction.range(y).start;
    const auto a = Calendar::civil(start), b = Calendar::civil(date);
    int months = (b.year - a.year) * 12 + (b.month - a.month);
    // Subtracting month numbers also counts a month that is not yet complete. With a start of 6
    // April, 5 July first gives 3, but 6 July is still ahead, so it drops to 2 and 2 / 3 + 1 keeps
    // the date in quarter 1.
    if (months > 0 && date < Calendar::addingMonths(start, months)) --months;
    if (months < 0) return 1;
    return months / 3 + 1;
}

bool onlyOf(std::string_view term, std::string_view characters) {
    return term.find_first_not_of(characters) == std::string_view::npos;
}

}  // namespace

void prepare(const AppData& data) { library_index::prepare(data.transactions, data.receipts); }

RecordList<Transaction> apply(std::string_view text, const AppData& data) {
    const Query q = parse(text);
    if (!q.threshold && !q.withoutReceipt && !q.quarter && q.terms.empty()) return data.transactions;

    const WorkflowData& workflow = data.workflowOrDefault();
    const LocalJurisdiction jurisdiction(workflow.setup.country);

    // What a term finds outside a row's own texts is worked out once per term: the
    // owners, sources and receipts whose texts hold it, and the GST treatments whose
    // text does. A row then only checks its ids against those; an id shared by two
    // owners (or sources, or receipts) finds the row through either.
    struct TermMatches {
        std::vector<UUID> owners, sources;
        std::unordered_set<UUID> receipts;
        std::vector<GSTTreatment> gst;
        bool amount = false, year = false;  // numbers only ever match terms made of their own characters
    };
    library_index::Lease lease;
    library_index::RowIndex& index = lease.rows();
    index.update(data.transactions, false);
    if (!q.terms.empty()) lease.receipts().update(data.receipts);

    std::vector<TermMatches> matches(q.terms.size());
    for (std::size_t i = 0; i < q.terms.size(); ++i) {
        const std::string& term = q.terms[i];
        TermMatches& m = matches[i];
        for (const auto& o : workflow.owners)
            if (search::contains(o.name, term)) m.owners.push_back(o.id);
        for (const auto& src : workflow.sources)
            if (search::contains(src.name, term) || search::contains(src.type, term)) m.sources.push_back(src.id);
        for (std::size_t r = 0; r < lease.receipts().size(); ++r)
            if (lease.receipts().text(r).find(term) != std::string_view::npos) m.receipts.insert(lease.receipts().id(r));
        for (const GSTTreatment g : allCases<GSTTreatment>())
            if (search::contains(enumText(g), term)) m.gst.push_back(g);
        // "2024" is tried against amounts and years, "12.5" only against amounts and "q5" against
        // neither, which spares the row loop from formatting numbers that cannot match.
        m.amount = onlyOf(term, "0123456789.-");
        m.year = onlyOf(term, "0123456789-");
    }
    // The tests are alternatives, and the first hit ends the search. Amounts and years match on
    // part of their text, so "202" finds a row of the year 2024.
    const auto hasTerm = [&](std::size_t row, std::size_t which) {
        const std::string& term = q.terms[which];
        const TermMatches& m = matches[which];
        const library_index::RowFacts& r = index.facts(row);
        if (index.allText(row).find(term) != std::string_view::npos) return true;
        if (std::find(m.gst.begin(), m.gst.end(), r.gst) != m.gst.end()) return true;
        if (m.amount && Money::plain(r.amount).find(term) != std::string::npos) return true;
        if (m.year && std::isfinite(r.seconds) &&
            std::to_string(jurisdiction.year(Date{r.seconds})).find(term) != std::string::npos)
            return true;
        if (r.hasOwner && std::find(m.owners.begin(), m.owners.end(), r.owner) != m.owners.end()) return true;
        if (r.hasSource && std::find(m.sources.begin(), m.sources.end(), r.source) != m.sources.end()) return true;
        if (!m.receipts.empty() && r.receipts > 0)
            for (const auto& id : data.transactions[row].receiptIDs)
                if (m.receipts.count(id)) return true;
        return false;
    };

    RecordList<Transaction> out;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const library_index::RowFacts& r = index.facts(i);
        // The sign is tested first, because a negative threshold cast to unsigned would become
        // huge; with a negative one, each row passes this test. Otherwise the size must be
        // strictly greater, whatever its sign: with a threshold of 5000, -5001 passes and 5000
        // does not.
        if (q.threshold && !(*q.threshold < 0 || magnitude(r.amount) > static_cast<std::uint64_t>(*q.threshold))) continue;
        if (q.withoutReceipt && r.receipts > 0) continue;
        // The quarter carries no year, so q2 keeps second-quarter rows of different years, and a
        // row whose date is not finite counts as quarter 1.
        if (q.quarter && quarterOf(Date{r.seconds}, jurisdiction) != *q.quarter) continue;
        bool all = true;
        for (std::size_t t = 0; t < q.terms.size() && all; ++t) all = hasTerm(i, t);
        if (all) out.push_back(data.transactions.pointer(i));
    }
    return out;
}

}  // namespace wexlet::StructuredSearch
