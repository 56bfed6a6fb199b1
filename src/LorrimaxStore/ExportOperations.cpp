// The one confirmation of every export, and the plain transaction export.
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/CurrencyTotals.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// Puts the one question asked before an export and, for the plain export, carries the answer
// through to a written file. exportRows runs confirmExport first, then the save panel, then the
// write. Cancelling at either panel returns false with no error set here, while totals that cannot
// be made or a failed write also set the error text. Only a finished write sets the notice.
bool Store::confirmExport(const RecordList<Transaction>& rows, const std::string& scope,
                          const std::vector<std::string>& issues, std::optional<bool> draft) {
    // An explicit draft wins; otherwise any issue makes it one. exportRows passes no issues and no
    // draft, so its button reads "Continue export".
    const bool isDraft = draft.value_or(!issues.empty());
    const std::string fallback = rows.empty() || rows[0].currency.empty() ? setup().currency : rows[0].currency.str();
    std::vector<CurrencyTotals::Totals> totals;
    try {
        totals = CurrencyTotals::byCurrency(rows, fallback);
    } catch (const AppError& error) {
        setError(error.what());
        return false;
    }

    Alert alert;
    alert.title = isDraft ? "Export a draft with outstanding checks?" : "Export these records?";
    alert.informative = scope + "\n\n" + std::to_string(rows.size()) + " transactions · Net " +
                        CurrencyTotals::amounts(totals, &CurrencyTotals::Totals::net) + "\nMoney in " +
                        CurrencyTotals::amounts(totals, &CurrencyTotals::Totals::in) + " · Money out " +
                        CurrencyTotals::amounts(totals, &CurrencyTotals::Totals::out);
    if (!issues.empty()) {
        alert.informative += "\n";
        for (const std::string& issue : issues) alert.informative += "\n" + issue;
    }
    alert.buttons = {isDraft ? "Export draft" : "Continue export", "Cancel"};
    alert.cancel = 1;
    alert.defaultButton = 0;
    // Button 0 is the export button, so Cancel (1) and an empty answer both compare unequal and
    // count as no.
    return panels_->alert(alert) == std::optional<std::size_t>(0);
}

bool Store::exportRows(const RecordList<Transaction>& rows, const std::string& format, const std::vector<std::string>& fields) {
    if (!confirmExport(rows, "Exactly the displayed/export-selected records", {}, std::nullopt)) return false;
    const auto location = panels_->chooseSaveLocation("wexlet_Transactions." + format);
    if (!location) return false;
    std::size_t cutCells = 0;
    try {
        cutCells = ExportService::current(rows, *location, fields);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    setNotice("Exported " + std::to_string(rows.size()) + " transactions" + Workbook::cutCellsNotice(cutCells));
    return true;
}

}  // namespace wexlet
