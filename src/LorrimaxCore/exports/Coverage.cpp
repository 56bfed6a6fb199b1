/*
 * Reports, account by account, which date spans the import batches cover and where they overlap or
 * leave a gap. Batches are grouped, sorted by start and walked once, each being compared with the
 * latest end seen so far before its own line is added. The opening caveat is returned even when
 * there are no batches.
 */
#include "LorrimaxCore/exports/Coverage.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::Coverage {

namespace {

// Plain text order, with the bytes deciding between canonically equal accounts, which
// stay separate groups.
struct AccountOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        const int c = Text::plainCompare(a, b);
        return c != 0 ? c < 0 : a < b;
    }
};

std::string dayText(Date date) { return Day::formatter("yyyy-MM-dd").format(date); }

// Guards the day arithmetic in report() against an infinite or NaN end.
bool formable(Date date) { return std::isfinite(date.seconds); }

}  // namespace

std::vector<std::string> report(const RecordList<ImportBatch>& batches) {
    std::vector<std::string> lines{"Coverage is inferred from transaction dates, not proof of complete statements."};
    std::map<std::string, std::vector<const ImportBatch*>, AccountOrder> groups;
    // The groups point into the caller's list, so no batch is copied.
    for (const ImportBatch& batch : batches) groups[batch.account].push_back(&batch);

    for (auto& [account, group] : groups) {
        // A batch without a start sorts as the earliest date.
        std::stable_sort(group.begin(), group.end(), [](const ImportBatch* a, const ImportBatch* b) {
            if (!a->start || !b->start) return !a->start && b->start;
            return *a->start < *b->start;
        });
        std::optional<Date> lastEnd;
        for (const ImportBatch* batch : group) {
            // A batch lacking either date gets no line and does not move lastEnd.
            if (!batch->start || !batch->end) continue;
            const Date start = *batch->start;
            const Date end = *batch->end;
            if (lastEnd) {
                // Starting on the very date the last span ended counts as overlap.
                if (start <= *lastEnd) {
                    lines.push_back(account + ": overlap at " + dayText(start));
                } else if (formable(*lastEnd)) {
                    // An end of 10 March and a start of 15 March give a gap of 11 to 14 March; a
                    // start of 11 March gives none.
                    const Date dayAfter = Calendar::addingDays(*lastEnd, 1);
                    if (dayAfter < start)
                        lines.push_back(account + ": possible gap " + dayText(dayAfter) + " – " +
                                        dayText(Calendar::addingDays(start, -1)));
                }
            }
            lines.push_back(account + ": " + dayText(start) + " – " + dayText(end) + " · " + batch->filename);
            // The later end wins, because a short batch inside a longer one must not pull coverage
            // back and produce a false gap.
            lastEnd = lastEnd ? std::max(*lastEnd, end) : end;
        }
    }
    return lines;
}

}  // namespace wexlet::Coverage
