/*
 * Stores records behind two levels of shared pointers, an outer vector of blocks and blocks of
 * record pointers, and copies each level only when a write finds it shared. Reads go through
 * pointer(); single-record writes go through mutableBlocks() and mutableSlot(), which detach the
 * path from the outside in. Operations that shift positions collect the pointers and rebuild the
 * blocks through assign(), so the records themselves stay shared. The codec at the end writes a
 * list as a JSON array and uses the same sharing to shorten comparisons.
 */
#pragma once
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "WexletCompanion/Json.hpp"

namespace wexlet {

// A list of shared, immutable records. Copying a list shares every record with its
// source; writing one record copies that record (and the block of pointers that holds
// it) only. Two lists can tell a shared, unchanged record from a changed one by identity.
// Pointers are kept in blocks of a fixed size (every block full but the last), so a copy
// of a list of 100,000 records pays for one block, not for the whole list, when one
// record is written.
template <class T>
class RecordList {
public:
    using Pointer = std::shared_ptr<const T>;
    using value_type = T;

private:
    static constexpr std::size_t blockBits = 10;
    // Must be a power of two, because lookups split an index by shift and mask: with 1024 slots,
    // index 2500 is block 2500 >> 10 = 2, slot 2500 & 1023 = 452.
    static constexpr std::size_t blockSize = std::size_t{1} << blockBits;
    using Block = std::vector<Pointer>;
    using Blocks = std::vector<std::shared_ptr<Block>>;

public:
    // Keeps the list and an index, not a record address, so it still works after edit() replaces a
    // record. The list object must outlive it, and comparisons look at the index only, so they
    // mean something only within one list.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const RecordList* list, std::size_t index) : list_(list), index_(index) {}
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        const_iterator& operator++() { ++index_; return *this; }
        const_iterator operator++(int) { auto copy = *this; ++index_; return copy; }
        const_iterator& operator--() { --index_; return *this; }
        const_iterator& operator+=(difference_type n) { index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n); return *this; }
        const_iterator operator+(difference_type n) const { auto copy = *this; copy += n; return copy; }
        const_iterator operator-(difference_type n) const { auto copy = *this; copy += -n; return copy; }
        difference_type operator-(const const_iterator& other) const {
            return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
        }
        reference operator[](difference_type n) const { return *(*this + n); }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const RecordList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    RecordList() = default;
    RecordList(std::initializer_list<T> values) {
        for (const auto& v : values) push_back(v);
    }
    explicit RecordList(std::vector<T> values) {
        for (auto& v : values) push_back(std::move(v));
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // No bounds check: i must be below size(), and front() and back() need a list that is not
    // empty.
    const T& operator[](std::size_t i) const { return *pointer(i); }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    // The record at i, for writing: copied first when anything else shares it.
    T& edit(std::size_t i) {
        // The slot has to be detached before the count is read. Copying a shared block adds a
        // second owner to each of its records, and that is what makes the test below see a record
        // still visible to another list. Finish writing through the returned reference before
        // copying the list, or the change shows in both.
        Pointer& slot = mutableSlot(i);
        if (slot.use_count() > 1) slot = std::make_shared<const T>(*slot);
        return const_cast<T&>(*slot);
    }
    void set(std::size_t i, T value) { mutableSlot(i) = std::make_shared<const T>(std::move(value)); }

    void push_back(T value) { push_back(std::make_shared<const T>(std::move(value))); }
    // Position may equal size(), which appends. Later records all move by one slot, so the blocks
    // are rebuilt to keep every one but the last full, at a cost that grows with the list.
    void insert(std::size_t position, T value) {
        auto all = pointers();
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(position), std::make_shared<const T>(std::move(value)));
        assign(std::move(all));
    }
    void erase(std::size_t i) {
        auto all = pointers();
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
        assign(std::move(all));
    }
    template <class Predicate>
    std::size_t erase_if(Predicate predicate) {
        // Scan first, so a list with nothing to remove stays shared.
        if (index_if(predicate) < 0) return 0;
        auto all = pointers();
        const auto before = all.size();
        // Records up to the first match are tested a second time here, so the predicate must give
        // the same answer on each call.
        std::erase_if(all, [&](const Pointer& p) { return predicate(*p); });
        const std::size_t removed = before - all.size();
        assign(std::move(all));
        return removed;
    }
    void clear() {
        blocks_.reset();
        size_ = 0;
    }
    // Does nothing; push_back allocates blocks as they are needed.
    void reserve(std::size_t) {}

    // Calls change on a writable copy of every record that matches; returns how many.
    template <class Predicate, class Change>
    std::size_t modify_if(Predicate predicate, Change change) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            // Tested on the shared record, so records that do not match are never copied.
            if (!predicate((*this)[i])) continue;
            change(edit(i));
            ++count;
        }
        return count;
    }

    // Sharing records between lists (snapshots, filtered views) without copying them.
    const Pointer& pointer(std::size_t i) const { return (*(*blocks_)[i >> blockBits])[i & (blockSize - 1)]; }
    void push_back(Pointer record) {
        Blocks& blocks = mutableBlocks();
        // A full last block is left alone even when shared: record 1025 opens a second block, and
        // the first stays common to both lists.
        if (blocks.empty() || blocks.back()->size() == blockSize) {
            blocks.push_back(std::make_shared<Block>());
        } else if (blocks.back().use_count() > 1) {
            blocks.back() = std::make_shared<Block>(*blocks.back());
        }
        blocks.back()->push_back(std::move(record));
        ++size_;
    }
    bool sameRecord(std::size_t i, const RecordList& other, std::size_t j) const { return pointer(i) == other.pointer(j); }
    // True when both lists are the same shared list (nothing was written since the copy).
    bool sameList(const RecordList& other) const { return blocks_ == other.blocks_ || (empty() && other.empty()); }

    template <class Predicate>
    RecordList filtered(Predicate predicate) const {
        // The result gets blocks of its own but points at the same records, so sameRecord() still
        // recognizes them.
        RecordList out;
        for (std::size_t i = 0; i < size_; ++i)
            if (predicate((*this)[i])) out.push_back(pointer(i));
        return out;
    }
    template <class Compare>
    void stable_sort(Compare compare) {
        auto all = pointers();
        // Moves pointers, not records. The blocks are rebuilt even if the order was already right,
        // so sameList() no longer matches an earlier copy.
        std::stable_sort(all.begin(), all.end(), [&](const Pointer& a, const Pointer& b) { return compare(*a, *b); });
        assign(std::move(all));
    }
    template <class Predicate>
    std::ptrdiff_t index_if(Predicate predicate) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (predicate((*this)[i])) return static_cast<std::ptrdiff_t>(i);
        // Signed result, so -1 can stand for no match; find_if turns it into a null pointer.
        return -1;
    }
    template <class Predicate>
    const T* find_if(Predicate predicate) const {
        const auto i = index_if(predicate);
        return i < 0 ? nullptr : &(*this)[static_cast<std::size_t>(i)];
    }
    std::vector<T> values() const {
        std::vector<T> out;
        out.reserve(size_);
        for (const auto& v : *this) out.push_back(v);
        return out;
    }

private:
    std::vector<Pointer> pointers() const {
        std::vector<Pointer> all;
        all.reserve(size_);
        for (std::size_t i = 0; i < size_; ++i) all.push_back(pointer(i));
        return all;
    }
    void assign(std::vector<Pointer> all) {
        // Drops only this list's hold on the old blocks; the pointers in all keep the records
        // alive until they are pushed again.
        clear();
        for (auto& p : all) push_back(std::move(p));
    }
    Blocks& mutableBlocks() {
        if (!blocks_)
            blocks_ = std::make_shared<Blocks>();
        else if (blocks_.use_count() > 1)
            blocks_ = std::make_shared<Blocks>(*blocks_);
        return *blocks_;
    }
    Pointer& mutableSlot(std::size_t i) {
        Blocks& blocks = mutableBlocks();
        auto& block = blocks[i >> blockBits];
        if (block.use_count() > 1) block = std::make_shared<Block>(*block);
        return (*block)[i & (blockSize - 1)];
    }

    std::shared_ptr<Blocks> blocks_;
    std::size_t size_ = 0;
};

template <class T>
struct Codec<RecordList<T>> {
    static void write(std::string& out, const RecordList<T>& list) {
        out += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            Codec<T>::write(out, list[i]);
        }
        out += ']';
    }
    static void read(JsonReader& r, RecordList<T>& out) {
        out.clear();
        readArray<T>(r, [&](T&& value) { out.push_back(std::move(value)); });
    }
    static bool equals(const RecordList<T>& a, const RecordList<T>& b) {
        if (a.sameList(b)) return true;
        if (a.size() != b.size()) return false;
        // Identity is tried before a field-by-field comparison, so two copies that differ in one
        // edited record compare the contents of that one only.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!a.sameRecord(i, b, i) && !Codec<T>::equals(a[i], b[i])) return false;
        return true;
    }
};

template <class T>
bool operator==(const RecordList<T>& a, const RecordList<T>& b) {
    return Codec<RecordList<T>>::equals(a, b);
}

}  // namespace wexlet
