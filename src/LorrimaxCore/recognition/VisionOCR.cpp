#include "LorrimaxCore/VisionOCR.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/AppError.hpp"
#include "LorrimaxCore/Day.hpp"
#include "LorrimaxCore/ImageDecoder.hpp"
#include "LorrimaxCore/Money.hpp"
#include "LorrimaxCore/PdfDocument.hpp"
#include "LorrimaxCore/TextRecognizer.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::VisionOCR {

namespace {

constexpr int pageLimit = 20;
// A text layer this short (a page number, a stamp) is taken for a scan and recognised instead.
constexpr std::size_t textLayerThreshold = 30;
constexpr double thumbnailWidth = 1600;
constexpr double thumbnailHeight = 2200;

// Compiled once; ICU patterns are immutable and shared by every thread's matchers.
std::unique_ptr<icu::RegexPattern> compiled(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> made(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), parseError, status));
    if (U_FAILURE(status) || !made) throw std::logic_error(std::string("bad pattern ") + pattern);
    return made;
}

const icu::RegexPattern& datePattern() {
    static const auto pattern = compiled(R"(\b(?:\d{4}-\d{1,2}-\d{1,2}|\d{1,2}/\d{1,2}/\d{2,4})\b)");
    return *pattern;
}

const icu::RegexPattern& moneyPattern() {
    static const auto pattern = compiled(R"(\$?\d[\d,]*\.\d{2})");
    return *pattern;
}

std::vector<std::string> matches(const icu::RegexPattern& pattern, std::string_view text, bool firstOnly) {
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    std::vector<std::string> found;
    if (U_FAILURE(status)) return found;
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::string match;
        matcher->group(status).toUTF8String(match);
        found.push_back(std::move(match));
        if (firstOnly) break;
    }
    return found;
}

// Line breaks are every newline character: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[i + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
    }
    return 0;
}

// Non-empty lines, untrimmed: a line of spaces is a line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakLength(text, i)) {
            if (i > start) found.push_back(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) found.push_back(text.substr(start));
    return found;
}

// The right-hand amount with two decimals on a line; a minus sign before it is not read.
std::optional<std::int64_t> moneyValue(std::string_view line) {
    const auto found = matches(moneyPattern(), line, false);
    if (found.empty()) return std::nullopt;
    try {
        return Money::parse(found.back());
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// The money value of the last line that passes the test; earlier lines are never tried.
template <class Test>
std::optional<std::int64_t> lastLineValue(const std::vector<std::string_view>& all, Test test) {
    const auto line = std::find_if(all.rbegin(), all.rend(), [&](std::string_view l) { return test(Text::lower(l)); });
    if (line == all.rend()) return std::nullopt;
    return moneyValue(*line);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string recognisedText(const Bitmap& image) {
    std::string text;
    for (const auto& line : TextRecognizer::forCurrentThread().recognize(image)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// Characters of a text layer, a run of white space counting once: the spaces that lay out its
// columns do not make a page number into a page of text.
std::size_t layerLength(std::string_view layer) { return Text::graphemeCount(Text::collapseWhitespace(Text::trim(layer))); }

std::string pdfText(const std::filesystem::path& file) {
    const auto document = PdfDocument::open(file);
    if (!document || document->isLocked()) throw AppError("Unable to read PDF.");
    std::string text;
    const int pages = std::min(document->pageCount(), pageLimit);
    for (int i = 0; i < pages; ++i) {
        const auto layer = document->pageText(i);
        if (layer && layerLength(*layer) > textLayerThreshold) {
            text += *layer;
            text += '\n';
        } else if (const auto page = document->thumbnail(i, thumbnailWidth, thumbnailHeight)) {
            text += recognisedText(*page);
            text += '\n';
        }
    }
    return text;
}

std::string fileText(const std::filesystem::path& file) {
    if (Text::lower(file.extension().string()) == ".pdf") return pdfText(file);
    const auto image = ImageDecoder::decodeFirstImage(file);
    if (!image) throw AppError("Unsupported image.");
    return recognisedText(*image);
}

}  // namespace

ReceiptExtraction extract(const std::filesystem::path& file) { return pickValues(fileText(file)); }

ReceiptExtraction pickValues(std::string text) {
    ReceiptExtraction result;
    const auto all = lines(text);
    if (!all.empty()) result.merchant = std::string(all.front());
    result.amount = lastLineValue(all, [](const std::string& l) { return contains(l, "total") && !contains(l, "subtotal"); });
    result.gst = lastLineValue(all, [](const std::string& l) { return contains(l, "gst"); });
    const auto dates = matches(datePattern(), text, true);
    if (!dates.empty()) result.date = Day::parse(dates.front());
    const auto abnLine = std::find_if(all.begin(), all.end(), [](std::string_view l) { return contains(Text::upper(l), "ABN"); });
    if (abnLine != all.end()) result.abn = std::string(*abnLine);
    result.text = std::move(text);
    return result;
}

}  // namespace wexlet::VisionOCR
