// Opening a library folder: seeding, upgrades, the active workspace, the read-only start-up
// read, the folder's permissions and the published state's observers.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "StoreTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// A test either lets open() make a new library or first lays down rows with writeLibrary or
// writeRow. It then compares what the store publishes through data() with what rows() finds in the
// database. The folder root() does not exist until a test or a store creates it.
class StoreOpening : public LibraryTest {
protected:
    // A library on disk made of the given records and the metadata of `library`.
    void writeLibrary(const AppData& library) {
        // Each record becomes a row keyed by its id. Only tags and filters are written this way;
        // records of other kinds in `library` are left out.
        for (const Tag& tag : library.tags) writeRow(tag.id.text(), "tag", jsonText(tag));
        for (const SavedFilter& filter : library.filters) writeRow(filter.id.text(), "filter", jsonText(filter));
        // A fresh AppData holding just the workspaces and the workflow, so the metadata row does
        // not repeat the tags and filters that have rows of their own.
        AppData metadata;
        metadata.workspaces = library.workspaces;
        metadata.workflow = library.workflow;
        writeRow("metadata", "metadata", jsonText(metadata));
    }
    static Tag tagNamed(const std::string& name) {
        Tag tag;
        tag.name = name;
        return tag;
    }
    static WorkspaceDefinition workspaceNamed(const std::string& name) {
        WorkspaceDefinition w;
        w.name = name;
        return w;
    }
};

// The mask keeps the permission bits and drops the file type: a regular file's 0100600 becomes
// 0600. If stat fails, `info` stays zeroed and the result is 0, which matches none of the modes
// the tests expect.
unsigned mode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST_F(StoreOpening, AnEmptyFolderBecomesASeededLibrary) {
    auto store = open();
    ASSERT_TRUE(std::filesystem::exists(root() / "Lorrimax.store"));
    const AppData& data = store->data();
    ASSERT_EQ(data.tags.size(), 3u);
    const char* names[] = {"Personal", "Business", "Tax"};
    // The year in which the current financial year begins. If it is 2024, the seeded workspaces
    // run from 2024-07-01 to 2025-06-30.
    const int year = Day::fy(Date::now());
    ASSERT_TRUE(data.workspaces);
    ASSERT_EQ(data.workspaces->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(data.tags[i].name, names[i]);
        EXPECT_EQ(data.tags[i].color, "blue");
        EXPECT_EQ(data.tags[i].icon, "tag");
        EXPECT_TRUE(data.tags[i].pinned);
        EXPECT_EQ(data.tags[i].order, static_cast<std::int64_t>(i));

        const WorkspaceDefinition& w = (*data.workspaces)[i];
        WorkspaceDefinition expected;
        // The id is made on seeding and cannot be known beforehand, so it is copied over. The
        // comparison as JSON then covers the other encoded fields, including those `expected`
        // leaves at their defaults.
        expected.id = w.id;
        expected.name = names[i];
        expected.tags = {names[i]};
        expected.from = std::to_string(year) + "-07-01";
        expected.to = std::to_string(year + 1) + "-06-30";
        expected.includeTaxTools = false;
        EXPECT_EQ(jsonText(w), jsonText(expected));
    }
    ASSERT_TRUE(data.workflow);
    EXPECT_EQ(jsonText(*data.workflow), jsonText(WorkflowData()));
    // Index 2 is "Tax", which is preferred over the first workspace.
    EXPECT_EQ(store->activeWorkspaceID(), (*data.workspaces)[2].id);

    // Three tag rows and the metadata row; opened again it is not seeded a second time.
    const auto stored = kinds(rows());
    EXPECT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.at("metadata"), "metadata");
    // Encoded before the store is closed, because `data` refers to the store's own state and
    // dangles after the reset.
    const std::string opened = encodeJsonText(data);
    store.reset();
    EXPECT_EQ(encodeJsonText(reopen()->data()), opened);
    EXPECT_EQ(open()->data().tags.size(), 3u);
}

TEST_F(StoreOpening, TheLibraryIsReadableByItsOwnerOnly) {
    auto store = open();
    ASSERT_TRUE(store->perform("Delete nothing", [](AppData&) {}));  // writes a recovery point
    // Creates the "Sources" folder and a file in it, so that the permission checks below have an
    // original to look at.
    store->storeOriginal("a,b", "statement.csv", UUID::random(), "Sources");
    EXPECT_EQ(mode(root()), 0700u);
    EXPECT_EQ(mode(root() / "Recovery"), 0700u);
    EXPECT_EQ(mode(root() / "Sources"), 0700u);
    // Walks the library while the store is still open, so SQLite's companion files are checked
    // along with the database and the originals.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(mode(entry.path()), 0600u);
    }
    // Proves that the loop had a write-ahead log to check; SQLite normally removes that file when
    // the last connection closes.
    EXPECT_TRUE(std::filesystem::exists(root() / "Lorrimax.store-wal"));
}

TEST_F(StoreOpening, TheFirstWorkspacesFollowThePreference) {
    struct Case {
        const char* preference;
        std::vector<std::string> taxTags;
    };
    // Only the first preference is usable: an object whose value is a list of tag names. Text that
    // is not JSON, an array at the top level and a plain string in place of the list all fall back
    // to the workspace's own name.
    const Case cases[] = {
        {R"({"Tax":["Tax","Business"]})", {"Tax", "Business"}},
        {"not JSON", {"Tax"}},
        {"[1,2]", {"Tax"}},
        {R"({"Tax":"Business"})", {"Tax"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference);
        // The preference matters only when the first workspaces are made, so the library of the
        // previous case has to go. Its store was closed at the end of that pass.
        std::filesystem::remove_all(root());
        preferences->setText("workspaceIncludedTags", c.preference);
        auto store = open();
        const auto& workspaces = *store->data().workspaces;
        EXPECT_EQ(workspaces[0].tags, std::vector<std::string>{"Personal"});
        EXPECT_EQ(workspaces[1].tags, std::vector<std::string>{"Business"});
        EXPECT_EQ(workspaces[2].tags, c.taxTags);
    }
}

TEST_F(StoreOpening, TheActiveWorkspaceIsTaxElseTheFirst) {
    struct Case {
        std::optional<std::vector<std::string>> workspaces;
        std::optional<std::size_t> active;
    };
    // With two workspaces named "Tax" the first of them wins, index 1. The match is
    // case-sensitive, so "tax" does not count and index 0 is used. With no workspaces there is no
    // active one.
    const Case cases[] = {
        {std::vector<std::string>{"Everyday", "Tax", "Tax"}, 1},
        {std::vector<std::string>{"Everyday", "tax"}, 0},
        {std::vector<std::string>{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root());
        AppData library;
        library.tags.push_back(tagNamed("Tax"));
        // An empty list is not the same as an absent one: opening fills in absent workspaces but
        // keeps an empty list as it is.
        library.workspaces = RecordList<WorkspaceDefinition>{};
        for (const auto& name : *c.workspaces) library.workspaces->push_back(workspaceNamed(name));
        writeLibrary(library);
        auto store = open();
        ASSERT_EQ(store->data().workspaces->size(), c.workspaces->size());  // an empty list stays empty
        if (c.active)
            EXPECT_EQ(store->activeWorkspaceID(), (*store->data().workspaces)[*c.active].id);
        else
            EXPECT_FALSE(store->activeWorkspaceID());
    }
}

TEST_F(StoreOpening, ALibraryWithRowsButNoTagsIsNotSeeded) {
    // One row is enough for the library not to count as new, so the three standard tags are not
    // added. The metadata names no workspaces, and without tags the list comes out present but
    // empty.
    writeRow("metadata", "metadata", jsonText(AppData()));
    auto store = open();
    EXPECT_TRUE(store->data().tags.empty());
    ASSERT_TRUE(store->data().workspaces);
    EXPECT_TRUE(store->data().workspaces->empty());
    EXPECT_FALSE(store->activeWorkspaceID());
    ASSERT_TRUE(store->data().workflow);
}

// The demo year is fixed, whereas the workspaces of a normal new library follow today's date.
TEST_F(StoreOpening, ADemoLibraryWithoutWorkspacesGetsTheDemoYear) {
    AppData library;
    // A library without tags gets no workspaces, so one tag is needed for there to be a first
    // workspace to look at. `workspaces` is left absent on purpose.
    library.tags.push_back(tagNamed("Everyday"));
    writeLibrary(library);
    auto store = open(true);
    const auto& w = (*store->data().workspaces)[0];
    EXPECT_EQ(w.from, "2024-07-01");
    EXPECT_EQ(w.to, "2025-06-30");
}

TEST_F(StoreOpening, OldReviewFilterNamesAreRenamedInMemoryOnly) {
    AppData library;
    SavedFilter reviewed, unreviewed;
    reviewed.filter.review = "Reviewed";
    unreviewed.filter.review = "Unreviewed";
    library.filters = RecordList<SavedFilter>{reviewed, unreviewed};
    writeLibrary(library);

    auto store = open();
    EXPECT_EQ(store->data().filters[0].filter.review, "Tagged");
    EXPECT_EQ(store->data().filters[1].filter.review, "Untagged");
    // The row is read straight from the database: opening changed the name in the published data
    // but did not write it back.
    EXPECT_EQ(decodeJson<SavedFilter>(std::string_view(rows().at(reviewed.id.text()).payload)).filter.review, "Reviewed");

    // Editing the first filter rewrites its whole row, and the new review name is saved along with
    // it. The second filter is not edited, so its row keeps the old name; libraries on disk can
    // therefore hold both forms at once.
    ASSERT_TRUE(store->perform("Rename filter", [](AppData& d) { d.filters.edit(0).name = "Done"; }));
    EXPECT_EQ(decodeJson<SavedFilter>(std::string_view(rows().at(reviewed.id.text()).payload)).filter.review, "Tagged");
    EXPECT_EQ(decodeJson<SavedFilter>(std::string_view(rows().at(unreviewed.id.text()).payload)).filter.review, "Unreviewed");
}

TEST_F(StoreOpening, TheStartUpReadNeverCreatesAnything) {
    // Three states are tried in turn: no folder, an empty folder, and a library with records. The
    // first two give no library and must leave the disk as it was.
    EXPECT_FALSE(Store::prepareOpen(root()));
    EXPECT_FALSE(std::filesystem::exists(root()));
    std::filesystem::create_directories(root());
    EXPECT_FALSE(Store::prepareOpen(root()));
    EXPECT_TRUE(std::filesystem::is_empty(root()));

    {
        // The inner scope closes the store before the rows and files are recorded, so its closing
        // cannot change the counts compared below.
        auto store = open();
        ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
        // Read while the window's Store has the database open.
        EXPECT_EQ(encodeJsonText(*Store::prepareOpen(root())), encodeJsonText(store->data()));
    }
    const auto before = rows();
    const auto filesBefore = std::distance(std::filesystem::directory_iterator(root()), {});
    const auto library = Store::prepareOpen(root());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->transactions.size(), 1u);
    EXPECT_TRUE(touched(before, rows()).empty());
    // The file count would reveal a journal or another companion file left behind by the read,
    // which the comparison of rows cannot show.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root()), {}), filesBefore);
}

TEST_F(StoreOpening, TheStartUpReadAfterAKilledWriteFindsTheLastSavedLibrary) {
    // What a writer killed part-way through a journalled write leaves: the database file with
    // some of the transaction's pages already written and the journal that undoes them.
    const auto writerFolder = root().parent_path() / "writer";
    // The writer works in a folder of its own, so that its later clean-up does not touch the
    // copies placed in root().
    std::filesystem::create_directories(writerFolder);
    std::filesystem::create_directories(root());
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((writerFolder / "Lorrimax.store").c_str(), &writer), SQLITE_OK);
    const auto run = [&](const char* sql) { ASSERT_EQ(sqlite3_exec(writer, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
    run("PRAGMA cache_size = 1");  // the transaction's pages spill into the file before it commits
    // Committed before BEGIN, so the table survives the rollback and only the rows are undone.
    run("CREATE TABLE StoredRecord (key TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, payload BLOB NOT NULL, "
        "modifiedAt REAL NOT NULL)");
    run("BEGIN");
    // 300 rows of 3000 random bytes make about 900,000 bytes, far more than a cache of one page
    // can hold, so pages reach the file while the transaction is still open.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO StoredRecord SELECT 'row' || i, 'unfinished', randomblob(3000), 0 FROM n");
    // Both files must be copied while the transaction is open: closing the connection rolls it
    // back and removes the journal.
    for (const char* name : {"Lorrimax.store", "Lorrimax.store-journal"})
        std::filesystem::copy_file(writerFolder / name, root() / name);
    sqlite3_close(writer);
    // SQLite does not roll back from an empty journal, so without content there would be nothing
    // for the start-up read to recover.
    ASSERT_GT(std::filesystem::file_size(root() / "Lorrimax.store-journal"), 0u);

    // Opening the copy has to play the journal back first. What remains is the committed, empty
    // table, so the read gives a library without records, the journal is gone and none of the
    // "unfinished" rows are left.
    const auto library = Store::prepareOpen(root());
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->transactions.empty());
    EXPECT_FALSE(std::filesystem::exists(root() / "Lorrimax.store-journal"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(StoreOpening, AFailedOpeningKeepsTheSavesMadeBeforeIt) {
    // The second save of a new library (its first workspaces) rewrites the metadata row.
    std::filesystem::create_directories(root());
    {
        // Opening the database here creates the StoredRecord table the trigger is attached to. It
        // adds no rows, so the library still counts as new and is seeded.
        LibraryDatabase database(root() / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
        // The trigger refuses updates of the metadata row but lets inserts through. The first
        // save, which inserts the tags and the metadata, succeeds; the second, which updates the
        // metadata, is aborted, and the trigger's text ends up in the error message.
        database.execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON StoredRecord WHEN old.key = 'metadata' "
            "BEGIN SELECT RAISE(ABORT, 'no room left'); END");
    }
    try {
        open();
        // Reached only if open() does not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "opened";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "The library database could not be saved: no room left.");
    }
    std::vector<std::string> stored;
    for (const auto& [key, row] : rows())
        if (row.kind == "tag") stored.push_back(decodeJson<Tag>(std::string_view(row.payload)).name);
    // The rows are keyed by ids that differ from run to run, so the names are sorted before they
    // are compared.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"Business", "Personal", "Tax"}));
}

TEST_F(StoreOpening, AFileThatIsNotADatabaseFailsToOpen) {
    std::filesystem::create_directories(root());
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything opens it.
        std::ofstream(root() / "Lorrimax.store") << "This is a text file, not a library database.";
    }
    // The first pass goes through the start-up read and the second through a full opening; both
    // must report the damaged file as an AppError.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                Store::prepareOpen(root());
            else
                open();
            ADD_FAILURE() << "opened";
        } catch (const AppError& error) {
            // rfind with position 0 tests for a prefix: it gives 0 only if the message starts with
            // this text. The words after it may differ between the two ways of opening, while
            // SQLite's own reason must appear in both.
            EXPECT_EQ(std::string(error.what()).rfind("The library database could not be", 0), 0u) << error.what();
            EXPECT_NE(std::string(error.what()).find("file is not a database"), std::string::npos) << error.what();
        }
    }
}

TEST_F(StoreOpening, WithoutAFolderTheLibraryLivesInTheApplicationDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards
    // `saved` serves only to tell whether the variable was set.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    {
        Store library(false, std::nullopt, std::nullopt, preferences);
        EXPECT_EQ(library.root(), folder_ / "Lorrimax");
        Store demo(true, std::nullopt, std::nullopt, preferences);
        EXPECT_EQ(demo.root(), folder_ / "Lorrimax-Demo");
        EXPECT_TRUE(std::filesystem::exists(folder_ / "Lorrimax-Demo" / "Lorrimax.store"));
    }
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was not set is removed again rather than set to an empty text.
    if (saved)
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(StoreOpening, ObserversHearEveryPublishedChange) {
    auto store = open();
    std::vector<StoreProperty> heard;
    std::vector<std::string> noticesSeen;
    // The observer reads the store during the call, so `noticesSeen` records what was already
    // visible at each announcement.
    const auto id = store->subscribe([&](StoreProperty p) {
        heard.push_back(p);
        noticesSeen.push_back(store->notice());
    });
    ASSERT_TRUE(store->perform("Add transaction", [](AppData& d) { d.transactions.push_back(transaction("A", -1, Date{7e8})); }));
    // Everything is published before anyone is told.
    EXPECT_EQ(heard, (std::vector<StoreProperty>{StoreProperty::data, StoreProperty::dataRevision,
                                                 StoreProperty::transactionRevision, StoreProperty::notice}));
    // The first announcement is for `data` and the one for `notice` comes fourth, yet the new
    // notice can already be read at the first.
    EXPECT_EQ(noticesSeen[0], "Add transaction");

    // Each setter below announces just its own property, in the order of the calls.
    heard.clear();
    store->setBusy(true);
    store->setError("Choose a file.");
    store->setActiveWorkspaceID(std::nullopt);
    store->setNotice("Exported");
    store->setLastBackupURL(root() / "Backups");
    EXPECT_EQ(heard, (std::vector<StoreProperty>{StoreProperty::busy, StoreProperty::error, StoreProperty::activeWorkspaceID,
                                                 StoreProperty::notice, StoreProperty::lastBackupURL}));
    // An AppError thrown by the change does not leave perform: it returns false, and the error is
    // the last property announced.
    EXPECT_FALSE(store->perform("Fail", [](AppData&) { throw AppError("No."); }));
    EXPECT_EQ(heard.back(), StoreProperty::error);

    store->unsubscribe(id);
    heard.clear();
    // Busy was true until here, so this is a real change that a remaining observer would have
    // heard.
    store->setBusy(false);
    EXPECT_TRUE(heard.empty());

    // An observer may leave while being told; the others are still told.
    int told = 0;
    Store::ObserverID self = 0;
    // The lambda captures `self` by reference, so it sees the id that is assigned only after
    // subscribe returns.
    self = store->subscribe([&](StoreProperty) { store->unsubscribe(self); });
    store->subscribe([&](StoreProperty) { ++told; });
    store->setBusy(true);
    store->setBusy(false);
    // The first observer leaves during setBusy(true). The second still hears that call and the
    // next one, which makes 2.
    EXPECT_EQ(told, 2);
}

}  // namespace
