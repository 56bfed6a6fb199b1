#pragma once
// Statement fixtures and library set-up shared by the import screens' tests.
#include <filesystem>
#include <string>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet::testing {

// A statement fixture of the core or store tests, by its path below tests/.
inline std::filesystem::path statement(const std::string& relative) {
    return std::filesystem::path(WEXLET_SOURCE_DIR) / "tests" / relative;
}
inline const std::string bomCSV = "LorrimaxCore/fixtures/statements/debit-credit-bom.csv";
inline const std::string tsv = "LorrimaxCore/fixtures/statements/tab-separated.tsv";
inline const std::string windows1252 = "LorrimaxCore/fixtures/statements/windows-1252.csv";
inline const std::string xlsx = "LorrimaxCore/fixtures/workbooks/statement-libreoffice.xlsx";
inline const std::string xls = "LorrimaxCore/fixtures/workbooks/statement-libreoffice.xls";
inline const std::string twoAccounts = "LorrimaxStore/fixtures/statements/two-accounts.csv";

// An owner with one source, stored through the workflow step; returns the source.
inline FinancialSource addOwnerAndSource(Store& store, const std::string& ownerName, const std::string& sourceName,
                                         const std::string& currency = "AUD") {
    OwnerEntity owner;
    owner.name = ownerName;
    FinancialSource source;
    source.ownerID = owner.id;
    source.name = sourceName;
    source.currency = currency;
    store.changeWorkflow("Add owner and source", [&](WorkflowData& workflow) {
        workflow.owners.push_back(owner);
        workflow.sources.push_back(source);
    });
    return source;
}

}  // namespace wexlet::testing
