#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "WexletCompanion/Date.hpp"

namespace wexlet {

// What was read from a receipt or payslip: its whole text and the values picked from it,
// suggestions for the user to check.
struct ReceiptExtraction {
    std::string text;
    std::string merchant;
    std::optional<Date> date;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> gst;
    std::string abn;

    friend bool operator==(const ReceiptExtraction&, const ReceiptExtraction&) = default;
};

namespace VisionOCR {

// Reads a PDF (by its ".pdf" extension, any letter case) or an image file and picks the values.
// Throws AppError "Unable to read PDF." or "Unsupported image.", or the recognizer's own error.
// Slow: callers run it away from the user-interface thread.
ReceiptExtraction extract(const std::filesystem::path& file);

// The values picked from a text already read; `text` is kept as given.
ReceiptExtraction pickValues(std::string text);

}  // namespace VisionOCR

}  // namespace wexlet
