#pragma once
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// One merchant group of the tagging queue: the untagged rows of one owner and merchant, with
// the tags their history suggests. Two groups with the same `id` are the same group.
struct FastReviewGroup {
    // Owner part ("unassigned" or the owner's upper-case UUID), "|", folded merchant.
    std::string id;
    // Never empty; newest statement date first, then ascending statement line.
    RecordList<Transaction> rows;
    std::vector<std::string> suggestion;
    std::string confidence;
    std::string reason;
};

// The queue of untagged transactions of the setup currency, grouped by owner and merchant.
// A plain function of a library value, so it can run off the user-interface thread on a copy.
namespace FastReviewQueue {

// The key shared by the queue's groups and the history that feeds their suggestions.
std::string groupKey(const Transaction& transaction);

// Candidates: untagged, not excluded, in the setup currency ("AUD" without a workflow section).
// History: tagged and not excluded, in any currency. One suggestion per group from the history
// of its key; groups ordered by size (descending), then by key.
std::vector<FastReviewGroup> build(const AppData& data);

}  // namespace FastReviewQueue

}  // namespace wexlet
