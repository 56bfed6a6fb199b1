/*
 * Opens a PDF with Poppler and gives the text of a page or a picture of it in grey or colour. An
 * object exists only once its document has loaded, so the methods use the document without a null
 * check. Text and pictures test the lock first and then fetch the page by index, giving nullopt
 * when either fails. Both kinds of thumbnail share one rendering step, which fits the page into
 * the requested box, and differ in how they copy the pixels out.
 */
#include "LorrimaxCore/recognition/PdfDocument.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace wexlet {

namespace {

// Poppler reports every damaged object on standard error; a damaged file is refused or read as far
// as it goes, and the report is not ours to print.
void silencePoppler() {
    // The error function is shared by the whole process, so it is set once, before the first
    // document loads.
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

struct PdfDocument::Impl {
    std::unique_ptr<poppler::document> document;

    // Indexes start at 0. Poppler hands over a page the caller must delete, so it is wrapped at
    // once; null means an index out of range or a page that could not be made.
    std::unique_ptr<poppler::page> page(int index) const {
        if (index < 0 || index >= document->pages()) return nullptr;
        return std::unique_ptr<poppler::page>(document->create_page(index));
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because the unique_ptr needs the complete Impl to delete it.
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path& file) {
    silencePoppler();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    auto impl = std::make_unique<Impl>();
    // A file that needs a password still loads, but locked, so open succeeds and isLocked tells
    // the caller.
    impl->document.reset(poppler::document::load_from_file(file.string()));
    if (!impl->document) return nullptr;
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

bool PdfDocument::isLocked() const { return impl_->document->is_locked(); }

int PdfDocument::pageCount() const { return isLocked() ? 0 : std::max(impl_->document->pages(), 0); }

std::optional<std::string> PdfDocument::pageText(int index) const {
    if (isLocked()) return std::nullopt;
    const auto page = impl_->page(index);
    if (!page) return std::nullopt;
    // The physical layout keeps a printed line on one line (a label and its amount stay together,
    // whatever order the file draws them in), its columns apart by spaces.
    const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
    // Poppler's byte array has no terminating null, so the string is built from its two ends.
    std::string text(utf8.begin(), utf8.end());
    // The layout ends a page with line breaks and a form feed that are not part of its text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\f' || text.back() == ' '))
        text.pop_back();
    // A page with no text, such as a plain scan, gives nullopt instead of an empty string.
    if (text.empty()) return std::nullopt;
    return text;
}

// The width and height are the part of the image that may be copied, which can be smaller than the
// image itself.
struct PdfDocument::Rendering {
    poppler::image image;
    int width = 0;
    int height = 0;
    double dpi = 72;
};

std::optional<PdfDocument::Rendering> PdfDocument::render(int index, double width, double height, bool colour) const {
    if (isLocked()) return std::nullopt;
    const auto page = impl_->page(index);
    if (!page) return std::nullopt;
    // The renderer draws the crop box turned by the page's own rotation.
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    double pageWidth = box.width(), pageHeight = box.height();
    const auto orientation = page->orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) std::swap(pageWidth, pageHeight);
    // Written as a negated test so that a NaN size fails it too.
    if (!(pageWidth > 0 && pageHeight > 0 && std::isfinite(pageWidth) && std::isfinite(pageHeight))) return std::nullopt;
    // The smaller ratio fits the whole page in the box: 600 by 800 points into 300 by 300 gives
    // min(0.5, 0.375) = 0.375, so 225 by 300 pixels at 27 dpi.
    const double scale = std::min(width / pageWidth, height / pageHeight);
    // A long, thin page can round down to no pixels: 10 by 5000 points in a 100 by 100 box is 0.2
    // wide, raised to 1. The box must be at least 1 each way, as std::clamp needs ordered bounds.
    const int pixelWidth = std::clamp(static_cast<int>(std::floor(pageWidth * scale)), 1, static_cast<int>(width));
    const int pixelHeight = std::clamp(static_cast<int>(std::floor(pageHeight * scale)), 1, static_cast<int>(height));

    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    const auto format = colour ? poppler::image::format_argb32 : poppler::image::format_gray8;
    renderer.set_image_format(format);
    renderer.set_paper_color(0xffffffff);
    const double dpi = 72.0 * scale;
    Rendering rendering{renderer.render_page(page.get(), dpi, dpi, 0, 0, pixelWidth, pixelHeight), 0, 0, dpi};
    const poppler::image& image = rendering.image;
    // The format is checked because the thumbnails copy one byte a pixel for grey and four for
    // colour.
    if (!image.is_valid() || image.format() != format || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    rendering.width = std::min(image.width(), pixelWidth);
    rendering.height = std::min(image.height(), pixelHeight);
    return rendering;
}

std::optional<Bitmap> PdfDocument::thumbnail(int index, double width, double height) const {
    const auto rendering = render(index, width, height, false);
    if (!rendering) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = rendering->width;
    bitmap.height = rendering->height;
    bitmap.resolution = static_cast<int>(std::lround(rendering->dpi));
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    // Rows are copied one at a time because Poppler may pad them: 225 grey pixels can occupy 228
    // bytes, while the bitmap has no padding.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width,
                    rendering->image.const_data() + static_cast<std::size_t>(y) * rendering->image.bytes_per_row(),
                    bitmap.width);
    return bitmap;
}

std::optional<ColourBitmap> PdfDocument::colourThumbnail(int index, double width, double height) const {
    const auto rendering = render(index, width, height, true);
    if (!rendering) return std::nullopt;
    ColourBitmap bitmap;
    bitmap.width = rendering->width;
    bitmap.height = rendering->height;
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        // Native-endian 32-bit words, 0xAARRGGBB; the page is laid on white paper, so opaque.
        const char* row = rendering->image.const_data() + static_cast<std::size_t>(y) * rendering->image.bytes_per_row();
        std::uint32_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width;
        std::memcpy(out, row, static_cast<std::size_t>(bitmap.width) * sizeof(std::uint32_t));
        // Sets the alpha byte to full and leaves the colours alone: 0x00336699 becomes 0xff336699.
        for (int x = 0; x < bitmap.width; ++x) out[x] |= 0xff000000u;
    }
    return bitmap;
}

}  // namespace wexlet
