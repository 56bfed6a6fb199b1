/*
 * Builds, checks, reads and writes handoffs, which carry either one library snapshot or a list of
 * receipts with their originals. The kind text decides which of the two a handoff must hold, and
 * validated refuses a mixture. Both directions pass through validated: read decodes the file and
 * then checks it, while write checks first and only then encodes. Refusals are raised as
 * CompanionError with text meant for the user.
 */
#include "WexletCompanion/CompanionHandoff.hpp"

#include <unordered_set>

#include "WexletCompanion/CompanionFiles.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Errors.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

constexpr const char* tooLargeToRead = "Handoff files must be smaller than 200 MB. Send fewer receipts at a time.";
constexpr const char* emptyFile = "This handoff file is empty. Prepare the handoff again and send the new file.";
constexpr const char* invalidAttachment = "A receipt attachment is invalid or its checksum does not match.";

// Stops at the first repeated key; an empty list counts as unique. The key function lets the same
// loop serve transactions, people and receipts.
template <class Items, class Key>
bool idsAreUnique(const Items& items, Key key) {
    std::unordered_set<UUID> seen;
    seen.reserve(items.size());
    for (const auto& item : items)
        if (!seen.insert(key(item)).second) return false;
    return true;
}

// A library handoff must repeat the snapshot's id as its libraryID and carry no receipts. Owners
// and sources are checked as separate lists, so an id may occur once in each.
bool validSnapshot(const CompanionHandoff& handoff) {
    if (!handoff.snapshot || handoff.snapshot->id != handoff.libraryID || !handoff.receipts.empty()) return false;
    const LibrarySnapshot& snapshot = *handoff.snapshot;
    if (!idsAreUnique(snapshot.transactions, [](const CompanionTransaction& t) { return t.id; })) return false;
    for (const auto& transaction : snapshot.transactions) {
        // Both ends are tested directly instead of taking an absolute value, which would overflow
        // for the smallest 64-bit number.
        if (transaction.amount < -MobileReceipt::largestAmount || transaction.amount > MobileReceipt::largestAmount)
            return false;
        if (!CompanionValue::date(transaction.day)) return false;
    }
    return idsAreUnique(snapshot.owners, [](const CompanionPerson& p) { return p.id; }) &&
           idsAreUnique(snapshot.sources, [](const CompanionPerson& p) { return p.id; });
}

}  // namespace

bool isReceiptOriginalExtension(std::string_view extension) {
    static constexpr std::string_view accepted[] = {"pdf", "jpg", "jpeg", "png", "heic", "heif", "tiff"};
    // Lower-casing first lets "PDF" and "Jpg" pass. The extension is expected without its dot, as
    // pathExtension returns it.
    const std::string lower = Text::lower(extension);
    for (auto e : accepted)
        if (lower == e) return true;
    return false;
}

// Taking libraryID from the snapshot itself meets the equality that validSnapshot demands.
CompanionHandoff::CompanionHandoff(LibrarySnapshot snapshot_)
    : kind("library"), libraryID(snapshot_.id), snapshot(std::move(snapshot_)) {}

CompanionHandoff::CompanionHandoff(UUID libraryID_, std::vector<ReceiptAttachment> receipts_)
    : kind("receipts"), libraryID(libraryID_), receipts(std::move(receipts_)) {}

// Takes the size and hash instead of the bytes, so a caller can check an original it has streamed
// from disk without loading it. validateChecked runs first, so a missing merchant or date is
// reported by its own message rather than the general attachment one.
void CompanionHandoff::validateAttachment(const MobileReceipt& receipt, std::size_t originalSize,
                                          const std::string& originalHash) {
    receipt.validateChecked();
    // The digest must match exactly as written: an upper-case hash is not ours.
    if (receipt.review != ReceiptReview::checked || receipt.revision < 1 || originalSize < 1 ||
        originalSize > largestOriginal || originalHash != receipt.hash ||
        !isReceiptOriginalExtension(pathExtension(receipt.filename)))
        throw CompanionError::invalid(invalidAttachment);
}

// With no expected library, a handoff from any library passes; with one, the ids must match. The
// schema is tested first because the meaning of the other fields depends on it.
void CompanionHandoff::validated(const std::optional<UUID>& expectedLibrary) const {
    if (schema != currentSchema)
        throw CompanionError::invalid("This handoff needs a newer version of wexlet. Your files have not been changed.");
    if (expectedLibrary && libraryID != *expectedLibrary)
        throw CompanionError::invalid("This file belongs to a different wexlet library. It has not been merged.");
    if (kind == "library") {
        if (!validSnapshot(*this)) throw CompanionError::invalid("The library snapshot is invalid.");
        return;
    }
    if (kind != "receipts") throw CompanionError::invalid("Unsupported handoff type.");
    // A receipt handoff needs at least one receipt, no snapshot and no receipt id twice.
    if (snapshot || receipts.empty() ||
        !idsAreUnique(receipts, [](const ReceiptAttachment& a) { return a.receipt.id; }))
        throw CompanionError::invalid("Invalid receipt handoff.");
    for (const auto& attachment : receipts) {
        const auto& original = attachment.original;
        // Hashing is skipped for a size that fails anyway.
        const bool sizeFits = !original.empty() && original.size() <= largestOriginal;
        validateAttachment(attachment.receipt, original.size(),
                           sizeFits ? CompanionValue::hash(original.view()) : std::string());
    }
}

CompanionHandoff CompanionHandoff::read(const std::filesystem::path& file) {
    const auto unreadable = [](const std::string& reason) {
        return CompanionError::invalid("This handoff file could not be read: " + reason + ".");
    };
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) throw unreadable(error.message());
    if (std::filesystem::is_directory(status)) throw unreadable(std::make_error_code(std::errc::is_a_directory).message());
    if (!std::filesystem::is_regular_file(status)) throw unreadable("it is not a file");
    // The recorded size refuses empty and oversized files before any content is loaded.
    const auto recorded = CompanionFiles::size(file);
    if (!recorded) throw unreadable("its size is not known");
    if (*recorded == 0) throw CompanionError::invalid(emptyFile);
    if (*recorded > largestFile) throw CompanionError::invalid(tooLargeToRead);
    std::optional<std::string> bytes;
    try {
        // The limit is applied again while reading, because the file can grow after its size was
        // taken. The empty check below likewise covers a file that has shrunk.
        bytes = CompanionFiles::readAtMost(file, largestFile);
    } catch (const std::filesystem::filesystem_error& failure) {
        throw unreadable(failure.code().message());
    }
    if (!bytes) throw CompanionError::invalid(tooLargeToRead);
    if (bytes->empty()) throw CompanionError::invalid(emptyFile);
    CompanionHandoff handoff = decodeJson<CompanionHandoff>(std::string_view(*bytes));
    // Frees the JSON text before validation, which no longer needs it, so a large file is not held
    // both as text and as decoded receipts.
    bytes.reset();
    // No library is expected at this point; a caller that already has one compares the ids itself
    // through validated.
    handoff.validated(std::nullopt);
    return handoff;
}

void CompanionHandoff::write(const std::filesystem::path& file) const {
    validated(std::nullopt);
    const std::string encoded = encodeJsonText(*this);
    // Only the encoded text shows the real file size, since encoding adds to the originals.
    // Throwing here leaves the destination untouched.
    if (encoded.size() > largestFile)
        throw CompanionError::invalid("Select fewer receipts; this handoff exceeds 200 MB.");
    CompanionFiles::writeAtomically(file, encoded);
}

}  // namespace wexlet
