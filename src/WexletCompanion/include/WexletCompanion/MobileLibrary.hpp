#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WexletCompanion/Base64.hpp"
#include "WexletCompanion/CompanionRecords.hpp"

namespace wexlet {

// The phone's library record, stored as "Library.json" in the vault folder.
struct MobileLibrary {
    static constexpr std::int64_t currentSchema = 1;

    std::int64_t schema = currentSchema;
    UUID id = UUID::random();
    std::vector<MobileReceipt> receipts;  // most recent capture first
    std::vector<std::string> tags{"Personal", "Tax", "Business", "Mixed", "Review"};
    std::optional<LibrarySnapshot> snapshot;
    std::string country = "Australia";
    std::string currency = "AUD";
};

// A whole phone library in one file: the record, every receipt's original under its
// file key and the receipts' draft files under their names.
struct MobileBackup {
    static constexpr std::int64_t currentSchema = 1;

    std::int64_t schema = currentSchema;
    MobileLibrary library;
    std::map<std::string, BinaryData> originals;
    std::optional<std::map<std::string, BinaryData>> drafts;
};

template <>
struct Fields<MobileLibrary> {
    using T = MobileLibrary;
    static constexpr auto list =
        std::make_tuple(field("schema", &T::schema), field("id", &T::id), field("receipts", &T::receipts),
                        field("tags", &T::tags), field("snapshot", &T::snapshot), field("country", &T::country),
                        field("currency", &T::currency));
};

template <>
struct Fields<MobileBackup> {
    using T = MobileBackup;
    static constexpr auto list = std::make_tuple(field("schema", &T::schema), field("library", &T::library),
                                                 field("originals", &T::originals), field("drafts", &T::drafts));
};

inline bool operator==(const MobileLibrary& a, const MobileLibrary& b) { return valuesEqual(a, b); }

}  // namespace wexlet
