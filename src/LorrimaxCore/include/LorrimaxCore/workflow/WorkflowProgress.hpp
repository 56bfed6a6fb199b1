#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// One readiness issue; without a transaction it is about the whole scope.
struct WorkflowIssue {
    std::optional<UUID> transactionID;
    std::string message;
    bool blocking = false;

    // The transaction's UUID text (or "scope") followed by the message.
    std::string id() const;
    friend bool operator==(const WorkflowIssue&, const WorkflowIssue&) = default;
};

// What is still missing, transaction by transaction, before a scope is ready.
struct WorkflowProgress {
    RecordList<Transaction> transactions;
    std::vector<WorkflowIssue> issues;

    std::vector<WorkflowIssue> blocking() const;
    std::vector<WorkflowIssue> warnings() const;
    // Transactions that no issue names.
    std::size_t complete() const;

    static WorkflowProgress evaluate(const RecordList<Transaction>& transactions, Country country, bool taxMode);
};

}  // namespace wexlet
