// The desktop side of the companion exchange: the snapshot file for the phone and the import
// of the phone's receipts handoff with its originals.
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "OriginalChecks.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"

namespace wexlet {

namespace {

constexpr const char* identityAction = "Create iPhone library identity";
constexpr const char* importAction = "Import iPhone receipt handoff";
constexpr const char* failedVerification = "An existing receipt original failed verification. Nothing was imported.";
constexpr const char* misplacedOriginal =
    "A receipt original would not be stored at the place its receipt records. Nothing was imported.";

}  // namespace

bool Store::exportCompanionSnapshot(const std::filesystem::path& file) {
    if (!data_.companionLibraryID &&
        !perform(identityAction, std::nullopt, false, true, [](AppData& library) { library.companionLibraryID = UUID::random(); }))
        return false;
    try {
        CompanionHandoff(CompanionBridge::snapshot(data_)).write(file);
    } catch (const std::filesystem::filesystem_error& error) {
        setError("The snapshot could not be saved there: " + error.code().message() + ".");
        return false;
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    return true;
}

bool Store::importCompanionHandoff(const CompanionHandoff& handoff) {
    // Nothing is verified or written while another step runs.
    if (refuseWhileStepRuns()) return false;
    AppData applied;
    try {
        applied = CompanionBridge::applying(handoff, data_);

        // Every original is judged before any is written, so a refusal leaves no file behind.
        ProgressMeter meter;
        OriginalDigests digests(meter);
        std::vector<std::pair<const ReceiptAttachment*, const Receipt*>> missing;
        for (const ReceiptAttachment& attachment : handoff.receipts) {
            const Receipt* receipt = applied.receipts.find_if([&](const Receipt& r) { return r.id == attachment.receipt.id; });
            if (!receipt) continue;
            std::optional<std::string> held;
            try {
                // A link, a folder or a path outside the library is no original that can be trusted.
                held = digests.ifPresent(receipt->storedPath, root_);
            } catch (const AppError&) {
                throw AppError(failedVerification);
            }
            if (held) {
                if (*held != receipt->sha256) throw AppError(failedVerification);
                continue;
            }
            // A copy written anywhere but the receipt's own path would be an orphan, and the
            // receipt would still name a missing file.
            const std::string folder(LibraryPaths::companionReceipts);
            if (receipt->storedPath != LibraryPaths::originalPath(folder, receipt->id, receipt->filename))
                throw AppError(misplacedOriginal);
            missing.emplace_back(&attachment, receipt);
        }
        for (const auto& [attachment, receipt] : missing)
            storeOriginal(attachment->original.view(), receipt->filename, receipt->id,
                          std::string(LibraryPaths::companionReceipts));
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    setError(std::nullopt);
    return perform(importAction, std::nullopt, false, false, [&](AppData& library) { library = applied; });
}

}  // namespace wexlet
