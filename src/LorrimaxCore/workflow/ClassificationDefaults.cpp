/*
 * Turns tags newly added to a transaction into default categories and a work percentage. Comparing
 * the edited record with its previous state yields those tags, which select mappings for the
 * configured country and the transaction's year. A default is written only where the mappings
 * agree.
 */
#include "LorrimaxCore/workflow/ClassificationDefaults.hpp"

#include <algorithm>
#include <set>

#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet::ClassificationDefaults {

void apply(Transaction& t, const Transaction& previous, const WorkflowData& workflow) {
    // Runs before the early return, so a percentage changed without a new tag also counts as
    // checked.
    if (t.workPercent != previous.workPercent) t.allocationChecked = true;

    std::vector<std::string> added;
    for (const auto& name : t.tags)
        if (std::find(previous.tags.begin(), previous.tags.end(), name) == previous.tags.end()) added.push_back(name);
    if (added.empty()) return;

    t.reviewed = true;
    const Country country = workflow.setup.country;
    const std::int64_t year = LocalJurisdiction(country).year(t.date());

    // Sets merge equal values: two tags mapped to 50 percent give one entry, which applies; 50 and
    // 100 give two and change nothing.
    std::set<std::string> functional, taxCategories;
    std::set<std::int64_t> workPercents;
    for (const auto& m : workflow.mappings) {
        if (m.country != country || m.year != year) continue;
        if (std::find(added.begin(), added.end(), m.tag) == added.end()) continue;
        functional.insert(m.functional);
        taxCategories.insert(m.taxCategory);
        if (m.defaultWorkPercent) workPercents.insert(*m.defaultWorkPercent);
    }
    if (t.category.empty() && functional.size() == 1) t.category = *functional.begin();
    if (t.atoCategory == Transaction::defaultTaxCategory && taxCategories.size() == 1) t.atoCategory = *taxCategories.begin();
    if (!t.allocationChecked.value_or(false) && workPercents.size() == 1) {
        const std::int64_t percent = *workPercents.begin();
        if (percent >= 0 && percent <= 100) t.workPercent = percent;
    }
}

}  // namespace wexlet::ClassificationDefaults
