/*
 * Decides which transactions a filter keeps and in what order they are listed. The filter's texts
 * are parsed once into a prepared predicate, which then tests the rows one by one. Rows that pass
 * are represented by small sort keys beside a list of record pointers, so sorting does not move
 * the records. Validation has to come before preparation, because the prepared form treats an
 * unreadable date or amount as no bound. The tag list parser and the sortable texts sit here too,
 * so searching and sorting by status use the same wording.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "LorrimaxCore/AppError.hpp"
#include "LorrimaxCore/Day.hpp"
#include "LorrimaxCore/Money.hpp"
#include "LorrimaxCore/TransactionFilter.hpp"
#include "SearchTerms.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Spaces and tabs, not line breaks.
bool isHorizontalBlank(char32_t c) {
    if (c == '\t') return true;
    // Line breaks are refused before the general white space test, which would otherwise decide
    // them.
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return false;
    return Text::isWhiteSpace(c);
}

// Works on code points because a blank can take several bytes in UTF-8. Text with nothing to trim
// is returned as its original bytes, without being rebuilt. A line break at an end stops the
// trimming there: " a\n" becomes "a\n".
std::string trimHorizontal(std::string_view text) {
    const std::u32string points = Text::codePoints(text);
    std::size_t start = 0, end = points.size();
    while (start < end && isHorizontalBlank(points[start])) ++start;
    while (end > start && isHorizontalBlank(points[end - 1])) --end;
    if (start == 0 && end == points.size()) return std::string(text);
    return Text::fromCodePoints(std::u32string_view(points).substr(start, end - start));
}

// Shared by the search and by sortableStatus, so a row can be found by the same words it sorts
// under.
std::string_view statusText(const Transaction& t) {
    return t.tax == TaxStatus::unreviewed ? std::string_view("Tax not assessed") : enumText(t.tax);
}

// Adding 1 before negating avoids overflow at the smallest 64-bit value, whose positive
// counterpart does not fit in a signed integer. For -5 the steps are -4, 4, then 5.
std::uint64_t magnitude(std::int64_t cents) {
    return cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
}

// Turns a refused amount into an absent bound. Exceptions other than AppError still pass through.
std::optional<std::int64_t> moneyOrNothing(const std::string& text) {
    try {
        return Money::parse(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// Names are compared byte for byte, so a difference in case makes a different tag.
bool hasTag(const Transaction& t, const std::string& name) {
    return std::find(t.tags.begin(), t.tags.end(), name) != t.tags.end();
}

// Fields that name a value of an enumeration: absent means no test, a text that names
// no value keeps no rows.
template <class E>
struct ValueTest {
    bool active = false;
    std::optional<E> value;
    // The exact text "All" switches the test off; any other text, an empty one included, switches
    // it on.
    explicit ValueTest(const std::string& text) {
        if (text == "All") return;
        active = true;
        value = enumFromText<E>(text);
    }
    bool passes(E actual) const { return !active || (value && *value == actual); }
};

// A filter read once for a whole list: its days, tags, bounds and search terms.
class PreparedFilter {
public:
    // Keeps a reference to the filter, so the filter must outlive this object and stay unchanged
    // while it is in use.
    explicit PreparedFilter(const TransactionFilter& filter)
        : f_(filter), tax_(filter.tax), gst_(filter.gst), kind_(filter.kind) {
        from_ = Day::parse(filter.from);
        to_ = Day::parse(filter.to);
        tags_ = csvTags(filter.tags);
        minimum_ = moneyOrNothing(filter.minimum);
        maximum_ = moneyOrNothing(filter.maximum);
        terms_ = search::words(filter.search);
        // Unlike the ValueTest fields, an evidence or review text that is not recognised leaves
        // the default in place and so removes no rows.
        if (filter.evidence == "Missing") evidence_ = Evidence::missing;
        if (filter.evidence == "Attached") evidence_ = Evidence::attached;
        const std::string& review = filter.review;
        if (review == "Unreviewed" || review == "Awaiting approval") review_ = Review::unreviewed;
        if (review == "Reviewed") review_ = Review::reviewed;
        if (review == "Tagged") review_ = Review::tagged;
        if (review == "Untagged") review_ = Review::untagged;
        if (review == "Evidence needed") review_ = Review::evidenceNeeded;
        // A workspace is matched as a tag of the same name; see the hasTag test in operator().
        workspace_ = filter.workspace != "All Transactions";
    }

    // The conditions are cumulative, and the first one that fails drops the row. None has side
    // effects, so their order affects cost, not the result; the search over many text fields comes
    // last.
    bool operator()(const Transaction& t) const {
        if (f_.ownerID && t.ownerID != f_.ownerID) return false;
        if (f_.financialSourceID && t.financialSourceID != f_.financialSourceID) return false;
        if (f_.currency && t.currency != *f_.currency) return false;
        if (t.excluded && !f_.includeExcluded) return false;
        if (workspace_ && !hasTag(t, f_.workspace)) return false;
        // Both ends are inclusive: a row dated exactly at either bound stays.
        if (from_ && t.source.date < *from_) return false;
        if (to_ && t.source.date > *to_) return false;
        if (!tags_.empty()) {
            // With tags A and B in the filter, a row tagged just A fails when matchAll is set and
            // passes when it is not.
            if (f_.matchAll) {
                for (const auto& name : tags_)
                    if (!hasTag(t, name)) return false;
            } else if (std::none_of(tags_.begin(), tags_.end(), [&](const std::string& name) { return hasTag(t, name); })) {
                return false;
            }
        }
        if (!f_.category.empty() && !Text::localizedContains(t.category, f_.category)) return false;
        if (!f_.account.empty() && !Text::localizedContains(t.source.account, f_.account)) return false;
        if (!tax_.passes(t.tax) || !gst_.passes(t.gst)) return false;
        if (evidence_ == Evidence::missing && !t.receiptIDs.empty()) return false;
        if (evidence_ == Evidence::attached && t.receiptIDs.empty()) return false;
        if (review_ != Review::all && !reviewPasses(t)) return false;
        if (!kind_.passes(t.kind)) return false;
        if (minimum_ || maximum_) {
            // Bounds compare size without sign, so a minimum of 5000 cents keeps both -5000 and
            // 5000.
            const std::uint64_t size = magnitude(t.source.amount);
            // A minimum of zero or less excludes nothing. Testing the sign first also keeps a
            // negative bound from turning into a huge unsigned number in the cast.
            if (minimum_ && *minimum_ > 0 && size < static_cast<std::uint64_t>(*minimum_)) return false;
            // No size can lie under a negative maximum, so such a bound rejects every row that
            // reaches it.
            if (maximum_ && (*maximum_ < 0 || size > static_cast<std::uint64_t>(*maximum_))) return false;
        }
        // Every term must be found, but different terms may be found in different fields: one in
        // the merchant, another in a tag.
        for (const auto& term : terms_)
            if (!hasTerm(t, term)) return false;
        return true;
    }

private:
    enum class Evidence { all, missing, attached };
    enum class Review { all, unreviewed, reviewed, tagged, untagged, evidenceNeeded };

    bool reviewPasses(const Transaction& t) const {
        switch (review_) {
            case Review::unreviewed: return !t.reviewed;
            case Review::reviewed: return t.reviewed;
            case Review::tagged: return !t.tags.empty();
            case Review::untagged: return t.tags.empty();
            // Narrower than Evidence::missing: money must have gone out, so credits and zero
            // amounts without a receipt do not count.
            case Review::evidenceNeeded: return t.source.amount < 0 && t.receiptIDs.empty();
            // operator() does not call this function for Review::all; the case completes the
            // switch and falls through to true.
            case Review::all: break;
        }
        return true;
    }

    // The search text is merchant, description, notes, file name, category, status, GST
    // treatment and tags joined by spaces; a term (which holds no space) lies within one
    // of them.
    static bool hasTerm(const Transaction& t, const std::string& term) {
        for (const std::string* piece : {&t.merchant, &t.source.description, &t.notes, &t.source.filename, &t.category})
            if (search::contains(*piece, term)) return true;
        if (search::contains(statusText(t), term) || search::contains(enumText(t.gst), term)) return true;
        for (const auto& tag : t.tags)
            if (search::contains(tag, term)) return true;
        return false;
    }

    const TransactionFilter& f_;
    ValueTest<TaxStatus> tax_;
    ValueTest<GSTTreatment> gst_;
    ValueTest<TransactionKind> kind_;
    std::optional<Date> from_, to_;
    std::vector<std::string> tags_;
    std::optional<std::int64_t> minimum_, maximum_;
    std::vector<std::string> terms_;
    // These defaults matter, since the constructor assigns the two modes just for the texts it
    // recognises.
    Evidence evidence_ = Evidence::all;
    Review review_ = Review::all;
    bool workspace_ = false;
};

// Dates that are not numbers sort after every other, keeping the order total.
double sortableSeconds(Date date) { return date.seconds == date.seconds ? date.seconds : -HUGE_VAL; }

}  // namespace

// Gives a sorted list without blanks or repeats: "b, a,,b" yields "a" and "b".
std::vector<std::string> csvTags(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes size() so that a trailing comma ends normally: for "a," the second pass
    // starts at 2, finds an empty piece and breaks.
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
    // Sorting must come first because unique removes neighbours only. Equality follows
    // plainCompare rather than bytes, so canonically equal spellings collapse into one.
    std::sort(out.begin(), out.end(), Text::plainLess);
    out.erase(std::unique(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Text::plainCompare(a, b) == 0; }),
              out.end());
    return out;
}

std::string Transaction::sortableTags() const {
    // Sorts a copy, so the record keeps its own tag order while rows with the same tags in another
    // order give the same text.
    std::vector<std::string> sorted = tags;
    std::sort(sorted.begin(), sorted.end(), Text::plainLess);
    std::string out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) out += ", ";
        out += sorted[i];
    }
    return out;
}

std::string Transaction::sortableStatus() const { return std::string(statusText(*this)); }

void TransactionFilter::validate() const {
    static const char* const dateSentence = "Use dates such as 15/08/2024 or 2024-08-15.";
    const auto fromDay = Day::parse(from);
    if (!from.empty() && !fromDay) throw AppError::message(dateSentence);
    const auto toDay = Day::parse(to);
    if (!to.empty() && !toDay) throw AppError::message(dateSentence);
    // Checked when both days are present. Equal days pass and select a single day.
    if (fromDay && toDay && *fromDay > *toDay) throw AppError::message("From date must precede To date.");
    // Called for the exception alone; the value is discarded. The two bounds are not compared, and
    // a minimum above the maximum simply keeps no rows.
    if (!minimum.empty()) Money::parse(minimum);
    if (!maximum.empty()) Money::parse(maximum);
}

RecordList<Transaction> TransactionFilter::apply(const RecordList<Transaction>& rows) const {
    try {
        validate();
    } catch (const AppError&) {
        // A filter that fails validation gives an empty list, not an error. The reason is
        // available by calling validate directly.
        return {};
    }
    // Must follow validate, which has ruled out non-empty dates that cannot be read.
    const PreparedFilter passes(*this);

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
    kept.reserve(rows.size());
    pointers.reserve(rows.size());
    std::unordered_map<std::string, std::uint32_t> fileRank;
    // Points at the keys stored in fileRank. An unordered_map does not move its elements when it
    // grows, so these pointers stay valid as names are added.
    std::vector<const std::string*> files;
    std::uint32_t lastFile = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Transaction& t = rows[i];
        if (!passes(t)) continue;
        // Rows of one file come together; the last file's rank is tried first.
        std::uint32_t file;
        if (!files.empty() && *files[lastFile] == t.source.filename) {
            file = lastFile;
        } else {
            // The map's size before insertion becomes the new name's number, which equals its
            // index in files: the first name gets 0, the second 1.
            const auto found = fileRank.try_emplace(t.source.filename, static_cast<std::uint32_t>(fileRank.size()));
            if (found.second) files.push_back(&found.first->first);
            file = lastFile = found.first->second;
        }
        // A row without a posting date uses its transaction date for the second sort criterion.
        kept.push_back(Key{sortableSeconds(t.source.date), sortableSeconds(t.postingDate.value_or(t.source.date)), file,
                           static_cast<std::uint32_t>(pointers.size()), t.source.row});
        pointers.push_back(rows.pointer(i));
    }
    // File names compare in plain text order; ranking them once keeps the sort cheap.
    std::vector<std::uint32_t> order(files.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return Text::plainLess(*files[a], *files[b]); });
    // Inverts order, from position to file number into file number to position. If "b.csv" is seen
    // first and "a.csv" second, order is {1, 0} and rank is {1, 0}, so "a.csv" ranks 0.
    std::vector<std::uint32_t> rank(files.size());
    for (std::uint32_t position = 0; position < order.size(); ++position) {
        // Canonically equal names share a rank.
        const bool same = position > 0 && Text::plainCompare(*files[order[position - 1]], *files[order[position]]) == 0;
        // Shared ranks leave gaps, such as 0, 0, 2, which do no harm because ranks are just
        // compared.
        rank[order[position]] = same ? rank[order[position - 1]] : position;
    }
    // Until this step key.file holds the first-seen number, which says nothing about name order.
    for (auto& key : kept) key.file = rank[key.file];

    // Upper-case UUID text order is the order of the UUID's bytes.
    std::sort(kept.begin(), kept.end(), [&](const Key& a, const Key& b) {
        // Newest first by date, then by posting date; within those, file and row ascend so lines
        // keep their order in the file.
        if (a.date != b.date) return a.date > b.date;
        if (a.posted != b.posted) return a.posted > b.posted;
        if (a.file != b.file) return a.file < b.file;
        if (a.row != b.row) return a.row < b.row;
        // The id settles remaining ties, since std::sort gives no order to equal keys. It reads
        // through pointers, so the pointers may be moved out only after the sort.
        return pointers[a.slot]->id.bytes < pointers[b.slot]->id.bytes;
    });
    RecordList<Transaction> out;
    out.reserve(kept.size());
    // Each slot belongs to one key, so no pointer is moved from twice.
    for (const auto& key : kept) out.push_back(std::move(pointers[key.slot]));
    return out;
}

}  // namespace wexlet
