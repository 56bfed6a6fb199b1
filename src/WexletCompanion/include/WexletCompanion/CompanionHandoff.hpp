#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "WexletCompanion/CompanionRecords.hpp"

namespace wexlet {

// The one file format of the companion exchange (".wexlet"): a "library" handoff carries
// a snapshot from the Mac to the phone, a "receipts" handoff checked receipts with their
// originals from the phone to the Mac. Everything in a file read from the other device
// is untrusted until validated() has passed.
struct CompanionHandoff {
    static constexpr std::int64_t currentSchema = 1;
    static constexpr std::uintmax_t largestFile = 200'000'000;
    static constexpr std::size_t largestOriginal = 50'000'000;

    std::int64_t schema = currentSchema;
    std::string kind;
    UUID libraryID;
    std::optional<LibrarySnapshot> snapshot;
    std::vector<ReceiptAttachment> receipts;

    CompanionHandoff() = default;
    // A library handoff of the snapshot.
    explicit CompanionHandoff(LibrarySnapshot snapshot);
    // A receipts handoff for the Mac library with that identity.
    CompanionHandoff(UUID libraryID, std::vector<ReceiptAttachment> receipts);

    // Throws CompanionError at the first failed check; with an expected identity, a
    // handoff of another Mac library is refused.
    void validated(const std::optional<UUID>& expectedLibrary) const;

    // Refuses a file of no recorded size, of 0 bytes or over 200,000,000 bytes before
    // reading it; then decodes and validates it (without an expected identity).
    static CompanionHandoff read(const std::filesystem::path& file);
    // Validates, encodes and writes atomically; a refusal writes nothing.
    void write(const std::filesystem::path& file) const;

    // The checks of one attachment, given its original's size and digest, so that a
    // caller that streams originals can make them without holding the bytes.
    static void validateAttachment(const MobileReceipt& receipt, std::size_t originalSize,
                                   const std::string& originalHash);
};

template <>
struct Fields<CompanionHandoff> {
    using T = CompanionHandoff;
    static constexpr auto list = std::make_tuple(field("schema", &T::schema), field("kind", &T::kind),
                                                 field("libraryID", &T::libraryID), field("snapshot", &T::snapshot),
                                                 field("receipts", &T::receipts));
};

// The file-name extensions a receipt original may have (compared in lower case).
bool isReceiptOriginalExtension(std::string_view extension);

}  // namespace wexlet
