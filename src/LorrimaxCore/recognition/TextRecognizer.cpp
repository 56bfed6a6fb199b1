#include "LorrimaxCore/recognition/TextRecognizer.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet {

namespace {

// Smaller pictures hold no readable line, and the engine refuses to scale them.
constexpr int smallestSide = 8;

std::string withoutTrailingBreaks(const char* text) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The engine's OpenMP teams triple the processor time of a page without making it faster, and
// crowd out the caller's other work, so recognition stays on the calling thread. The OpenMP
// runtime keeps this setting per thread; it is looked up at run time because the engine, not
// this library, links that runtime.
void runOnThisThreadAlone() {
    using SetMaxActiveLevels = void (*)(int);
    static const auto set = reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set) set(0);
}

}  // namespace

struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

TextRecognizer::TextRecognizer(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
TextRecognizer::~TextRecognizer() { engine_->api.End(); }

namespace {

// The recognizers no caller is using. The engine library keeps its dictionaries in a cache of
// its own that it frees as the process ends, and an engine still holding them then would lose
// them; this list is made only once an engine has loaded (so after that cache), which makes
// the process free it, ending its engines, before the cache.
struct IdleRecognizers {
    std::mutex mutex;
    std::vector<std::unique_ptr<TextRecognizer>> recognizers;
};
std::atomic<bool> idleListMade{false};
IdleRecognizers& idleRecognizers() {
    static IdleRecognizers list;
    idleListMade.store(true);
    return list;
}

}  // namespace

TextRecognizer::Lease::~Lease() {
    if (!recognizer_) return;
    auto& idle = idleRecognizers();
    const std::lock_guard lock(idle.mutex);
    idle.recognizers.push_back(std::move(recognizer_));
}

TextRecognizer::Lease TextRecognizer::borrow() {
    static std::once_flag quiet;
    // The engine's diagnostics would otherwise go to standard error; the setting is shared by all engines.
    std::call_once(quiet, [] { tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null"); });
    thread_local bool threadPrepared = false;
    if (!threadPrepared) {
        runOnThisThreadAlone();
        threadPrepared = true;
    }
    if (idleListMade.load()) {
        auto& idle = idleRecognizers();
        const std::lock_guard lock(idle.mutex);
        if (!idle.recognizers.empty()) {
            Lease lease(std::move(idle.recognizers.back()));
            idle.recognizers.pop_back();
            return lease;
        }
    }
    auto engine = std::make_unique<Engine>();
    // The installed English LSTM model, found where the engine looks (TESSDATA_PREFIX or its built-in folder).
    if (engine->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw AppError("Text recognition is unavailable because the English language data could not be loaded.");
    // Receipts and payslips are one column whose labels and amounts share a line.
    engine->api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return Lease(std::unique_ptr<TextRecognizer>(new TextRecognizer(std::move(engine))));
}

std::vector<std::string> TextRecognizer::recognize(const Bitmap& image) {
    std::vector<std::string> lines;
    if (image.width < smallestSide || image.height < smallestSide ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return lines;
    auto& api = engine_->api;
    api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    if (image.resolution > 0) api.SetSourceResolution(image.resolution);
    // Results are released with the image whatever happens; the loaded model stays.
    struct Release {
        tesseract::TessBaseAPI& api;
        ~Release() { api.Clear(); }
    } release{api};
    if (api.Recognize(nullptr) != 0) throw AppError("Text recognition failed on this image.");
    std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
    if (!line) return lines;
    do {
        std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text) continue;
        std::string recognised = withoutTrailingBreaks(text.get());
        if (!recognised.empty()) lines.push_back(std::move(recognised));
    } while (line->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

}  // namespace wexlet
