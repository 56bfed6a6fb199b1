#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "engines/LibraryIndex.hpp"
#include "engines/SearchTerms.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Spaces and tabs, not line breaks.
bool isHorizontalBlank(char32_t c) {
    if (c == '\t') return true;
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return false;
    return Text::isWhiteSpace(c);
}

std::string trimHorizontal(std::string_view text) {
    const std::u32string points = Text::codePoints(text);
    std::size_t start = 0, end = points.size();
    while (start < end && isHorizontalBlank(points[start])) ++start;
    while (end > start && isHorizontalBlank(points[end - 1])) --end;
    if (start == 0 && end == points.size()) return std::string(text);
    return Text::fromCodePoints(std::u32string_view(points).substr(start, end - start));
}

std::string_view statusText(TaxStatus tax) {
    return tax == TaxStatus::unreviewed ? std::string_view("Tax not assessed") : enumText(tax);
}

std::uint64_t magnitude(std::int64_t cents) {
    return cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
}

std::optional<std::int64_t> moneyOrNothing(const std::string& text) {
    try {
        return Money::parse(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

bool hasTag(const Transaction& t, const std::string& name) {
    return std::find(t.tags.begin(), t.tags.end(), name) != t.tags.end();
}

// Fields that name a value of an enumeration: absent means no test, a text that names
// no value keeps no rows.
template <class E>
struct ValueTest {
    bool active = false;
    std::optional<E> value;
    explicit ValueTest(const std::string& text) {
        if (text == "All") return;
        active = true;
        value = enumFromText<E>(text);
    }
    bool passes(E actual) const { return !active || (value && *value == actual); }
};

// A filter read once for a whole list: its days, tags, bounds and search terms. It tests
// a row's facts, reading the record itself only for its tags, category and account.
class PreparedFilter {
public:
    explicit PreparedFilter(const TransactionFilter& filter)
        : f_(filter), tax_(filter.tax), gst_(filter.gst), kind_(filter.kind) {
        from_ = Day::parse(filter.from);
        to_ = Day::parse(filter.to);
        tags_ = csvTags(filter.tags);
        minimum_ = moneyOrNothing(filter.minimum);
        maximum_ = moneyOrNothing(filter.maximum);
        terms_ = search::words(filter.search);
        if (filter.evidence == "Missing") evidence_ = Evidence::missing;
        if (filter.evidence == "Attached") evidence_ = Evidence::attached;
        const std::string& review = filter.review;
        if (review == "Unreviewed" || review == "Awaiting approval") review_ = Review::unreviewed;
        if (review == "Reviewed") review_ = Review::reviewed;
        if (review == "Tagged") review_ = Review::tagged;
        if (review == "Untagged") review_ = Review::untagged;
        if (review == "Evidence needed") review_ = Review::evidenceNeeded;
        workspace_ = filter.workspace != "All Transactions";
        // The status and GST texts of a row are one of a few; which of them holds each
        // term is known before any row is read.
        for (const auto& term : terms_) {
            std::vector<TaxStatus> statuses;
            for (const TaxStatus status : allCases<TaxStatus>())
                if (search::contains(statusText(status), term)) statuses.push_back(status);
            std::vector<GSTTreatment> treatments;
            for (const GSTTreatment g : allCases<GSTTreatment>())
                if (search::contains(enumText(g), term)) treatments.push_back(g);
            termStatuses_.push_back(std::move(statuses));
            termTreatments_.push_back(std::move(treatments));
        }
    }

    // The number of the filter's currency among the list's currencies; none when no row
    // has it.
    void setCurrency(std::optional<std::uint32_t> number) { currency_ = number; }
    const TransactionFilter& filter() const { return f_; }

    // `record` gives the row's record; `termIn(i)` whether its own texts hold term i.
    template <class Record, class TermIn>
    bool passes(const library_index::RowFacts& r, Record record, TermIn termIn) const {
        if (f_.ownerID && (!r.hasOwner || r.owner != *f_.ownerID)) return false;
        if (f_.financialSourceID && (!r.hasSource || r.source != *f_.financialSourceID)) return false;
        if (f_.currency && (!currency_ || r.currency != *currency_)) return false;
        if (r.excluded && !f_.includeExcluded) return false;
        if (workspace_ && !hasTag(record(), f_.workspace)) return false;
        if (from_ && r.seconds < from_->seconds) return false;
        if (to_ && r.seconds > to_->seconds) return false;
        if (!tags_.empty()) {
            const Transaction& t = record();
            if (f_.matchAll) {
                for (const auto& name : tags_)
                    if (!hasTag(t, name)) return false;
            } else if (std::none_of(tags_.begin(), tags_.end(), [&](const std::string& name) { return hasTag(t, name); })) {
                return false;
            }
        }
        if (!f_.category.empty() && !Text::localizedContains(record().category, f_.category)) return false;
        if (!f_.account.empty() && !Text::localizedContains(record().source.account, f_.account)) return false;
        if (!tax_.passes(r.tax) || !gst_.passes(r.gst)) return false;
        if (evidence_ == Evidence::missing && r.receipts > 0) return false;
        if (evidence_ == Evidence::attached && r.receipts == 0) return false;
        if (review_ != Review::all && !reviewPasses(r)) return false;
        if (!kind_.passes(r.kind)) return false;
        if (minimum_ || maximum_) {
            const std::uint64_t size = magnitude(r.amount);
            if (minimum_ && *minimum_ > 0 && size < static_cast<std::uint64_t>(*minimum_)) return false;
            if (maximum_ && (*maximum_ < 0 || size > static_cast<std::uint64_t>(*maximum_))) return false;
        }
        for (std::size_t i = 0; i < terms_.size(); ++i) {
            if (std::find(termStatuses_[i].begin(), termStatuses_[i].end(), r.tax) != termStatuses_[i].end()) continue;
            if (std::find(termTreatments_[i].begin(), termTreatments_[i].end(), r.gst) != termTreatments_[i].end()) continue;
            if (!termIn(i)) return false;
        }
        return true;
    }

    const std::vector<std::string>& terms() const { return terms_; }

    // The search text is merchant, description, notes, file name, category, status, GST
    // treatment and tags joined by spaces; a term (which holds no space) lies within one
    // of them. The status and GST treatment are tested apart.
    static bool ownTextsHold(const Transaction& t, const std::string& term) {
        for (const SharedText* piece : {&t.merchant, &t.source.description, &t.notes, &t.source.filename, &t.category})
            if (search::contains(*piece, term)) return true;
        for (const auto& tag : t.tags)
            if (search::contains(tag, term)) return true;
        return false;
    }

private:
    enum class Evidence { all, missing, attached };
    enum class Review { all, unreviewed, reviewed, tagged, untagged, evidenceNeeded };

    bool reviewPasses(const library_index::RowFacts& r) const {
        switch (review_) {
            case Review::unreviewed: return !r.reviewed;
            case Review::reviewed: return r.reviewed;
            case Review::tagged: return r.tags > 0;
            case Review::untagged: return r.tags == 0;
            case Review::evidenceNeeded: return r.amount < 0 && r.receipts == 0;
            case Review::all: break;
        }
        return true;
    }

    const TransactionFilter& f_;
    ValueTest<TaxStatus> tax_;
    ValueTest<GSTTreatment> gst_;
    ValueTest<TransactionKind> kind_;
    std::optional<Date> from_, to_;
    std::vector<std::string> tags_;
    std::optional<std::int64_t> minimum_, maximum_;
    std::vector<std::string> terms_;
    std::vector<std::vector<TaxStatus>> termStatuses_;
    std::vector<std::vector<GSTTreatment>> termTreatments_;
    std::optional<std::uint32_t> currency_;
    Evidence evidence_ = Evidence::all;
    Review review_ = Review::all;
    bool workspace_ = false;
};

// Below this many rows a list is read record by record rather than through the index.
constexpr std::size_t indexedListSize = 2048;

// Dates that are not numbers sort after every other, keeping the order total.
double sortableSeconds(Date date) { return date.seconds == date.seconds ? date.seconds : -HUGE_VAL; }

}  // namespace

std::vector<std::string> csvTags(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) {
            std::string piece = trimHorizontal(text.substr(start, end - start));
            if (!piece.empty()) out.push_back(std::move(piece));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    std::sort(out.begin(), out.end(), Text::plainLess);
    out.erase(std::unique(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Text::plainCompare(a, b) == 0; }),
              out.end());
    return out;
}

std::string Transaction::sortableTags() const {
    std::vector<std::string> sorted = tags;
    std::sort(sorted.begin(), sorted.end(), Text::plainLess);
    std::string out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) out += ", ";
        out += sorted[i];
    }
    return out;
}

std::string Transaction::sortableStatus() const { return std::string(statusText(tax)); }

void TransactionFilter::validate() const {
    static const char* const dateSentence = "Use dates such as 15/08/2024 or 2024-08-15.";
    const auto fromDay = Day::parse(from);
    if (!from.empty() && !fromDay) throw AppError::message(dateSentence);
    const auto toDay = Day::parse(to);
    if (!to.empty() && !toDay) throw AppError::message(dateSentence);
    if (fromDay && toDay && *fromDay > *toDay) throw AppError::message("From date must precede To date.");
    if (!minimum.empty()) Money::parse(minimum);
    if (!maximum.empty()) Money::parse(maximum);
}

RecordList<Transaction> TransactionFilter::apply(const RecordList<Transaction>& rows) const {
    try {
        validate();
    } catch (const AppError&) {
        return {};
    }
    PreparedFilter prepared(*this);

    struct Key {
        double date;
        double posted;
        std::uint32_t file;
        std::uint32_t slot;  // position in `pointers`
        std::int64_t row;
    };
    std::vector<Key> kept;
    // The records are shared in list order, while each is at hand; the sorted list then
    // only moves the pointers.
    std::vector<RecordList<Transaction>::Pointer> pointers;
    const auto keep = [&](const library_index::RowFacts& r, std::size_t k) {
        kept.push_back(Key{sortableSeconds(Date{r.seconds}), sortableSeconds(Date{r.posted}), r.file,
                           static_cast<std::uint32_t>(pointers.size()), r.row});
        pointers.push_back(rows.pointer(k));
    };

    // Long lists are read through the library index (the library itself, or a part of it
    // in library order, as the structured search gives); others record by record.
    library_index::Lease lease;
    library_index::RowIndex& index = lease.rows();
    std::optional<std::vector<std::uint32_t>> positions;
    if (rows.size() >= indexedListSize) {
        positions = index.positions(rows);
        if (!positions && index.update(rows, rows.size() < index.size())) positions = index.positions(rows);
    }
    library_index::Interner files, currencies;
    const library_index::Interner* fileNames = &files;
    if (positions) {
        fileNames = &index.files();
        if (currency) prepared.setCurrency(index.currencies().find(*currency));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Sharing a record writes its use count, which lives beside the record; asking
            // for it early keeps the walk from waiting on memory.
            if (k + 16 < rows.size()) __builtin_prefetch(rows.pointer(k + 16).get(), 1);
            const std::uint32_t p = (*positions)[k];
            const library_index::RowFacts& r = index.facts(p);
            const auto record = [&]() -> const Transaction& { return rows[k]; };
            const auto termIn = [&](std::size_t i) { return index.ownText(p).find(prepared.terms()[i]) != std::string_view::npos; };
            if (prepared.passes(r, record, termIn)) keep(r, k);
        }
    } else {
        if (currency) prepared.setCurrency(currencies.number(*currency));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Transaction& t = rows[k];
            const library_index::RowFacts r = library_index::RowFacts::of(t, files, currencies);
            const auto record = [&]() -> const Transaction& { return t; };
            const auto termIn = [&](std::size_t i) { return PreparedFilter::ownTextsHold(t, prepared.terms()[i]); };
            if (prepared.passes(r, record, termIn)) keep(r, k);
        }
    }

    // File names compare in plain text order; ranking them once keeps the sort cheap.
    std::vector<std::uint32_t> order(fileNames->size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return Text::plainLess(fileNames->text(a), fileNames->text(b)); });
    std::vector<std::uint32_t> rank(order.size());
    for (std::uint32_t position = 0; position < order.size(); ++position) {
        // Canonically equal names share a rank.
        const bool same = position > 0 && Text::plainCompare(fileNames->text(order[position - 1]), fileNames->text(order[position])) == 0;
        rank[order[position]] = same ? rank[order[position - 1]] : position;
    }
    for (auto& key : kept) key.file = rank[key.file];

    // Upper-case UUID text order is the order of the UUID's bytes.
    std::sort(kept.begin(), kept.end(), [&](const Key& a, const Key& b) {
        if (a.date != b.date) return a.date > b.date;
        if (a.posted != b.posted) return a.posted > b.posted;
        if (a.file != b.file) return a.file < b.file;
        if (a.row != b.row) return a.row < b.row;
        return pointers[a.slot]->id.bytes < pointers[b.slot]->id.bytes;
    });
    RecordList<Transaction> out;
    out.reserve(kept.size());
    for (const auto& key : kept) out.push_back(std::move(pointers[key.slot]));
    return out;
}

}  // namespace wexlet
