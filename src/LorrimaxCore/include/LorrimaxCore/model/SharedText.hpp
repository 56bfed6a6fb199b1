#pragma once
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "WexletCompanion/Json.hpp"

namespace wexlet {

// An immutable text held once per process: every SharedText of the same characters points at
// the same copy, so the few values a large library repeats on every record (its accounts,
// merchants, currencies, default texts) take their bytes once, a record copies a text by a
// pointer, and the library's kept versions share them. The empty text allocates nothing.
// It reads like a `const std::string&` and takes a std::string by assignment; writing a
// text makes (or finds) another copy, never changes one that others hold. Safe to make,
// copy and drop on any thread.
class SharedText {
public:
    using size_type = std::string::size_type;
    using value_type = char;
    using const_iterator = std::string::const_iterator;
    using iterator = const_iterator;
    static constexpr size_type npos = std::string::npos;

    SharedText() noexcept = default;
    SharedText(std::string_view text) : node_(intern(text)) {}
    SharedText(const std::string& text) : node_(intern(text)) {}
    SharedText(const char* text) : node_(intern(text)) {}
    SharedText(const SharedText& other) noexcept : node_(other.node_) { retain(node_); }
    SharedText(SharedText&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    ~SharedText() { release(node_); }

    SharedText& operator=(const SharedText& other) noexcept {
        retain(other.node_);
        release(std::exchange(node_, other.node_));
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other) release(std::exchange(node_, std::exchange(other.node_, nullptr)));
        return *this;
    }
    SharedText& operator=(std::string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const std::string& text) { return *this = SharedText(text); }
    SharedText& operator=(const char* text) { return *this = SharedText(text); }

    const std::string& str() const noexcept { return node_ ? node_->text : none(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    bool empty() const noexcept { return node_ == nullptr; }
    size_type size() const noexcept { return str().size(); }
    size_type length() const noexcept { return size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    const_iterator begin() const noexcept { return str().begin(); }
    const_iterator end() const noexcept { return str().end(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    char operator[](size_type i) const noexcept { return str()[i]; }
    char front() const noexcept { return str().front(); }
    char back() const noexcept { return str().back(); }
    size_type find(std::string_view part, size_type from = 0) const noexcept { return view().find(part, from); }
    size_type find(char c, size_type from = 0) const noexcept { return view().find(c, from); }
    size_type rfind(std::string_view part, size_type from = npos) const noexcept { return view().rfind(part, from); }
    size_type rfind(char c, size_type from = npos) const noexcept { return view().rfind(c, from); }
    std::string substr(size_type from = 0, size_type count = npos) const { return str().substr(from, count); }
    bool starts_with(std::string_view part) const noexcept { return view().starts_with(part); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view part) const noexcept { return view().ends_with(part); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    bool contains(std::string_view part) const noexcept { return view().find(part) != npos; }
    bool contains(char c) const noexcept { return view().find(c) != npos; }
    int compare(std::string_view other) const noexcept { return view().compare(other); }

    void clear() noexcept { release(std::exchange(node_, nullptr)); }
    SharedText& operator+=(std::string_view more) { return *this = str() + std::string(more); }
    SharedText& operator+=(char c) { return *this = str() + c; }
    void swap(SharedText& other) noexcept { std::swap(node_, other.node_); }

    // Equal texts share one copy, so equality is identity.
    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.node_ == b.node_; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.node_ == b.node_ ? std::strong_ordering::equal : a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const SharedText& a, std::string_view b) { return a.str() + std::string(b); }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const SharedText& a, char b) { return a.str() + b; }
    friend std::string operator+(const SharedText& a, const SharedText& b) { return a.str() + b.str(); }
    friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a) + b.str(); }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(std::string&& a, const SharedText& b) { return std::move(a) + b.str(); }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(char a, const SharedText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

    // Identity of the shared copy (null for the empty text): equal texts, equal keys.
    const void* key() const noexcept { return node_; }

    // The number of distinct non-empty texts held now, for tests and benchmarks.
    static std::size_t distinctCount();

private:
    struct Node {
        std::atomic<std::uint32_t> refs;
        std::uint32_t hash;
        std::string text;
    };
    // A text held this often is kept for the life of the process: its count no longer moves,
    // so threads copying a text every record repeats do not contend for one counter.
    static constexpr std::uint32_t lasting = 1u << 12;

    std::string_view view() const noexcept { return node_ ? std::string_view(node_->text) : std::string_view(); }
    static const std::string& none() noexcept;
    static Node* intern(std::string_view text);
    static void retain(Node* node) noexcept {
        if (!node) return;
        std::uint32_t refs = node->refs.load(std::memory_order_relaxed);
        while (refs < lasting && !node->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) {
        }
    }
    static void release(Node* node) noexcept {
        if (!node) return;
        std::uint32_t refs = node->refs.load(std::memory_order_relaxed);
        while (refs < lasting) {
            if (node->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) {
                if (refs == 1) forget(node);
                return;
            }
        }
    }
    static void forget(Node* node) noexcept;

    Node* node_ = nullptr;
};

inline void swap(SharedText& a, SharedText& b) noexcept { a.swap(b); }

template <>
struct Codec<SharedText> {
    static void write(std::string& out, const SharedText& v) { json_detail::appendString(out, v.str()); }
    static void read(JsonReader& r, SharedText& out) {
        if (r.peek() != JsonReader::Kind::string) json_detail::wrongType("text");
        out = r.readString();
    }
    static bool equals(const SharedText& a, const SharedText& b) { return a == b || Text::canonicalEquals(a, b); }
};

}  // namespace wexlet

template <>
struct std::hash<wexlet::SharedText> {
    std::size_t operator()(const wexlet::SharedText& text) const noexcept {
        return std::hash<std::string_view>()(std::string_view(text));
    }
};
