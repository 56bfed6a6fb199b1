/*
 * Turns an image file into an 8-bit greyscale bitmap the right way up. The first bytes, not the
 * file name, choose between Leptonica and libheif, and anything neither accepts gives nullopt.
 * Both paths check the announced size before decoding and the decoded size before filling the
 * bitmap. Transparency is laid on white in both. Leptonica leaves a JPEG as stored, so its EXIF
 * orientation is read and applied here, while libheif turns its pictures itself.
 */
#include "LorrimaxCore/recognition/ImageDecoder.hpp"

#include <allheaders.h>
#include <libheif/heif.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace wexlet::ImageDecoder {

namespace {

void prepareLibraries() {
    // Threads that arrive during the first call wait for it to finish, so none decodes before both
    // libraries are set up.
    static std::once_flag once;
    std::call_once(once, [] {
        // Decoding errors become a refused image, not lines on standard error.
        setMsgSeverity(L_SEVERITY_NONE);
        heif_init(nullptr);
    });
}

// The 64-bit parameters keep the product from overflowing: 50,000 by 50,000 is 2,500,000,000, too
// large for a 32-bit int. Testing the signs first stops two negative sizes from passing as a
// positive product.
bool withinBounds(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width * height <= maximumPixels;
}

// Returns fewer than count bytes for a short file and none for one that cannot be opened, so
// callers must check the size.
std::string head(const std::filesystem::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Reading a plausible pixel density lets recognition size its expectations of the text.
int plausibleResolution(int dpi) { return dpi >= 70 && dpi <= 2400 ? dpi : 0; }

// ---- Orientation (EXIF values 1 to 8) ----

std::uint16_t read16(const std::string& b, std::size_t at, bool little) {
    // The casts to unsigned char stop a byte such as 0xFF from widening to a negative number. The
    // bytes 01 12 read big-endian give lo 0x12 and hi 0x01, so 0x0112. The caller makes sure that
    // at + 1 lies inside the string.
    const auto lo = static_cast<unsigned char>(b[at + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(b[at + (little ? 1 : 0)]);
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::uint32_t read32(const std::string& b, std::size_t at, bool little) {
    const std::uint32_t first = read16(b, at, little), second = read16(b, at + 2, little);
    return little ? (first | (second << 16)) : ((first << 16) | second);
}

// The orientation entry of the first image directory of a TIFF structure (EXIF is one).
int tiffOrientation(const std::string& tiff) {
    // The header takes 8 bytes: the byte order mark, the number 42 and the offset of the first
    // directory. Anything malformed counts as orientation 1, which leaves the picture as stored.
    if (tiff.size() < 8) return 1;
    const bool little = tiff.compare(0, 2, "II") == 0;
    if (!little && tiff.compare(0, 2, "MM") != 0) return 1;
    if (read16(tiff, 2, little) != 42) return 1;
    const std::uint32_t directory = read32(tiff, 4, little);
    // The offset is compared with the size first, because the unsigned subtraction would wrap
    // round for an offset past the end.
    if (directory > tiff.size() || tiff.size() - directory < 2) return 1;
    const std::uint16_t entries = read16(tiff, directory, little);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, the third entry (i
        // = 2) starts at 8 + 2 + 24 = 34.
        const std::size_t entry = directory + 2 + static_cast<std::size_t>(i) * 12;
        // The count comes from the file and may promise more entries than there are bytes.
        if (entry + 12 > tiff.size()) break;
        if (read16(tiff, entry, little) == 0x0112) {
            // A 16-bit value sits in the first two bytes of the entry's 4-byte value field in
            // either byte order, so it is read at offset 8 with read16.
            const int value = read16(tiff, entry + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The EXIF orientation of a JPEG, from the APP1 segments before the image data.
int jpegOrientation(const std::filesystem::path& file) {
    // Metadata segments come first and each holds at most 64 KiB; a few of them fit in this.
    const std::string bytes = head(file, 512 * 1024);
    // Skips the two-byte start marker, which format detection has already recognised.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return 1;
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        // Extra 0xFF bytes may pad the space before a marker, so move on by one and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // image data or end: no EXIF before it
        // The length is big-endian and counts its own two bytes but not the marker, so a value
        // below 2 is malformed.
        const std::size_t length = read16(bytes, at + 2, false);
        if (length < 2) return 1;
        // The length of 8 covers its own two bytes and the six of the identifier, whose nulls need
        // the explicit size. With at = 2 and length = 100, the TIFF data starts at 12 and holds 92
        // bytes, ending at 104 with the segment. Other APP1 segments are stepped over.
        if (marker == 0xE1 && length >= 8 && at + 2 + length <= bytes.size() && bytes.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
            return tiffOrientation(bytes.substr(at + 10, length - 8));
        at += 2 + length;
    }
    return 1;
}

// The picture as it is meant to be seen: EXIF orientation o maps each shown pixel to a stored one.
Bitmap upright(const Bitmap& stored, int orientation) {
    if (orientation <= 1 || orientation > 8) return stored;
    // Orientations 5 to 8 swap the axes: a stored 4000 by 3000 picture is shown as 3000 by 4000.
    const bool turned = orientation >= 5;
    Bitmap shown;
    shown.width = turned ? stored.height : stored.width;
    shown.height = turned ? stored.width : stored.height;
    shown.resolution = stored.resolution;
    shown.pixels.resize(stored.pixels.size());
    const int w = stored.width, h = stored.height;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            int sx = x, sy = y;
            // In the turned cases x stays below h and y below w, so the stored position is always
            // in range. With orientation 6 and a stored 4 by 3 picture, shown (0, 0) comes from
            // stored (0, 2) and shown (2, 0) from stored (0, 0), a quarter turn clockwise.
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
                default: break;
            }
            shown.pixels[static_cast<std::size_t>(y) * shown.width + x] = stored.at(sx, sy);
        }
    }
    return shown;
}

// ---- Leptonica: PNG, JPEG, TIFF, BMP, WebP, JPEG 2000 ----

struct PixDeleter {
    // pixDestroy drops one reference and frees the picture with the last, so a picture and its
    // clone can each have an owner.
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<PIX, PixDeleter>;

// GIF is not among them: its reader decodes every frame, at sizes no header check bounds first.
bool leptonicaReads(int format) {
    // Leptonica has a separate format code for each TIFF compression, hence the macro instead of
    // one more case.
    switch (format) {
        case IFF_PNG: case IFF_JFIF_JPEG: case IFF_BMP: case IFF_WEBP: case IFF_JP2: return true;
        default: return L_FORMAT_IS_TIFF(format);
    }
}

std::optional<Bitmap> decodeWithLeptonica(const std::filesystem::path& file, int format) {
    const std::string name = file.string();
    l_int32 headerFormat = 0, width = 0, height = 0, bitsPerSample = 0, samples = 0, colormapped = 0;
    // The header's size is checked before anything of that size is allocated.
    if (pixReadHeader(name.c_str(), &headerFormat, &width, &height, &bitsPerSample, &samples, &colormapped) != 0) return std::nullopt;
    if (!withinBounds(width, height)) return std::nullopt;
    PixPointer pix(pixRead(name.c_str()));
    if (!pix || !withinBounds(pixGetWidth(pix.get()), pixGetHeight(pix.get()))) return std::nullopt;
    // Taken now because the original picture is released before the bitmap is built; 0 stands for
    // an unknown density.
    const int resolution = plausibleResolution(pixGetXRes(pix.get()));
    PixPointer opaque(pixRemoveAlpha(pix.get()));  // laid on white; a clone when there is no alpha
    if (!opaque) return std::nullopt;
    // Letting go of each stage once the next exists keeps fewer full-size pictures in memory.
    pix.reset();
    PixPointer grey(pixConvertTo8(opaque.get(), 0));
    if (!grey || pixGetDepth(grey.get()) != 8) return std::nullopt;
    opaque.reset();

    Bitmap bitmap;
    bitmap.width = pixGetWidth(grey.get());
    bitmap.height = pixGetHeight(grey.get());
    bitmap.resolution = resolution;
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    // Rows are padded to whole 32-bit words: 10 grey pixels take 3 words, or 12 bytes. Each line
    // must therefore start at a multiple of this count, not of the width.
    const l_int32 wordsPerLine = pixGetWpl(grey.get());
    const l_uint32* data = pixGetData(grey.get());
    for (int y = 0; y < bitmap.height; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
        std::uint8_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width;
        // Leptonica puts the first pixel in the highest byte of each word, so a plain memory copy
        // would reverse every four pixels on a little-endian machine.
        for (int x = 0; x < bitmap.width; ++x) out[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
    if (format == IFF_JFIF_JPEG) return upright(bitmap, jpegOrientation(file));
    return bitmap;
}

// ---- libheif: HEIC and HEIF ----

struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// Blends the grey value with white by its alpha: opaque red gives 0.299 * 255, rounded to 76, and
// a fully transparent pixel gives 255 whatever its colour.
std::uint8_t luminance(const std::uint8_t* rgba) {
    const double alpha = rgba[3] / 255.0;
    const double grey = 0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2];
    return static_cast<std::uint8_t>(std::lround(grey * alpha + 255.0 * (1.0 - alpha)));
}

std::optional<Bitmap> decodeWithLibheif(const std::filesystem::path& file) {
    // The owners are declared in the order they are acquired, so the image is released first, then
    // the handle, then the context, on early returns too.
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context) return std::nullopt;
    if (heif_context_read_from_file(context.get(), file.string().c_str(), nullptr).code != heif_error_Ok) return std::nullopt;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(primary);
    // These sizes already account for the rotation and mirroring that decoding applies.
    if (!withinBounds(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))) return std::nullopt;
    heif_image* decoded = nullptr;
    // Asking for interleaved RGBA fixes the layout at four bytes a pixel, which luminance and the
    // stride check below rely on.
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, HeifImageDeleter> image(decoded);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || !withinBounds(width, height) || stride < width * 4) return std::nullopt;

    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The stride may be larger than four times the width, so rows are found by stride.
        const std::uint8_t* row = plane + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = luminance(row + 4 * x);
    }
    return bitmap;
}

}  // namespace

std::optional<Bitmap> decodeFirstImage(const std::filesystem::path& file) {
    prepareLibraries();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const std::string start = head(file, 64);
    // Leptonica's format check looks at up to 12 bytes of the buffer, so a shorter file is refused
    // before it.
    if (start.size() < 12) return std::nullopt;
    const auto* bytes = reinterpret_cast<const l_uint8*>(start.data());
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(bytes, &format) == 0 && leptonicaReads(format)) return decodeWithLeptonica(file, format);
    // Only a definite yes is accepted; a file libheif calls unsupported or merely possible is
    // refused.
    if (heif_check_filetype(bytes, static_cast<int>(start.size())) == heif_filetype_yes_supported) return decodeWithLibheif(file);
    return std::nullopt;
}

}  // namespace wexlet::ImageDecoder
