#pragma once
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// The small mixed personal and business sample: one bank statement of twelve rows, one
// online-sales file, ten tags, a rule, an asset and an audit event. Identifiers and time
// stamps are new on every call; everything else is fixed.
namespace DemoData {
AppData make();
}

// DemoData plus the workflow section (a completed setup, four owners with one financial
// source each, category mappings, payslip income, a budget), thirteen months of generated
// statement rows per source and three saved workspaces: the records of a new demo library.
namespace WorkflowDemo {
AppData make();
}

// The one-page synthetic receipt of the demo library: a 400 x 500 point PDF page showing one
// text per line in a Helvetica-compatible font, the second line large. Throws AppError when the
// page cannot be drawn (never returns an empty document).
namespace DemoReceipt {
std::string pdf(const std::vector<std::string>& lines);
}

}  // namespace wexlet
