#include "LorrimaxStore/LibraryDatabase.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "DiskWriteVfs.hpp"
#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet {

namespace {

sqlite3* db(void* handle) { return static_cast<sqlite3*>(handle); }

[[noreturn]] void fail(sqlite3* connection, const char* what) {
    std::string reason = connection ? sqlite3_errmsg(connection) : "out of memory";
    throw AppError(std::string("The library database could not be ") + what + ": " + reason + ".");
}

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* connection, const char* sql, const char* what) : connection_(connection), what_(what) {
        if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
            fail(connection, what);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    void bindText(int index, std::string_view text) {
        check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindBlob(int index, std::string_view bytes) {
        // A zero-length blob must still be a blob, not NULL.
        if (bytes.empty())
            check(sqlite3_bind_zeroblob(statement_, index, 0));
        else
            check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }
    void bindDouble(int index, double value) { check(sqlite3_bind_double(statement_, index, value)); }
    void bindInteger(int index, std::int64_t value) { check(sqlite3_bind_int64(statement_, index, value)); }

    // True while rows come; false when done.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        fail(connection_, what_);
    }
    void run() {
        while (step()) {
        }
    }
    std::string text(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
    }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    void check(int result) {
        if (result != SQLITE_OK) fail(connection_, what_);
    }
    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
    const char* what_;
};

// The database file is created by us, owner-only, so that SQLite's "-wal" and "-shm" files,
// which copy its permissions, are owner-only too.
void createPrivateFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST) return;
    throw AppError("The library database could not be created: " + std::string(std::strerror(errno)) + ".");
}

// A connection to the library's database file; throws the sentence when it cannot be opened.
sqlite3* openConnection(const std::filesystem::path& file, int flags) {
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(file.c_str(), &connection, flags | SQLITE_OPEN_NOMUTEX, diskWriteVfs()) != SQLITE_OK) {
        const std::string reason = connection ? sqlite3_errmsg(connection) : "out of memory";
        sqlite3_close(connection);
        throw AppError("The library database could not be opened: " + reason + ".");
    }
    sqlite3_extended_result_codes(connection, 1);
    // Another window or process may hold the write lock for a moment.
    sqlite3_busy_timeout(connection, 5000);
    return connection;
}

// A process killed while it wrote leaves a rollback journal to undo (a database killed while it
// was being switched to its log) or a log index to rebuild. A read-only connection may not do
// either and fails its first read; SQLite does both the next time the file is opened for
// writing, so the read-only opening has that done first. Nothing is created: the file exists.
bool needsCrashRecovery(sqlite3* connection) {
    const int code = sqlite3_extended_errcode(connection);
    return code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY || code == SQLITE_READONLY_CANTINIT;
}

void recoverAfterCrash(const std::filesystem::path& file, const char* vfs) {
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs) == SQLITE_OK) {
        sqlite3_busy_timeout(connection, 5000);
        sqlite3_exec(connection, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(connection);
}

}  // namespace

// Copies the write-ahead log back into the database file once it has grown past SQLite's
// usual threshold, on its own thread and connection: a passive checkpoint never blocks the
// writer, and a failed one is simply tried again after a later commit. Closing the writer
// checkpoints what is left.
class LibraryDatabase::Checkpointer {
public:
    static constexpr int threshold = 1000;  // pages, SQLite's own default

    explicit Checkpointer(std::filesystem::path file) : file_(std::move(file)), thread_([this] { run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    static int afterCommit(void* self, sqlite3*, const char*, int pages) {
        if (pages >= threshold) static_cast<Checkpointer*>(self)->request();
        return SQLITE_OK;
    }

private:
    void request() {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }
    void run() {
        sqlite3* connection = nullptr;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return wanted_ || stopping_; });
                if (stopping_) break;
                wanted_ = false;
            }
            if (!connection && sqlite3_open_v2(file_.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                               diskWriteVfs()) != SQLITE_OK) {
                sqlite3_close(connection);
                connection = nullptr;
                continue;
            }
            sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        sqlite3_close(connection);
    }

    std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

struct LibraryDatabase::Statements {
    std::unique_ptr<Statement> write;
    std::unique_ptr<Statement> update;
    std::unique_ptr<Statement> move;
    std::unique_ptr<Statement> remove;
    Statement payload;
    Statement between;
    Statements(sqlite3* connection, bool writable)
        : payload(connection, "SELECT payload FROM StoredRecord WHERE key = ?1", "read"),
          between(connection, "SELECT rowid FROM StoredRecord WHERE rowid > ?1 AND rowid < ?2 ORDER BY rowid", "read") {
        if (!writable) return;
        // A NULL rowid lets SQLite take the next one; an existing key keeps its row and rowid.
        write = std::make_unique<Statement>(
            connection,
            "INSERT INTO StoredRecord (rowid, key, kind, payload, modifiedAt) VALUES (?5, ?1, ?2, ?3, ?4) "
            "ON CONFLICT(key) DO UPDATE SET payload = excluded.payload, modifiedAt = excluded.modifiedAt",
            "saved");
        update = std::make_unique<Statement>(
            connection, "UPDATE StoredRecord SET payload = ?2, modifiedAt = ?3 WHERE rowid = ?1 AND key = ?4", "saved");
        move = std::make_unique<Statement>(connection, "UPDATE StoredRecord SET rowid = ?2 WHERE key = ?1", "saved");
        remove = std::make_unique<Statement>(connection, "DELETE FROM StoredRecord WHERE key = ?1", "saved");
    }
};

LibraryDatabase::LibraryDatabase(const std::filesystem::path& file, Mode mode) : file_(file) {
    const bool writable = mode == Mode::readWrite;
    if (writable) createPrivateFile(file);
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sqlite3* connection = openConnection(file, flags);
    handle_ = connection;
    try {
        if (writable) {
            execute("PRAGMA journal_mode = WAL");
            // Every accepted change must survive a power loss: sync the log at each commit.
            execute("PRAGMA synchronous = FULL");
            // Room for the key indexes of a large library, so that a big change does not spill.
            execute("PRAGMA cache_size = -65536");
            // In place of the automatic checkpoint that would run inside a commit.
            checkpointer_ = std::make_unique<Checkpointer>(file);
            sqlite3_wal_hook(connection, &Checkpointer::afterCommit, checkpointer_.get());
            execute("CREATE TABLE IF NOT EXISTS StoredRecord (key TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, "
                    "payload BLOB NOT NULL, modifiedAt REAL NOT NULL)");
            // Lets the start-up read every key and kind without reading the payloads.
            execute("CREATE INDEX IF NOT EXISTS StoredRecordKeyKind ON StoredRecord (key, kind)");
        } else {
            // A file that was created but never given its table reads as a library without rows.
            const char* probeSQL = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'StoredRecord'";
            if (sqlite3_exec(connection, probeSQL, nullptr, nullptr, nullptr) != SQLITE_OK && needsCrashRecovery(connection)) {
                sqlite3_close_v2(connection);
                handle_ = connection = nullptr;
                recoverAfterCrash(file, diskWriteVfs());
                handle_ = connection = openConnection(file, flags);
            }
            // The start-up read takes every page once: map the file instead of copying it in.
            execute("PRAGMA mmap_size = 4294967296");
            Statement probe(connection, probeSQL, "read");
            probe.step();
            hasTable_ = probe.integer(0) != 0;
        }
        if (hasTable_) statements_ = std::make_unique<Statements>(connection, writable);
    } catch (...) {
        statements_.reset();
        if (checkpointer_) sqlite3_wal_hook(connection, nullptr, nullptr);
        checkpointer_.reset();
        sqlite3_close_v2(connection);
        handle_ = nullptr;
        throw;
    }
}

LibraryDatabase::~LibraryDatabase() {
    if (inTransaction_) rollback();
    statements_.reset();
    if (handle_ && checkpointer_) sqlite3_wal_hook(db(handle_), nullptr, nullptr);
    checkpointer_.reset();
    if (handle_) sqlite3_close_v2(db(handle_));
}

void LibraryDatabase::execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db(handle_), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(db(handle_));
        sqlite3_free(message);
        throw AppError("The library database could not be used: " + reason + ".");
    }
}

std::vector<LibraryPayload> LibraryDatabase::fetchAll() const {
    std::vector<LibraryPayload> rows;
    if (!hasTable_) return rows;
    Statement fetch(db(handle_), "SELECT key, kind, payload, rowid FROM StoredRecord ORDER BY rowid", "read");
    while (fetch.step()) rows.push_back({fetch.text(0), fetch.text(1), fetch.text(2), fetch.integer(3)});
    return rows;
}

std::vector<StoredRecord> LibraryDatabase::fetchRecords() const {
    std::vector<StoredRecord> rows;
    if (!hasTable_) return rows;
    Statement fetch(db(handle_), "SELECT key, kind, payload, modifiedAt FROM StoredRecord", "read");
    while (fetch.step()) rows.push_back({fetch.text(0), fetch.text(1), fetch.text(2), Date{fetch.real(3)}});
    return rows;
}

std::vector<StoredKey> LibraryDatabase::fetchKeys() const {
    std::vector<StoredKey> rows;
    if (!hasTable_) return rows;
    Statement fetch(db(handle_), "SELECT key, kind, rowid FROM StoredRecord INDEXED BY StoredRecordKeyKind", "read");
    while (fetch.step()) rows.push_back({fetch.text(0), fetch.text(1), fetch.integer(2)});
    return rows;
}

std::int64_t LibraryDatabase::largestRowid() const {
    if (!hasTable_) return 0;
    Statement largest(db(handle_), "SELECT coalesce(max(rowid), 0) FROM StoredRecord", "read");
    largest.step();
    return largest.integer(0);
}

void LibraryDatabase::rowidsBetween(std::int64_t after, std::int64_t before,
                                    const std::function<bool(std::int64_t)>& visit) const {
    if (!hasTable_) return;
    Statement& between = statements_->between;
    between.reset();
    between.bindInteger(1, after);
    between.bindInteger(2, before);
    while (between.step())
        if (!visit(between.integer(0))) break;
    between.reset();
}

std::optional<std::string> LibraryDatabase::payload(std::string_view key) const {
    if (!hasTable_) return std::nullopt;
    Statement& select = statements_->payload;
    select.reset();
    select.bindText(1, key);
    std::optional<std::string> out;
    if (select.step()) out = select.text(0);
    select.reset();
    return out;
}

void LibraryDatabase::requireWritable() const {
    if (!statements_ || !statements_->write) throw AppError("The library database is open for reading only.");
}

void LibraryDatabase::begin() {
    requireWritable();
    execute("BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void LibraryDatabase::write(std::string_view key, std::string_view kind, std::string_view payload, Date modifiedAt,
                            std::optional<std::int64_t> rowid) {
    requireWritable();
    Statement& write = *statements_->write;
    write.reset();
    write.bindText(1, key);
    write.bindText(2, kind);
    write.bindBlob(3, payload);
    write.bindDouble(4, modifiedAt.seconds);
    if (rowid) write.bindInteger(5, *rowid);  // unbound stays NULL
    write.run();
    write.reset();
}

void LibraryDatabase::update(std::int64_t rowid, std::string_view key, std::string_view kind, std::string_view payload,
                             Date modifiedAt) {
    requireWritable();
    Statement& update = *statements_->update;
    update.reset();
    update.bindInteger(1, rowid);
    update.bindBlob(2, payload);
    update.bindDouble(3, modifiedAt.seconds);
    update.bindText(4, key);
    update.run();
    update.reset();
    if (sqlite3_changes(db(handle_)) == 0) write(key, kind, payload, modifiedAt, rowid);
}

void LibraryDatabase::move(std::string_view key, std::int64_t rowid) {
    requireWritable();
    Statement& move = *statements_->move;
    move.reset();
    move.bindText(1, key);
    move.bindInteger(2, rowid);
    move.run();
    move.reset();
}

void LibraryDatabase::remove(std::string_view key) {
    requireWritable();
    Statement& remove = *statements_->remove;
    remove.reset();
    remove.bindText(1, key);
    remove.run();
    remove.reset();
}

void LibraryDatabase::commit() {
    if (sqlite3_exec(db(handle_), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail(db(handle_), "saved");
    inTransaction_ = false;
}

void LibraryDatabase::rollback() noexcept {
    if (handle_ && !sqlite3_get_autocommit(db(handle_))) sqlite3_exec(db(handle_), "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
}

}  // namespace wexlet
