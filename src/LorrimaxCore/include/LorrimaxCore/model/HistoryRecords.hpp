/*
 * Records where imported rows came from and what was changed, as two independent value types. Both
 * take a random id and the current time when constructed, so code restoring a stored record must
 * overwrite those values. Their Fields lists name the members for generic code, and == goes
 * through valuesEqual.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// One imported statement file.
struct ImportBatch {
    UUID id = UUID::random();
    std::string filename;
    // Unlike id, this gets no random value here, so whoever builds the batch has to set it.
    UUID fileID;
    std::string storedPath;
    std::string sha256;
    std::string account;
    // Either end of the period can be absent on its own; check each before use.
    std::optional<Date> start;
    std::optional<Date> end;
    std::int64_t count = 0;
    std::vector<std::string> warnings;
    Date importedAt = Date::now();
};

// One entry of the audit trail.
struct AuditEvent {
    UUID id = UUID::random();
    Date date = Date::now();
    // Optional, so an event can stand without pointing at a record.
    std::optional<UUID> entityID;
    std::string action;
    std::string before;
    std::string after;
};

template <>
struct Fields<ImportBatch> {
    using T = ImportBatch;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("filename", &T::filename), field("fileID", &T::fileID),
        field("storedPath", &T::storedPath), field("sha256", &T::sha256), field("account", &T::account),
        field("start", &T::start), field("end", &T::end), field("count", &T::count), field("warnings", &T::warnings),
        field("importedAt", &T::importedAt));
};
WEXLET_COMPILED_CODEC(ImportBatch)
template <>
struct Fields<AuditEvent> {
    using T = AuditEvent;
    static constexpr auto list =
        std::make_tuple(field("id", &T::id), field("date", &T::date), field("entityID", &T::entityID),
                        field("action", &T::action), field("before", &T::before), field("after", &T::after));
};
WEXLET_COMPILED_CODEC(AuditEvent)

inline bool operator==(const ImportBatch& a, const ImportBatch& b) { return valuesEqual(a, b); }
inline bool operator==(const AuditEvent& a, const AuditEvent& b) { return valuesEqual(a, b); }

}  // namespace wexlet
