// Deleting transactions and imported statements, with every link to them cleared.
#include <algorithm>

#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

// Removes the transactions `ids` names (nothing when it names none) and every link to them,
// and with `importedFile` that statement's batches.
void removeTransactions(AppData& library, const std::unordered_set<UUID>& ids, const std::optional<UUID>& importedFile) {
    // An empty optional gives false, so a record that has no link is never taken for one whose
    // transaction was removed.
    const auto gone = [&](const std::optional<UUID>& id) { return id && ids.count(*id) > 0; };
    // With no ids there is nothing to unlink, so the passes below are skipped and just the batch
    // removal at the end can apply.
    if (!ids.empty()) {
        library.transactions.erase_if([&](const Transaction& t) { return ids.count(t.id) > 0; });
        // The income record itself stays; it just stops pointing at a transaction.
        if (library.workflow)
            library.workflow->income.modify_if([&](const IncomeRecord& r) { return gone(r.transactionID); },
                                               [](IncomeRecord& r) { r.transactionID.reset(); });
        library.receipts.modify_if(
            [&](const Receipt& r) {
                // A receipt can name a removed transaction in two ways, as its match or among its
                // rejected matches, and either is enough to select it.
                return gone(r.transactionID) || std::any_of(r.rejectedMatches.begin(), r.rejectedMatches.end(),
                                                            [&](const UUID& id) { return ids.count(id) > 0; });
            },
            [&](Receipt& r) {
                if (gone(r.transactionID)) r.transactionID.reset();
                std::erase_if(r.rejectedMatches, [&](const UUID& id) { return ids.count(id) > 0; });
            });
        library.assets.modify_if([&](const Asset& a) { return gone(a.transactionID); },
                                 [](Asset& a) { a.transactionID.reset(); });
        // This runs after the erase, so it sees just the survivors. If B is a duplicate of A and A
        // goes, B becomes an ordinary transaction, and the resolved mark goes too because it spoke
        // of a pair that no longer exists.
        library.transactions.modify_if([&](const Transaction& t) { return gone(t.duplicateOf); },
                                       [](Transaction& t) {
                                           t.duplicateOf.reset();
                                           t.duplicateResolved = false;
                                       });
    }
    // Kept outside the check on ids, so a statement whose rows are already gone can still lose its
    // batches.
    if (importedFile) library.batches.erase_if([&](const ImportBatch& b) { return b.fileID == *importedFile; });
}

}  // namespace

bool Store::deleteTransactions(const std::unordered_set<UUID>& ids, std::optional<UUID> importedFile, Done done) {
    setError(std::nullopt);
    const std::string action = importedFile ? "Delete imported statement" : "Delete transactions";
    return perform(action, std::nullopt, false, true,
                   [ids, importedFile](AppData& library) { removeTransactions(library, ids, importedFile); },
                   std::move(done));
}

bool Store::deleteImport(const UUID& fileID, Done done) {
    setError(std::nullopt);
    // The statement's rows are found in the library the step changes, not walked here first.
    return perform("Delete imported statement", std::nullopt, false, true, [fileID](AppData& library) {
        // The ids are gathered before anything is erased, since removing rows inside this loop
        // would change the list being walked.
        std::unordered_set<UUID> ids;
        for (const Transaction& t : library.transactions)
            if (t.source.fileID == fileID) ids.insert(t.id);
        removeTransactions(library, ids, fileID);
    }, std::move(done));
}

}  // namespace wexlet
