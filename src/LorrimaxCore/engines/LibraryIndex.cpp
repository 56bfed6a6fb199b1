/*
 * Keeps a lower-cased search text and compact facts for each row of a list, and search texts for
 * receipts, so that queries need not read the records again. When the list changes, an update
 * builds a fresh index, copying the entries of records it shares with the old list and reading
 * only the new ones. A query reaches the indexes through a lease, which holds the shared pair
 * under a mutex or, if that is busy, a private pair. Positions and interned numbers have meaning
 * only within the index that gave them.
 */
#include "engines/LibraryIndex.hpp"

#include "LorrimaxCore/model/RecordRuns.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::library_index {

// The closing space keeps neighbouring pieces apart, so a term without spaces cannot match across
// two of them: "Cafe" and "Lunch" become "cafe lunch ".
void appendLowered(std::string& out, const std::string& piece) {
    bool ascii = true;
    for (unsigned char c : piece)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        for (char c : piece) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    else
        out += Text::lower(piece);
    out += ' ';
}

// File and currency become numbers of the given interners, so facts compare only when made with
// the same ones. A missing owner or source is stored as a default UUID; test hasOwner or hasSource
// before reading it.
RowFacts RowFacts::of(const Transaction& t, Interner& files, Interner& currencies) {
    RowFacts f;
    f.amount = t.source.amount;
    f.row = t.source.row;
    f.seconds = t.source.date.seconds;
    f.posted = t.postingDate.value_or(t.source.date).seconds;
    f.id = t.id;
    f.owner = t.ownerID.value_or(UUID{});
    f.source = t.financialSourceID.value_or(UUID{});
    f.receipts = static_cast<std::uint32_t>(t.receiptIDs.size());
    f.tags = static_cast<std::uint32_t>(t.tags.size());
    f.file = files.number(t.source.filename);
    f.currency = currencies.number(t.currency);
    f.hasOwner = t.ownerID.has_value();
    f.hasSource = t.financialSourceID.has_value();
    f.excluded = t.excluded;
    f.reviewed = t.reviewed;
    f.tax = t.tax;
    f.gst = t.gst;
    f.kind = t.kind;
    return f;
}

void RowIndex::append(const Transaction& t) {
    Span span;
    span.begin = static_cast<std::uint32_t>(text_.size());
    for (const SharedText* piece : {&t.merchant, &t.source.description, &t.source.filename, &t.category, &t.notes})
        appendLowered(text_, *piece);
    for (const auto& tag : t.tags) appendLowered(text_, tag);
    // Account and atoCategory go after this mark, which lets a search leave them out.
    span.middle = static_cast<std::uint32_t>(text_.size());
    appendLowered(text_, t.source.account);
    appendLowered(text_, t.atoCategory);
    span.end = static_cast<std::uint32_t>(text_.size());
    texts_.push_back(span);
    facts_.push_back(RowFacts::of(t, files_, currencies_));
}

// Returns false, with the index unchanged, when onlyIfClose is set and fewer than half the rows
// are shared: 1,400 shared of 3,000 gives 2,800 < 3,000.
bool RowIndex::update(const RecordList<Transaction>& rows, bool onlyIfClose) {
    if (list_.sameList(rows) && facts_.size() == rows.size()) return true;
    std::size_t shared = 0;
    const std::vector<RecordRun> runs = recordRuns(rows, list_, shared);
    if (onlyIfClose && shared * 2 < rows.size()) return false;

    RowIndex next;
    next.list_ = rows;
    // Copied facts hold numbers from these interners, so the new index must start with the same
    // numbering.
    next.files_ = files_;
    next.currencies_ = currencies_;
    next.facts_.reserve(rows.size());
    next.texts_.reserve(rows.size());
    next.text_.reserve(text_.size() + 256);
    for (const RecordRun& run : runs) {
        if (run.at == RecordRun::fresh) {
            for (std::size_t k = run.from; k < run.from + run.count; ++k) next.append(rows[k]);
            continue;
        }
        const std::uint32_t from = texts_[run.at].begin, to = texts_[run.at + run.count - 1].end;
        // Rows of a run lie side by side in the old text and move as one block. The shift may be
        // negative: a block from 500 landing at 320 shifts by -180, so a begin of 510 becomes 330.
        const auto shift = static_cast<std::int64_t>(next.text_.size()) - from;
        next.text_.append(text_, from, to - from);
        next.facts_.insert(next.facts_.end(), facts_.begin() + static_cast<std::ptrdiff_t>(run.at),
                           facts_.begin() + static_cast<std::ptrdiff_t>(run.at + run.count));
        for (std::size_t k = run.at; k < run.at + run.count; ++k) {
            const Span& s = texts_[k];
            next.texts_.push_back(Span{static_cast<std::uint32_t>(s.begin + shift), static_cast<std::uint32_t>(s.middle + shift),
                                       static_cast<std::uint32_t>(s.end + shift)});
        }
    }
    *this = std::move(next);
    return true;
}

// Matches rows in one forward walk, so they must be a part of the indexed list in the same order.
// With A B C D indexed, B D gives 1 and 3, while D B gives none.
std::optional<std::vector<std::uint32_t>> RowIndex::positions(const RecordList<Transaction>& rows) const {
    std::vector<std::uint32_t> out;
    out.reserve(rows.size());
    if (list_.sameList(rows) && facts_.size() == rows.size()) {
        for (std::uint32_t i = 0; i < rows.size(); ++i) out.push_back(i);
        return out;
    }
    std::size_t j = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        while (j < list_.size() && !rows.sameRecord(k, list_, j)) ++j;
        if (j == list_.size()) return std::nullopt;
        // Stepping past the match keeps a repeated record from claiming one entry twice.
        out.push_back(static_cast<std::uint32_t>(j++));
    }
    return out;
}

void ReceiptIndex::update(const RecordList<Receipt>& receipts) {
    if (list_.sameList(receipts) && ids_.size() == receipts.size()) return;
    std::size_t shared = 0;
    const std::vector<RecordRun> runs = recordRuns(receipts, list_, shared);
    ReceiptIndex next;
    next.list_ = receipts;
    next.ids_.reserve(receipts.size());
    next.text_.reserve(text_.size() + 256);
    for (const RecordRun& run : runs) {
        for (std::size_t k = 0; k < run.count; ++k) {
            next.begins_.push_back(static_cast<std::uint32_t>(next.text_.size()));
            if (run.at == RecordRun::fresh) {
                const Receipt& r = receipts[run.from + k];
                next.ids_.push_back(r.id);
                appendLowered(next.text_, r.filename);
                appendLowered(next.text_, r.notes);
                appendLowered(next.text_, r.text);
            } else {
                next.ids_.push_back(ids_[run.at + k]);
                // Already lowered, so it is copied as it stands from the old index, which stays
                // whole until the final move.
                next.text_ += text(run.at + k);
            }
            next.ends_.push_back(static_cast<std::uint32_t>(next.text_.size()));
        }
    }
    *this = std::move(next);
}

// Never waits: if another lease holds the lock, this one works on its own indexes, and what it
// builds there does not reach the shared pair. hold_ must be initialised before indexes_, which
// reads it.
Lease::Lease() : hold_(lock(), std::try_to_lock), indexes_(hold_.owns_lock() ? &shared() : &own_) {}

Lease::Lease(Wait) : hold_(lock()), indexes_(&shared()) {}

// Builds outside the lock, so that queries can use the shared indexes meanwhile, then swaps both
// in under one lease.
void prepare(const RecordList<Transaction>& rows, const RecordList<Receipt>& receipts) {
    const auto current = [&](Lease& lease) {
        return lease.rows().list().sameList(rows) && lease.rows().size() == rows.size() &&
               lease.receipts().list().sameList(receipts) && lease.receipts().size() == receipts.size();
    };
    {
        // The block ends this lease before the next is taken; the mutex is not recursive, and
        // holding both would deadlock.
        Lease lease{Lease::Wait{}};
        if (current(lease)) return;
    }
    RowIndex builtRows;
    builtRows.update(rows, false);
    ReceiptIndex builtReceipts;
    builtReceipts.update(receipts);
    Lease lease{Lease::Wait{}};
    // A query meanwhile may have brought them here already.
    if (current(lease)) return;
    lease.rows() = std::move(builtRows);
    lease.receipts() = std::move(builtReceipts);
}

Lease::Indexes& Lease::shared() {
    static Indexes indexes;
    return indexes;
}

std::mutex& Lease::lock() {
    static std::mutex m;
    return m;
}

}  // namespace wexlet::library_index
