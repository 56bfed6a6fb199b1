#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LorrimaxStore/LibraryJson.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// The progress of the running step, written by its worker and read by the window.
struct StepCounter {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};

    void reset() {
        done = 0;
        total = 0;
    }
    void plan(std::size_t units) { total += units; }
    void advance(std::size_t units = 1) { done += units; }
};

// Whether a step's worker may still start, and when it has ended: the Store's destructor
// stops a worker that has not started and waits for one that has, so no worker outlives the
// database, the stored keys and the folder it writes.
class StepGate {
public:
    // Called by the worker first; false when the Store has gone and the work must not run.
    bool enter() {
        std::lock_guard lock(mutex_);
        if (state_ == State::abandoned) return false;
        state_ = State::working;
        return true;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            state_ = State::finished;
        }
        ended_.notify_all();
    }
    // Called by the Store's destructor.
    void abandon() {
        std::unique_lock lock(mutex_);
        if (state_ == State::waiting) {
            state_ = State::abandoned;
            return;
        }
        ended_.wait(lock, [&] { return state_ == State::finished; });
    }

private:
    enum class State { waiting, working, finished, abandoned };
    std::mutex mutex_;
    std::condition_variable ended_;
    State state_ = State::waiting;
};

// A stretch of a document compressed on its own (raw deflate ending on a byte boundary), with
// the CRC-32 and the length of the text it holds.
struct DeflatedStretch {
    std::string bytes;
    std::uint32_t crc = 0;
    std::size_t size = 0;
};

// The record texts and compressed stretches of the last recovery point: the next one encodes
// and compresses only the records changed since. Used by one thread at a time. The Store
// holds it as its Reuse, and every one it makes is of this class.
class RecoveryPointTexts : public LibraryJson::Reuse {
public:
    // The gzip file of `document` (encoded with these texts) as pieces, valid until the next call.
    std::vector<std::string_view> compress(const LibraryJson::Document& document);
    // Encodes and compresses `library` ahead of the first point.
    void prepare(const AppData& library);

private:
    struct Key {
        const void* block = nullptr;
        std::size_t start = 0, size = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Kept {
        std::shared_ptr<const std::string> block;  // keeps the text, so the key's address stays its own
        std::shared_ptr<const DeflatedStretch> deflated;
    };
    std::unordered_map<Key, Kept, KeyHash> kept_;
    std::deque<std::string> written_;
    std::vector<std::shared_ptr<const DeflatedStretch>> writtenStretches_;
};

// One step as its worker sees it: everything it reads was fixed when the step started, and
// what it gives back is read only after it has ended.
struct StepWork {
    // Given
    std::string action;
    std::optional<UUID> entity;
    bool allowReopen = false;
    bool normalizeTags = true;
    bool recordUndo = true;
    Store::Change change;
    // The action text as the change left it (an import names its row count), when set.
    std::shared_ptr<const std::string> actionAfterChange;
    AppData previous;            // the published library when the step started
    bool publishedValid = false;  // every transaction of `previous` validates
    std::shared_ptr<RecoveryPointTexts> recoveryTexts;
    std::shared_ptr<StepCounter> progress;

    // Given back
    AppData changed;
    bool wroteRecoveryPoint = false;
    bool transactionsChanged = false;
    std::optional<std::string> failure;
};

}  // namespace wexlet

namespace wexlet {

// Writes a recovery point of `library` into the library folder `root` (Store::checkpoint),
// reusing and keeping the texts of `texts`; safe on any thread that alone uses `texts`.
std::filesystem::path writeRecoveryPoint(const std::filesystem::path& root, const AppData& library,
                                         const std::string& reason, RecoveryPointTexts& texts);

}  // namespace wexlet
