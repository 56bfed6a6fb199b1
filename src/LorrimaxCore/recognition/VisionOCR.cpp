#include "LorrimaxCore/recognition/VisionOCR.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/recognition/ImageDecoder.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/recognition/PdfDocument.hpp"
#include "LorrimaxCore/recognition/TextRecognizer.hpp"
#include "recognition/TextRules.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::VisionOCR {

namespace {

using textrules::compiled;
using textrules::lines;
using textrules::matches;

constexpr int pageLimit = 20;
// A text layer this short (a page number, a stamp) is taken for a scan and recognised instead.
constexpr std::size_t textLayerThreshold = 30;
constexpr double thumbnailWidth = 1600;
constexpr double thumbnailHeight = 2200;

const icu::RegexPattern& datePattern() {
    static const auto pattern = compiled(R"(\b(?:\d{4}-\d{1,2}-\d{1,2}|\d{1,2}/\d{1,2}/\d{2,4})\b)");
    return *pattern;
}

const icu::RegexPattern& moneyPattern() {
    static const auto pattern = compiled(R"(\$?\d[\d,]*\.\d{2})");
    return *pattern;
}

// The right-hand amount with two decimals on a line; a minus sign before it is not read.
std::optional<std::int64_t> moneyValue(std::string_view line) {
    const auto found = textrules::amountMatches(moneyPattern(), line);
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
    for (const auto& line : TextRecognizer::borrow()->recognize(image)) {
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
