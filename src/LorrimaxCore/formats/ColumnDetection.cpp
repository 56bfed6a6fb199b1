/*
 * Turns the first rows of a statement into a ColumnMapping, the record of which column holds the
 * date, description, amounts and so on. Up to 30 rows are read as possible headers and scored by
 * the essential roles they name. If none names enough, the first row is read as data and its
 * columns are guessed from their contents. An accepted mapping then gets a last pass over the data
 * rows, looking for a debit/credit indicator column. That pass needs the header row and amount
 * column settled first.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/ColumnMapping.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/formats/StatementCells.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Pairs a mapping field, held as a pointer to member, with the header texts that select it, so one
// loop can fill every field listed in the table.
struct Role {
    std::int64_t ColumnMapping::*column;
    std::array<std::string_view, 6> texts;  // empty entries end the list
};

// Texts must be lower case and trimmed, because header cells are brought to that form and then
// compared whole: "Amount " matches "amount", but "amount (usd)" does not.
const Role roles[] = {
    {&ColumnMapping::date, {"date", "transaction date", "effective date"}},
    {&ColumnMapping::description, {"description", "details", "narrative", "transaction description", "merchant", "particulars"}},
    {&ColumnMapping::amount, {"amount", "transaction amount", "value"}},
    {&ColumnMapping::debit, {"debit", "withdrawal", "withdrawals", "money out"}},
    {&ColumnMapping::credit, {"credit", "deposit", "deposits", "money in"}},
    {&ColumnMapping::account, {"account", "account number", "account name"}},
    {&ColumnMapping::balance, {"balance"}},
    {&ColumnMapping::postingDate, {"posting date"}},
};

ColumnMapping unmapped(std::int64_t headerRow) {
    ColumnMapping mapping;
    mapping.headerRow = headerRow;
    return mapping;
}

// Date, description and some form of amount earn 3 each, so scores are 0, 3, 6 or 9. Debit or
// credit alone counts as an amount, and having both earns no more.
int score(const ColumnMapping& m) {
    return (m.date >= 0 ? 3 : 0) + (m.description >= 0 ? 3 : 0) + (m.amount >= 0 || m.debit >= 0 || m.credit >= 0 ? 3 : 0);
}

ColumnMapping headerMapping(const std::vector<std::string>& row, std::int64_t index) {
    ColumnMapping mapping = unmapped(index);
    for (std::size_t k = 0; k < row.size(); ++k) {
        const std::string cell = Text::trim(Text::lower(row[k]));
        // The empty test keeps a blank header cell from matching the unused slots of a role. When
        // two cells name the same role, the later column replaces the earlier one.
        for (const auto& role : roles)
            for (std::string_view text : role.texts)
                if (!text.empty() && cell == text) mapping.*role.column = static_cast<std::int64_t>(k);
        // The first currency column; no score, like the account.
        if (!mapping.currency && StatementCells::isCurrencyHeader(cell)) mapping.currency = static_cast<std::int64_t>(k);
    }
    // Runs after the main loop so that an original description column wins over any other
    // description, wherever it stands. Spaces are removed, so "Original Description" and
    // "OriginalDescription" both match; the first such column is taken.
    for (std::size_t k = 0; k < row.size(); ++k) {
        std::string squeezed = Text::lower(row[k]);
        std::erase(squeezed, ' ');
        if (squeezed == "originaldescription") {
            mapping.description = static_cast<std::int64_t>(k);
            break;
        }
    }
    return mapping;
}

bool isMoney(const std::string& cell) {
    try {
        StatementCells::amount(cell);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// A file without a header, guessed from its first row: a date, amounts, and the longest
// other text as the description.
std::optional<ColumnMapping> headerlessMapping(const std::vector<std::string>& row) {
    std::int64_t date = -1;
    for (std::size_t k = 0; k < row.size() && date < 0; ++k)
        if (Day::parse(row[k])) date = static_cast<std::int64_t>(k);
    std::vector<std::int64_t> money;
    // The date column is kept out, so it cannot be taken as an amount as well.
    for (std::size_t k = 0; k < row.size(); ++k)
        if (static_cast<std::int64_t>(k) != date && isMoney(row[k])) money.push_back(static_cast<std::int64_t>(k));
    if (date < 0 || money.empty()) return std::nullopt;
    std::int64_t description = -1;
    std::size_t longest = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const auto index = static_cast<std::int64_t>(k);
        if (index == date || std::find(money.begin(), money.end(), index) != money.end() || row[k].empty()) continue;
        const std::size_t length = Text::graphemeCount(row[k]);
        // The strict comparison keeps the leftmost of equally long texts.
        if (description < 0 || length > longest) {
            description = index;
            longest = length;
        }
    }
    if (description < 0) return std::nullopt;
    // A header row of -1 makes row 0 the first data row. If the cells read as a date, "Coffee
    // shop", -4.50 and 120.00, money is {2, 3}, so description is 1, amount 2 and balance 3. Money
    // columns after the second stay unmapped.
    ColumnMapping mapping = unmapped(-1);
    mapping.date = date;
    mapping.description = description;
    mapping.amount = money[0];
    mapping.balance = money.size() > 1 ? money[1] : -1;
    return mapping;
}

bool isBlankRow(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return Text::isBlank(cell); });
}

// Rows may be shorter than the header and roles may be unmapped (-1); both give an empty cell, not
// a read out of range.
std::string cellAt(const std::vector<std::string>& row, std::int64_t column) {
    return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[static_cast<std::size_t>(column)] : std::string();
}

// The column that gives each unsigned amount its direction: only when no amount is negative,
// and only a column whose every data row holds "Debit", "CR", "D" and the like. With a header
// the column must be headed as one ("Type", "DR/CR", ...); without one any unmapped column
// may be it.
std::optional<std::int64_t> directionColumn(const std::vector<std::vector<std::string>>& rows, const ColumnMapping& m) {
    if (m.amount < 0) return std::nullopt;
    // The row after the header, or row 0 when headerRow is -1.
    const auto first = static_cast<std::size_t>(m.headerRow + 1);
    std::vector<std::int64_t> candidates;
    if (m.headerRow >= 0) {
        const auto& header = rows[static_cast<std::size_t>(m.headerRow)];
        for (std::size_t k = 0; k < header.size(); ++k)
            if (StatementCells::isDirectionHeader(Text::trim(Text::lower(header[k])))) candidates.push_back(static_cast<std::int64_t>(k));
    } else {
        // Without a header, the widest data row sets the range, since rows can differ in length.
        std::size_t width = 0;
        for (std::size_t r = first; r < rows.size(); ++r) width = std::max(width, rows[r].size());
        for (std::size_t k = 0; k < width; ++k) {
            const auto column = static_cast<std::int64_t>(k);
            if (column != m.date && column != m.description && column != m.amount && column != m.balance)
                candidates.push_back(column);
        }
    }
    if (candidates.empty()) return std::nullopt;
    std::vector<bool> holds(candidates.size(), true);
    bool anyRow = false;
    for (std::size_t r = first; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (isBlankRow(row)) continue;
        anyRow = true;
        const std::string amountCell = cellAt(row, m.amount);
        try {
            // One negative amount shows that the signs already carry the direction, so no column
            // is needed.
            if (StatementCells::amount(amountCell) < 0) return std::nullopt;
        } catch (const AppError&) {
            // Not an amount at all: the preview reports the row.
        }
        for (std::size_t c = 0; c < candidates.size(); ++c)
            if (holds[c] && !StatementCells::direction(cellAt(row, candidates[c]))) holds[c] = false;
    }
    // With no data row nothing has been ruled out, and the first candidate would otherwise be
    // chosen without evidence.
    if (!anyRow) return std::nullopt;
    for (std::size_t c = 0; c < candidates.size(); ++c)
        if (holds[c]) return candidates[c];
    return std::nullopt;
}

// Roles found beside the scored ones; a role not found stays absent.
ColumnMapping withDirection(const std::vector<std::vector<std::string>>& rows, ColumnMapping mapping) {
    if (const auto column = directionColumn(rows, mapping)) mapping.direction = *column;
    return mapping;
}

}  // namespace

ColumnMapping ColumnMapping::detect(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return unmapped(0);
    ColumnMapping best = headerMapping(rows[0], 0);
    int bestScore = score(best);
    for (std::size_t r = 1; r < std::min<std::size_t>(rows.size(), 30); ++r) {
        ColumnMapping candidate = headerMapping(rows[r], static_cast<std::int64_t>(r));
        const int candidateScore = score(candidate);
        // Only a higher score replaces the best, so the earliest of equal rows stays the header.
        if (candidateScore > bestScore) {
            best = candidate;
            bestScore = candidateScore;
        }
    }
    // A score of 6 or more means at least two of the three essentials were named. Below that, the
    // first row is tried as data; if that fails too, the weak header mapping is returned with its
    // gaps at their defaults.
    if (bestScore > 5) return withDirection(rows, best);
    if (auto guessed = headerlessMapping(rows[0])) return withDirection(rows, *guessed);
    return best;
}

}  // namespace wexlet
