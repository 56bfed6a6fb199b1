// The one confirmation of every export, and the plain transaction export.
#include "ExportTotals.hpp"
#include "LorrimaxCore/ExportService.hpp"
#include "LorrimaxCore/Money.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace ExportTotals {

std::vector<Totals> byCurrency(const RecordList<Transaction>& rows, const std::string& fallback) {
    std::vector<Totals> totals;
    for (const Transaction& row : rows) {
        const std::string code = row.currency.empty() ? fallback : row.currency;
        auto found = std::find_if(totals.begin(), totals.end(), [&](const Totals& t) { return t.currency == code; });
        if (found == totals.end()) found = totals.insert(totals.end(), Totals{code});
        const std::int64_t amount = row.amount();
        found->net += amount;
        if (amount > 0) found->in += amount;
        if (amount < 0) found->out -= amount;
    }
    if (totals.empty()) totals.push_back(Totals{fallback});
    return totals;
}

std::string amounts(const std::vector<Totals>& totals, std::int64_t Totals::*figure) {
    std::string text;
    for (const Totals& t : totals) text += (text.empty() ? "" : ", ") + Money::currency(t.*figure, t.currency);
    return text;
}

}  // namespace ExportTotals

bool Store::confirmExport(const RecordList<Transaction>& rows, const std::string& scope,
                          const std::vector<std::string>& issues, std::optional<bool> draft) {
    const bool isDraft = draft.value_or(!issues.empty());
    const std::string fallback = rows.empty() || rows[0].currency.empty() ? setup().currency : rows[0].currency;
    const auto totals = ExportTotals::byCurrency(rows, fallback);

    Alert alert;
    alert.title = isDraft ? "Export a draft with outstanding checks?" : "Export these records?";
    alert.informative = scope + "\n\n" + std::to_string(rows.size()) + " transactions · Net " +
                        ExportTotals::amounts(totals, &ExportTotals::Totals::net) + "\nMoney in " +
                        ExportTotals::amounts(totals, &ExportTotals::Totals::in) + " · Money out " +
                        ExportTotals::amounts(totals, &ExportTotals::Totals::out);
    if (!issues.empty()) {
        alert.informative += "\n";
        for (const std::string& issue : issues) alert.informative += "\n" + issue;
    }
    alert.buttons = {isDraft ? "Export draft" : "Continue export", "Cancel"};
    return panels_->alert(alert) == std::optional<std::size_t>(0);
}

bool Store::exportRows(const RecordList<Transaction>& rows, const std::string& format, const std::vector<std::string>& fields) {
    if (!confirmExport(rows, "Exactly the displayed/export-selected records", {}, std::nullopt)) return false;
    const auto location = panels_->chooseSaveLocation("wexlet_Transactions." + format);
    if (!location) return false;
    try {
        ExportService::current(rows, *location, fields);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    setNotice("Exported " + std::to_string(rows.size()) + " transactions");
    return true;
}

}  // namespace wexlet
