#include "LorrimaxCore/formats/ImportPreview.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/engines/Duplicates.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/formats/StatementCells.hpp"
#include "formats/LibraryDuplicates.hpp"
#include "model/Parallel.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

const std::string emptyCell;

// A spreadsheet serial day number: 1 to 100,000 days after 1899-12-30, fraction dropped.
std::optional<Date> serialDay(const std::string& cell) {
    std::string_view digits = cell;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    if (!(value >= 1 && value <= 100'000)) return std::nullopt;
    return Calendar::addingDays(Calendar::date(1899, 12, 30), static_cast<int>(value));
}

class RowReader {
public:
    RowReader(const ImportPreview& preview, bool serialDates) : preview_(preview), serialDates_(serialDates) {}

    std::string cell(const std::vector<std::string>& row, std::int64_t column) const {
        if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return emptyCell;
        return Text::trim(row[static_cast<std::size_t>(column)]);
    }

    std::optional<Date> date(const std::string& cell) const {
        std::optional<Date> day;
        if (!preview_.dateFormat.empty()) {
            day = LocalFormatting::parseDate(cell, preview_.dateFormat);
            if (!day && cell.find('-') != std::string::npos) day = Day::parse(cell);
        } else {
            day = Day::parse(cell);
        }
        if (!day && serialDates_) day = serialDay(cell);
        return day;
    }

    std::optional<Date> postingDate(const std::string& cell) const {
        return preview_.dateFormat.empty() ? Day::parse(cell) : LocalFormatting::parseDate(cell, preview_.dateFormat);
    }

    // Money in is positive: the amount, its magnitude signed by the row's debit/credit
    // indicator when one is mapped; else credit minus debit, each taken by its magnitude.
    std::int64_t amount(const std::vector<std::string>& row) const {
        const ColumnMapping& m = preview_.mapping;
        auto magnitude = [&](std::int64_t cents) { return cents < 0 ? -cents : cents; };
        if (m.amount >= 0) {
            const std::int64_t cents = StatementCells::amount(cell(row, m.amount));
            if (m.directionColumn() < 0) return cents;
            const std::string indicator = cell(row, m.directionColumn());
            const auto direction = StatementCells::direction(indicator);
            if (!direction)
                throw AppError::message("Invalid debit/credit indicator \xE2\x80\x98" + indicator + "\xE2\x80\x99");
            return *direction == StatementCells::Direction::debit ? -magnitude(cents) : magnitude(cents);
        }
        auto column = [&](std::int64_t index) -> std::int64_t {
            const std::string text = cell(row, index);
            return text.empty() ? 0 : magnitude(StatementCells::amount(text));
        };
        const std::int64_t credit = column(m.credit);
        const std::int64_t debit = column(m.debit);
        return credit - debit;
    }

    // The row's own currency when a currency column is mapped and its cell holds a code;
    // nothing for the preview's currency.
    std::optional<std::string> currency(const std::vector<std::string>& row) const {
        const std::int64_t column = preview_.mapping.currencyColumn();
        if (column < 0) return std::nullopt;
        const std::string text = cell(row, column);
        if (text.empty()) return std::nullopt;
        auto code = StatementCells::currencyCode(text);
        if (!code) throw AppError::message("Invalid currency \xE2\x80\x98" + text + "\xE2\x80\x99");
        return code;
    }

    const ImportPreview& preview() const { return preview_; }

private:
    const ImportPreview& preview_;
    bool serialDates_;
};

// Whether a date cell that read is of the form 05/08/2024 (or 5-8-24) with both leading
// fields at most 12, so it reads as day/month and as month/day; `differs` says whether the
// two readings are different days.
bool readsBothWays(std::string_view cell, bool& differs) {
    auto field = [&](std::size_t& at, std::size_t most, int& value) {
        const std::size_t start = at;
        value = 0;
        while (at < cell.size() && at - start < most && cell[at] >= '0' && cell[at] <= '9') value = value * 10 + (cell[at++] - '0');
        return at > start;
    };
    std::size_t at = 0;
    int first = 0, second = 0, year = 0;
    if (!field(at, 2, first) || at >= cell.size()) return false;
    const char separator = cell[at++];
    if (separator != '/' && separator != '-' && separator != '.') return false;
    if (!field(at, 2, second) || at >= cell.size() || cell[at++] != separator) return false;
    const std::size_t yearStart = at;
    if (!field(at, 4, year) || at != cell.size() || (at - yearStart != 2 && at - yearStart != 4)) return false;
    if (first < 1 || first > 12 || second < 1 || second > 12) return false;
    differs = first != second;
    return true;
}

bool isBlankRow(const std::vector<std::string>& row) {
    for (const auto& cell : row)
        if (!Text::isBlank(cell)) return false;
    return true;
}

// The rows of one part of the table: its transactions and warnings, each in row order.
// Transactions are made in blocks of up to 1,024, each block one allocation: hundreds of
// thousands of small ones from the parts' threads at once mostly wait on the system
// growing their heaps. Each transaction keeps its block alive.
class Converted {
public:
    explicit Converted(std::size_t rows) : remaining_(rows) {
        transactions.reserve(rows);
        bucketHashes.reserve(rows);
        exactHashes.reserve(rows);
    }

    // A new transaction for the next row; drop() takes it back when the row is refused.
    Transaction& next() {
        if (!block_ || block_->size() == block_->capacity()) {
            block_ = std::make_shared<std::vector<Transaction>>();
            block_->reserve(std::min<std::size_t>(remaining_, 1024));
        }
        --remaining_;
        return block_->emplace_back();
    }
    void drop() { block_->pop_back(); }
    // Keeps the row's transaction with its hashes, made while its record is at hand.
    void keep(Transaction& made) {
        transactions.push_back(std::shared_ptr<Transaction>(block_, &made));
        bucketHashes.push_back(library_duplicates::bucketHash(made));
        exactHashes.push_back(ImportReview::exactKeyHash(made));
    }

    std::vector<std::shared_ptr<Transaction>> transactions;
    std::vector<std::uint32_t> bucketHashes;
    std::vector<std::uint64_t> exactHashes;
    std::vector<std::string> warnings;
    // Every converted row's date reads as day/month and as month/day, and some row's two
    // readings differ.
    bool datesBothWays = true;
    bool datesDiffer = false;
    // Currencies of the file's rows that the library does not keep.
    std::set<std::string> unheldCurrencies;

private:
    std::shared_ptr<std::vector<Transaction>> block_;  // never grows past its first room
    std::size_t remaining_;                            // rows of the part not yet given one
};

// Marks each new row's possible duplicate among the existing rows and the new rows before
// it. Rows can only be duplicates within one bucket of the duplicate index (owner, source
// or account, currency, amount), so large work is split by bucket, each part seeing its
// rows in the original order: the answers are those of one index. The library's side is
// kept between rebuilds; the library's rows precede the new ones, so a library candidate
// answers first, as it would in one index holding both. Marks in `links` (which holds each
// row's bucket hash) whether each row's link is a library row, for the review.
void linkDuplicates(std::vector<std::shared_ptr<Transaction>>& made, const RecordList<Transaction>& existing,
                    ImportPreview::LibraryLinks& links) {
    const std::size_t parts = parallel::parts(existing.size() + made.size(), 50'000);
    const auto library = library_duplicates::split(existing, parts);
    std::vector<std::uint8_t> madePart(made.size());
    for (std::size_t i = 0; i < made.size(); ++i)
        madePart[i] = static_cast<std::uint8_t>(library_duplicates::partOf(links.bucketHashes[i], parts));
    // One byte per row: parts write their own rows' flags at once.
    std::vector<std::uint8_t> fromLibrary(made.size(), 0);
    parallel::run(parts, [&](std::size_t part) {
        const DuplicateIndex& libraryIndex = library->indexes[part];
        DuplicateIndex earlier;
        earlier.reserve(static_cast<std::size_t>(std::count(madePart.begin(), madePart.end(), part)));
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (madePart[i] != part) continue;
            Transaction& row = *made[i];
            auto candidate = libraryIndex.candidate(row);
            if (candidate)
                fromLibrary[i] = 1;
            else
                candidate = earlier.candidate(row);
            if (candidate) row.duplicateOf = candidate->id;
            // `made` holds the row while this index lives: the index keeps no count of it
            // (rows of one block share a count, which the parts would contend for).
            earlier.insert(RecordList<Transaction>::Pointer(RecordList<Transaction>::Pointer(), made[i].get()));
        }
    });
    links.toLibrary.assign(fromLibrary.begin(), fromLibrary.end());
}

// Adds the row's transaction or warning to `out`; a blank row adds neither. The row's cells
// are shared through `table`, the preview's table.
void convert(std::size_t index, const RowReader& reader, Date now, const std::string& filename,
             const std::shared_ptr<const Table>& table, Converted& out) {
    const ImportPreview& preview = reader.preview();
    const std::vector<std::string>& row = (*preview.rows)[index];
    if (isBlankRow(row)) return;
    const ColumnMapping& m = preview.mapping;
    // Rows are numbered from 1, counting header, title and blank rows.
    const auto number = static_cast<std::int64_t>(index) + 1;
    Transaction& transaction = out.next();
    SourceRow& source = transaction.source;
    std::optional<std::string> currency;
    try {
        const std::string dateCell = reader.cell(row, m.date);
        source.description = reader.cell(row, m.description);
        // A statement's balance and total lines are no transactions, whatever else they hold.
        if (StatementCells::isBalanceOrTotal(source.description))
            throw AppError::message(ImportPreview::balanceRow);
        const std::optional<Date> date = reader.date(dateCell);
        if (!date) throw AppError::message("Invalid date \xE2\x80\x98" + dateCell + "\xE2\x80\x99");
        source.amount = reader.amount(row);
        if (source.description.empty()) throw AppError::message("Missing description");
        currency = reader.currency(row);
        source.date = *date;
        bool differs = false;
        if (!readsBothWays(dateCell, differs))
            out.datesBothWays = false;
        else if (differs)
            out.datesDiffer = true;
    } catch (const AppError& error) {
        out.drop();
        out.warnings.push_back("Row " + std::to_string(number) + ": " + error.what());
        return;
    }
    source.fileID = preview.fileID;
    source.batchID = preview.id;
    source.filename = filename;
    source.row = number;
    source.raw = SourceCells::of(table, index);
    source.account = reader.cell(row, m.account);
    if (source.account.empty()) source.account = preview.account;

    transaction.merchant = MerchantCleaner::clean(source.description);
    if (m.postingDate >= 0) transaction.postingDate = reader.postingDate(reader.cell(row, m.postingDate));
    transaction.ownerID = preview.ownerID;
    transaction.financialSourceID = preview.financialSourceID;
    if (currency && *currency != preview.currency) {
        const auto& held = libraryCurrencies();
        if (std::find(held.begin(), held.end(), *currency) == held.end()) out.unheldCurrencies.insert(*currency);
        transaction.currency = *currency;
    } else {
        transaction.currency = preview.currency;
    }
    transaction.modifiedAt = now;
    out.keep(transaction);
}

// "EUR", "EUR and NZD", "EUR, NZD and SGD".
std::string listed(const std::set<std::string>& codes) {
    std::string out;
    std::size_t k = 0;
    for (const std::string& code : codes) {
        if (k > 0) out += k + 1 == codes.size() ? " and " : ", ";
        out += code;
        ++k;
    }
    return out;
}

// The currencies a header's Currency column names on the converted rows, besides the
// preview's, when the mapping leaves that column out: those rows would take the account's
// currency.
std::set<std::string> unmappedCurrencies(const ImportPreview& preview,
                                         const std::vector<std::optional<Converted>>& converted) {
    const ColumnMapping& m = preview.mapping;
    if (m.currencyColumn() >= 0 || m.headerRow < 0) return {};
    const auto& header = (*preview.rows)[static_cast<std::size_t>(m.headerRow)];
    std::size_t column = header.size();
    for (std::size_t k = 0; k < header.size() && column == header.size(); ++k)
        if (StatementCells::isCurrencyHeader(Text::trim(Text::lower(header[k])))) column = k;
    std::set<std::string> codes;
    if (column == header.size()) return codes;
    for (const auto& part : converted)
        for (const auto& row : part->transactions) {
            const auto& cells = (*preview.rows)[static_cast<std::size_t>(row->source.row - 1)];
            if (column >= cells.size()) continue;
            const auto code = StatementCells::currencyCode(cells[column]);
            if (code && *code != preview.currency) codes.insert(*code);
        }
    return codes;
}

}  // namespace

void ImportPreview::rebuild(const RecordList<Transaction>& existing) {
    transactions.clear();
    warnings.clear();
    fileWarnings.clear();
    duplicateCount = 0;
    libraryLinks.reset();

    const ColumnMapping& m = mapping;
    const Table& table = *rows;
    if (m.date < 0 || m.description < 0 || (m.amount < 0 && m.debit < 0 && m.credit < 0) || m.headerRow < -1 ||
        m.headerRow >= static_cast<std::int64_t>(table.size()))
        throw AppError::message("Map Date, Description and Amount (or Debit/Credit) before previewing.");

    // Workbooks store dates as day numbers; a CSV file with such a number has a typo.
    const std::string extension = Text::lower(url.extension().string().substr(url.has_extension() ? 1 : 0));
    const RowReader reader(*this, extension != "csv");
    const std::string filename = url.filename().string();
    const Date now = Date::now();
    const auto firstRow = static_cast<std::size_t>(m.headerRow + 1);

    // Rows convert independently of each other, so large files convert in parts.
    const std::size_t count = table.size() - firstRow;
    const std::size_t conversionParts = parallel::parts(count, 10'000);
    std::vector<std::optional<Converted>> converted(conversionParts);
    parallel::run(conversionParts, [&](std::size_t part) {
        const std::size_t begin = firstRow + count * part / conversionParts;
        const std::size_t end = firstRow + count * (part + 1) / conversionParts;
        Converted& out = converted[part].emplace(end - begin);
        // The part's rows hold the table through a holder of their own: one reference
        // count per part, rather than one that every part's thread contends for.
        const std::shared_ptr<const Table> table(std::make_shared<std::shared_ptr<const Table>>(rows), rows.get());
        for (std::size_t k = begin; k < end; ++k) convert(k, reader, now, filename, table, out);
    });

    // A row is never kept in a currency other than its own: the file is refused whole when
    // its rows name currencies the library does not keep, or that an unmapped column names.
    std::set<std::string> unheld;
    bool datesBothWays = true;
    bool datesDiffer = false;
    for (const auto& part : converted) {
        unheld.insert(part->unheldCurrencies.begin(), part->unheldCurrencies.end());
        datesBothWays = datesBothWays && part->datesBothWays;
        datesDiffer = datesDiffer || part->datesDiffer;
    }
    std::string refusal;
    if (!unheld.empty()) {
        std::set<std::string> kept(libraryCurrencies().begin(), libraryCurrencies().end());
        refusal = "Rows in " + listed(unheld) + " cannot be imported: the library keeps amounts in " + listed(kept) + " only.";
    } else if (const auto others = unmappedCurrencies(*this, converted); !others.empty()) {
        refusal = "The Currency column holds " + listed(others) + ": map it so each row keeps its own currency, not " +
                  currency + ".";
    }
    if (!refusal.empty()) {
        for (auto& part : converted)
            for (auto& warning : part->warnings) warnings.push_back(std::move(warning));
        fileWarnings.push_back(refusal);
        throw AppError::message(refusal);
    }

    std::vector<std::shared_ptr<Transaction>> made;
    auto links = std::make_shared<LibraryLinks>();
    if (conversionParts == 1) {
        made = std::move(converted.front()->transactions);
        links->bucketHashes = std::move(converted.front()->bucketHashes);
        links->exactHashes = std::move(converted.front()->exactHashes);
    } else {
        std::size_t total = 0;
        for (const auto& part : converted) total += part->transactions.size();
        made.reserve(total);
        links->bucketHashes.reserve(total);
        links->exactHashes.reserve(total);
        for (auto& part : converted) {
            for (auto& row : part->transactions) made.push_back(std::move(row));
            links->bucketHashes.insert(links->bucketHashes.end(), part->bucketHashes.begin(), part->bucketHashes.end());
            links->exactHashes.insert(links->exactHashes.end(), part->exactHashes.begin(), part->exactHashes.end());
            part->transactions = {};
            part->bucketHashes = {};
            part->exactHashes = {};
        }
    }
    linkDuplicates(made, existing, *links);

    for (auto& part : converted)
        for (auto& warning : part->warnings) warnings.push_back(std::move(warning));
    for (auto& row : made) {
        if (row->duplicateOf) ++duplicateCount;
        transactions.push_back(RecordList<Transaction>::Pointer(std::move(row)));
    }
    if (transactions.empty()) throw AppError::message("No valid transaction rows found. Check the mapping and date format.");
    // Dates such as 05/08/2024 alone cannot tell the order of day and month; the user says.
    if (datesBothWays && datesDiffer && !dateFormatConfirmed) fileWarnings.push_back(datesReadBothWays);
    links->library = existing;
    links->rows = transactions;
    libraryLinks = std::move(links);
}

std::string ImportPreview::templateKey() const {
    const Table& table = *rows;
    if (mapping.headerRow < 0) return "headerless|" + std::to_string(table.empty() ? 0 : table.front().size());
    if (static_cast<std::size_t>(mapping.headerRow) >= table.size()) return {};
    std::string key;
    const auto& header = table[static_cast<std::size_t>(mapping.headerRow)];
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (k > 0) key += "|";
        key += header[k];
    }
    return key;
}

}  // namespace wexlet
