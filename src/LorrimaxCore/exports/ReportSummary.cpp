/*
 * Groups transactions by tag, category or merchant and totals income and expenses for each group
 * and currency. One pass finds the group names of a row and adds its amount to each; a second step
 * sorts the groups by expenses. The overall counts are kept per transaction, so they do not grow
 * when a row falls into several groups.
 */
#include "LorrimaxCore/exports/ReportSummary.hpp"

#include <algorithm>
#include <unordered_map>

#include "LorrimaxCore/model/Cents.hpp"

namespace wexlet {

ReportSummary ReportSummary::build(const RecordList<Transaction>& rows, const std::string& dimension) {
    ReportSummary summary;
    summary.transactions = static_cast<std::int64_t>(rows.size());
    // Holds indexes into summary.rows, since pointers would dangle when that vector grows.
    std::unordered_map<std::string, std::size_t> groupByKey;
    const bool byTag = dimension == "Tag";
    const bool byCategory = dimension == "Category";
    std::vector<const std::string*> names;

    for (const Transaction& t : rows) {
        const std::int64_t amount = t.source.amount;
        Cents::requireMagnitude(amount);
        if (!t.tags.empty()) ++summary.tagged;
        if (amount < 0 && t.receiptIDs.empty()) ++summary.noAttachment;

        static const std::string untagged = "Untagged";
        static const std::string uncategorised = "Uncategorised";
        names.clear();
        if (byTag) {
            // A tag repeated on one row counts once. Different tags each receive the full amount:
            // -3000 tagged Home and Work adds 3000 to both, so tag groups can sum to more than was
            // spent.
            for (const auto& tag : t.tags)
                if (std::none_of(names.begin(), names.end(), [&](const std::string* seen) { return *seen == tag; }))
                    names.push_back(&tag);
            if (names.empty()) names.push_back(&untagged);
        } else if (byCategory) {
            names.push_back(t.category.empty() ? &uncategorised : &t.category.str());
        } else {
            // Any dimension other than "Tag" or "Category" groups by merchant.
            names.push_back(&t.merchant.str());
        }

        const std::int64_t income = amount > 0 ? amount : 0;
        const std::int64_t expenses = amount < 0 ? -amount : 0;
        for (const std::string* name : names) {
            // The currency is part of the key, so amounts in AUD and USD are never added together.
            std::string key = t.currency + "|" + *name;
            // The current size is the index the new row will get when it is pushed just below.
            auto [it, inserted] = groupByKey.try_emplace(std::move(key), summary.rows.size());
            if (inserted) summary.rows.push_back({*name, t.currency, 0, 0, 0});
            ReportSummaryRow& group = summary.rows[it->second];
            ++group.count;
            group.income = Cents::add(group.income, income);
            group.expenses = Cents::add(group.expenses, expenses);
        }
    }

    // Keys are unique, so the order is total and independent of the input order.
    std::vector<std::string> ids;
    // Ids are made once up front, not again in each comparison.
    ids.reserve(summary.rows.size());
    std::vector<std::size_t> order(summary.rows.size());
    for (std::size_t i = 0; i < summary.rows.size(); ++i) {
        order[i] = i;
        ids.push_back(summary.rows[i].id());
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (summary.rows[a].expenses != summary.rows[b].expenses) return summary.rows[a].expenses > summary.rows[b].expenses;
        return ids[a] < ids[b];
    });
    std::vector<ReportSummaryRow> sorted;
    sorted.reserve(order.size());
    // Each index occurs once in order, so no row is moved from twice.
    for (std::size_t i : order) sorted.push_back(std::move(summary.rows[i]));
    summary.rows = std::move(sorted);
    return summary;
}

}  // namespace wexlet
