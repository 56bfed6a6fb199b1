#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wexlet {

// An 8-bit grey picture (0 black, 255 white), rows top to bottom, `width` bytes per row:
// what decoded images and rendered PDF pages hand to text recognition.
struct Bitmap {
    int width = 0;
    int height = 0;
    int resolution = 0;  // pixels per inch when the source says so, else 0
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A colour picture for the screens' thumbnails: one 0xffRRGGBB word per pixel, rows top to
// bottom, `width` words per row.
struct ColourBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

}  // namespace wexlet
