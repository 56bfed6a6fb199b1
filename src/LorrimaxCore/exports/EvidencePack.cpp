/*
 * Copies the receipt originals linked to the given rows, plus extra requested ones, into an
 * Evidence folder and lists them in a CSV manifest. Ids are gathered with their rows, sorted,
 * matched to receipt records and then copied one by one. A missing record or original becomes a
 * manifest status, while a digest mismatch throws and ends the run. The manifest is written last,
 * after each wanted id has been handled.
 */
#include "LorrimaxCore/exports/EvidencePack.hpp"

#include <algorithm>
#include <unordered_map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/AtomicFile.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"

namespace wexlet::EvidencePack {

void write(const AppData& data, const RecordList<Transaction>& rows, const std::filesystem::path& root,
           const std::filesystem::path& folder, const std::unordered_set<UUID>& extraReceiptIDs) {
    // Wanted ids, each with the rows that link it, in row order.
    std::unordered_map<UUID, std::vector<const Transaction*>> linkedRows;
    for (const Transaction& t : rows)
        for (const UUID& id : t.receiptIDs) {
            auto& linked = linkedRows[id];
            // A row's ids are visited together, so looking at the last pointer is enough to keep a
            // row that names one receipt twice from being listed twice.
            if (linked.empty() || linked.back() != &t) linked.push_back(&t);
        }
    // Adds ids that no row links, with an empty row list; links already gathered stay as they are.
    for (const UUID& id : extraReceiptIDs) linkedRows.try_emplace(id);
    // The hash map has no dependable order, so its keys are sorted to give a repeatable manifest.
    std::vector<UUID> wanted;
    wanted.reserve(linkedRows.size());
    for (const auto& [id, linked] : linkedRows) wanted.push_back(id);
    // Byte order of UUIDs is the order of their canonical texts.
    std::sort(wanted.begin(), wanted.end());

    // A damaged library may hold one id twice; the first record is kept.
    std::unordered_map<UUID, const Receipt*> receipts;
    for (const Receipt& r : data.receipts) receipts.try_emplace(r.id, &r);

    Table manifest{{"Receipt ID", "Original filename", "Export path", "SHA256", "Transaction IDs", "Status"}};
    const std::filesystem::path evidence = folder / "Evidence";
    FileWrite::ownerOnlyFolders(evidence);

    for (const UUID& id : wanted) {
        std::string linkedIDs;
        for (const Transaction* t : linkedRows[id]) linkedIDs += (linkedIDs.empty() ? "" : "; ") + t->id.text();
        const auto found = receipts.find(id);
        if (found == receipts.end()) {
            manifest.push_back({id.text(), "", "", "", linkedIDs, "Missing receipt record"});
            continue;
        }
        const Receipt& receipt = *found->second;
        // The checks and the read share one open handle, so the copied bytes are the checked file's.
        const std::optional<OriginalFile> original = LibraryValidation::openOriginal(receipt.storedPath, root);
        std::string exportPath;
        std::string status = "Missing original file";
        if (original) {
            const std::string bytes = original->readAll();
            // Checked before anything is written, so bytes that do not match the recorded digest
            // never reach the Evidence folder.
            if (digest(bytes) != receipt.sha256)
                throw AppError::message("Receipt integrity check failed: " + receipt.filename);
            // Naming by id keeps two receipts that were both called scan.pdf apart. An extension
            // of a lone dot has size 1 and is dropped.
            const std::string extension = original->path().extension().string();
            const std::string target = id.text() + (extension.size() > 1 ? extension : std::string());
            FileWrite::newFile(evidence / target, bytes);
            exportPath = "Evidence/" + target;
            status = "Copied";
        }
        manifest.push_back({id.text(), receipt.filename, exportPath, receipt.sha256, linkedIDs, status});
    }
    writeFileAtomically(folder / "Evidence-manifest.csv", CSV::encode(manifest), FileAccess::ownerOnly);
}

}  // namespace wexlet::EvidencePack
