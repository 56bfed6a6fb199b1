#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "LorrimaxCore/recognition/Bitmap.hpp"

namespace wexlet::ImageDecoder {

// Larger pictures are refused before they are decoded.
inline constexpr std::int64_t maximumPixels = 100'000'000;

// The first image of a file (PNG, JPEG, TIFF, BMP, WebP, JPEG 2000, HEIC or HEIF, told
// apart by content), turned upright by its orientation and laid on white where transparent.
// Nothing when the file is not such an image, cannot be decoded or exceeds maximumPixels.
std::optional<Bitmap> decodeFirstImage(const std::filesystem::path& file);

}  // namespace wexlet::ImageDecoder
