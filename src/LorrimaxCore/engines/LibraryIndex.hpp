#pragma once
// What the filter and the search read of each transaction, kept side by side for the
// library last looked at: its texts lower-cased and its values. A list is read once; a
// later list sharing most of its records (as a change leaves them) reads only the
// records it does not share. Internal to the engines.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LorrimaxCore/model/Receipt.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet::library_index {

// Texts numbered in order of first appearance (file names, currencies).
class Interner {
public:
    std::uint32_t number(const std::string& text) {
        const auto found = numbers_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
        if (found.second) texts_.push_back(text);
        return found.first->second;
    }
    std::optional<std::uint32_t> find(const std::string& text) const {
        const auto found = numbers_.find(text);
        return found == numbers_.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
    }
    const std::string& text(std::uint32_t number) const { return texts_[number]; }
    std::size_t size() const { return texts_.size(); }

private:
    std::vector<std::string> texts_;
    std::unordered_map<std::string, std::uint32_t> numbers_;
};

// The values of one transaction that the filter, its order and the search test.
struct RowFacts {
    std::int64_t amount;
    std::int64_t row;
    double seconds;
    double posted;  // the posting date, else the date
    UUID id, owner, source;
    std::uint32_t receipts, tags, file, currency;
    bool hasOwner, hasSource, excluded, reviewed;
    TaxStatus tax;
    GSTTreatment gst;
    TransactionKind kind;

    static RowFacts of(const Transaction& t, Interner& files, Interner& currencies);
};

// Appends the text pieces lower-cased, each followed by a space (which no term holds).
void appendLowered(std::string& out, const std::string& piece);

class RowIndex {
public:
    // Brings the index to `rows`. With `onlyIfClose` it declines (and answers false)
    // when `rows` shares less than half of its records with the indexed list.
    bool update(const RecordList<Transaction>& rows, bool onlyIfClose);

    const RecordList<Transaction>& list() const { return list_; }
    std::size_t size() const { return facts_.size(); }
    const RowFacts& facts(std::size_t i) const { return facts_[i]; }
    // Merchant, description, file name, category, notes and tags.
    std::string_view ownText(std::size_t i) const { return slice(texts_[i].begin, texts_[i].middle); }
    // The same, then the account and the tax category.
    std::string_view allText(std::size_t i) const { return slice(texts_[i].begin, texts_[i].end); }
    const Interner& files() const { return files_; }
    const Interner& currencies() const { return currencies_; }

    // The index positions of the records of `rows` when `rows` is the indexed list or a
    // part of it in the same order; nothing otherwise.
    std::optional<std::vector<std::uint32_t>> positions(const RecordList<Transaction>& rows) const;

private:
    struct Span {
        std::uint32_t begin, middle, end;
    };
    std::string_view slice(std::uint32_t from, std::uint32_t to) const { return std::string_view(text_).substr(from, to - from); }
    void append(const Transaction& t);

    RecordList<Transaction> list_;
    std::vector<RowFacts> facts_;
    std::vector<Span> texts_;
    std::string text_;
    Interner files_, currencies_;
};

// The file name, notes and recognised text of each receipt, by receipt.
class ReceiptIndex {
public:
    void update(const RecordList<Receipt>& receipts);
    const RecordList<Receipt>& list() const { return list_; }
    std::size_t size() const { return ids_.size(); }
    const UUID& id(std::size_t i) const { return ids_[i]; }
    std::string_view text(std::size_t i) const { return std::string_view(text_).substr(begins_[i], ends_[i] - begins_[i]); }

private:
    RecordList<Receipt> list_;
    std::vector<UUID> ids_;
    std::vector<std::uint32_t> begins_, ends_;
    std::string text_;
};

// The process's indexes for the calling thread's use; when another thread holds them,
// a private pair that starts empty.
class Lease {
public:
    Lease();
    // Waits for the process's indexes instead of falling back to a private pair.
    struct Wait {};
    explicit Lease(Wait);
    RowIndex& rows() { return indexes_->rows; }
    ReceiptIndex& receipts() { return indexes_->receipts; }

private:
    struct Indexes {
        RowIndex rows;
        ReceiptIndex receipts;
    };
    static Indexes& shared();
    static std::mutex& lock();
    std::unique_lock<std::mutex> hold_;
    Indexes own_;
    Indexes* indexes_;
};

// Brings the process's indexes to `rows` and `receipts` ahead of the first query. Reads
// them outside the lock, so a query meanwhile only falls back to its own pair; any thread.
void prepare(const RecordList<Transaction>& rows, const RecordList<Receipt>& receipts);

}  // namespace wexlet::library_index
