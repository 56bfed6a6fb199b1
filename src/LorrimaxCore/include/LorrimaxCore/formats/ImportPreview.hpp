#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/formats/ColumnMapping.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/formats/Table.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// One statement file on its way into the library: its bytes and rows, the mapping and
// settings chosen for it, and the transactions its rows become. Never stored.
struct ImportPreview {
    UUID id = UUID::random();      // becomes the batchID of every source row
    UUID fileID = UUID::random();  // the stored copy of the file
    std::filesystem::path url;
    // The file's bytes and rows never change once read; sharing them means a copy of the
    // preview (handed to a background task, kept for undo) copies no bytes.
    std::shared_ptr<const std::string> original = std::make_shared<const std::string>();
    std::shared_ptr<const Table> rows = std::make_shared<const Table>();
    ColumnMapping mapping;
    std::optional<UUID> ownerID;
    std::optional<UUID> financialSourceID;
    std::string currency = "AUD";
    std::string dateFormat;  // empty: the fixed formats of Day::parse
    // The user chose the date format: dates that read both ways are read as chosen, without
    // the warning. A format preset for the user's country is not a choice.
    bool dateFormatConfirmed = false;
    std::string account = "Imported account";
    RecordList<Transaction> transactions;
    std::vector<std::string> warnings;
    // Sentences about the file as a whole, shown before the rejected rows: the date-order
    // warning, or why the file is refused.
    std::vector<std::string> fileWarnings;
    std::int64_t duplicateCount = 0;

    static constexpr const char* datesReadBothWays =
        "The dates in this file read as day/month or month/day; check the date format.";
    static constexpr const char* balanceRow = "Balance or total row";

    // What rebuild linked the rows against: the library list, the rows as linked, for each
    // row whether its link is a library row, and each row's hashes made while it was
    // converted (its duplicate bucket's, which splits work by bucket, and
    // ImportReview::exactKeyHash). A review of these same rows against that same list takes
    // the library's answers and the hashes from here instead of making them again.
    struct LibraryLinks {
        RecordList<Transaction> library;
        RecordList<Transaction> rows;
        std::vector<bool> toLibrary;
        std::vector<std::uint32_t> bucketHashes;
        std::vector<std::uint64_t> exactHashes;
    };
    std::shared_ptr<const LibraryLinks> libraryLinks;

    // Converts the rows from scratch: one transaction per readable row, one warning
    // "Row N: ..." per skipped row (balance and total lines among them), possible
    // duplicates (against existing and earlier rows) linked. Throws AppError for an
    // incomplete mapping, when no row converts, and for rows in currencies the library
    // cannot keep (the sentence is also the file's warning).
    void rebuild(const RecordList<Transaction>& existing);

    // The layout's name for saved mappings: the header cells joined by "|", or
    // "headerless|" and the first row's cell count.
    std::string templateKey() const;
};

}  // namespace wexlet
