#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WexletCompanion/Date.hpp"

namespace wexlet {

// One row of the library database: one entity of the library, or the "metadata" row.
struct StoredRecord {
    std::string key;      // the entity's id as upper-case UUID text, or "metadata"
    std::string kind;     // "transaction", "tag", ..., "metadata"
    std::string payload;  // UTF-8 JSON of the entity
    Date modifiedAt;      // when the row was created or its payload last replaced
};

// A row's key, kind and payload copied out of the database, so that decoding can run on
// any thread.
struct LibraryPayload {
    std::string key;
    std::string kind;
    std::string payload;
    std::int64_t rowid = 0;
};

// A row's identity without its payload. Rows are read in rowid order, so each list keeps its
// order through the rowids its records are given.
struct StoredKey {
    std::string key;
    std::string kind;
    std::int64_t rowid = 0;
};

// The library's SQLite database file: one table "StoredRecord" (key unique, kind, payload,
// modifiedAt) in WAL journal mode. Every statement binds its values. One object is one
// connection and belongs to the thread that uses it. Failures throw AppError with a
// sentence that carries SQLite's own description.
//
// A writable database copies its log back into the file on a worker thread of its own
// (with its own connection), so that a large change does not also pay for that copy.
class LibraryDatabase {
public:
    enum class Mode {
        readWrite,  // creates the file (owner-only) and the table when missing
        readOnly,   // never creates anything or changes a record; after a crash it first lets
                    // SQLite finish the interrupted write (undo its journal, rebuild the log index)
    };

    LibraryDatabase(const std::filesystem::path& file, Mode mode);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Every row, in rowid order.
    std::vector<LibraryPayload> fetchAll() const;
    // Every row with its time stamp, for inspection.
    std::vector<StoredRecord> fetchRecords() const;
    // The key, kind and rowid of every row.
    std::vector<StoredKey> fetchKeys() const;
    // The largest rowid in use, 0 for an empty table.
    std::int64_t largestRowid() const;
    // The rowids in use strictly between two, ascending, handed one by one to `visit` until it
    // returns false.
    void rowidsBetween(std::int64_t after, std::int64_t before, const std::function<bool(std::int64_t)>& visit) const;
    // The payload of one row, nothing when there is no such row.
    std::optional<std::string> payload(std::string_view key) const;

    // One write transaction: everything between begin() and commit() lands together or not at
    // all. A write whose key exists replaces payload and modifiedAt and keeps the stored kind.
    void begin();
    // A new row takes `rowid` when one is given, else the next after the largest.
    void write(std::string_view key, std::string_view kind, std::string_view payload, Date modifiedAt,
               std::optional<std::int64_t> rowid = std::nullopt);
    // Replaces payload and modifiedAt of the existing row of `key`, found by its `rowid` with no
    // key lookup; a row missing there (the file changed behind the caller) is written anew at it.
    void update(std::int64_t rowid, std::string_view key, std::string_view kind, std::string_view payload, Date modifiedAt);
    // Gives an existing row another rowid, which must be free.
    void move(std::string_view key, std::int64_t rowid);
    void remove(std::string_view key);
    void commit();
    // Never throws; safe to call when no transaction is open.
    void rollback() noexcept;

    // Runs SQL text that carries no outside values (schema work, and tests that set up faults).
    void execute(const std::string& sql);

private:
    struct Statements;
    class Checkpointer;
    void requireWritable() const;
    std::filesystem::path file_;
    void* handle_ = nullptr;  // sqlite3*
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<Checkpointer> checkpointer_;
    bool inTransaction_ = false;
    bool hasTable_ = true;
};

}  // namespace wexlet
