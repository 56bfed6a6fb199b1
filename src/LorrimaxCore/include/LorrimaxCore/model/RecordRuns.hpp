#pragma once
// How a record list shares its records with an earlier one, for work that keeps what it
// made of each record (an index, an encoding) and redoes only the records it has not seen.
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"

namespace wexlet {

// A stretch of `now` holding records of `before` in the same order, or records to read.
struct RecordRun {
    static constexpr std::size_t fresh = static_cast<std::size_t>(-1);
    std::size_t from;   // position in `now`
    std::size_t count;
    std::size_t at;     // position in `before`; `fresh` for records to read
};

// The runs of `now` against `before`; `shared` counts the records in shared runs. A shared
// run is found within a few records of where the last one ended, as a change, an insertion
// or a small deletion leaves a list; with `lookUp` a record found nowhere near is also
// looked up by identity (a large block deleted or moved).
template <class T>
std::vector<RecordRun> recordRuns(const RecordList<T>& now, const RecordList<T>& before, std::size_t& shared,
                                  bool lookUp = false) {
    std::vector<RecordRun> runs;
    shared = 0;
    std::optional<std::unordered_map<const T*, std::size_t>> positions;
    std::size_t i = 0, j = 0;
    while (i < now.size()) {
        std::size_t ahead = 0;
        while (ahead < 8 && j + ahead < before.size() && !now.sameRecord(i, before, j + ahead)) ++ahead;
        bool found = ahead < 8 && j + ahead < before.size();
        if (found) {
            j += ahead;
        } else if (lookUp && !before.empty()) {
            if (!positions) {
                positions.emplace();
                positions->reserve(before.size());
                for (std::size_t k = 0; k < before.size(); ++k) positions->try_emplace(before.pointer(k).get(), k);
            }
            const auto at = positions->find(now.pointer(i).get());
            if (at != positions->end()) {
                j = at->second;
                found = true;
            }
        }
        if (!found) {
            if (!runs.empty() && runs.back().at == RecordRun::fresh)
                ++runs.back().count;
            else
                runs.push_back(RecordRun{i, 1, RecordRun::fresh});
            ++i;
            continue;
        }
        std::size_t count = 1;
        while (i + count < now.size() && j + count < before.size() && now.sameRecord(i + count, before, j + count)) ++count;
        runs.push_back(RecordRun{i, count, j});
        shared += count;
        i += count;
        j += count;
    }
    return runs;
}

}  // namespace wexlet
