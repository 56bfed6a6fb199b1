#include "LorrimaxCore/CurrencyTotals.hpp"

#include <algorithm>

#include "LorrimaxCore/Cents.hpp"
#include "LorrimaxCore/Money.hpp"

namespace wexlet::CurrencyTotals {

namespace {

const std::string& codeOf(const Transaction& row, const std::string& fallback) {
    return row.currency.empty() ? fallback : row.currency;
}

}  // namespace

std::vector<Totals> byCurrency(const RecordList<Transaction>& rows, const std::string& fallback) {
    std::vector<Totals> totals;
    // Rows mostly come in runs of one currency: try the last one used before searching.
    std::size_t last = 0;
    for (const Transaction& row : rows) {
        const std::string& code = codeOf(row, fallback);
        if (last >= totals.size() || totals[last].currency != code) {
            const auto found =
                std::find_if(totals.begin(), totals.end(), [&](const Totals& t) { return t.currency == code; });
            last = std::size_t(found - totals.begin());
            if (found == totals.end()) totals.push_back(Totals{code});
        }
        Totals& into = totals[last];
        const std::int64_t amount = row.amount();
        into.net = Cents::add(into.net, amount);
        if (amount > 0) into.in = Cents::add(into.in, amount);
        if (amount < 0) into.out = Cents::subtract(into.out, amount);
    }
    if (totals.empty()) totals.push_back(Totals{fallback});
    return totals;
}

std::vector<std::string> distinctCurrencies(const RecordList<Transaction>& rows, const std::string& fallback) {
    std::vector<std::string> codes;
    for (const Transaction& row : rows) {
        const std::string& code = codeOf(row, fallback);
        if (!codes.empty() && codes.back() == code) continue;
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

std::string amounts(const std::vector<Totals>& totals, std::int64_t Totals::*figure) {
    std::string text;
    for (const Totals& t : totals) text += (text.empty() ? "" : ", ") + Money::currency(t.*figure, t.currency);
    return text;
}

}  // namespace wexlet::CurrencyTotals
