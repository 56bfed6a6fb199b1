/*
 * Turns transactions into text tables and saves them as CSV or as a workbook. values() lays out
 * one full row, table() picks columns from it by name, and current() chooses the format from the
 * file extension. What joins them is position: the name at an index of fields must describe the
 * cell values() puts at that index.
 */
#include "LorrimaxCore/exports/ExportService.hpp"

#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/formats/CellText.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::ExportService {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += "; ";
        out += items[i];
    }
    return out;
}

std::string joinedIDs(const std::vector<UUID>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += "; ";
        out += ids[i].text();
    }
    return out;
}

// Unreviewed gets its own wording in exports; the other statuses use their enum text.
std::string taxStatusText(TaxStatus status) {
    if (status == TaxStatus::unreviewed) return "Tax not assessed";
    return std::string(enumText(status));
}

}  // namespace

// The order is a contract with fields. A cell added or moved here without the same change there
// would put values under the wrong heading in table().
std::vector<std::string> values(const Transaction& t) {
    const SourceRow& s = t.source;
    return {
        CellText::day(s.date),
        t.merchant,
        s.description,
        Money::plain(s.amount),
        s.account,
        joined(t.tags),
        t.category,
        taxStatusText(t.tax),
        t.atoCategory,
        std::string(enumText(t.gst)),
        Money::plain(t.gstValue()),
        CellText::flag(t.gstConfirmed),
        std::to_string(t.workPercent),
        std::to_string(t.businessPercent),
        Money::plain(t.reimbursement),
        Money::plain(t.potentialClaim()),
        joinedIDs(t.receiptIDs),
        CellText::flag(!t.tags.empty()),
        t.notes,
        s.filename,
        std::to_string(s.row),
        t.id.text(),
        std::string(enumText(t.kind)),
        CellText::flag(t.excluded),
        CellText::id(t.ownerID),
        CellText::id(t.financialSourceID),
        t.currency,
    };
}

// Columns follow the order of the selection, so naming the third field and then the first gives
// indexes 2 and 0. An unknown name is dropped silently, and a repeated one gives a repeated
// column.
Table table(const RecordList<Transaction>& rows, const std::vector<std::string>& selected) {
    std::vector<std::size_t> columns;
    std::vector<std::string> header;
    for (const auto& name : selected) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] == name) {
                columns.push_back(i);
                header.push_back(fields[i]);
                break;
            }
        }
    }
    Table out;
    out.reserve(rows.size() + 1);
    out.push_back(std::move(header));
    // Worked out once for the whole table, so that a full selection in the usual order can move
    // each row over instead of copying its cells.
    const bool everyColumnInOrder = columns.size() == fields.size() && [&] {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] != i) return false;
        return true;
    }();
    for (const Transaction& t : rows) {
        std::vector<std::string> cells = values(t);
        if (everyColumnInOrder) {
            out.push_back(std::move(cells));
            continue;
        }
        std::vector<std::string> chosen;
        chosen.reserve(columns.size());
        // Copied, not moved, because the same column may be chosen twice.
        for (std::size_t c : columns) chosen.push_back(cells[c]);
        out.push_back(std::move(chosen));
    }
    return out;
}

// The result is 0 for CSV and otherwise what Workbook::write returns. Any extension but csv, or
// none at all, leads to a workbook.
std::size_t current(const RecordList<Transaction>& rows, const std::filesystem::path& url, const std::vector<std::string>& selected) {
    std::string extension = url.extension().string();
    // extension() keeps its leading dot: ".CSV" becomes "CSV" here and matches once lowered.
    if (!extension.empty()) extension.erase(0, 1);
    if (Text::lower(extension) == "csv") {
        writeFileAtomically(url, CSV::encode(table(rows, selected)));
        return 0;
    }
    // Moved into the list: a braced list would copy every cell once more.
    std::vector<Workbook::Sheet> sheets;
    sheets.push_back({"Transactions", table(rows, selected)});
    return Workbook::write(sheets, url);
}

}  // namespace wexlet::ExportService
