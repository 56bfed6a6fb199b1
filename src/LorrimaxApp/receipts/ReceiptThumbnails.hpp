#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace wexlet {

// A stored original to draw a thumbnail of: the library folder, the receipt's stored path
// and its recorded digest.
struct ThumbnailSource {
    std::filesystem::path root;
    std::string storedPath;
    std::string hash;
    // The file's path and the digest joined by a NUL, which neither can hold, so two
    // different originals never share a key (the demo's digests are all "DEMO").
    std::string key() const;
};

// The thumbnails rendered last, at most `limit` (256), first in first out: a hit does not
// protect an entry, and a failure is not kept, so the next request tries again. Safe to use
// from several threads; renders outside its lock.
class ThumbnailCache {
public:
    using Renderer = std::function<std::optional<QImage>(const ThumbnailSource&)>;
    static constexpr std::size_t defaultLimit = 256;

    explicit ThumbnailCache(Renderer renderer, std::size_t limit = defaultLimit);

    // The stored thumbnail, without rendering.
    std::optional<QImage> cached(const std::string& key) const;
    // The stored thumbnail, else one rendered now and stored; nothing when none can be made.
    std::optional<QImage> thumbnail(const ThumbnailSource& source);
    std::size_t size() const;
    // The bytes of pixels held.
    std::size_t bytes() const;

private:
    Renderer renderer_;
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, QImage> images_;
    std::deque<std::string> order_;
};

// The one renderer of receipt thumbnails: reads the original only through the library's
// checked opener (a stored type, inside the folder, no links, a regular file); PDFs give their
// first page at 104 x 132 in colour, images at most 160 pixels on the longer side, turned
// upright by their orientation. Nothing for anything else.
std::optional<QImage> renderReceiptThumbnail(const ThumbnailSource& source);

// Thumbnails made on one worker thread, off the user-interface thread, into one cache.
// Views ask through a requester of their own; when a view moves on (another receipt, a new
// list) it says so and its waiting jobs are skipped. Results come back on the thread of the
// `context` object given with the request, and only while that object lives.
class ThumbnailLoader {
public:
    using Requester = std::uint64_t;
    using Done = std::function<void(const std::string& key, const std::optional<QImage>& image)>;

    // The application's loader over renderReceiptThumbnail.
    static ThumbnailLoader& shared();

    explicit ThumbnailLoader(ThumbnailCache::Renderer renderer, std::size_t limit = ThumbnailCache::defaultLimit);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    Requester newRequester();
    // The cached image at once; otherwise queues a job (once per requester and key) and
    // answers nothing; `done` runs later on `context`'s thread.
    std::optional<QImage> request(Requester requester, const ThumbnailSource& source, QObject* context, Done done);
    // Skips every job of this requester still waiting.
    void moveOn(Requester requester);

    ThumbnailCache& cache() { return cache_; }
    // Jobs skipped because their view had moved on (tests, benchmarks).
    std::uint64_t skipped() const;
    // True while jobs are waiting or running.
    bool working() const;

private:
    struct Job {
        Requester requester = 0;
        std::uint64_t generation = 0;
        ThumbnailSource source;
        QPointer<QObject> context;
        Done done;
    };
    void run();

    ThumbnailCache cache_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::map<Requester, std::uint64_t> generations_;
    std::set<std::pair<Requester, std::string>> queued_;
    Requester nextRequester_ = 1;
    std::uint64_t skipped_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    // Lives on the thread that made the loader; results are posted to it, so none arrives
    // after the loader has gone.
    std::unique_ptr<QObject> deliverer_;
    std::thread worker_;
};

}  // namespace wexlet
