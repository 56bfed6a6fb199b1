// The BAS quarter record: reading, saving, locking with a snapshot and reopening with a reason.
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Replaces the record with the same id in place, or appends it when no stored record has that id.
// A quarter handed out fresh by Store::period therefore enters the library at its first save, and
// later saves of it don't add a second copy.
void putPeriod(AppData& library, const BASPeriod& period) {
    for (std::size_t i = 0; i < library.periods.size(); ++i) {
        if (library.periods[i].id != period.id) continue;
        library.periods.set(i, period);
        return;
    }
    library.periods.push_back(period);
}

}  // namespace

// Looks in the published library for the quarter under the current business workspace, so a record
// kept under another workspace is not found. A fresh record is only returned, not stored: it stays
// out of the library until savePeriod or lock is given it.
BASPeriod Store::period(std::int64_t year, std::int64_t quarter) const {
    const std::string& business = data_.business.workspace;
    if (const auto* stored = data_.periods.find_if([&](const BASPeriod& p) {
            return p.year == year && p.quarter == quarter && p.business == business;
        }))
        return *stored;
    BASPeriod fresh;
    fresh.business = business;
    fresh.year = year;
    fresh.quarter = quarter;
    return fresh;
}

bool Store::savePeriod(const BASPeriod& period) {
    // The first flag, allowReopen, is false, so checkLockedQuarters runs on this step: a save that
    // would unlock a locked quarter or alter its snapshot is refused there.
    return perform("Update BAS review", period.id, false, true, [&](AppData& library) { putPeriod(library, period); });
}

bool Store::lock(const BASPeriod& period) {
    RecordList<Transaction> rows;
    BASFigures figures;
    try {
        // Rows, blockers and figures all come from the published library before any step starts,
        // so a refusal here leaves the library as it was.
        rows = BASService::rows(data_, period.year, period.quarter);
        const auto blockers = BASService::lockIssues(rows, data_.business, period);
        if (!blockers.empty()) {
            std::string text;
            for (const std::string& blocker : blockers) text += (text.empty() ? "" : "\n") + blocker;
            setError(text);
            return false;
        }
        figures = BASService::figures(rows);
    } catch (const std::exception& error) {
        setError(error.what());
        return false;
    }
    BASPeriod locked = period;
    locked.locked = true;
    locked.status = "Locked";
    locked.lockedAt = Date::now();
    // Profile and rows are stored beside the figures because checkLockedQuarters compares all
    // three on each later step, and finds the quarter's protected receipts through the rows.
    locked.businessProfileSnapshot = data_.business;
    locked.snapshot = figures;
    locked.snapshotRows = rows;
    return perform("Update BAS review", locked.id, false, true, [&](AppData& library) { putPeriod(library, locked); });
}

bool Store::reopen(const BASPeriod& period, const std::string& note) {
    // A reason of nothing but white space or line breaks records nothing.
    if (Text::isBlank(note)) {
        setError("Record why this quarter is being reopened.");
        return false;
    }
    const std::string action = "Reopen Q" + std::to_string(period.quarter) + ": " + note;
    // Here allowReopen is true, which skips checkLockedQuarters; with the check on, clearing the
    // locked flag would be refused.
    return perform(action, period.id, true, true, [&](AppData& library) {
        for (std::size_t i = 0; i < library.periods.size(); ++i) {
            if (library.periods[i].id != period.id) continue;
            AuditEvent archived;
            archived.entityID = period.id;
            archived.action = "Archived BAS snapshot";
            // Must be encoded before the edit below, so that the audit event keeps the quarter as
            // it stood while locked.
            archived.before = jsonText(library.periods[i]);
            archived.after = note;
            library.audit.push_back(std::move(archived));
            BASPeriod& stored = library.periods.edit(i);
            stored.locked = false;
            stored.status = "In Progress";
            // Earlier notes are kept and the reason goes on a new line: "A" reopened with "B"
            // becomes "A", a line break, then "B".
            stored.note += "\n" + note;
            return;
        }
    });
}

}  // namespace wexlet
