// Everyday edits: one transaction, many transactions, receipt matches, workspaces and tags.
#include <algorithm>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/workflow/ClassificationDefaults.hpp"
#include "LorrimaxCore/engines/TagIntegrity.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// An editor may outlive its record (an undo, a deletion in another window); saving it then
// must not pass for a change.
const char* const transactionGone = "This transaction is no longer in the library.";
const char* const receiptGone = "This receipt is no longer in the library.";

}  // namespace

bool Store::update(const Transaction& transaction) { return update(transaction, "Update transaction", nullptr); }

// Finds the record by id inside the step and replaces it whole, so every field the caller holds
// overwrites the stored one. An id that matches nothing ends in a throw, not a silent return.
bool Store::update(const Transaction& transaction, const std::string& action, const Change& alongside) {
    return perform(action, transaction.id, false, true, [&](AppData& library) {
        // Runs before the search, so the index below is found in the list as this extra change
        // leaves it.
        if (alongside) alongside(library);
        for (std::size_t i = 0; i < library.transactions.size(); ++i) {
            if (library.transactions[i].id != transaction.id) continue;
            // A working copy, because the caller's record is const while the defaults and the time
            // stamp both have to be written into it.
            Transaction edited = transaction;
            ClassificationDefaults::apply(edited, library.transactions[i], library.workflowOrDefault());
            // Set after the defaults, replacing whatever stamp the caller's copy carried.
            edited.modifiedAt = Date::now();
            library.transactions.set(i, std::move(edited));
            return;
        }
        throw AppError(transactionGone);
    });
}

// Applies one change to each transaction whose id is in the set. Ids that match no record are
// passed over without an error, unlike update(), which throws for a missing one.
bool Store::bulk(const std::unordered_set<UUID>& ids, const std::string& action,
                 const std::function<void(Transaction&)>& change, Done done) {
    // Copies: the change may run on the executor after the caller's values are gone.
    return perform(action, std::nullopt, false, true, [ids, change](AppData& library) {
        if (ids.empty()) return;
        // The workflow and the time are read once before the walk, so all rows of one bulk edit
        // are classified against the same settings and carry an identical modifiedAt.
        const WorkflowData workflow = library.workflowOrDefault();
        const Date now = Date::now();
        library.transactions.modify_if([&](const Transaction& t) { return ids.count(t.id) > 0; },
                                       [&](Transaction& t) {
                                           // The change edits the row in place, so the state
                                           // before it has to be copied first; the defaults
                                           // compare the two.
                                           const Transaction previous = t;
                                           change(t);
                                           ClassificationDefaults::apply(t, previous, workflow);
                                           t.modifiedAt = now;
                                       });
    }, std::move(done));
}

// Adds to the existing classification: tags are only added, and a percent or category that is not
// given leaves the stored one alone. A row tagged "Travel" that is given "Travel" and "Fuel" gains
// just "Fuel". Names are compared exactly here, so two spellings of one tag would both stay.
bool Store::classify(const std::unordered_set<UUID>& ids, const std::vector<std::string>& tags,
                     std::optional<std::int64_t> percent, std::optional<std::string> category, Done done) {
    return bulk(ids, "Classify merchant group", [tags, percent, category](Transaction& t) {
        for (const std::string& name : tags)
            if (std::find(t.tags.begin(), t.tags.end(), name) == t.tags.end()) t.tags.push_back(name);
        // Sorts the whole list, including tags the row already had, so their order can change even
        // when no tag was added.
        std::sort(t.tags.begin(), t.tags.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
        if (category) t.category = *category;
        // Tests whether a percent was given, not its value: 0 is stored as 0 and marks the
        // allocation as checked, while an absent percent leaves both fields as they were.
        if (percent) {
            t.workPercent = *percent;
            t.allocationChecked = true;
        }
    }, std::move(done));
}

// Keeps both sides of the link in agreement: the receipt names one transaction, and that
// transaction alone lists the receipt.
bool Store::match(const Receipt& receipt, const Transaction& transaction) {
    return perform("Confirm receipt match", receipt.id, false, true, [&](AppData& library) {
        // Both records are looked up before the first edit, so a missing one throws while the
        // receipt and the transactions are still untouched. A negative index means not found.
        const auto receiptIndex = library.receipts.index_if([&](const Receipt& r) { return r.id == receipt.id; });
        if (receiptIndex < 0) throw AppError(receiptGone);
        const auto transactionIndex =
            library.transactions.index_if([&](const Transaction& t) { return t.id == transaction.id; });
        if (transactionIndex < 0) throw AppError(transactionGone);
        // Takes the receipt off each transaction that lists it, the target included. Moving
        // receipt R from A to B therefore leaves it only on B, and confirming R on B a second time
        // still gives one entry, because the push_back below follows this removal.
        library.transactions.modify_if(
            [&](const Transaction& t) {
                return std::find(t.receiptIDs.begin(), t.receiptIDs.end(), receipt.id) != t.receiptIDs.end();
            },
            [&](Transaction& t) { std::erase(t.receiptIDs, receipt.id); });
        Receipt& stored = library.receipts.edit(static_cast<std::size_t>(receiptIndex));
        stored.transactionID = transaction.id;
        stored.confidence = "Confirmed by user";
        library.transactions.edit(static_cast<std::size_t>(transactionIndex)).receiptIDs.push_back(receipt.id);
    });
}

// Edits one workspace in place. With no workspace list, or no workspace of this id, the step
// changes nothing and raises no error.
bool Store::workspaceAction(const UUID& id, const std::string& action,
                            const std::function<void(WorkspaceDefinition&)>& change) {
    return perform(action, id, false, true, [&](AppData& library) {
        if (!library.workspaces) return;
        for (std::size_t i = 0; i < library.workspaces->size(); ++i) {
            if ((*library.workspaces)[i].id != id) continue;
            change(library.workspaces->edit(i));
            return;
        }
    });
}

// Replaces the workspace with the same id or adds a new one, after its period has passed the
// check.
bool Store::saveWorkspace(const WorkspaceDefinition& workspace, bool select) {
    setError(std::nullopt);
    try {
        // Built only for the check in its constructor; the object is dropped at once. A refused
        // period ends here with its own message, before any step starts.
        ValidatedDateRange(workspace.from, workspace.to);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    const bool saved = perform("Save workspace", workspace.id, false, true, [&](AppData& library) {
        if (!library.workspaces) library.workspaces.emplace();
        for (std::size_t i = 0; i < library.workspaces->size(); ++i) {
            if ((*library.workspaces)[i].id != workspace.id) continue;
            // Replacing in place keeps the workspace's position, which matters because
            // activeWorkspace() falls back to the first open one in list order.
            library.workspaces->set(i, workspace);
            return;
        }
        library.workspaces->push_back(workspace);
    });
    // The selection moves only after a successful save, so a failed one cannot leave an unsaved
    // workspace selected.
    if (saved && select) setActiveWorkspaceID(workspace.id);
    return saved;
}

// Returns a copy of the chosen workspace if it is open, else of the first open one. With A closed,
// B and C open and A chosen, the result is B; the stored choice itself is not changed.
std::optional<WorkspaceDefinition> Store::activeWorkspace() const {
    if (!data_.workspaces) return std::nullopt;
    // A workspace whose closed flag was never set counts as open.
    const auto open = [](const WorkspaceDefinition& w) { return !w.closed.value_or(false); };
    if (activeWorkspaceID_)
        if (const auto* chosen = data_.workspaces->find_if(
                [&](const WorkspaceDefinition& w) { return w.id == *activeWorkspaceID_ && open(w); }))
            return *chosen;
    if (const auto* first = data_.workspaces->find_if(open)) return *first;
    return std::nullopt;
}

// Three operations in one: no replacement deletes the tag, a replacement with merge joins it to
// another, and a replacement without merge renames it.
bool Store::changeTag(const Tag& tag, std::optional<std::string> replacement, bool merge, Done done) {
    // An early refusal also calls the completion, so a caller waiting on it gets an answer even
    // though no step was started.
    const auto refuse = [&](const char* message) {
        setError(message);
        if (done) done(false);
        return false;
    };
    if (stepRunning_) return refuse(stepRunningMessage);
    setError(std::nullopt);
    std::optional<std::string> newName;
    std::string action = "Delete tag";
    if (replacement) {
        std::vector<std::string> others;
        // The tag itself is left out by id, so giving it a new spelling of its own name is not
        // taken for a clash.
        for (const Tag& other : data_.tags)
            if (other.id != tag.id) others.push_back(other.name);
        newName = CompanionValue::tag(*replacement, others);
        action = merge ? "Merge tag" : "Rename tag";
        // The pipeline leaves renames as made, so a rename onto another tag's name would leave
        // two tag records of one name; joining them is a merge.
        if (!merge) {
            // Compares keys rather than names, so names that differ as text but share a key count
            // as the same tag.
            const std::string key = CompanionValue::tagKey(*newName);
            for (const std::string& other : others)
                if (CompanionValue::tagKey(other) == key) return refuse("That tag already exists. Use the existing tag instead.");
        }
    }
    return perform(action, tag.id, false, true, [tag, newName, merge](AppData& library) {
        // References go by name, so they are rewritten using the old name held in the captured
        // copy. An empty newName means deletion.
        TagIntegrity::replace(tag.name, newName, library);
        // A rename keeps the record and its id. Merge and delete both drop this record; for a
        // merge the references already carry the other name by then.
        if (newName && !merge) {
            library.tags.modify_if([&](const Tag& t) { return t.id == tag.id; }, [&](Tag& t) { t.name = *newName; });
        } else {
            library.tags.erase_if([&](const Tag& t) { return t.id == tag.id; });
        }
    }, std::move(done));
}

}  // namespace wexlet
