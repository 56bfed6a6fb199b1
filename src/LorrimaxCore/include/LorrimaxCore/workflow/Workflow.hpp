/*
 * Holds the workflow section of the library as one value, `WorkflowData`: the setup profile plus
 * lists of owners, accounts, category mappings, plan records and merchant entries. The records
 * refer to each other by id and not by pointer, so a copy of the section stays meaningful by
 * itself, but nothing in these types checks that an id has a match. Each struct is followed
 * further down by a `Fields` list naming its stored members, and the lists of the nested types
 * come before that of `WorkflowData`, which contains them.
 */
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/PlanningRecords.hpp"
#include "LorrimaxCore/model/RecordList.hpp"

namespace wexlet {

enum class Country { australia, canada, uk, us };

template <>
struct EnumTexts<Country> {
    // The size is written by hand. A new country needs both a row and a higher count: a fifth row
    // with the count left at 4 does not compile, while a count of 5 with four rows leaves a last
    // entry of `australia` with an empty text.
    static constexpr std::array<std::pair<Country, std::string_view>, 4> cases{{
        {Country::australia, "Australia"},
        {Country::canada, "Canada"},
        {Country::uk, "United Kingdom"},
        {Country::us, "United States"},
    }};
};

// The local profile made by the setup wizard.
struct UserSetup {
    Country country = Country::australia;
    std::string region;
    std::string name;
    std::string employment = "Employee";
    std::string occupation;
    std::string industry;
    std::string arrangement = "Office + home";
    std::int64_t annualIncome = 0;
    std::string payFrequency = "Fortnightly";
    bool hasBusiness = false;
    bool indirectTaxRegistered = false;
    // Not derived from `country`, so choosing another country leaves "AUD" until this is set as
    // well. FastReviewQueue takes its candidates only from rows in this currency.
    std::string currency = "AUD";
    std::string dateFormat = "dd/MM/yyyy";
    bool completed = false;
};

// A person or business whose records these are.
struct OwnerEntity {
    // Drawn anew for each default-constructed owner, while a copy keeps the id. Sources,
    // transactions and recurring items name their owner by it, so it has to stay the same when the
    // owner is edited.
    UUID id = UUID::random();
    std::string name;
    std::string kind = "Person";
    // A flag on the record and not a removal: an archived owner still in the list can be found by
    // the ids that point to it.
    bool archived = false;
};

// An account, card or payslip provider of one owner.
struct FinancialSource {
    UUID id = UUID::random();
    // Unlike `id`, this gets no random value here; whoever creates the source must set it to the
    // id of an entry in `WorkflowData::owners`.
    UUID ownerID;
    std::string name;
    std::string type = "Transaction Account";
    std::string currency = "AUD";
    bool archived = false;
    std::string color = "blue";
    std::string icon = "creditcard";
    std::vector<std::string> defaultTags;
    std::optional<UUID> defaultWorkspaceID;
    std::vector<UUID> defaultRuleIDs;
    std::string notes;
};

// Tag to functional category to local tax category, for one country and year.
struct CategoryMapping {
    // A shared constant that is not in the `Fields` list; what is stored is each mapping's own
    // `parent`, so changing this text affects only the default of new mappings.
    static constexpr const char* defaultParent = "Potential work-related expenses";

    UUID id = UUID::random();
    std::string tag;
    std::string functional;
    Country country = Country::australia;
    std::string taxCategory;
    std::string parent = defaultParent;
    // The default 0 is no calendar year, so a mapping meant for one year needs it set explicitly.
    std::int64_t year = 0;
    std::string source = "User mapping";
    // Empty means the mapping gives no work share, which differs from a stored 0, a share of zero
    // percent.
    std::optional<std::int64_t> defaultWorkPercent;
};

// One merchant catalogue entry.
struct MerchantKnowledge {
    // A text and not a UUID, and it starts empty: no id is generated, so the creator has to supply
    // one.
    std::string id;
    std::string canonical;
    std::vector<std::string> aliases;
    Country country = Country::australia;
    std::string tag;
    std::string functional;
    std::string confidence;
    bool mixedRisk = false;
    std::string version;
};

// The workflow section of the library.
struct WorkflowData {
    // Only the starting value of `catalogueVersion`. That member is stored with the library, so
    // raising this constant does not alter the version held in a section that already exists.
    static constexpr const char* bundledCatalogueVersion = "bundled-2026-09";

    UserSetup setup;
    RecordList<OwnerEntity> owners;
    RecordList<FinancialSource> sources;
    RecordList<CategoryMapping> mappings;
    RecordList<IncomeRecord> income;
    RecordList<BudgetRecord> budgets;
    RecordList<ReserveRecord> reserves;
    RecordList<MerchantKnowledge> catalogue;
    std::string catalogueVersion = bundledCatalogueVersion;
    // Being optional, it can tell "no list recorded" from a list that is present but empty; test
    // it before reading.
    std::optional<std::vector<UUID>> ignoredMerchantSuggestionIDs;
    // The user's answers, keyed by `RecurringItem::id` and read by PlanningEngine::confirmed. With
    // A mapped to true, B to false and C missing, only A is kept. The key is built from owner,
    // source, merchant key, currency and direction, so a series whose parts change gets a new key
    // and its old answer no longer applies.
    std::optional<std::map<std::string, bool>> recurringChoices;
};

template <>
struct Fields<UserSetup> {
    using T = UserSetup;
    static constexpr auto list = std::make_tuple(
        field("country", &T::country), field("region", &T::region), field("name", &T::name),
        field("employment", &T::employment), field("occupation", &T::occupation), field("industry", &T::industry),
        field("arrangement", &T::arrangement), field("annualIncome", &T::annualIncome),
        field("payFrequency", &T::payFrequency), field("hasBusiness", &T::hasBusiness),
        field("indirectTaxRegistered", &T::indirectTaxRegistered), field("currency", &T::currency),
        field("dateFormat", &T::dateFormat), field("completed", &T::completed));
};
template <>
struct Fields<OwnerEntity> {
    using T = OwnerEntity;
    static constexpr auto list = std::make_tuple(field("id", &T::id), field("name", &T::name), field("kind", &T::kind),
                                                 field("archived", &T::archived));
};
template <>
struct Fields<FinancialSource> {
    using T = FinancialSource;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("ownerID", &T::ownerID), field("name", &T::name), field("type", &T::type),
        field("currency", &T::currency), field("archived", &T::archived), field("color", &T::color),
        field("icon", &T::icon), field("defaultTags", &T::defaultTags), field("defaultWorkspaceID", &T::defaultWorkspaceID),
        field("defaultRuleIDs", &T::defaultRuleIDs), field("notes", &T::notes));
};
template <>
struct Fields<CategoryMapping> {
    using T = CategoryMapping;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("tag", &T::tag), field("functional", &T::functional), field("country", &T::country),
        field("taxCategory", &T::taxCategory), field("parent", &T::parent), field("year", &T::year),
        field("source", &T::source), field("defaultWorkPercent", &T::defaultWorkPercent));
};
template <>
struct Fields<MerchantKnowledge> {
    using T = MerchantKnowledge;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("canonical", &T::canonical), field("aliases", &T::aliases),
        field("country", &T::country), field("tag", &T::tag), field("functional", &T::functional),
        field("confidence", &T::confidence), field("mixedRisk", &T::mixedRisk), field("version", &T::version));
};
template <>
struct Fields<WorkflowData> {
    using T = WorkflowData;
    // A member added to `WorkflowData` must be entered here too, since this list is what names its
    // stored fields.
    static constexpr auto list = std::make_tuple(
        field("setup", &T::setup), field("owners", &T::owners), field("sources", &T::sources),
        field("mappings", &T::mappings), field("income", &T::income), field("budgets", &T::budgets),
        field("reserves", &T::reserves), field("catalogue", &T::catalogue), field("catalogueVersion", &T::catalogueVersion),
        field("ignoredMerchantSuggestionIDs", &T::ignoredMerchantSuggestionIDs),
        field("recurringChoices", &T::recurringChoices));
};
// Stands below the `Fields` specialisations of this header because C++ requires a specialisation
// to be declared before the first use that would instantiate it. Put the list of a new nested
// record above this line.
WEXLET_COMPILED_CODEC(WorkflowData)

inline bool operator==(const UserSetup& a, const UserSetup& b) { return valuesEqual(a, b); }
// Defining == is enough: C++20 rewrites a != b as !(a == b), so the two cannot disagree.
inline bool operator==(const OwnerEntity& a, const OwnerEntity& b) { return valuesEqual(a, b); }
inline bool operator==(const FinancialSource& a, const FinancialSource& b) { return valuesEqual(a, b); }
inline bool operator==(const CategoryMapping& a, const CategoryMapping& b) { return valuesEqual(a, b); }
inline bool operator==(const MerchantKnowledge& a, const MerchantKnowledge& b) { return valuesEqual(a, b); }
inline bool operator==(const WorkflowData& a, const WorkflowData& b) { return valuesEqual(a, b); }

}  // namespace wexlet
