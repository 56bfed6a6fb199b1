// Everyday edits: one transaction, many transactions, receipt matches, workspaces and tags.
#include <algorithm>

#include "LorrimaxCore/ClassificationDefaults.hpp"
#include "LorrimaxCore/TagIntegrity.hpp"
#include "LorrimaxCore/WorkspaceScope.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

void Store::update(const Transaction& transaction) {
    perform("Update transaction", transaction.id, false, true, [&](AppData& library) {
        for (std::size_t i = 0; i < library.transactions.size(); ++i) {
            if (library.transactions[i].id != transaction.id) continue;
            Transaction edited = transaction;
            ClassificationDefaults::apply(edited, library.transactions[i], library.workflowOrDefault());
            edited.modifiedAt = Date::now();
            library.transactions.set(i, std::move(edited));
            return;
        }
    });
}

void Store::bulk(const std::unordered_set<UUID>& ids, const std::string& action,
                 const std::function<void(Transaction&)>& change) {
    perform(action, std::nullopt, false, true, [&](AppData& library) {
        if (ids.empty()) return;
        const WorkflowData workflow = library.workflowOrDefault();
        const Date now = Date::now();
        library.transactions.modify_if([&](const Transaction& t) { return ids.count(t.id) > 0; },
                                       [&](Transaction& t) {
                                           const Transaction previous = t;
                                           change(t);
                                           ClassificationDefaults::apply(t, previous, workflow);
                                           t.modifiedAt = now;
                                       });
    });
}

void Store::classify(const std::unordered_set<UUID>& ids, const std::vector<std::string>& tags,
                     std::optional<std::int64_t> percent, std::optional<std::string> category) {
    bulk(ids, "Classify merchant group", [&](Transaction& t) {
        for (const std::string& name : tags)
            if (std::find(t.tags.begin(), t.tags.end(), name) == t.tags.end()) t.tags.push_back(name);
        std::sort(t.tags.begin(), t.tags.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
        if (category) t.category = *category;
        if (percent) {
            t.workPercent = *percent;
            t.allocationChecked = true;
        }
    });
}

void Store::match(const Receipt& receipt, const Transaction& transaction) {
    perform("Confirm receipt match", receipt.id, false, true, [&](AppData& library) {
        library.transactions.modify_if(
            [&](const Transaction& t) {
                return std::find(t.receiptIDs.begin(), t.receiptIDs.end(), receipt.id) != t.receiptIDs.end();
            },
            [&](Transaction& t) { std::erase(t.receiptIDs, receipt.id); });
        for (std::size_t i = 0; i < library.receipts.size(); ++i) {
            if (library.receipts[i].id != receipt.id) continue;
            Receipt& stored = library.receipts.edit(i);
            stored.transactionID = transaction.id;
            stored.confidence = "Confirmed by user";
            break;
        }
        for (std::size_t i = 0; i < library.transactions.size(); ++i) {
            if (library.transactions[i].id != transaction.id) continue;
            library.transactions.edit(i).receiptIDs.push_back(receipt.id);
            break;
        }
    });
}

void Store::workspaceAction(const UUID& id, const std::string& action,
                            const std::function<void(WorkspaceDefinition&)>& change) {
    perform(action, id, false, true, [&](AppData& library) {
        if (!library.workspaces) return;
        for (std::size_t i = 0; i < library.workspaces->size(); ++i) {
            if ((*library.workspaces)[i].id != id) continue;
            change(library.workspaces->edit(i));
            return;
        }
    });
}

void Store::saveWorkspace(const WorkspaceDefinition& workspace, bool select) {
    setError(std::nullopt);
    try {
        ValidatedDateRange(workspace.from, workspace.to);
    } catch (const std::exception& error) {
        setError(error.what());
        return;
    }
    perform("Save workspace", workspace.id, false, true, [&](AppData& library) {
        if (!library.workspaces) library.workspaces.emplace();
        for (std::size_t i = 0; i < library.workspaces->size(); ++i) {
            if ((*library.workspaces)[i].id != workspace.id) continue;
            library.workspaces->set(i, workspace);
            return;
        }
        library.workspaces->push_back(workspace);
    });
    if (!error_ && select) setActiveWorkspaceID(workspace.id);
}

std::optional<WorkspaceDefinition> Store::activeWorkspace() const {
    if (!data_.workspaces) return std::nullopt;
    const auto open = [](const WorkspaceDefinition& w) { return !w.closed.value_or(false); };
    if (activeWorkspaceID_)
        if (const auto* chosen = data_.workspaces->find_if(
                [&](const WorkspaceDefinition& w) { return w.id == *activeWorkspaceID_ && open(w); }))
            return *chosen;
    if (const auto* first = data_.workspaces->find_if(open)) return *first;
    return std::nullopt;
}

void Store::changeTag(const Tag& tag, std::optional<std::string> replacement, bool merge) {
    setError(std::nullopt);
    std::optional<std::string> newName;
    std::string action = "Delete tag";
    if (replacement) {
        std::vector<std::string> others;
        for (const Tag& other : data_.tags)
            if (other.id != tag.id) others.push_back(other.name);
        newName = CompanionValue::tag(*replacement, others);
        action = merge ? "Merge tag" : "Rename tag";
        // The pipeline leaves renames as made, so a rename onto another tag's name would leave
        // two tag records of one name; joining them is a merge.
        if (!merge) {
            const std::string key = CompanionValue::tagKey(*newName);
            for (const std::string& other : others)
                if (CompanionValue::tagKey(other) == key) {
                    setError("That tag already exists. Use the existing tag instead.");
                    return;
                }
        }
    }
    perform(action, tag.id, false, true, [&](AppData& library) {
        TagIntegrity::replace(tag.name, newName, library);
        if (newName && !merge) {
            library.tags.modify_if([&](const Tag& t) { return t.id == tag.id; }, [&](Tag& t) { t.name = *newName; });
        } else {
            library.tags.erase_if([&](const Tag& t) { return t.id == tag.id; });
        }
    });
}

}  // namespace wexlet
