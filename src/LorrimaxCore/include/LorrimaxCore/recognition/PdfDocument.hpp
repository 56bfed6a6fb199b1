#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LorrimaxCore/recognition/Bitmap.hpp"

namespace wexlet {

// A PDF file opened for reading its pages' text layers and rendering them.
class PdfDocument {
public:
    // Nothing when the file cannot be opened as a PDF.
    static std::unique_ptr<PdfDocument> open(const std::filesystem::path& file);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Encrypted with a password we do not have: no page can be read.
    bool isLocked() const;
    int pageCount() const;
    // The page's text layer as one UTF-8 text, laid out as printed: one line per printed line, its
    // columns apart by spaces. Nothing when the page has no text.
    std::optional<std::string> pageText(int index) const;
    // The page scaled to fit within width x height points, keeping its proportions (one pixel
    // per point); nothing when it cannot be rendered.
    std::optional<Bitmap> thumbnail(int index, double width, double height) const;
    // The same rendering in colour, for the screens (recognition reads the grey one).
    std::optional<ColourBitmap> colourThumbnail(int index, double width, double height) const;

private:
    struct Impl;
    struct Rendering;
    std::optional<Rendering> render(int index, double width, double height, bool colour) const;
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace wexlet
