/*
 * Supplies the fixed list of work-expense areas, each with a title, a symbol name, a short piece
 * of advice and a list of lower-case words. The list is built on the first call, and later calls
 * return the same one.
 */
#include "LorrimaxCore/exports/GuideAreas.hpp"

namespace wexlet {

// The reference stays valid until the program ends, so callers may keep pointers to entries. The
// language makes the first initialisation safe across threads.
const std::vector<GuideArea>& guideAreas() {
    // Titles double as lookup text: ExpenseCandidates::terms compares area names exactly, so
    // renaming one here alone would send it to the general words, as already happens for "Other
    // work expenses". The last three areas have empty word lists, so code that matches on those
    // words cannot find them that way.
    static const std::vector<GuideArea> areas{
        {"Working from home", "house",
         "Keep actual hours and records of the expenses incurred. Check that costs are not claimed twice.",
         {"office", "manager", "digital", "marketing", "software"}},
        {"Car expenses", "car",
         "Record eligible work travel. Ordinary home-to-work journeys generally need separate consideration.",
         {"sales", "trade", "operations", "health"}},
        {"Computers & technology", "laptopcomputer",
         "Record work use, purchase evidence and asset treatment for accountant review.",
         {"office", "manager", "digital", "software"}},
        {"Phone & internet", "iphone",
         "Support the work-related share and check overlap with any WFH fixed-rate claim.",
         {"manager", "sales", "digital", "software"}},
        {"Self-education", "graduationcap",
         "Explain how the course relates to your current income-earning activities.",
         {"health", "education", "manager"}},
        {"Tools & equipment", "wrench.and.screwdriver", "Keep receipts and assess private use and asset treatment.",
         {"trade", "automotive", "construction"}},
        {"Travel expenses", "airplane", "Record work purpose, itinerary, reimbursements and supporting evidence.",
         {"sales", "operations", "manager"}},
        {"Clothing & laundry", "tshirt",
         "Eligibility depends on the clothing and work circumstances; everyday clothing is not automatically "
         "deductible.",
         {"health", "trade", "hospitality"}},
        {"Professional memberships", "person.text.rectangle",
         "Retain membership invoices and their connection to your work.",
         {"health", "education", "manager", "engineering"}},
        {"Donations", "heart", "Check recipient eligibility and retain receipts.", {}},
        {"Tax affairs", "doc.text", "Keep tax-agent invoices and relevant substantiation.", {}},
        {"Other work expenses", "briefcase", "Document your work purpose and exclude reimbursed or private costs.", {}},
    };
    return areas;
}

}  // namespace wexlet
