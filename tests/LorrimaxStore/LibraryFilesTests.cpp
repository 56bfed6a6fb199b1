// Originals stored in the library and recovery points.
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "LorrimaxStore/LibraryJson.hpp"
#include "StoreTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// A recovery point's JSON text, checked to be stored compressed.
std::string pointText(const std::filesystem::path& file) {
    const std::string bytes = testfiles::readFile(file);
    // These two bytes open every gzip file. The text is then read through the library's own
    // reader, which unpacks it under the size limit.
    EXPECT_TRUE(bytes.starts_with("\x1f\x8b")) << file;
    return FileOperations::readLibraryDocument(file, Store::documentLimit, "too large");
}

class LibraryFiles : public LibraryTest {
protected:
    void SetUp() override { store = open(); }
    // Gives the message of an AppError, or the word accepted when nothing was thrown. Any other
    // exception passes through and fails the test, so an unexpected kind of error is not taken for
    // a refusal.
    std::string refusal(const std::function<void()>& action) {
        try {
            action();
        } catch (const AppError& error) {
            return error.what();
        }
        return "accepted";
    }
    std::unique_ptr<Store> store;
};

TEST_F(LibraryFiles, AnOriginalIsStoredUnderItsIdAndLowerCasedExtension) {
    struct Case {
        const char* filename;
        const char* extension;
    };
    // The extension is what follows the last dot of the last path part, in lower case. It is
    // dropped when it is longer than 16 characters or holds a space: abcdefghijklmnop has 16 and
    // stays, one letter more gives none. For file.pdf/../../x the last part is x, which has no
    // dot. A leading dot counts too, so .hidden gives hidden.
    const Case cases[] = {
        {"Statement.CSV", "csv"},          {"no-extension", ""},           {"archive.tar.gz", "gz"},
        {"Photo.JPEG", "jpeg"},            {"two words.p df", ""},         {"x.abcdefghijklmnop", "abcdefghijklmnop"},
        {"x.abcdefghijklmnopq", ""},       {"folder.d/plain", ""},          {"résumé.pdf", "pdf"},
        {"file.pdf/../../x", ""},          {"trailing.", ""},               {".hidden", "hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        const UUID id = UUID::random();
        const std::string path = store->storeOriginal("bytes of " + std::string(c.filename), c.filename, id, "Sources");
        // The dot is written even without an extension, so folder.d/plain is stored as the id
        // followed by a bare dot.
        EXPECT_EQ(path, "Sources/" + id.text() + "." + c.extension);
        EXPECT_EQ(testfiles::readFile(root() / path), "bytes of " + std::string(c.filename));
    }
    const UUID receipt = UUID::random();
    EXPECT_EQ(store->storeOriginal("%PDF", "r.pdf", receipt, "Receipts/2025-04"), "Receipts/2025-04/" + receipt.text() + ".pdf");
    EXPECT_TRUE(std::filesystem::is_directory(root() / "Receipts" / "2025-04"));
    EXPECT_EQ(store->storeOriginal("%PDF", "r.pdf", receipt, "Receipts/Companion"),
              "Receipts/Companion/" + receipt.text() + ".pdf");
}

TEST_F(LibraryFiles, AnOriginalIsStoredOnceAndNeverReplaced) {
    const UUID id = UUID::random();
    const std::string path = store->storeOriginal("first", "a.csv", id, "Sources");
    // The path comes from the id and the lower-cased extension, so b.CSV leads to the same file.
    // Equal bytes there count as already stored and the path is returned again, so storing can be
    // repeated without an error.
    EXPECT_EQ(store->storeOriginal("first", "b.CSV", id, "Sources"), path);
    EXPECT_EQ(refusal([&] { store->storeOriginal("second", "a.csv", id, "Sources"); }),
              "A different file is already stored as “" + path + "”. The original was not stored.");
    EXPECT_EQ(testfiles::readFile(root() / path), "first");
}

TEST_F(LibraryFiles, OriginalsStayInsideTheLibrarysOwnFolders) {
    // The folders accepted in these tests are Sources, Receipts and one level below Receipts.
    // Recovery is part of the library too but is refused, and the match is exact, so sources in
    // lower case fails.
    for (const char* folder : {"../outside", "Sources/..", "/tmp", "Backups", "Recovery", "", "Receipts/a/b",
                               "Receipts/..", "Receipts/.", "Receipts//x", "sources"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(refusal([&] { store->storeOriginal("x", "a.csv", UUID::random(), folder); }),
                  "Originals can only be stored in the library’s own folders, not in “" + std::string(folder) + "”.");
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "outside"));

    // A folder replaced by a link to elsewhere is not followed.
    const auto elsewhere = folder_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // Making the link would throw if Sources existed, so this line also shows that the refusals
    // above created no such folder.
    std::filesystem::create_directory_symlink(elsewhere, root() / "Sources");
    EXPECT_NE(refusal([&] { store->storeOriginal("x", "a.csv", UUID::random(), "Sources"); }), "accepted");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    // Nor is a link standing where the copy would go.
    std::filesystem::create_directories(root() / "Receipts");
    const UUID id = UUID::random();
    // The link points to a file that does not exist. A test for existence that follows links would
    // call the place free, and writing there would create planted.pdf outside the library. The id
    // is fixed first because it forms the link's name.
    std::filesystem::create_symlink(elsewhere / "planted.pdf", root() / "Receipts" / (id.text() + ".pdf"));
    EXPECT_NE(refusal([&] { store->storeOriginal("x", "a.pdf", id, "Receipts"); }), "accepted");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(LibraryFiles, ARecoveryPointHoldsTheLibraryBeforeTheStep) {
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const AppData before = store->data();
    ASSERT_TRUE(store->perform("Delete workspace", [](AppData& d) { d.workspaces->erase(0); }));

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "Recovery")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d+-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.json\.gz)")))
        << name;
    // The name starts with whole Unix seconds and the UUID has dashes of its own, so only the text
    // before the first dash is read.
    const double seconds = std::stod(name.substr(0, name.find('-')));
    EXPECT_NEAR(seconds, Date::now().unixSeconds(), 60);

    const AppData point = decodeJson<AppData>(std::string_view(pointText(files[0])));
    // The point carries one event more than the library had, naming the step about to run. It
    // belongs to the point alone; the loop at the end checks that the live audit list did not get
    // it.
    ASSERT_EQ(point.audit.size(), before.audit.size() + 1);
    const AuditEvent& event = point.audit.back();
    EXPECT_EQ(event.action, "Recovery point before: Delete workspace");
    EXPECT_FALSE(event.entityID);
    EXPECT_EQ(event.before, "");
    EXPECT_EQ(event.after, "");
    EXPECT_EQ(withoutAudit(point), withoutAudit(before));
    EXPECT_EQ(point.workspaces->size(), before.workspaces->size());
    for (const AuditEvent& e : store->data().audit) EXPECT_NE(e.id, event.id);
}

TEST_F(LibraryFiles, RecoveryPointsWrittenInOneSecondHaveTheirOwnNames) {
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const auto first = store->checkpoint(store->data(), "Delete tag");
    const auto second = store->checkpoint(store->data(), "Delete tag");
    EXPECT_NE(first, second);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root() / "Recovery"), {}), 2);
    // Byte for byte the library's JSON form.
    AppData expected = store->data();
    const std::string text = pointText(first);
    const AppData written = decodeJson<AppData>(std::string_view(text));
    // The event's id cannot be known beforehand, so the event is taken from the written point and
    // added to the expected library. The rest of the text must then agree without help.
    expected.audit.push_back(written.audit.back());
    EXPECT_EQ(text, LibraryJson::encode(expected));
    EXPECT_EQ(text, encodeJsonText(expected));
}

TEST_F(LibraryFiles, ARecoveryPointThatCannotBeWrittenRefusesTheStep) {
    std::ofstream(root() / "Recovery") << "a file where the folder belongs";
    const auto tags = store->data().tags.size();
    // The point is written before the step is kept, so a failure there returns false and leaves
    // the tag list as it was.
    EXPECT_FALSE(store->perform("Delete tag", [](AppData& d) { d.tags.erase(0); }));
    EXPECT_EQ(store->error(), "Could not create the folder “" + (root() / "Recovery").string() + "”: Not a directory.");
    EXPECT_EQ(store->data().tags.size(), tags);
    EXPECT_EQ(store->recoveryRevision(), 0);
}

}  // namespace

// Lists long enough to be encoded in several pieces, at and around the piece boundaries,
// must still give exactly the ordinary encoder's document.
TEST(LibraryJsonEncoding, LongListsMatchTheOrdinaryEncoder) {
    // 256 is tried with one fewer and one more; 1000 is three times 256 with 232 left over, so a
    // long list with an uneven end is covered.
    for (const std::size_t count : {std::size_t(1), std::size_t(255), std::size_t(256), std::size_t(257), std::size_t(1000)}) {
        AppData library;
        for (std::size_t i = 0; i < count; ++i) {
            AuditEvent event;
            event.action = "Event " + std::to_string(i);
            library.audit.push_back(std::move(event));
        }
        EXPECT_EQ(LibraryJson::encode(library), encodeJsonText(library)) << count << " events";
    }
}

// Texts kept from one document to the next are only ever the texts of the very records the
// next one holds: after each kind of change the document is the ordinary encoder's.
TEST(LibraryJsonEncoding, ReusedTextsFollowEveryChange) {
    AppData library;
    for (int i = 0; i < 1500; ++i) {
        Transaction t;
        t.source.description = "Row " + std::to_string(i);
        t.source.row = i;
        library.transactions.push_back(std::move(t));
    }
    Tag tag;
    tag.name = "Fuel";
    library.tags.push_back(tag);
    // One Reuse lives through all the steps. A new one for each would have nothing kept that could
    // go stale, and the test would prove little.
    LibraryJson::Reuse reuse;

    struct Step {
        const char* change;
        std::function<void(AppData&)> apply;
    };
    // The steps build on one another, so their order and numbers matter. 1500 rows become 1499,
    // 1284 after every seventh goes, 485 after the block, 488 after the insertions and 489 with
    // the repeated record; 6000 more make 6489, of which one in four, 1623, stays. That is why
    // index 1000 still exists in the edit after packing.
    const Step steps[] = {
        {"first document", [](AppData&) {}},
        {"nothing changed", [](AppData&) {}},
        {"one record edited", [](AppData& d) { d.transactions.edit(700).notes = "edited"; }},
        {"one record deleted", [](AppData& d) { d.transactions.erase(3); }},
        {"every seventh deleted",
         [](AppData& d) {
             int n = 0;
             d.transactions.erase_if([&](const Transaction&) { return n++ % 7 == 0; });
         }},
        {"a long block deleted",
         [](AppData& d) {
             int n = 0;
             // n is raised before the test and so counts from 1: records 101 to 899 go, 799 in
             // all, and both ends of the list stay.
             d.transactions.erase_if([&](const Transaction&) { return ++n > 100 && n < 900; });
         }},
        {"records inserted and appended",
         [](AppData& d) {
             Transaction t;
             t.notes = "inserted";
             d.transactions.insert(0, t);
             d.transactions.insert(50, t);
             d.transactions.push_back(t);
         }},
        {"the list reordered",
         [](AppData& d) { d.transactions.stable_sort([](const Transaction& a, const Transaction& b) { return a.source.row > b.source.row; }); }},
        {"the same record twice", [](AppData& d) { d.transactions.push_back(d.transactions.pointer(5)); }},
        {"another list changed", [](AppData& d) { d.tags.edit(0).name = "Travel"; }},
        {"a record replaced by an equal copy", [](AppData& d) { d.transactions.set(9, Transaction(d.transactions[9])); }},
        {"many long records appended",
         [](AppData& d) {
             for (int i = 0; i < 6000; ++i) {
                 Transaction t;
                 t.notes = std::string(400, 'n') + std::to_string(i);
                 d.transactions.push_back(std::move(t));
             }
         }},
        // Leaves every block of texts a quarter used: the texts kept are packed again.
        {"three of every four deleted",
         [](AppData& d) {
             int n = 0;
             d.transactions.erase_if([&](const Transaction&) { return n++ % 4 != 0; });
         }},
        {"one record edited after packing", [](AppData& d) { d.transactions.edit(1000).notes = "after packing"; }},
        {"everything deleted", [](AppData& d) { d.transactions.clear(); }},
    };
    for (const Step& step : steps) {
        step.apply(library);
        const LibraryJson::Document document = LibraryJson::encode(library, reuse);
        EXPECT_EQ(document.joined(), encodeJsonText(library)) << step.change;
        EXPECT_EQ(document.size(), document.joined().size()) << step.change;
        // Packed texts are a few pieces, not one or two for each record kept.
        if (std::string_view(step.change) == "three of every four deleted") {
            // 1623 records are kept, so under 200 pieces means at least eight records to a piece
            // on average.
            EXPECT_LT(document.pieces.size(), 200u);
        }
    }
}

// Recovery points written one after another by a store each hold their own library, the
// texts and compressed stretches kept from its warm-up at opening and from each point
// notwithstanding: deletions inside a kept stretch, and next to one.
TEST_F(LibraryFiles, EachRecoveryPointHoldsItsOwnLibrary) {
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    store->warmUp();
    ASSERT_TRUE(store->perform("Add rows", [](AppData& d) {
        for (int i = 0; i < 600; ++i) {
            Transaction t = d.transactions[0];
            t.id = UUID::random();
            t.source.row = i + 10;
            d.transactions.push_back(std::move(t));
        }
    }));
    const std::size_t deleted[] = {1, 101, 300, 301, 599};
    for (int round = 0; round < 5; ++round) {
        // Edits a different row each round, 50 to 54, so a text kept from the round before is out
        // of date when the delete below writes its point. The edit writes no point of its own, as
        // the count of one file shows.
        ASSERT_TRUE(store->perform("Edit notes", [&](AppData& d) { d.transactions.edit(static_cast<std::size_t>(50 + round)).notes = "round " + std::to_string(round); }));
        // Taken after the edit and before the delete: the point must hold the new note and still
        // have the deleted row.
        const AppData before = store->data();
        ASSERT_TRUE(store->perform("Delete transactions", [&](AppData& d) { d.transactions.erase(deleted[round]); }));
        // Each round's point is taken away, so the folder holds only this round's.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(root() / "Recovery")) files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string bytes = pointText(files[0]);
        AppData expected = before;
        expected.audit.push_back(decodeJson<AppData>(std::string_view(bytes)).audit.back());
        EXPECT_EQ(bytes, encodeJsonText(expected)) << "round " << round;
        std::filesystem::remove(files[0]);
    }
}
