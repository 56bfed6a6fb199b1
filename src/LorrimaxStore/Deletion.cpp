// Deleting transactions and imported statements, with every link to them cleared.
#include <algorithm>

#include "LorrimaxStore/Store.hpp"

namespace wexlet {

bool Store::deleteTransactions(const std::unordered_set<UUID>& ids, std::optional<UUID> importedFile) {
    setError(std::nullopt);
    const std::string action = importedFile ? "Delete imported statement" : "Delete transactions";
    const auto gone = [&](const std::optional<UUID>& id) { return id && ids.count(*id) > 0; };
    return perform(action, std::nullopt, false, true, [&](AppData& library) {
        if (!ids.empty()) {
            library.transactions.erase_if([&](const Transaction& t) { return ids.count(t.id) > 0; });
            if (library.workflow)
                library.workflow->income.modify_if([&](const IncomeRecord& r) { return gone(r.transactionID); },
                                                   [](IncomeRecord& r) { r.transactionID.reset(); });
            library.receipts.modify_if(
                [&](const Receipt& r) {
                    return gone(r.transactionID) || std::any_of(r.rejectedMatches.begin(), r.rejectedMatches.end(),
                                                                [&](const UUID& id) { return ids.count(id) > 0; });
                },
                [&](Receipt& r) {
                    if (gone(r.transactionID)) r.transactionID.reset();
                    std::erase_if(r.rejectedMatches, [&](const UUID& id) { return ids.count(id) > 0; });
                });
            library.assets.modify_if([&](const Asset& a) { return gone(a.transactionID); },
                                     [](Asset& a) { a.transactionID.reset(); });
            library.transactions.modify_if([&](const Transaction& t) { return gone(t.duplicateOf); },
                                           [](Transaction& t) {
                                               t.duplicateOf.reset();
                                               t.duplicateResolved = false;
                                           });
        }
        if (importedFile) library.batches.erase_if([&](const ImportBatch& b) { return b.fileID == *importedFile; });
    });
}

bool Store::deleteImport(const UUID& fileID) {
    std::unordered_set<UUID> ids;
    for (const Transaction& t : data_.transactions)
        if (t.source.fileID == fileID) ids.insert(t.id);
    return deleteTransactions(ids, fileID);
}

}  // namespace wexlet
