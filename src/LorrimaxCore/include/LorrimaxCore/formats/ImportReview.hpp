#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/formats/ImportPreview.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// A group of import rows in the tag review, with the tags proposed for it.
struct ImportTagGroup {
    std::string id;     // the group key, unique within one result
    std::string title;  // the merchant shown for the group
    std::string basis;  // where the suggestion comes from
    RecordList<Transaction> rows;
    std::string suggestion;  // tag names joined with ", "; empty for no proposal
};

// The user's decision for one import row; the commit applies only approved choices.
struct ImportTagChoice {
    std::string tags;  // comma-separated tag names
    bool approved = false;
};

// Which previewed rows really go into the library, and how they are grouped for tagging.
namespace ImportReview {

// The identity of a statement line: owner, source (or account), account, currency, day,
// cents and trimmed description, joined with "|:|".
std::string exactKey(const Transaction& row);
// A hash of the bytes of exactKey(row), made without allocating: rows of one exact key
// share it.
std::uint64_t exactKeyHash(const Transaction& row);

// The rows to add, in preview order: a row that is exactly a line already in the library
// (or in an earlier preview) is dropped, or with includeDuplicates kept and linked to that
// line; every other row is linked to its similar duplicate, if any.
RecordList<Transaction> rows(const std::vector<ImportPreview>& previews, const RecordList<Transaction>& existing,
                             bool includeDuplicates);

// Groups by the owner's tagging history of the merchant, else by merchant prefix, never
// across owners, sources or currencies; largest groups first.
std::vector<ImportTagGroup> groups(const RecordList<Transaction>& rows, const RecordList<Transaction>& history, bool useHistory,
                                   std::int64_t prefixLength, const std::optional<WorkflowData>& workflow);

}  // namespace ImportReview

}  // namespace wexlet
