// The workflow section: local profile, owners and sources, and the merchant catalogue.
#include <algorithm>
#include <set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxStore/Store.hpp"
#include "OutsideFiles.hpp"
#include "WexletCompanion/Json.hpp"

namespace wexlet {

namespace {

// Inclusive: a catalogue of exactly 10,000 entries is accepted.
constexpr std::size_t catalogueEntryLimit = 10'000;
// Far above what 10,000 entries take; keeps a wrong pick from filling memory.
constexpr std::size_t catalogueByteLimit = 50'000'000;
constexpr const char* invalidCatalogue = "Invalid merchant catalogue.";

}  // namespace

// The registration flag is taken from the business profile, whatever the workflow's own copy says.
// saveSetup() and saveBusiness() write it to both places, so a new path that changes it should do
// the same.
UserSetup Store::setup() const {
    UserSetup current = data_.workflowOrDefault().setup;
    current.indirectTaxRegistered = data_.business.registered;
    return current;
}

// Stores the profile and carries its values into the older business and profile sections. Owners,
// mappings and workspace periods are filled in only under the conditions below, so saving again
// does not overwrite later work.
bool Store::saveSetup(const UserSetup& profile) {
    return perform("Update local profile", std::nullopt, false, true, [&](AppData& library) {
        WorkflowData& workflow = library.editWorkflow();
        workflow.setup = profile;
        // Only a library without owners gets one, named "Me" when the profile has no name.
        // Changing the profile name later does not rename an existing owner.
        if (workflow.owners.empty()) {
            OwnerEntity owner;
            owner.name = profile.name.empty() ? "Me" : profile.name;
            owner.kind = "Person";
            workflow.owners.push_back(std::move(owner));
        }
        const LocalJurisdiction jurisdiction(profile.country);
        const std::int64_t year = jurisdiction.year(Date::now());
        // Existing mappings are kept even when the country changes; defaults for the current year
        // go only into an empty list.
        if (workflow.mappings.empty()) workflow.mappings = RecordList<CategoryMapping>(jurisdiction.mappings(year));
        library.business.registered = profile.indirectTaxRegistered;
        library.profile.state = profile.region;
        library.profile.role = profile.occupation;
        library.profile.industry = profile.industry;
        library.profile.employment = profile.employment;
        library.profile.arrangement = profile.arrangement;
        // Once any transaction exists, the workspaces keep their periods and currency. Before
        // that, each of them, closed ones included, follows the new country and currency.
        if (library.transactions.empty() && library.workspaces) {
            const DayRange range = jurisdiction.range(year);
            const std::string from = Day::text(range.start);
            // The stored last day is one day (86,400 seconds) before the range's end: a range that
            // ends at the start of 1 July gives 30 June.
            const std::string to = Day::text(range.end.adding(-86'400));
            for (std::size_t i = 0; i < library.workspaces->size(); ++i) {
                WorkspaceDefinition& workspace = library.workspaces->edit(i);
                workspace.from = from;
                workspace.to = to;
                workspace.currency = profile.currency;
            }
        }
    });
}

bool Store::saveBusiness(const BusinessProfile& business) {
    // The change pipeline refuses a new workspace or basis under a locked quarter.
    return perform("Update business profile", std::nullopt, false, true, [&](AppData& library) {
        library.business = business;
        // Mirrors the flag into the setup, so that the two stored copies agree after either form
        // is saved.
        library.editWorkflow().setup.indirectTaxRegistered = business.registered;
    });
}

bool Store::changeWorkflow(const std::string& action, const std::function<void(WorkflowData&)>& change) {
    return perform(action, std::nullopt, false, true, [&](AppData& library) { change(library.editWorkflow()); });
}

// Goes through bulk(), so the classification defaults and the shared time stamp apply here too.
// Owner and source are set together, which keeps each row's owner equal to its source's owner.
bool Store::assignSource(const std::unordered_set<UUID>& ids, const FinancialSource& source, Done done) {
    // Checked on the library the step changes, so a long selection is not walked here first.
    return bulk(ids, "Assign owner and source", [source](Transaction& t) {
        // The first row in another currency ends the walk with this error; a single USD row in a
        // selection for a EUR source is enough.
        if (t.currency != source.currency) throw AppError("Select transactions in the same currency as this source.");
        t.ownerID = source.ownerID;
        t.financialSourceID = source.id;
    }, std::move(done));
}

// Points the records that name the first source at the second, then removes the first. The checks
// run before the step, and each refusal also reaches the completion.
bool Store::mergeSource(const FinancialSource& source, const FinancialSource& target, Done done) {
    const auto refuse = [&](const char* message) {
        setError(message);
        if (done) done(false);
        return false;
    };
    if (stepRunning_) return refuse(stepRunningMessage);
    // Merging a source into itself would delete it while records still name it.
    if (source.id == target.id) return refuse("A financial source cannot be merged into itself.");
    // Because owner and currency are equal, the step can replace the source id alone and leave
    // each transaction's ownerID and currency as they are.
    if (source.ownerID != target.ownerID || source.currency != target.currency)
        return refuse("Sources can merge only when their owner and currency agree.");
    return perform("Merge financial sources", std::nullopt, false, true, [from = source.id, to = target.id](AppData& library) {
        // A record with no source never matches, so it stays without one.
        const auto named = [&](const std::optional<UUID>& id) { return id && *id == from; };
        library.transactions.modify_if([&](const Transaction& t) { return named(t.financialSourceID); },
                                       [&](Transaction& t) { t.financialSourceID = to; });
        library.receipts.modify_if([&](const Receipt& r) { return named(r.financialSourceID); },
                                   [&](Receipt& r) { r.financialSourceID = to; });
        if (library.workspaces)
            library.workspaces->modify_if(
                [&](const WorkspaceDefinition& w) {
                    // A workspace with no source list keeps it unset; only lists that name the old
                    // source are rebuilt.
                    return w.sourceIDs && std::find(w.sourceIDs->begin(), w.sourceIDs->end(), from) != w.sourceIDs->end();
                },
                [&](WorkspaceDefinition& w) {
                    // Rebuilt without repeats, since a workspace may already name both sources.
                    // Merging F into T turns F, B, T into T, B: the first occurrence decides the
                    // position.
                    std::vector<UUID> merged;
                    for (const UUID& id : *w.sourceIDs) {
                        const UUID kept = id == from ? to : id;
                        if (std::find(merged.begin(), merged.end(), kept) == merged.end()) merged.push_back(kept);
                    }
                    w.sourceIDs = std::move(merged);
                });
        library.filters.modify_if([&](const SavedFilter& f) { return named(f.filter.financialSourceID); },
                                  [&](SavedFilter& f) { f.filter.financialSourceID = to; });
        // Comes last, after transactions, receipts, workspaces and filters have stopped naming the
        // source.
        if (library.workflow) library.workflow->sources.erase_if([&](const FinancialSource& s) { return s.id == from; });
    }, std::move(done));
}

// The whole file is read and checked before the library is touched, so one bad entry refuses the
// import. Entries whose ids are not in the file stay in the catalogue.
bool Store::importCatalogue(const std::filesystem::path& file) {
    std::vector<MerchantKnowledge> entries;
    try {
        const auto bytes = OutsideFiles::read(file, catalogueByteLimit);
        if (!bytes) {
            setError(invalidCatalogue);
            return false;
        }
        entries = decodeJson<std::vector<MerchantKnowledge>>(*bytes);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    std::set<std::string> ids;
    bool valid = entries.size() <= catalogueEntryLimit;
    // insert().second is false for an id seen before, so a repeated id makes the file invalid, as
    // does an entry without a canonical name, an alias or a tag.
    for (const MerchantKnowledge& entry : entries)
        valid = valid && ids.insert(entry.id).second && !entry.canonical.empty() && !entry.aliases.empty() &&
                !entry.tag.empty();
    if (!valid) {
        setError(invalidCatalogue);
        return false;
    }
    return changeWorkflow("Update merchant catalogue", [&](WorkflowData& workflow) {
        // Old entries with imported ids go first, then the file's are appended in file order.
        // Importing b and d into a, b, c gives a, c, b, d.
        workflow.catalogue.erase_if([&](const MerchantKnowledge& entry) { return ids.count(entry.id) > 0; });
        for (const MerchantKnowledge& entry : entries) workflow.catalogue.push_back(entry);
        // The first entry's version stands for the whole catalogue. An empty list passes the
        // checks, removes nothing and sets the version to "Custom".
        workflow.catalogueVersion = entries.empty() ? "Custom" : entries.front().version;
    });
}

}  // namespace wexlet
