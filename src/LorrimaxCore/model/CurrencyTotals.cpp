#include "LorrimaxCore/model/CurrencyTotals.hpp"

#include <algorithm>
#include <limits>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "model/Parallel.hpp"

namespace wexlet::CurrencyTotals {

namespace {

constexpr std::size_t prefetchDistance = 8;

const std::string& codeOf(const Transaction& row, const std::string& fallback) {
    return row.currency.empty() ? fallback : row.currency.str();
}

}  // namespace

std::vector<Totals> byCurrency(const RecordList<Transaction>& rows, const std::string& fallback) {
    // Sums are exact in 128 bits; a figure is refused only when the total itself does not fit
    // in 64, not when a running sum passes the limit on its way.
    struct Sums {
        std::string currency;
        Int128 net = 0, in = 0, out = 0;
    };
    const auto sumPart = [&](std::size_t begin, std::size_t end) {
        std::vector<Sums> sums;
        std::size_t last = 0;  // rows mostly come in runs of one currency
        for (std::size_t i = begin; i < end; ++i) {
            // Records lie scattered in memory (a sorted list of shared records): ask for the
            // ones a few rows ahead so that their loads overlap.
            if (i + prefetchDistance < end) {
                const Transaction& ahead = rows[i + prefetchDistance];
                __builtin_prefetch(&ahead.source);
                __builtin_prefetch(&ahead.currency);
            }
            const Transaction& row = rows[i];
            const std::string& code = codeOf(row, fallback);
            if (last >= sums.size() || sums[last].currency != code) {
                const auto found = std::find_if(sums.begin(), sums.end(), [&](const Sums& s) { return s.currency == code; });
                last = std::size_t(found - sums.begin());
                if (found == sums.end()) sums.push_back(Sums{code});
            }
            Sums& into = sums[last];
            const std::int64_t amount = row.amount();
            into.net += amount;
            if (amount > 0) into.in += amount;
            if (amount < 0) into.out -= amount;
        }
        return sums;
    };
    const std::size_t partCount = parallel::parts(rows.size(), 25'000);
    std::vector<std::vector<Sums>> partSums(partCount);
    parallel::run(partCount, [&](std::size_t part) {
        partSums[part] = sumPart(rows.size() * part / partCount, rows.size() * (part + 1) / partCount);
    });

    // Merged in part order, so the currencies keep their order of first appearance.
    std::vector<Sums> merged;
    for (const std::vector<Sums>& part : partSums)
        for (const Sums& sum : part) {
            auto found = std::find_if(merged.begin(), merged.end(), [&](const Sums& s) { return s.currency == sum.currency; });
            if (found == merged.end()) found = merged.insert(merged.end(), Sums{sum.currency});
            found->net += sum.net;
            found->in += sum.in;
            found->out += sum.out;
        }
    const auto narrow = [](Int128 value) {
        if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
            throw AppError::message(Cents::outOfRange);
        return static_cast<std::int64_t>(value);
    };
    std::vector<Totals> totals;
    for (const Sums& sum : merged) totals.push_back({sum.currency, narrow(sum.net), narrow(sum.in), narrow(sum.out)});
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
