#include "LorrimaxCore/formats/ImportService.hpp"

#include <fstream>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/formats/LegacyXLS.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::ImportService {

namespace {

constexpr std::uintmax_t sizeLimit = 40'000'000;

[[noreturn]] void tooLarge() { throw AppError::message("File exceeds the 40 MB import limit. Split the statement first."); }

// The whole file, refused before it is read when it is larger than the limit, and again
// if it grew past the limit while being read: a huge file never fills memory. Read into
// a buffer of exactly its size, which the preview then keeps as the original, so no
// spare capacity is held beside it.
std::string readLimited(const std::filesystem::path& url) {
    const std::uintmax_t size = std::filesystem::file_size(url);
    if (size > sizeLimit) tooLarge();
    std::ifstream in(url, std::ios::binary);
    if (!in) throw std::filesystem::filesystem_error("Cannot read file", url, std::make_error_code(std::errc::permission_denied));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // Whatever the file grew by meanwhile, still within the limit.
    char more[1 << 16];
    while (in && bytes.size() <= sizeLimit) {
        in.read(more, sizeof more);
        bytes.append(more, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw std::filesystem::filesystem_error("Cannot read file", url, std::make_error_code(std::errc::io_error));
    if (bytes.size() > sizeLimit) tooLarge();
    return bytes;
}

}  // namespace

ImportPreview read(const std::filesystem::path& url) {
    std::string bytes = readLimited(url);
    const std::string extension = Text::lower(url.extension().string().substr(url.has_extension() ? 1 : 0));

    Table rows;
    if (extension == "csv" || extension == "tsv" || extension == "txt") {
        if (Text::isValidUTF8(bytes)) {
            rows = CSV::parse(bytes);
        } else {
            const std::optional<std::string> text = Text::decode(bytes, Text::Encoding::windows1252);
            if (!text) throw AppError::message("Unable to decode text file.");
            rows = CSV::parse(*text);
        }
    } else if (extension == "xlsx") {
        rows = Workbook::readXLSXData(bytes);
    } else if (extension == "xls") {
        rows = LegacyXLS::read(bytes);
    } else {
        throw AppError::message("Choose CSV, XLS or XLSX bank statements.");
    }
    if (rows.empty()) throw AppError::message("The file is empty.");

    ImportPreview preview;
    preview.url = url;
    preview.original = std::make_shared<const std::string>(std::move(bytes));
    preview.mapping = ColumnMapping::detect(rows);
    preview.rows = std::make_shared<const Table>(std::move(rows));
    return preview;
}

}  // namespace wexlet::ImportService
