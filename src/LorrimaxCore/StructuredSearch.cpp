#include "LorrimaxCore/StructuredSearch.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <mutex>
#include <unordered_set>

#include "LorrimaxCore/AppError.hpp"
#include "LorrimaxCore/Jurisdiction.hpp"
#include "LorrimaxCore/Money.hpp"
#include "SearchTerms.hpp"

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
    const auto quarter = std::find_if(words.begin(), words.end(),
                                      [](const std::string& w) { return w == "q1" || w == "q2" || w == "q3" || w == "q4"; });
    if (quarter != words.end()) {
        q.quarter = (*quarter)[1] - '0';
        words.erase(quarter);
    }
    q.terms = std::move(words);
    return q;
}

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
    if (months > 0 && date < Calendar::addingMonths(start, months)) --months;
    if (months < 0) return 1;
    return months / 3 + 1;
}

bool onlyOf(std::string_view term, std::string_view characters) {
    return term.find_first_not_of(characters) == std::string_view::npos;
}

// What the search reads of each record, kept side by side: the record's texts lower-cased
// and joined by spaces (which no term holds) with a few of its values. Records are read
// once; a later search of a list sharing most of its records reads only those it does
// not share (runs of shared records in the same order, as a change leaves them).
template <class Record, class Values>
struct TextIndex {
    RecordList<Record> list;
    std::vector<Values> values;
    std::vector<std::uint32_t> begins, ends;  // each record's text
    std::string text;

    std::string_view textOf(std::size_t i) const { return std::string_view(text).substr(begins[i], ends[i] - begins[i]); }

    void append(const Record& record) {
        begins.push_back(static_cast<std::uint32_t>(text.size()));
        Values::pieces(record, [&](const std::string& piece) {
            if (search::isAscii(piece))
                search::appendLowerAscii(text, piece);
            else
                text += Text::lower(piece);
            text += ' ';
        });
        values.push_back(Values::of(record));
        ends.push_back(static_cast<std::uint32_t>(text.size()));
    }

    // Brings the index up to `now`.
    void update(const RecordList<Record>& now) {
        if (list.sameList(now) && values.size() == now.size()) return;
        TextIndex next;
        next.list = now;
        next.values.reserve(now.size());
        next.begins.reserve(now.size());
        next.ends.reserve(now.size());
        next.text.reserve(text.size() + 256);
        const std::size_t old = values.size();
        std::size_t i = 0, j = 0;
        while (i < now.size()) {
            std::size_t ahead = 0;
            while (ahead < 8 && j + ahead < old && !now.sameRecord(i, list, j + ahead)) ++ahead;
            if (ahead == 8 || j + ahead >= old) {
                next.append(now[i++]);
                continue;
            }
            j += ahead;
            std::size_t run = 1;
            while (i + run < now.size() && j + run < old && now.sameRecord(i + run, list, j + run)) ++run;
            const std::uint32_t from = begins[j], to = ends[j + run - 1];
            const auto shift = static_cast<std::int64_t>(next.text.size()) - from;
            next.text.append(text, from, to - from);
            for (std::size_t k = j; k < j + run; ++k) {
                next.values.push_back(values[k]);
                next.begins.push_back(static_cast<std::uint32_t>(begins[k] + shift));
                next.ends.push_back(static_cast<std::uint32_t>(ends[k] + shift));
            }
            i += run;
            j += run;
        }
        *this = std::move(next);
    }
};

// A transaction's texts (merchant, description, file name, account, category, tax
// category, notes, tags) and the values its special words and numbers test.
struct RowValues {
    std::uint32_t receipts;
    std::int64_t amount;
    double seconds;
    UUID owner, source;
    bool hasOwner, hasSource;
    GSTTreatment gst;

    template <class Add>
    static void pieces(const Transaction& t, Add add) {
        for (const std::string* piece : {&t.merchant, &t.source.description, &t.source.filename, &t.source.account,
                                         &t.category, &t.atoCategory, &t.notes})
            add(*piece);
        for (const auto& tag : t.tags) add(tag);
    }
    static RowValues of(const Transaction& t) {
        return {static_cast<std::uint32_t>(t.receiptIDs.size()), t.source.amount, t.source.date.seconds,
                t.ownerID.value_or(UUID{}), t.financialSourceID.value_or(UUID{}), t.ownerID.has_value(),
                t.financialSourceID.has_value(), t.gst};
    }
};

// A receipt's file name, notes and recognised text, and its id.
struct ReceiptValues {
    UUID id;
    template <class Add>
    static void pieces(const Receipt& r, Add add) {
        add(r.filename);
        add(r.notes);
        add(r.text);
    }
    static ReceiptValues of(const Receipt& r) { return {r.id}; }
};

struct Indexes {
    TextIndex<Transaction, RowValues> rows;
    TextIndex<Receipt, ReceiptValues> receipts;
};

// One pair of indexes for the process, for the library last searched. A search that
// finds them in use by another thread builds its own.
std::mutex indexLock;
Indexes& sharedIndexes() {
    static Indexes indexes;
    return indexes;
}

}  // namespace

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
    std::unique_lock<std::mutex> lock(indexLock, std::try_to_lock);
    Indexes own;
    Indexes& indexes = lock.owns_lock() ? sharedIndexes() : own;
    const auto& index = indexes.rows;
    indexes.rows.update(data.transactions);
    if (!q.terms.empty()) indexes.receipts.update(data.receipts);

    std::vector<TermMatches> matches(q.terms.size());
    for (std::size_t i = 0; i < q.terms.size(); ++i) {
        const std::string& term = q.terms[i];
        TermMatches& m = matches[i];
        for (const auto& o : workflow.owners)
            if (search::contains(o.name, term)) m.owners.push_back(o.id);
        for (const auto& src : workflow.sources)
            if (search::contains(src.name, term) || search::contains(src.type, term)) m.sources.push_back(src.id);
        for (std::size_t r = 0; r < indexes.receipts.values.size(); ++r)
            if (indexes.receipts.textOf(r).find(term) != std::string_view::npos) m.receipts.insert(indexes.receipts.values[r].id);
        for (const GSTTreatment g : allCases<GSTTreatment>())
            if (search::contains(enumText(g), term)) m.gst.push_back(g);
        m.amount = onlyOf(term, "0123456789.-");
        m.year = onlyOf(term, "0123456789-");
    }
    const auto hasTerm = [&](std::size_t row, std::size_t which) {
        const std::string& term = q.terms[which];
        const TermMatches& m = matches[which];
        const RowValues& r = index.values[row];
        if (index.textOf(row).find(term) != std::string_view::npos) return true;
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
    for (std::size_t i = 0; i < index.values.size(); ++i) {
        const RowValues& r = index.values[i];
        if (q.threshold && !(*q.threshold < 0 || magnitude(r.amount) > static_cast<std::uint64_t>(*q.threshold))) continue;
        if (q.withoutReceipt && r.receipts > 0) continue;
        if (q.quarter && quarterOf(Date{r.seconds}, jurisdiction) != *q.quarter) continue;
        bool all = true;
        for (std::size_t t = 0; t < q.terms.size() && all; ++t) all = hasTerm(i, t);
        if (all) out.push_back(data.transactions.pointer(i));
    }
    return out;
}

}  // namespace wexlet::StructuredSearch
