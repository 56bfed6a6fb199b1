#include "LorrimaxCore/model/SharedText.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WEXLET_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEXLET_LEAK_CHECKED 1
#endif
#endif
#ifdef WEXLET_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace wexlet {

namespace {

constexpr std::size_t shardBits = 8;

// The texts held now, in shards of their own lock so threads converting or decoding records
// rarely wait for each other. Each shard is an open-addressed table of node pointers found by
// the hash kept in the node (linear probing, removal by shifting back: no tombstones). A slot
// keeps 16 bits of its node's hash above the pointer's 48 (user-space addresses of the
// platforms we build for fit in 47), so a probe reads other nodes only when those bits agree.
template <class Node>
struct Shard {
    using Slot = std::uintptr_t;
    static constexpr unsigned tagShift = 48;

    std::mutex lock;
    std::vector<Slot> slots = std::vector<Slot>(16, 0);
    std::size_t count = 0;

    std::size_t mask() const { return slots.size() - 1; }
    // The low bits of a hash chose the shard; the ones above choose the slot.
    std::size_t home(std::uint32_t hash) const { return (hash >> shardBits) & mask(); }
    static Slot tagOf(std::uint32_t hash) { return static_cast<Slot>(hash >> 16) << tagShift; }
    static Slot slotOf(Node* node) { return tagOf(node->hash) | reinterpret_cast<Slot>(node); }
    static Node* nodeOf(Slot slot) { return reinterpret_cast<Node*>(slot & ((Slot{1} << tagShift) - 1)); }
    static bool mayHold(Slot slot, std::uint32_t hash) { return (slot & ~((Slot{1} << tagShift) - 1)) == tagOf(hash); }

    void grow() {
        std::vector<Slot> old(slots.size() * 2, 0);
        old.swap(slots);
        for (Slot slot : old)
            if (slot) {
                std::size_t at = home(nodeOf(slot)->hash);
                while (slots[at]) at = (at + 1) & mask();
                slots[at] = slot;
            }
    }

    void remove(Node* node) {
        std::size_t at = home(node->hash);
        while (nodeOf(slots[at]) != node) at = (at + 1) & mask();
        slots[at] = 0;
        --count;
        // Later nodes of the same run move back into the hole unless their home lies after it.
        for (std::size_t next = (at + 1) & mask(); slots[next]; next = (next + 1) & mask()) {
            const std::size_t from = home(nodeOf(slots[next])->hash);
            const bool between = at <= next ? (at < from && from <= next) : (at < from || from <= next);
            if (between) continue;
            slots[at] = slots[next];
            slots[next] = 0;
            at = next;
        }
    }
};

std::uint32_t hashOf(std::string_view text) {
    const std::size_t full = std::hash<std::string_view>()(text);
    return static_cast<std::uint32_t>(full ^ (full >> 32));
}

}  // namespace

struct SharedTextPool {
    template <class Node>
    static std::array<Shard<Node>, std::size_t{1} << shardBits>& shards() {
        // Never destroyed: texts held by static objects may be dropped after main returns.
        static auto* all = new std::array<Shard<Node>, std::size_t{1} << shardBits>();
        return *all;
    }
};

const std::string& SharedText::none() noexcept {
    static const std::string empty;
    return empty;
}

SharedText::Node* SharedText::intern(std::string_view text) {
    if (text.empty()) return nullptr;
    const std::uint32_t hash = hashOf(text);
    // Texts kept for good are remembered per thread and found without a lock.
    thread_local std::array<Node*, 256> lastingSeen{};
    Node*& seen = lastingSeen[(hash >> shardBits) & 255];
    if (seen && seen->hash == hash && seen->text == text) return seen;

    auto& shard = SharedTextPool::shards<Node>()[hash & ((std::size_t{1} << shardBits) - 1)];
    // The node of the text, or the empty slot where it belongs; taken under the shard's lock.
    const auto find = [&](std::size_t& at) -> Node* {
        for (at = shard.home(hash); shard.slots[at]; at = (at + 1) & shard.mask()) {
            if (!shard.mayHold(shard.slots[at], hash)) continue;
            Node* node = shard.nodeOf(shard.slots[at]);
            if (node->hash != hash || node->text != text) continue;
            // A node whose count reached zero is on its way out: it is never taken again.
            std::uint32_t refs = node->refs.load(std::memory_order_relaxed);
            while (refs != 0 && refs < lasting &&
                   !node->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) {
            }
            if (refs == 0) continue;
            if (refs >= lasting) seen = node;
            return node;
        }
        return nullptr;
    };
    std::size_t at = 0;
    {
        std::lock_guard guard(shard.lock);
        if (Node* found = find(at)) return found;
    }
    // A new text is copied outside the lock, so threads reading many new texts (an import's
    // descriptions) hold it only to look and to link.
    auto made = std::unique_ptr<Node>(new Node{{1}, hash, std::string(text)});
#ifdef WEXLET_LEAK_CHECKED
    // The pool holds its nodes by tagged pointers, which the leak checker cannot follow, and a
    // text used often enough stays for the life of the process by design.
    __lsan_ignore_object(made.get());
#endif
    std::lock_guard guard(shard.lock);
    if (Node* found = find(at)) return found;
    if ((shard.count + 1) * 2 > shard.slots.size()) {
        shard.grow();
        for (at = shard.home(hash); shard.slots[at];) at = (at + 1) & shard.mask();
    }
    shard.slots[at] = shard.slotOf(made.get());
    ++shard.count;
    return made.release();
}

void SharedText::forget(Node* node) noexcept {
    auto& shard = SharedTextPool::shards<Node>()[node->hash & ((std::size_t{1} << shardBits) - 1)];
    {
        std::lock_guard guard(shard.lock);
        shard.remove(node);
    }
    delete node;
}

std::size_t SharedText::distinctCount() {
    std::size_t count = 0;
    for (auto& shard : SharedTextPool::shards<Node>()) {
        std::lock_guard guard(shard.lock);
        count += shard.count;
    }
    return count;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

}  // namespace wexlet
