/*
 * Splits the library's transactions into parts and builds each part's duplicate index and
 * exact-line tables. Two parallel passes run one after the other: the first gives every row its
 * part, the second lets each part gather its own rows. The result is cached and made again when
 * the list or the part count differs from the last call.
 */
#include "formats/LibraryDuplicates.hpp"

#include "LorrimaxCore/formats/ImportReview.hpp"
#include "model/Parallel.hpp"

namespace wexlet::library_duplicates {

std::shared_ptr<const Split> split(const RecordList<Transaction>& library, std::size_t parts) {
    static LastList<Split> last;
    return last.get(library, parts, [&] {
        Split out;
        out.parts = parts;
        out.partOf.resize(library.size());
        parallel::run(parts, [&](std::size_t p) {
            // Even ranges that do not overlap: 10 rows in 3 parts give 0-2, 3-5 and 6-9.
            for (std::size_t i = library.size() * p / parts; i < library.size() * (p + 1) / parts; ++i)
                out.partOf[i] = static_cast<std::uint32_t>(partOf(library[i], parts));
        });
        // Sized before the tasks start, so each one writes its own slot and no vector is moved
        // meanwhile.
        out.indexes.resize(parts);
        out.exact.resize(parts);
        out.exactHashes.resize(parts);
        parallel::run(parts, [&](std::size_t p) {
            RecordList<Transaction> own;
            for (std::size_t i = 0; i < library.size(); ++i)
                if (out.partOf[i] == p) own.push_back(library.pointer(i));
            out.indexes[p] = DuplicateIndex(own);
            ExactLines& exact = out.exact[p];
            exact.reserve(own.size());
            out.exactHashes[p].reserve(own.size());
            for (const auto& row : own) {
                exact[ImportReview::exactKey(row)].push_back(row.id);
                out.exactHashes[p].insert(ImportReview::exactKeyHash(row));
            }
        });
        return out;
    });
}

}  // namespace wexlet::library_duplicates
