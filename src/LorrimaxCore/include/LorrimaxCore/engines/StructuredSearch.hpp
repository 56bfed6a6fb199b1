#pragma once
#include <string_view>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// The query language of the Transactions search field: "over" followed by an amount,
// "without receipt", a quarter word "q1" to "q4", and terms that must all occur in a
// row's texts, amount, financial year, owner, source and linked receipts.
namespace StructuredSearch {
// The matching rows of the library, in library order; an empty query keeps every row.
RecordList<Transaction> apply(std::string_view query, const AppData& data);
// Reads the library into the index that the search and the transaction filter share, so the
// first query after opening is as quick as the next. Any thread; results never depend on it.
void prepare(const AppData& data);
}

}  // namespace wexlet
