#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WexletCompanion/Base64.hpp"
#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// The records that travel between the Mac library and the companion phone application.

// An owner or financial source of the Mac library, offered on the phone for choice.
struct CompanionPerson {
    UUID id;
    std::string name;
};

// One Mac transaction as the phone may match a receipt to it.
struct CompanionTransaction {
    UUID id;
    std::string merchant;
    std::string description;
    std::string day;  // "yyyy-MM-dd"
    std::int64_t amount = 0;
    std::string currency;
    std::vector<std::string> tags;
    std::optional<UUID> ownerID;
    std::optional<UUID> sourceID;
    bool locked = false;
    std::vector<UUID> receiptIDs;
};

enum class ReceiptReview { draft, checked };
enum class CaptureState { pendingOCR, extracted, manual };

template <>
struct EnumTexts<ReceiptReview> {
    static constexpr std::array<std::pair<ReceiptReview, std::string_view>, 2> cases{{
        {ReceiptReview::draft, "draft"},
        {ReceiptReview::checked, "checked"},
    }};
};

template <>
struct EnumTexts<CaptureState> {
    static constexpr std::array<std::pair<CaptureState, std::string_view>, 3> cases{{
        {CaptureState::pendingOCR, "pendingOCR"},
        {CaptureState::extracted, "extracted"},
        {CaptureState::manual, "manual"},
    }};
};

// One receipt as the phone keeps it.
struct MobileReceipt {
    static constexpr std::int64_t largestAmount = 99'999'999'999'999;

    UUID id;
    std::string filename;
    std::string hash;
    std::string merchant;
    std::optional<std::string> day;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> gst;
    std::string currency;
    std::string abn;
    std::string invoice;
    std::string text;
    std::string notes;
    std::vector<std::string> tags;
    std::optional<UUID> ownerID;
    std::optional<UUID> sourceID;
    std::optional<UUID> transactionID;
    std::vector<UUID> rejectedMatches;
    ReceiptReview review = ReceiptReview::draft;
    CaptureState capture = CaptureState::pendingOCR;
    std::optional<std::string> issue;
    std::int64_t revision = 1;
    std::optional<std::int64_t> exportedRevision;
    std::optional<std::int64_t> acknowledgedRevision;
    Date modifiedAt;
    Date createdAt;

    MobileReceipt() = default;
    // A newly captured receipt: a new id, draft, waiting for text recognition, revision 1.
    MobileReceipt(std::string filename, std::string hash, std::string currency);

    // The name its original is stored under: the id, ".", the lower-cased extension.
    std::string fileKey() const;
    // Throws CompanionError with the first rule the receipt breaks.
    void validateChecked() const;
    // The phone's delivery status of the receipt.
    std::string handoffStatus() const;
};

// One receipt of a receipts handoff with its original file.
struct ReceiptAttachment {
    MobileReceipt receipt;
    BinaryData original;
};

// What the phone needs of the Mac library.
struct LibrarySnapshot {
    UUID id;
    std::string name;
    Date generatedAt;
    std::vector<CompanionTransaction> transactions;
    std::vector<std::string> tags;
    std::vector<CompanionPerson> owners;
    std::vector<CompanionPerson> sources;
    std::map<std::string, std::int64_t> receiptRevisions;

    LibrarySnapshot() = default;
    // Stamped with the current time.
    LibrarySnapshot(UUID id, std::string name, std::vector<CompanionTransaction> transactions,
                    std::vector<std::string> tags, std::vector<CompanionPerson> owners,
                    std::vector<CompanionPerson> sources, std::map<std::string, std::int64_t> receiptRevisions);
};

// The path extension of a file name as the exchange reads it: the text after the last
// "." of the last path component, empty when there is none (or only a leading one).
std::string pathExtension(std::string_view filename);
// The last path component of a file name or path.
std::string lastPathComponent(std::string_view filename);

template <>
struct Fields<CompanionPerson> {
    using T = CompanionPerson;
    static constexpr auto list = std::make_tuple(field("id", &T::id), field("name", &T::name));
};

template <>
struct Fields<CompanionTransaction> {
    using T = CompanionTransaction;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("merchant", &T::merchant), field("description", &T::description),
        field("day", &T::day), field("amount", &T::amount), field("currency", &T::currency), field("tags", &T::tags),
        field("ownerID", &T::ownerID), field("sourceID", &T::sourceID), field("locked", &T::locked),
        field("receiptIDs", &T::receiptIDs));
};

template <>
struct Fields<MobileReceipt> {
    using T = MobileReceipt;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("filename", &T::filename), field("hash", &T::hash), field("merchant", &T::merchant),
        field("day", &T::day), field("amount", &T::amount), field("gst", &T::gst), field("currency", &T::currency),
        field("abn", &T::abn), field("invoice", &T::invoice), field("text", &T::text), field("notes", &T::notes),
        field("tags", &T::tags), field("ownerID", &T::ownerID), field("sourceID", &T::sourceID),
        field("transactionID", &T::transactionID), field("rejectedMatches", &T::rejectedMatches),
        field("review", &T::review), field("capture", &T::capture), field("issue", &T::issue),
        field("revision", &T::revision), field("exportedRevision", &T::exportedRevision),
        field("acknowledgedRevision", &T::acknowledgedRevision), field("modifiedAt", &T::modifiedAt),
        field("createdAt", &T::createdAt));
};

template <>
struct Fields<ReceiptAttachment> {
    using T = ReceiptAttachment;
    static constexpr auto list = std::make_tuple(field("receipt", &T::receipt), field("original", &T::original));
};

template <>
struct Fields<LibrarySnapshot> {
    using T = LibrarySnapshot;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("name", &T::name), field("generatedAt", &T::generatedAt),
        field("transactions", &T::transactions), field("tags", &T::tags), field("owners", &T::owners),
        field("sources", &T::sources), field("receiptRevisions", &T::receiptRevisions));
};

inline bool operator==(const CompanionPerson& a, const CompanionPerson& b) { return valuesEqual(a, b); }
inline bool operator==(const CompanionTransaction& a, const CompanionTransaction& b) { return valuesEqual(a, b); }
inline bool operator==(const MobileReceipt& a, const MobileReceipt& b) { return valuesEqual(a, b); }
inline bool operator==(const LibrarySnapshot& a, const LibrarySnapshot& b) { return valuesEqual(a, b); }

}  // namespace wexlet
