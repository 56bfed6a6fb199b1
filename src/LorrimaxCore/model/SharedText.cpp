#include "LorrimaxCore/model/SharedText.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace wexlet {

namespace {

constexpr std::size_t shardBits = 8;

// The texts held now, in shards of their own lock so threads converting or decoding records
// rarely wait for each other. Each shard is an open-addressed table of node pointers found by
// the hash kept in the node (linear probing, removal by shifting back: no tombstones).
template <class Node>
struct Shard {
    std::mutex lock;
    std::vector<Node*> slots = std::vector<Node*>(16, nullptr);
    std::size_t count = 0;

    std::size_t mask() const { return slots.size() - 1; }
    // The low bits of a hash chose the shard; the ones above choose the slot.
    std::size_t home(std::uint32_t hash) const { return (hash >> shardBits) & mask(); }

    void grow() {
        std::vector<Node*> old(slots.size() * 2, nullptr);
        old.swap(slots);
        for (Node* node : old)
            if (node) {
                std::size_t at = home(node->hash);
                while (slots[at]) at = (at + 1) & mask();
                slots[at] = node;
            }
    }

    void remove(Node* node) {
        std::size_t at = home(node->hash);
        while (slots[at] != node) at = (at + 1) & mask();
        slots[at] = nullptr;
        --count;
        // Later nodes of the same run move back into the hole unless their home lies after it.
        for (std::size_t next = (at + 1) & mask(); slots[next]; next = (next + 1) & mask()) {
            const std::size_t from = home(slots[next]->hash);
            const bool between = at <= next ? (at < from && from <= next) : (at < from || from <= next);
            if (between) continue;
            slots[at] = slots[next];
            slots[next] = nullptr;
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
            Node* node = shard.slots[at];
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
    std::lock_guard guard(shard.lock);
    if (Node* found = find(at)) return found;
    if ((shard.count + 1) * 2 > shard.slots.size()) {
        shard.grow();
        for (at = shard.home(hash); shard.slots[at];) at = (at + 1) & shard.mask();
    }
    shard.slots[at] = made.get();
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
