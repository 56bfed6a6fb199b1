/*
 * Turns the rows of an imported file into transactions according to a column mapping. The mapping
 * is checked first, then a row reader extracts date, amount and description, and a row that fails
 * becomes a warning while the rest go on. Readable rows are compared with existing records and
 * with earlier rows of the same file, and likely duplicates are marked but kept. Results replace
 * those of the previous run, so the mapping and the other settings must be in place before
 * rebuilding. A separate key describes the file's column layout.
 */
#include "LorrimaxCore/ImportPreview.hpp"

#include <charconv>
#include <system_error>

#include "LorrimaxCore/AppError.hpp"
#include "LorrimaxCore/Day.hpp"
#include "LorrimaxCore/Duplicates.hpp"
#include "LorrimaxCore/Jurisdiction.hpp"
#include "LorrimaxCore/MerchantCleaner.hpp"
#include "LorrimaxCore/Money.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

const std::string emptyCell;

// A spreadsheet serial day number: 1 to 100,000 days after 1899-12-30, fraction dropped.
std::optional<Date> serialDay(const std::string& cell) {
    std::string_view digits = cell;
    // from_chars does not accept a leading plus sign.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole cell; "45000 days" stops early and is refused.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    // Written as a negated range so that NaN, which from_chars can produce, fails too.
    if (!(value >= 1 && value <= 100'000)) return std::nullopt;
    // The cast drops the time of day: 45000.75 becomes 45000, which is 2023-03-15.
    return Calendar::addingDays(Calendar::date(1899, 12, 30), static_cast<int>(value));
}

class RowReader {
public:
    RowReader(const ImportPreview& preview, bool serialDates) : preview_(preview), serialDates_(serialDates) {}

    // Unmapped columns (negative) and rows too short for the column both read as empty. The sign
    // is tested before the cast to an unsigned index.
    std::string cell(const std::vector<std::string>& row, std::int64_t column) const {
        if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return emptyCell;
        return Text::trim(row[static_cast<std::size_t>(column)]);
    }

    std::optional<Date> date(const std::string& cell) const {
        std::optional<Date> day;
        if (!preview_.dateFormat.empty()) {
            day = LocalFormatting::parseDate(cell, preview_.dateFormat);
            // A cell the chosen format rejects gets a second reading only if it contains a hyphen.
            // A rejected slash date is not reread, so its day and month cannot be taken in a
            // different order.
            if (!day && cell.find('-') != std::string::npos) day = Day::parse(cell);
        } else {
            day = Day::parse(cell);
        }
        // Tried last, so a serial number is considered only once the text readings have failed.
        if (!day && serialDates_) day = serialDay(cell);
        return day;
    }

    // Has neither the hyphen fallback nor serial numbers. A failure leaves the posting date absent
    // and does not reject the row.
    std::optional<Date> postingDate(const std::string& cell) const {
        return preview_.dateFormat.empty() ? Day::parse(cell) : LocalFormatting::parseDate(cell, preview_.dateFormat);
    }

    // Money in is positive: credit minus debit, each taken by its magnitude.
    std::int64_t amount(const std::vector<std::string>& row) const {
        const ColumnMapping& m = preview_.mapping;
        // A mapped amount column takes precedence over debit and credit, and its sign is used as
        // written.
        if (m.amount >= 0) return Money::parse(cell(row, m.amount));
        auto magnitude = [&](std::int64_t column) -> std::int64_t {
            const std::string text = cell(row, column);
            // A blank or unmapped side counts as zero, so a file may have just one of the two
            // columns.
            if (text.empty()) return 0;
            const std::int64_t cents = Money::parse(text);
            // Files may write debits with or without a minus sign: "20.00" and "-20.00" in the
            // debit column both give -2000 cents.
            return cents < 0 ? -cents : cents;
        };
        const std::int64_t credit = magnitude(m.credit);
        const std::int64_t debit = magnitude(m.debit);
        return credit - debit;
    }

private:
    const ImportPreview& preview_;
    bool serialDates_;
};

// A row with no cells at all counts as blank as well.
bool isBlankRow(const std::vector<std::string>& row) {
    for (const auto& cell : row)
        if (!Text::isBlank(cell)) return false;
    return true;
}

}  // namespace

void ImportPreview::rebuild(const RecordList<Transaction>& existing) {
    // Cleared before the mapping check, so a call that throws there leaves no results from an
    // earlier run.
    transactions.clear();
    warnings.clear();
    duplicateCount = 0;

    const ColumnMapping& m = mapping;
    // A headerRow of -1 means the file has no header and is accepted; anything lower, or past the
    // last row, is refused.
    if (m.date < 0 || m.description < 0 || (m.amount < 0 && m.debit < 0 && m.credit < 0) || m.headerRow < -1 ||
        m.headerRow >= static_cast<std::int64_t>(rows.size()))
        throw AppError::message("Map Date, Description and Amount (or Debit/Credit) before previewing.");

    DuplicateIndex index(existing);
    // Workbooks store dates as day numbers; a CSV file with such a number has a typo.
    const std::string extension = Text::lower(url.extension().string().substr(url.has_extension() ? 1 : 0));
    // Serial dates are allowed for everything except csv, including a file without an extension.
    const RowReader reader(*this, extension != "csv");
    const std::string filename = url.filename().string();
    // Read once so that every transaction of this run carries the same modification time.
    const Date now = Date::now();

    // Data starts below the header; with headerRow at -1 this is index 0.
    for (std::size_t r = static_cast<std::size_t>(m.headerRow + 1); r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (isBlankRow(row)) continue;
        // Counts from 1 at the top of the file, header and blank rows included: index 1 is
        // reported as row 2.
        const auto number = static_cast<std::int64_t>(r) + 1;

        SourceRow source;
        try {
            const std::string dateCell = reader.cell(row, m.date);
            const std::optional<Date> date = reader.date(dateCell);
            if (!date) throw AppError::message("Invalid date \xE2\x80\x98" + dateCell + "\xE2\x80\x99");
            source.amount = reader.amount(row);
            source.description = reader.cell(row, m.description);
            if (source.description.empty()) throw AppError::message("Missing description");
            source.date = *date;
        } catch (const AppError& error) {
            // The row is dropped and the loop continues, so one bad line does not stop the import.
            warnings.push_back("Row " + std::to_string(number) + ": " + error.what());
            continue;
        }
        source.fileID = fileID;
        source.batchID = id;
        source.filename = filename;
        source.row = number;
        // Keeps the cells as read, before trimming.
        source.raw = row;
        source.account = reader.cell(row, m.account);
        // An account named in the row wins over the one set for the whole preview.
        if (source.account.empty()) source.account = account;

        Transaction transaction;
        transaction.merchant = MerchantCleaner::clean(source.description);
        if (m.postingDate >= 0) transaction.postingDate = reader.postingDate(reader.cell(row, m.postingDate));
        // Must come after the merchant is derived, since the move empties source.
        transaction.source = std::move(source);
        transaction.ownerID = ownerID;
        transaction.financialSourceID = financialSourceID;
        transaction.currency = currency;
        transaction.modifiedAt = now;
        // Asked before the row is inserted below, so a row cannot match itself.
        if (const auto candidate = index.candidate(transaction)) {
            transaction.duplicateOf = candidate->id;
            ++duplicateCount;
        }
        transactions.push_back(std::move(transaction));
        // Marked duplicates are inserted too, so later rows of the file are compared with them.
        index.insert(transactions.pointer(transactions.size() - 1));
    }
    // The warnings collected so far remain in the object and explain why each row failed.
    if (transactions.empty()) throw AppError::message("No valid transaction rows found. Check the mapping and date format.");
}

std::string ImportPreview::templateKey() const {
    // Without header texts, the width of the first row stands in: five cells give "headerless|5".
    if (mapping.headerRow < 0) return "headerless|" + std::to_string(rows.empty() ? 0 : rows.front().size());
    if (static_cast<std::size_t>(mapping.headerRow) >= rows.size()) return {};
    std::string key;
    const auto& header = rows[static_cast<std::size_t>(mapping.headerRow)];
    // Cells are joined unchanged, so two files share a key when their headers agree in text, case
    // and order.
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (k > 0) key += "|";
        key += header[k];
    }
    return key;
}

}  // namespace wexlet
