/*
 * Holds a list in two shared layers: one vector of pointers shared between copies of the list, and
 * records shared between vectors. Reads go straight through the vector, while writes first pass
 * through mutableItems(), which gives this list a vector of its own; clear() just lets go of the
 * shared one. Changing a record in place goes through edit(), which then separates that record
 * too. The Codec at the end turns a list into a JSON array and back, and compares two lists, using
 * shared pointers to skip work.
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

// A list of shared, immutable records. Copying a list shares the list and every record
// with its source; writing one record copies that record only (and the list of pointers
// once). Two lists can tell a shared, unchanged record from a changed one by identity.
template <class T>
class RecordList {
public:
    using Pointer = std::shared_ptr<const T>;
    using value_type = T;

    // Wraps the vector's iterator and dereferences twice, so loops see records and not pointers. A
    // write to the list can leave it invalid or pointing into the vector the list has just given
    // up.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<Pointer>::const_iterator it) : it_(it) {}
        reference operator*() const { return **it_; }
        pointer operator->() const { return it_->get(); }
        const_iterator& operator++() { ++it_; return *this; }
        const_iterator operator++(int) { auto copy = *this; ++it_; return copy; }
        const_iterator& operator--() { --it_; return *this; }
        const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
        const_iterator operator+(difference_type n) const { return const_iterator(it_ + n); }
        const_iterator operator-(difference_type n) const { return const_iterator(it_ - n); }
        difference_type operator-(const const_iterator& other) const { return it_ - other.it_; }
        reference operator[](difference_type n) const { return *it_[n]; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        typename std::vector<Pointer>::const_iterator it_;
    };

    RecordList() = default;
    // Elements of an initializer list are const, so each is copied here; the vector constructor
    // below moves them instead.
    RecordList(std::initializer_list<T> values) {
        auto& items = mutableItems();
        items.reserve(values.size());
        for (const auto& v : values) items.push_back(std::make_shared<const T>(v));
    }
    explicit RecordList(std::vector<T> values) {
        auto& items = mutableItems();
        items.reserve(values.size());
        for (auto& v : values) items.push_back(std::make_shared<const T>(std::move(v)));
    }

    std::size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Unchecked: i must be below size(). A default-constructed or cleared list has no vector at
    // all, so front() and back() also need a non-empty list.
    const T& operator[](std::size_t i) const { return *(*items_)[i]; }
    const T& front() const { return *items_->front(); }
    const T& back() const { return *items_->back(); }
    const_iterator begin() const { return const_iterator(items().begin()); }
    const_iterator end() const { return const_iterator(items().end()); }

    // The record at i, for writing: copied first when anything else shares it.
    T& edit(std::size_t i) {
        // Must come before the use_count test. Copying a shared vector raises every record's
        // count, so a record that was held once by a vector two lists share now counts 2 and is
        // copied below. Tested first, it would count 1 and the write would reach the other list.
        auto& items = mutableItems();
        Pointer& slot = items[i];
        if (slot.use_count() > 1) slot = std::make_shared<const T>(*slot);
        // Don't keep this reference across a copy of the list: the copy shares the record, and a
        // late write would show in both.
        return const_cast<T&>(*slot);
    }
    void set(std::size_t i, T value) { mutableItems()[i] = std::make_shared<const T>(std::move(value)); }

    void push_back(T value) { mutableItems().push_back(std::make_shared<const T>(std::move(value))); }
    // position may equal size(), which appends.
    void insert(std::size_t position, T value) {
        auto& items = mutableItems();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), std::make_shared<const T>(std::move(value)));
    }
    void erase(std::size_t i) {
        auto& items = mutableItems();
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    template <class Predicate>
    std::size_t erase_if(Predicate predicate) {
        if (empty()) return 0;
        // Scan first, so a list with nothing to remove is not copied.
        auto first = std::find_if(items().begin(), items().end(), [&](const Pointer& p) { return predicate(*p); });
        if (first == items().end()) return 0;
        auto& items = mutableItems();
        const auto before = items.size();
        // The predicate runs a second time on the records up to the first match, so it must give
        // the same answer for the same record.
        std::erase_if(items, [&](const Pointer& p) { return predicate(*p); });
        return before - items.size();
    }
    void clear() { items_.reset(); }
    void reserve(std::size_t n) { mutableItems().reserve(n); }

    // Calls change on a writable copy of every record that matches; returns how many.
    template <class Predicate, class Change>
    std::size_t modify_if(Predicate predicate, Change change) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < size(); ++i) {
            if (!predicate((*this)[i])) continue;
            // With 3 matches in a shared list of 1,000, the first edit copies the vector and later
            // ones reuse it; at most 3 records are copied.
            change(edit(i));
            ++count;
        }
        return count;
    }

    // Sharing records between lists (snapshots, filtered views) without copying them.
    const Pointer& pointer(std::size_t i) const { return (*items_)[i]; }
    // The record must not be null, since reads dereference it unchecked.
    void push_back(Pointer record) { mutableItems().push_back(std::move(record)); }
    bool sameRecord(std::size_t i, const RecordList& other, std::size_t j) const { return pointer(i) == other.pointer(j); }
    // True when both lists are the same shared list (nothing was written since the copy).
    bool sameList(const RecordList& other) const { return items_ == other.items_ || (empty() && other.empty()); }

    template <class Predicate>
    RecordList filtered(Predicate predicate) const {
        RecordList out;
        for (std::size_t i = 0; i < size(); ++i)
            if (predicate((*this)[i])) out.push_back(pointer(i));
        return out;
    }
    template <class Compare>
    void stable_sort(Compare compare) {
        // Only pointers move, so records keep their identity, but a shared vector is copied even
        // when the order is already right.
        auto& items = mutableItems();
        std::stable_sort(items.begin(), items.end(), [&](const Pointer& a, const Pointer& b) { return compare(*a, *b); });
    }
    template <class Predicate>
    std::ptrdiff_t index_if(Predicate predicate) const {
        for (std::size_t i = 0; i < size(); ++i)
            if (predicate((*this)[i])) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    template <class Predicate>
    const T* find_if(Predicate predicate) const {
        // The result points into a record the list holds; it may dangle once that record is
        // replaced or erased.
        const auto i = index_if(predicate);
        return i < 0 ? nullptr : &(*this)[static_cast<std::size_t>(i)];
    }
    std::vector<T> values() const {
        std::vector<T> out;
        out.reserve(size());
        for (const auto& v : *this) out.push_back(v);
        return out;
    }

private:
    static const std::vector<Pointer>& emptyItems() {
        static const std::vector<Pointer> none;
        return none;
    }
    const std::vector<Pointer>& items() const { return items_ ? *items_ : emptyItems(); }
    std::vector<Pointer>& mutableItems() {
        // After B is copied from A the count is 2. A write to A copies the vector, leaving B as
        // sole owner, so B's next write happens in place.
        if (!items_)
            items_ = std::make_shared<std::vector<Pointer>>();
        else if (items_.use_count() > 1)
            items_ = std::make_shared<std::vector<Pointer>>(*items_);
        return *items_;
    }

    // Null stands for an empty list, but an empty vector is possible too, for example after the
    // last erase; sameList() treats both alike.
    std::shared_ptr<std::vector<Pointer>> items_;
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
        // Guards the loop, which indexes b with a's positions.
        if (a.size() != b.size()) return false;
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
