#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "LorrimaxCore/model/ClassificationRecords.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// Classification rules: whether they match, what they do, their order and previews.
namespace RuleEngine {

// An enabled rule with conditions, every one of which holds.
bool matches(const Rule& rule, const Transaction& transaction);
// The rule's actions: tags added and removed, merchant, category, tax status, GST
// treatment (unconfirmed), work share; the rule is recorded with the modification time.
void apply(const Rule& rule, Transaction& transaction);
// By priority (none counts as 0), then by id text; stable.
RecordList<Rule> ordered(const RecordList<Rule>& rules);
// One line per field the rule would change ("Merchant: — → Shell"), then the rule line.
std::string changes(const Rule& rule, const Transaction& transaction);
// How many of the transactions two or more of the rules match.
std::size_t overlaps(const RecordList<Rule>& rules, const RecordList<Transaction>& rows);

}  // namespace RuleEngine

// The previewed effect of the rules on one import row; never stored.
struct ImportRuleEffect {
    UUID id;
    std::string title;
    std::string details;

    // At most one effect per row, in row order; the rules come in order of application
    // and each sees the row as the rules before it left it.
    static std::vector<ImportRuleEffect> preview(const RecordList<Transaction>& rows, const RecordList<Rule>& rules);
};

}  // namespace wexlet
