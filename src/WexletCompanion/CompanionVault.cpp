/*
 * Keeps the phone's library: one JSON file with the receipts, tags and snapshot, plus a folder of
 * receipt originals. open must succeed before anything can be changed. Each change then takes
 * serial_, edits a copy of library_ and passes it to commit, which writes the file before
 * replacing the copy in memory. Receipt revisions tie the parts together: edits raise them, save
 * uses them to detect stale screens, and connect and prepareHandoff record which revision was
 * received or exported.
 */
#include "WexletCompanion/CompanionVault.hpp"

#include <algorithm>
#include <unordered_set>

#include "WexletCompanion/CompanionFiles.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Errors.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace fs = std::filesystem;

namespace {

constexpr const char* notOpened = "Open the library before making changes.";
constexpr const char* changedWhileOpen = "This receipt changed while it was open. Reopen it before saving.";

// Later code looks receipts up by id and takes the first hit, so a duplicate would leave one
// record out of reach.
bool hasUniqueIDs(const std::vector<MobileReceipt>& receipts) {
    std::unordered_set<UUID> seen;
    for (const auto& receipt : receipts)
        if (!seen.insert(receipt.id).second) return false;
    return true;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The pointer leads into the given library's snapshot and stays valid only while that library is
// unchanged. It is null when there is no snapshot or no such transaction.
const CompanionTransaction* snapshotTransaction(const MobileLibrary& library, const UUID& id) {
    if (!library.snapshot) return nullptr;
    for (const auto& transaction : library.snapshot->transactions)
        if (transaction.id == id) return &transaction;
    return nullptr;
}

}  // namespace

CompanionVault::CompanionVault(fs::path root) : root_(std::move(root)) {}

fs::path CompanionVault::libraryFile() const { return root_ / "Library.json"; }
fs::path CompanionVault::originalsFolder() const { return root_ / "Originals"; }
fs::path CompanionVault::draftFile(const UUID& id) const { return root_ / ("draft-" + id.text() + ".json"); }
fs::path CompanionVault::originalURL(const MobileReceipt& receipt) const { return originalsFolder() / receipt.fileKey(); }

// Returns a copy made under the lock, so the caller can use it while other threads make changes.
MobileLibrary CompanionVault::current() const {
    std::lock_guard lock(serial_);
    return library_;
}

bool CompanionVault::opened() const {
    std::lock_guard lock(serial_);
    return opened_;
}

// Takes no lock itself; callers already hold serial_.
void CompanionVault::requireOpen() const {
    if (!opened_) throw CompanionError::invalid(notOpened);
}

// Must be called with serial_ held. The write comes first: if encoding or writing throws, library_
// keeps its former state and does not run ahead of the disk.
void CompanionVault::commit(MobileLibrary library) {
    CompanionFiles::writeAtomically(libraryFile(), encodeJsonText(library));
    library_ = std::move(library);
}

MobileLibrary CompanionVault::open() {
    std::lock_guard lock(serial_);
    // Also creates the root folder when it is missing, since the originals folder lies inside it.
    fs::create_directories(originalsFolder());
    if (CompanionFiles::exists(libraryFile())) {
        // The text is a temporary that lives until the end of this statement, long enough for the
        // view to be decoded.
        MobileLibrary stored = decodeJson<MobileLibrary>(std::string_view(CompanionFiles::read(libraryFile())));
        if (stored.schema != MobileLibrary::currentSchema)
            throw CompanionError::invalid("This library needs a newer app. Your saved files are untouched.");
        if (!hasUniqueIDs(stored.receipts))
            throw CompanionError::invalid("Library contains duplicate records. Restore a verified backup.");
        // Reached only after the schema and id checks, so a refused file changes neither memory
        // nor disk.
        library_ = std::move(stored);
    } else {
        // On first use the initial library is written at once, so a later open finds a file.
        commit(library_);
    }
    opened_ = true;
    return library_;
}

// Stores a new original and returns its receipt's id. Capturing the same bytes again returns the
// existing id and writes nothing, even under another filename.
UUID CompanionVault::capture(std::string_view bytes, const std::string& filename) {
    std::lock_guard lock(serial_);
    if (!opened_) throw CompanionError::invalid("Open the library before capturing.");
    if (bytes.empty() || bytes.size() > CompanionHandoff::largestOriginal)
        throw CompanionError::invalid("Choose a receipt smaller than 50 MB.");
    if (!isReceiptOriginalExtension(pathExtension(filename))) throw CompanionError::invalid("Choose an image or PDF.");
    const std::string digest = CompanionValue::hash(bytes);
    for (const auto& receipt : library_.receipts)
        if (receipt.hash == digest) return receipt.id;
    MobileReceipt receipt(lastPathComponent(filename), digest, library_.currency);
    // The original goes to disk before the library mentions it; in the other order, a failed write
    // would leave a receipt without its file.
    CompanionFiles::writeAtomically(originalURL(receipt), bytes);
    MobileLibrary changed = library_;
    // New receipts go to the front, so the list runs from newest capture to oldest.
    changed.receipts.insert(changed.receipts.begin(), receipt);
    commit(std::move(changed));
    return receipt.id;
}

// Saves an edited copy only if the stored receipt still has the revision that copy was made from.
// If two screens open revision 3, the first save makes it 4 and the second is refused instead of
// overwriting it.
void CompanionVault::save(const MobileReceipt& edited, bool checked) {
    std::lock_guard lock(serial_);
    requireOpen();
    const auto stored = std::find_if(library_.receipts.begin(), library_.receipts.end(),
                                     [&](const MobileReceipt& r) { return r.id == edited.id; });
    if (stored == library_.receipts.end() || stored->revision != edited.revision)
        throw CompanionError::invalid(changedWhileOpen);
    if (checked) edited.validateChecked();

    MobileReceipt receipt = edited;
    receipt.review = checked ? ReceiptReview::checked : ReceiptReview::draft;
    receipt.modifiedAt = Date::now();
    receipt.revision += 1;
    std::vector<std::string> tags;
    for (const auto& typed : edited.tags) {
        // Typed names are mapped to the library's spelling first, so two variants of a known tag
        // collapse into one entry.
        std::string name = CompanionValue::tag(typed, library_.tags);
        if (!name.empty() && !contains(tags, name)) tags.push_back(std::move(name));
    }
    std::sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
    receipt.tags = tags;
    // A match must exist in the current snapshot, be unlocked and share the receipt's currency.
    // Without a snapshot, a receipt with a match cannot be saved.
    if (receipt.transactionID) {
        const CompanionTransaction* match = snapshotTransaction(library_, *receipt.transactionID);
        if (!match || match->locked || match->currency != receipt.currency)
            throw CompanionError::invalid(
                "That transaction is unavailable, locked or uses a different currency. Remove the match first.");
    }

    MobileLibrary changed = library_;
    // The iterator belongs to library_, so it is turned into an index that also fits the copy.
    changed.receipts[static_cast<std::size_t>(stored - library_.receipts.begin())] = receipt;
    for (const auto& name : receipt.tags)
        if (!contains(changed.tags, name)) changed.tags.push_back(name);
    commit(std::move(changed));
}

// Stores the result of text recognition. It returns quietly if the receipt is gone or no longer
// pending, so a late or repeated result has no effect.
void CompanionVault::extraction(const UUID& id, const std::string& merchant, const std::optional<std::string>& day,
                                std::optional<std::int64_t> amount, std::optional<std::int64_t> gst,
                                const std::string& abn, const std::string& text,
                                const std::optional<std::string>& issue) {
    std::lock_guard lock(serial_);
    requireOpen();
    const auto found = std::find_if(library_.receipts.begin(), library_.receipts.end(),
                                    [&](const MobileReceipt& r) { return r.id == id; });
    if (found == library_.receipts.end() || found->capture != CaptureState::pendingOCR) return;
    MobileLibrary changed = library_;
    MobileReceipt& receipt = changed.receipts[static_cast<std::size_t>(found - library_.receipts.begin())];
    // Recognised details never overwrite what the user has already saved.
    if (receipt.revision == 1) {
        receipt.merchant = merchant;
        receipt.day = day;
        receipt.amount = amount;
        receipt.gst = gst;
        receipt.abn = abn;
    }
    // The text, issue and capture state are stored even when the user's own details are kept
    // above.
    receipt.text = text;
    receipt.issue = issue;
    receipt.capture = issue ? CaptureState::manual : CaptureState::extracted;
    // Raising the revision makes save refuse a screen opened before this result arrived, so that
    // screen cannot overwrite it.
    receipt.revision += 1;
    commit(std::move(changed));
}

// Takes in a library snapshot. The first one may come from any library; after that, only the same
// library id is accepted. The checks come before any change, so a refused file leaves the phone as
// it was.
void CompanionVault::connect(const CompanionHandoff& handoff) {
    std::lock_guard lock(serial_);
    requireOpen();
    handoff.validated(library_.snapshot ? std::optional<UUID>(library_.snapshot->id) : std::nullopt);
    if (handoff.kind != "library" || !handoff.snapshot)
        throw CompanionError::invalid("Choose the library file exported by wexlet on your Mac.");
    const LibrarySnapshot& incoming = *handoff.snapshot;
    // Only a strictly older snapshot is refused, so importing the same file twice works.
    if (library_.snapshot && incoming.generatedAt < library_.snapshot->generatedAt)
        throw CompanionError::invalid(
            "This snapshot is older than the one on this phone. Export a fresh copy from the Mac.");

    MobileLibrary changed = library_;
    changed.snapshot = incoming;
    for (const auto& macTag : incoming.tags) {
        // Looked up in the growing list, so the phone's spelling wins and tags already on the
        // phone stay.
        std::string name = CompanionValue::tag(macTag, changed.tags);
        // A blank Mac tag name has nothing to offer on the phone.
        if (!name.empty() && !contains(changed.tags, name)) changed.tags.push_back(std::move(name));
    }
    std::unordered_set<UUID> unlocked;
    for (const auto& transaction : incoming.transactions)
        if (!transaction.locked) unlocked.insert(transaction.id);
    for (auto& receipt : changed.receipts) {
        const auto listed = incoming.receiptRevisions.find(receipt.id.text());
        // Replaced for every receipt: one the snapshot does not list loses its earlier
        // acknowledgement.
        receipt.acknowledgedRevision =
            listed == incoming.receiptRevisions.end() ? std::nullopt : std::optional<std::int64_t>(listed->second);
        // The link itself is kept and only an issue is set, leaving the user to decide about the
        // match.
        if (receipt.transactionID && !unlocked.count(*receipt.transactionID))
            receipt.issue = "Linked transaction is missing or locked on the Mac. Check the match before sending changes.";
    }
    commit(std::move(changed));
}

// Writes the chosen receipts and their originals to one file, then marks them as exported.
void CompanionVault::prepareHandoff(const std::set<UUID>& ids, const fs::path& file) {
    std::lock_guard lock(serial_);
    requireOpen();
    if (!library_.snapshot)
        throw CompanionError::invalid("Import a Mac library snapshot before preparing a handoff.");
    std::vector<const MobileReceipt*> selected;
    for (const auto& receipt : library_.receipts)
        if (ids.count(receipt.id)) selected.push_back(&receipt);
    // Fewer receipts than ids means that some id is unknown. The whole request is refused rather
    // than sending part of it.
    if (selected.empty() || selected.size() < ids.size())
        throw CompanionError::invalid("Select at least one checked receipt.");

    // Measure and verify first: a selection too large for one file is refused with the
    // same message the writer would give, without holding every original in memory.
    std::uintmax_t encodedOriginals = 0;
    for (const MobileReceipt* receipt : selected) {
        const auto size = CompanionFiles::size(originalURL(*receipt));
        // This is the length of padded base64, four characters for every three bytes begun: 3
        // bytes give 4 and 4 bytes give 8. An original whose size cannot be read adds nothing
        // here.
        if (size) encodedOriginals += (*size + 2) / 3 * 4;
    }
    if (encodedOriginals > CompanionHandoff::largestFile) {
        for (const MobileReceipt* receipt : selected) {
            // The originals are digested one at a time, so a damaged or unchecked receipt is
            // reported before the size message.
            const auto original = CompanionFiles::digest(originalURL(*receipt));
            CompanionHandoff::validateAttachment(*receipt, static_cast<std::size_t>(original.size), original.sha256);
        }
        throw CompanionError::invalid("Select fewer receipts; this handoff exceeds 200 MB.");
    }

    std::vector<ReceiptAttachment> attachments;
    attachments.reserve(selected.size());
    // The estimate covers the originals alone, so write still validates each attachment and
    // measures the finished text.
    for (const MobileReceipt* receipt : selected)
        attachments.push_back({*receipt, BinaryData(CompanionFiles::read(originalURL(*receipt)))});
    CompanionHandoff(library_.snapshot->id, std::move(attachments)).write(file);

    MobileLibrary changed = library_;
    for (auto& receipt : changed.receipts)
        if (ids.count(receipt.id)) receipt.exportedRevision = receipt.revision;
    commit(std::move(changed));
}

void CompanionVault::renameTag(const std::string& oldName, const std::string& newName) {
    std::lock_guard lock(serial_);
    requireOpen();
    std::vector<std::string> others;
    // Leaving out the old name allows a tag to change only its capitals, as from "food" to "Food".
    for (const auto& name : library_.tags)
        if (name != oldName) others.push_back(name);
    const std::string target = CompanionValue::tag(newName, others);
    const char* notUnique = "Choose a unique tag name. Merge tags on your Mac.";
    if (target.empty()) throw CompanionError::invalid(notUnique);
    const std::string targetKey = CompanionValue::tagKey(target);
    // If the new name matches another tag, target already has that tag's spelling, and this
    // refuses it because a rename must not merge two tags.
    for (const auto& name : others)
        if (CompanionValue::tagKey(name) == targetKey) throw CompanionError::invalid(notUnique);
    if (library_.snapshot && contains(library_.snapshot->tags, oldName))
        throw CompanionError::invalid(
            "Rename shared Mac tags on the Mac, then import a fresh snapshot. This keeps all desktop references "
            "consistent.");

    MobileLibrary changed = library_;
    for (auto& name : changed.tags)
        if (name == oldName) name = target;
    const Date now = Date::now();
    for (auto& receipt : changed.receipts) {
        if (!contains(receipt.tags, oldName)) continue;
        for (auto& name : receipt.tags)
            if (name == oldName) name = target;
        // Only receipts that carry the tag are raised, so those already exported show as changed
        // and need a new handoff.
        receipt.revision += 1;
        receipt.modifiedAt = now;
    }
    commit(std::move(changed));
}

void CompanionVault::addTag(const std::string& typed) {
    std::lock_guard lock(serial_);
    requireOpen();
    std::string name = CompanionValue::tag(typed, library_.tags);
    // A blank name or a known tag in any matching spelling is ignored without an error or a write.
    if (name.empty() || contains(library_.tags, name)) return;
    MobileLibrary changed = library_;
    changed.tags.push_back(std::move(name));
    commit(std::move(changed));
}

void CompanionVault::profile(const std::string& country, const std::string& currency) {
    std::lock_guard lock(serial_);
    requireOpen();
    MobileLibrary changed = library_;
    changed.country = country;
    // Applies to receipts captured from now on; existing ones keep the currency they were given.
    changed.currency = currency;
    commit(std::move(changed));
}

}  // namespace wexlet
