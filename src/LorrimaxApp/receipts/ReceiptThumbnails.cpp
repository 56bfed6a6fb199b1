/*
 * Turns stored originals into small pictures on a worker thread and keeps the latest ones in
 * memory. A view calls request(), which answers from the cache or queues a job; run() takes the
 * jobs in order, renders through the cache and posts each result to deliverer_'s thread, where the
 * callback runs. Each requester has a generation number that moveOn() raises, and a job carrying
 * an older number is dropped before rendering or before its callback. The loader's mutex guards
 * the queue and the generations, the cache has its own, and rendering holds neither.
 */
#include "receipts/ReceiptThumbnails.hpp"

#include <QFile>
#include <QImageReader>
#include <QMetaObject>

#include <cstring>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/recognition/ImageDecoder.hpp"
#include "LorrimaxCore/recognition/PdfDocument.hpp"
#include "LorrimaxStore/OriginalFiles.hpp"

namespace wexlet {

namespace {

constexpr double pdfWidth = 104, pdfHeight = 132;
constexpr int imageSide = 160;

std::string lowerExtension(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    std::string lower = extension.empty() ? std::string() : extension.substr(1);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The checked descriptor as a path the decoders can open: the same open file, so nothing
// put at the stored path after the check is read instead.
std::filesystem::path descriptorPath(const OriginalFile& file) {
    // Opening this path gives a new read position at the start of the file, so the fallback
    // decoder is not disturbed by what QImageReader has already read. The path works only while
    // `file` keeps its descriptor open.
    return std::filesystem::path("/proc/self/fd") / std::to_string(file.descriptor());
}

std::optional<QImage> pdfThumbnail(const OriginalFile& file) {
    const auto document = PdfDocument::open(descriptorPath(file));
    if (!document) return std::nullopt;
    const auto page = document->colourThumbnail(0, pdfWidth, pdfHeight);
    if (!page || page->width <= 0 || page->height <= 0) return std::nullopt;
    QImage image(page->width, page->height, QImage::Format_RGB32);
    // Copied row by row because QImage sets its own line length, while the page's pixels are
    // packed: row y starts at y * width.
    for (int y = 0; y < page->height; ++y)
        std::memcpy(image.scanLine(y), page->pixels.data() + static_cast<std::size_t>(y) * page->width,
                    static_cast<std::size_t>(page->width) * sizeof(std::uint32_t));
    return image;
}

std::optional<QImage> imageThumbnail(const OriginalFile& file) {
    QFile device;
    // DontCloseHandle leaves the descriptor to `file`, as the fallback below still needs it open.
    if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    if (reader.canRead()) {
        const QSize stored = reader.size();
        // This is the size before turning, but the bound is square, so that does not matter: 4000
        // x 3000 is decoded at 160 x 120 and, if turned, ends as 120 x 160.
        if (stored.isValid() && (stored.width() > imageSide || stored.height() > imageSide))
            reader.setScaledSize(stored.scaled(imageSide, imageSide, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (!image.isNull()) {
            if (image.width() > imageSide || image.height() > imageSide)
                image = image.scaled(imageSide, imageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        }
    }
    // HEIC and TIFF have no reader in this Qt: the recognition decoder turns them upright, in grey.
    const auto bitmap = ImageDecoder::decodeFirstImage(descriptorPath(file));
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return std::nullopt;
    // This QImage only borrows the bitmap's pixels. The conversion to RGB32 below gives the result
    // pixels of its own, so it outlives `bitmap`.
    QImage grey(bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->width, QImage::Format_Grayscale8);
    return grey.scaled(imageSide, imageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

std::string ThumbnailSource::key() const {
    std::string key = (root / storedPath).string();
    key.push_back('\0');
    key += hash;
    return key;
}

std::optional<QImage> renderReceiptThumbnail(const ThumbnailSource& source) {
    try {
        const OriginalFile file = OriginalFiles::open(source.root, source.storedPath);
        if (lowerExtension(source.storedPath) == "pdf") return pdfThumbnail(file);
        return imageThumbnail(file);
    } catch (const std::exception&) {
        // A refused path or type, or a file that cannot be read: the placeholder stays.
        return std::nullopt;
    }
}

// ---- Cache ----

ThumbnailCache::ThumbnailCache(Renderer renderer, std::size_t limit) : renderer_(std::move(renderer)), limit_(limit) {}

std::optional<QImage> ThumbnailCache::cached(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = images_.find(key);
    if (found == images_.end()) return std::nullopt;
    return found->second;
}

std::optional<QImage> ThumbnailCache::thumbnail(const ThumbnailSource& source) {
    const std::string key = source.key();
    if (auto hit = cached(key)) return hit;
    // Two threads may render the same key at once, since no lock is held here. emplace() then
    // keeps the first picture, and order_ holds each stored key once, which the eviction relies
    // on: with a limit of 256, the 257th picture pushes out the first.
    std::optional<QImage> image = renderer_ ? renderer_(source) : std::nullopt;
    if (!image || image->isNull()) return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (images_.emplace(key, *image).second) {
        order_.push_back(key);
        while (order_.size() > limit_) {
            images_.erase(order_.front());
            order_.pop_front();
        }
    }
    return image;
}

std::size_t ThumbnailCache::size() const {
    const std::lock_guard lock(mutex_);
    return images_.size();
}

std::size_t ThumbnailCache::bytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& [key, image] : images_) total += static_cast<std::size_t>(image.sizeInBytes());
    return total;
}

// ---- Loader ----

ThumbnailLoader& ThumbnailLoader::shared() {
    static ThumbnailLoader loader(renderReceiptThumbnail);
    return loader;
}

ThumbnailLoader::ThumbnailLoader(ThumbnailCache::Renderer renderer, std::size_t limit)
    : cache_(std::move(renderer), limit), deliverer_(std::make_unique<QObject>()) {}

ThumbnailLoader::~ThumbnailLoader() {
    {
        // Set under the lock so the worker cannot miss it between its test and its sleep. join()
        // then waits for a render in progress, and results already posted are discarded with
        // deliverer_.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

ThumbnailLoader::Requester ThumbnailLoader::newRequester() {
    const std::lock_guard lock(mutex_);
    const Requester requester = nextRequester_++;
    generations_[requester] = 0;
    return requester;
}

std::optional<QImage> ThumbnailLoader::request(Requester requester, const ThumbnailSource& source, QObject* context,
                                               Done done) {
    const std::string key = source.key();
    if (auto hit = cache_.cached(key)) return hit;
    {
        const std::lock_guard lock(mutex_);
        // A repeat of a request still pending is dropped together with its callback.
        if (stopping_ || !queued_.emplace(requester, key).second) return std::nullopt;
        jobs_.push_back(Job{requester, generations_[requester], source, context, std::move(done)});
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return std::nullopt;
}

void ThumbnailLoader::moveOn(Requester requester) {
    const std::lock_guard lock(mutex_);
    ++generations_[requester];
    // The jobs themselves stay in jobs_ until run() meets their old generation. Forgetting the
    // keys here lets the requester ask for the same original again at once.
    std::erase_if(queued_, [&](const auto& entry) { return entry.first == requester; });
}

std::uint64_t ThumbnailLoader::skipped() const {
    const std::lock_guard lock(mutex_);
    return skipped_;
}

bool ThumbnailLoader::working() const {
    const std::lock_guard lock(mutex_);
    return running_ || !jobs_.empty();
}

void ThumbnailLoader::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // A job of a view that has moved on since it asked is not worth rendering.
            if (generations_[job.requester] != job.generation) {
                ++skipped_;
                continue;
            }
            running_ = true;
        }
        const std::string key = job.source.key();
        std::optional<QImage> image = cache_.thumbnail(job.source);
        {
            const std::lock_guard lock(mutex_);
            running_ = false;
            queued_.erase({job.requester, key});
        }
        QMetaObject::invokeMethod(
            deliverer_.get(),
            [this, job = std::move(job), key, image = std::move(image)] {
                {
                    // Checked again because the view may have moved on during the rendering; the
                    // picture stays cached all the same. The lock ends before the callback, so
                    // that may call the loader again.
                    const std::lock_guard lock(mutex_);
                    if (generations_[job.requester] != job.generation) return;
                }
                if (job.context && job.done) job.done(key, image);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace wexlet
