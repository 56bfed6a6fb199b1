// Backup and restore of the whole phone library as one file.
#include <unordered_set>

#include "WexletCompanion/CompanionFiles.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/CompanionVault.hpp"
#include "WexletCompanion/Errors.hpp"

namespace wexlet {

namespace fs = std::filesystem;

namespace {
// One bound serves three checks: the running Base64 total and the finished JSON text in backup,
// and the file size in restore. Raising it for backup alone would produce files that restore
// refuses.
constexpr std::uintmax_t largestBackup = 200'000'000;
constexpr std::size_t largestDraft = 2'000'000;
constexpr const char* tooLargeForBackup =
    "This library is too large for mobile backup. Transfer checked receipts to your Mac before continuing.";
constexpr const char* tooLargeForRestore = "This backup is too large for mobile restore.";

// Length of padded Base64: each started group of three bytes becomes four characters, so 3 bytes
// give 4, 4 bytes give 8 and 0 bytes give 0. The division must come before the multiplication, as
// it does the rounding.
std::uintmax_t encodedSize(std::uintmax_t bytes) { return (bytes + 2) / 3 * 4; }
}  // namespace

void CompanionVault::backup(const fs::path& file) const {
    std::lock_guard lock(serial_);
    if (!opened_) throw CompanionError::invalid("Open the library before backing it up.");
    MobileBackup record;
    record.library = library_;
    // Makes the optional hold an empty map, so the later insert through it is valid even for the
    // first draft.
    record.drafts.emplace();
    // Once the originals alone are too large for one file the backup is refused; the
    // rest are still verified (an altered original is the more important message) but
    // no longer held in memory.
    std::uintmax_t encoded = 0;
    bool tooLarge = false;
    for (const auto& receipt : library_.receipts) {
        const fs::path path = originalURL(receipt);
        if (tooLarge) {
            // From here on originals are hashed in pieces, so checking the remainder needs no
            // whole file in memory.
            if (CompanionFiles::digest(path).sha256 != receipt.hash)
                throw CompanionError::invalid("An original failed its integrity check. Backup not created.");
            continue;
        }
        std::string bytes = CompanionFiles::read(path);
        if (CompanionValue::hash(bytes) != receipt.hash)
            throw CompanionError::invalid("An original failed its integrity check. Backup not created.");
        encoded += encodedSize(bytes.size());
        if (encoded > largestBackup) {
            tooLarge = true;
            record.originals.clear();
            continue;
        }
        record.originals.insert_or_assign(receipt.fileKey(), BinaryData(std::move(bytes)));
    }
    // A receipt without a draft file is normal and is skipped. Drafts add to the same total as the
    // originals and can therefore tip the backup over the bound by themselves.
    for (const auto& receipt : library_.receipts) {
        const fs::path path = draftFile(receipt.id);
        if (!CompanionFiles::exists(path)) continue;
        std::string bytes = CompanionFiles::read(path);
        encoded += encodedSize(bytes.size());
        if (encoded > largestBackup) tooLarge = true;
        if (!tooLarge) record.drafts->insert_or_assign(path.filename().string(), BinaryData(std::move(bytes)));
    }
    if (tooLarge) throw CompanionError::invalid(tooLargeForBackup);
    const std::string text = encodeJsonText(record);
    // The running total covers only the Base64 payloads. Originals of 150,000,000 bytes in one
    // file come to exactly 200,000,000 and pass it, but the quotes, keys and library records
    // around them push the text over.
    if (text.size() > largestBackup) throw CompanionError::invalid(tooLargeForBackup);
    CompanionFiles::writeAtomically(file, text);
}

// Every check on the decoded backup comes before the first write, so a refused backup leaves the
// library's files untouched.
void CompanionVault::restore(const fs::path& file) {
    std::lock_guard lock(serial_);
    requireOpen();
    if (!library_.receipts.empty() || library_.snapshot)
        throw CompanionError::invalid(
            "Restore is available only in an empty local library, to avoid overwriting newer records.");
    const auto recorded = CompanionFiles::size(file);
    if (recorded && *recorded > largestBackup) throw CompanionError::invalid(tooLargeForRestore);
    // A file without a recorded size is read only up to the same bound.
    auto bytes = CompanionFiles::readAtMost(file, largestBackup);
    if (!bytes) throw CompanionError::invalid(tooLargeForRestore);
    MobileBackup backup = decodeJson<MobileBackup>(std::string_view(*bytes));
    // Frees the JSON text, up to 200,000,000 bytes, before the originals are hashed; the decoded
    // record holds its own bytes.
    bytes.reset();

    std::unordered_set<UUID> ids;
    bool unique = true;
    // The insert stands left of && so that it runs for every receipt; once a repeated id makes the
    // flag false, it stays false.
    for (const auto& receipt : backup.library.receipts) unique = ids.insert(receipt.id).second && unique;
    if (backup.schema != MobileBackup::currentSchema || backup.library.schema != MobileLibrary::currentSchema || !unique)
        throw CompanionError::invalid("Unsupported backup.");

    for (const auto& receipt : backup.library.receipts) {
        const auto original = backup.originals.find(receipt.fileKey());
        if (original == backup.originals.end() || original->second.size() > CompanionHandoff::largestOriginal ||
            CompanionValue::hash(original->second.view()) != receipt.hash)
            throw CompanionError::invalid("Backup is incomplete or damaged. Nothing has been restored.");
        if (!isReceiptOriginalExtension(pathExtension(receipt.filename)))
            throw CompanionError::invalid("Unsupported original in backup.");
    }
    // Draft names are compared with the names made from the backup's own receipt ids;
    // the file written is always the made name, never a text from the backup.
    std::unordered_set<std::string> draftNames;
    for (const auto& receipt : backup.library.receipts) draftNames.insert(draftFile(receipt.id).filename().string());
    if (backup.drafts)
        for (const auto& [name, draft] : *backup.drafts)
            if (!draftNames.count(name) || draft.size() > largestDraft)
                throw CompanionError::invalid("Invalid draft in backup.");

    fs::create_directories(originalsFolder());
    // The lookup is dereferenced without a test because the checking loop above has already found
    // an original for each receipt.
    for (const auto& receipt : backup.library.receipts)
        CompanionFiles::writeAtomically(originalURL(receipt), backup.originals.find(receipt.fileKey())->second.view());
    if (backup.drafts)
        for (const auto& receipt : backup.library.receipts) {
            const fs::path path = draftFile(receipt.id);
            const auto draft = backup.drafts->find(path.filename().string());
            if (draft != backup.drafts->end()) CompanionFiles::writeAtomically(path, draft->second.view());
        }
    // Must stay last: it moves the receipts the loops above still read, and an exception from any
    // write leaves before the library is replaced.
    commit(std::move(backup.library));
}

}  // namespace wexlet
