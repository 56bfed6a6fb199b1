// The synthetic demo library: its records, its statement files and its receipt pages.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/planning/PlanningEngine.hpp"
#include "LorrimaxStore/DemoLibrary.hpp"
#include "StoreTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// The exit status is dropped, so callers judge a command by its output alone.
std::string run(const std::string& command) {
    int status = 0;
    return testfiles::run(command, status);
}

// The library with identifiers numbered in order of appearance and time stamps set aside.
std::string comparable(const AppData& library) {
    AppData copy = library;
    const Date zero{0};
    // Time stamps differ between two builds of the same library. They are set to one value in the
    // copy, and the caller's library stays untouched.
    copy.transactions.modify_if([](const Transaction&) { return true; }, [&](Transaction& t) { t.modifiedAt = zero; });
    copy.batches.modify_if([](const ImportBatch&) { return true; }, [&](ImportBatch& b) { b.importedAt = zero; });
    copy.audit.modify_if([](const AuditEvent&) { return true; }, [&](AuditEvent& e) { e.date = zero; });
    std::string text = encodeJsonText(copy);
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    // Maps each identifier to the number it got when first seen. Links survive the renumbering:
    // identifiers A, B, A become ID0, ID1, ID0, so a record pointing at the wrong target still
    // changes the text.
    std::map<std::string, std::size_t> numbers;
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), uuid), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        // For an identifier seen before, emplace changes nothing and returns the existing entry,
        // so the old number is used again. A new one gets the map's size before insertion,
        // starting at 0.
        const auto inserted = numbers.emplace(it->str(), numbers.size()).first;
        out += "ID" + std::to_string(inserted->second);
        last = (*it)[0].second;
    }
    // The loop copies only up to the last identifier, so the text after it is added here.
    out.append(last, text.cend());
    return out;
}

// The pointers lead into the given library and keep its order. They hold only while that library
// lives unchanged, so it must not be a temporary.
std::vector<const Transaction*> rowsOf(const AppData& d, const std::string& file) {
    std::vector<const Transaction*> out;
    for (const Transaction& t : d.transactions)
        if (t.source.filename == file) out.push_back(&t);
    return out;
}

TEST(DemoRecords, TheWorkflowDemoHoldsTheFixedSample) {
    const AppData d = WorkflowDemo::make();
    EXPECT_EQ(d.tags.size(), 10u);
    // The total is 13 rows of the bank statement, 4 of the sales statement and 65 + 65 + 60 + 65
    // generated ones: 17 + 255 = 272.
    EXPECT_EQ(d.transactions.size(), 272u);
    EXPECT_EQ(d.batches.size(), 6u);
    EXPECT_EQ(d.rules.size(), 1u);
    EXPECT_EQ(d.assets.size(), 1u);
    EXPECT_EQ(d.audit.size(), 1u);
    EXPECT_TRUE(d.receipts.empty());
    EXPECT_TRUE(d.merchants.empty());
    EXPECT_TRUE(d.periods.empty());
    EXPECT_TRUE(d.tools.empty());
    ASSERT_TRUE(d.workflow);
    EXPECT_EQ(d.workflow->owners.size(), 4u);
    EXPECT_EQ(d.workflow->sources.size(), 4u);
    EXPECT_EQ(d.workflow->budgets.size(), 1u);
    EXPECT_EQ(d.workflow->income.size(), 38u);
    std::map<std::int64_t, std::size_t> mappingYears;
    for (const auto& m : d.workflow->mappings) ++mappingYears[m.year];
    EXPECT_EQ(mappingYears, (std::map<std::int64_t, std::size_t>{{2024, 12}, {2025, 12}}));
    ASSERT_TRUE(d.workspaces);
    ASSERT_EQ(d.workspaces->size(), 3u);
    EXPECT_EQ((*d.workspaces)[1].tags, (std::vector<std::string>{"Tax", "Phone", "Equipment", "Travel"}));
    EXPECT_EQ((*d.workspaces)[2].order, 2);

    const char* tagNames[] = {"Everyday", "Example Studio", "Tax", "Software", "Equipment",
                              "Postage", "Travel", "Phone", "Groceries", "Packaging"};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(d.tags[i].name, tagNames[i]);
        EXPECT_EQ(d.tags[i].color, i % 2 ? "green" : "blue");
        EXPECT_EQ(d.tags[i].pinned, i < 3);
    }
    // A second build must match the first once identifiers are renumbered and time stamps
    // levelled, so nothing else in the demo may vary from one build to the next.
    EXPECT_EQ(comparable(WorkflowDemo::make()), comparable(d));
}

TEST(DemoRecords, StatementRowsBelongToTheirFiles) {
    const AppData d = WorkflowDemo::make();
    const auto bank = rowsOf(d, "Demo_CBA_2025.csv");
    ASSERT_EQ(bank.size(), 13u);
    std::set<std::int64_t> rows;
    for (const auto* t : bank) rows.insert(t->source.row);
    EXPECT_EQ(rows.size(), 12u);
    const Transaction& duplicate = d.transactions[16];
    EXPECT_EQ(duplicate.source.row, 5);
    EXPECT_EQ(duplicate.duplicateOf, d.transactions[3].id);
    EXPECT_EQ(d.transactions[3].source.description, "AUST POST");
    EXPECT_EQ(d.transactions[2].source.raw[2], "-42.35");

    // The rows of the two small statements share one batch identifier that belongs to none of the
    // listed batches. Only the generated rows carry the identifier of their own batch, while the
    // file identifier matches for both kinds.
    const UUID sampleBatch = d.transactions[0].source.batchID;
    for (const ImportBatch& batch : d.batches) {
        SCOPED_TRACE(batch.filename);
        EXPECT_NE(batch.id, sampleBatch);
        for (const auto* t : rowsOf(d, batch.filename)) {
            EXPECT_EQ(t->source.fileID, batch.fileID);
            // Calling rfind with position 0 tests whether the name starts with the word.
            EXPECT_EQ(t->source.batchID, batch.filename.rfind("Synthetic", 0) == 0 ? batch.id : sampleBatch);
        }
    }
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string file = "Synthetic-13-months-" + std::to_string(n) + ".csv";
        const auto generated = rowsOf(d, file);
        // Thirteen months with five rows each give 65. The third file lacks December 2024 and so
        // has 60, which the December count below confirms.
        const std::size_t expected = n == 3 ? 60 : 65;
        ASSERT_EQ(generated.size(), expected);
        std::size_t december = 0;
        for (std::size_t i = 0; i < generated.size(); ++i) {
            const Transaction& t = *generated[i];
            EXPECT_EQ(t.source.row, static_cast<std::int64_t>(i + 2));
            december += Day::text(t.source.date) == "2024-12-15";
            // Rows from before October 2024 arrive reviewed and tagged. Later ones are neither,
            // which leaves work to do in the demo.
            const bool early = t.source.date < Calendar::date(2024, 10, 1);
            EXPECT_EQ(t.reviewed, early);
            EXPECT_EQ(t.tags.empty(), !early);
            if (early && t.source.description == "SHELL MELBOURNE") {
                EXPECT_EQ(t.tags[1], "Petrol");
            }
        }
        EXPECT_EQ(december, n == 3 ? 0u : 5u);
        const ImportBatch& batch = *d.batches.find_if([&](const ImportBatch& b) { return b.filename == file; });
        EXPECT_EQ(batch.count, static_cast<std::int64_t>(expected));
        // The missing December lies inside the period, so all four batches have the same first and
        // last day.
        EXPECT_EQ(Day::text(*batch.start), "2024-07-15");
        EXPECT_EQ(Day::text(*batch.end), "2025-07-15");
    }
}

TEST(DemoRecords, SampleRowsBelongToTheirOwners) {
    const AppData d = WorkflowDemo::make();
    const auto& owners = d.workflow->owners;
    const auto& sources = d.workflow->sources;
    EXPECT_EQ(owners[0].name, d.workflow->setup.name);
    EXPECT_EQ(owners[3].name, "Example Studio");
    for (std::size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        // Indexes 12 to 15 are the sales rows of the fourth owner and source. Index 16 is the
        // duplicated bank row and goes back to the first owner, hence the upper bound.
        const bool business = i >= 12 && i < 16;
        EXPECT_EQ(d.transactions[i].ownerID, owners[business ? 3 : 0].id);
        EXPECT_EQ(d.transactions[i].financialSourceID, sources[business ? 3 : 0].id);
    }
    for (const auto* t : rowsOf(d, "Synthetic-13-months-4.csv")) {
        EXPECT_EQ(t->ownerID, owners[3].id);
        EXPECT_EQ(t->financialSourceID, sources[3].id);
    }
}

// The plan's detection over the demo: every generated monthly series is an item, "High" where
// no month is missing, and the ids are the same from one run to the next.
TEST(DemoRecords, MonthlySeriesAreDetectedWithStableIds) {
    const AppData d = WorkflowDemo::make();
    const auto& owners = d.workflow->owners;
    const auto& sources = d.workflow->sources;
    // Builds the identifier the engine is expected to give: owner, source, merchant in lower case,
    // currency and direction, joined by bars. One index serves for both the owner and the source.
    auto id = [&](std::size_t s, const char* merchant, const char* direction) {
        return owners[s].id.text() + "|" + sources[s].id.text() + "|" + merchant + "|AUD|" + direction;
    };
    std::map<std::string, std::pair<std::string, std::string>> expected;  // id -> frequency, confidence
    for (std::size_t s = 0; s < 4; ++s) {
        // The credit card misses a month; the sample statement adds a Telstra bill to the first account.
        const std::string confidence = s == 2 ? "Medium" : "High";
        // The fourth source receives shop settlements where the other three receive a salary.
        expected[id(s, s == 3 ? "shop settlement" : "salary example employer", "in")] = {"Monthly", confidence};
        expected[id(s, "stream subscription", "out")] = {"Monthly", confidence};
        expected[id(s, "telstra", "out")] = {"Monthly", s == 0 ? "Medium" : confidence};
        expected[id(s, "shell melbourne", "out")] = {"Monthly", confidence};
        expected[id(s, "bakers delight", "out")] = {"Monthly", confidence};
    }
    // With five series for each of the four sources, this one makes 21 expected items. Comparing
    // whole maps also catches an item that should not have been found.
    expected[id(3, "online shop", "in")] = {"Quarterly", "Medium"};

    const auto items = PlanningEngine::recurring(d.transactions);
    std::map<std::string, std::pair<std::string, std::string>> found;
    for (const auto& item : items) found[item.id] = {item.frequency(), item.confidence};
    EXPECT_EQ(found, expected);

    // Neither a second run nor the reversed order of rows may change the items, including the
    // order in which they are returned.
    EXPECT_EQ(PlanningEngine::recurring(d.transactions), items);
    std::vector<Transaction> reversed(d.transactions.begin(), d.transactions.end());
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(PlanningEngine::recurring(RecordList<Transaction>(reversed)), items);
}

// Opens a fresh demo library for each test, so no test sees the changes of another. The empty
// suite set-up hides any that the base class may have.
class DemoLibrary : public LibraryTest {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override { store = open(true); }
    std::string file(const std::string& storedPath) const { return testfiles::readFile(root() / storedPath); }
    std::unique_ptr<Store> store;
};

TEST_F(DemoLibrary, StatementFilesMatchTheirBatches) {
    const AppData& d = store->data();
    // Data rows in each file, without the header. The bank statement has 12 although the library
    // holds 13 rows for it, because the duplicate exists only as a record.
    const std::map<std::string, std::size_t> lines{
        {"Demo_CBA_2025.csv", 12},           {"Demo_Sales.csv", 4},
        {"Synthetic-13-months-1.csv", 65},   {"Synthetic-13-months-2.csv", 65},
        {"Synthetic-13-months-3.csv", 60},   {"Synthetic-13-months-4.csv", 65},
    };
    ASSERT_EQ(d.batches.size(), 6u);
    for (const ImportBatch& batch : d.batches) {
        SCOPED_TRACE(batch.filename);
        EXPECT_EQ(batch.storedPath, "Sources/" + batch.fileID.text() + ".csv");
        const std::string bytes = file(batch.storedPath);
        EXPECT_EQ(batch.sha256, digest(bytes));
        const Table rows = CSV::parse(bytes);
        // The extra row is the header.
        ASSERT_EQ(rows.size(), lines.at(batch.filename) + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Date", "Description", "Amount", "Account"}));
        // The parser removes the quotes, so the raw bytes are checked too. The quoted header takes
        // 39 characters and its line ending two, which makes 41.
        EXPECT_EQ(bytes.substr(0, 41), R"("Date","Description","Amount","Account")" "\r\n");
        // Line breaks separate the rows and do not close the last one.
        EXPECT_NE(bytes.back(), '\n');
    }
    const std::string bank = file(d.batches[0].storedPath);
    const Table rows = CSV::parse(bank);
    EXPECT_EQ(rows[1][1], "APPLE.COM/BILL");
    // Row 0 is the header, so row 4 is the fourth data row, the same one the library holds as
    // transaction 3.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"2025-03-28", "AUST POST", "-18.75", "Demo CBA"}));
    EXPECT_NE(bank.find(R"("2025-04-03","UBER TRIP","-42.35","Demo CBA")"), std::string::npos);
}

TEST_F(DemoLibrary, SixReceiptsAreDrawnAndAttached) {
    const AppData& d = store->data();
    ASSERT_EQ(d.receipts.size(), 6u);
    // Indexes of the transactions that get a receipt, in the order of the receipts: receipt 0
    // belongs to transaction 1 and receipt 3 to transaction 5.
    const std::size_t positions[] = {1, 3, 4, 5, 6, 11};
    for (std::size_t k = 0; k < 6; ++k) {
        const Transaction& t = d.transactions[positions[k]];
        const Receipt& r = d.receipts[k];
        SCOPED_TRACE(t.source.description);
        EXPECT_EQ(t.receiptIDs, std::vector<UUID>{r.id});
        EXPECT_EQ(r.transactionID, t.id);
        EXPECT_EQ(r.filename, "Demo-" + t.merchant + ".pdf");
        // The first seven characters of the day are its year and month, so a receipt dated in
        // April 2025 is stored under Receipts/2025-04/.
        EXPECT_EQ(r.storedPath, "Receipts/" + Day::text(t.source.date).substr(0, 7) + "/" + r.id.text() + ".pdf");
        EXPECT_EQ(r.sha256, digest(file(r.storedPath)));
        EXPECT_EQ(r.notes, "Demonstration only");
        EXPECT_EQ(r.confidence, "Synthetic demo match");
        EXPECT_EQ(r.tags, t.tags);
    }
    const Receipt& officeworks = d.receipts[0];
    EXPECT_EQ(officeworks.storedPath.substr(0, 17), "Receipts/2025-04/");
    EXPECT_EQ(officeworks.amount, 24900);
    // The tax is one eleventh of a price that includes it: 24900 / 11 = 2263.6, rounded to 2264.
    EXPECT_EQ(officeworks.gst, 2264);
    const Receipt& coles = d.receipts[3];
    // A receipt without tax still prints its tax line, with 0.00, as the page text below shows.
    EXPECT_EQ(coles.gst, 0);
    // The quotes keep a path with spaces in one piece, and the final dash sends the text to
    // standard output. The tests of the pages need the Poppler command-line tools.
    const std::string text = run("pdftotext -layout '" + (root() / coles.storedPath).string() + "' -");
    EXPECT_NE(text.find("GST AUD 0.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Synthetic evidence — not a real tax invoice"), std::string::npos) << text;
    EXPECT_NE(text.find("wexlet • DEMONSTRATION RECEIPT"), std::string::npos) << text;
    EXPECT_NE(text.find("Item: Groceries"), std::string::npos) << text;
    EXPECT_NE(text.find("56.20"), std::string::npos) << text;
}

TEST_F(DemoLibrary, AReceiptPageIsLaidOutAsDrawn) {
    const std::string pdf = root().string() + "/" + store->data().receipts[0].storedPath;
    EXPECT_NE(run("pdfinfo '" + pdf + "'").find("400 x 500 pts"), std::string::npos);
    // Word boxes, top-down: the merchant line is the only large one; the last line sits
    // on the baseline 162 points above the bottom edge.
    const std::string boxes = run("pdftotext -bbox '" + pdf + "' -");
    // The raw string needs its own delimiter because the pattern contains a bracket followed by a
    // quote, which would end a plain one. Groups 2 and 4 are the top and bottom of the box, and
    // group 5 is the word.
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::map<std::string, std::pair<double, double>> byWord;  // first word of each kind: yMin, yMax
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it)
        byWord.emplace((*it)[5].str(), std::pair{std::stod((*it)[2].str()), std::stod((*it)[4].str())});
    // Boxes hold single words, so only the first word of the merchant is looked up. A name without
    // a space is taken whole. Transaction 1 is the owner of receipt 0.
    const std::string merchant = store->data().transactions[1].merchant.substr(0, store->data().transactions[1].merchant.find(' '));
    // These checks must come before the lookups below, because the map's index operator would add
    // a box of height zero for a word that was not found.
    ASSERT_TRUE(byWord.count(merchant)) << boxes;
    ASSERT_TRUE(byWord.count("Synthetic")) << boxes;
    ASSERT_TRUE(byWord.count("Item:")) << boxes;
    const auto height = [&](const std::string& w) { return byWord[w].second - byWord[w].first; };
    EXPECT_GT(height(merchant), 20);
    EXPECT_LT(height("Item:"), 15);
    EXPECT_LT(height("Synthetic"), 15);
    // Box positions count down from the top of the 500-point page, so the baseline lies at 500 -
    // 162 = 338. The box reaches a little below it for descenders, hence the allowed range of 338
    // to 343.
    EXPECT_GE(byWord["Synthetic"].second, 500 - 162);
    EXPECT_LE(byWord["Synthetic"].second, 500 - 162 + 5);
}

TEST_F(DemoLibrary, TheDemoLibraryIsSavedWhole) {
    // The text is taken before the library is reopened, to be compared with what is read back from
    // disk.
    const std::string saved = encodeJsonText(store->data());
    EXPECT_EQ(store->activeWorkspaceID(), (*store->data().workspaces)[1].id);
    auto reopened = reopen(store);
    EXPECT_EQ(encodeJsonText(reopened->data()), saved);
    EXPECT_EQ(reopened->data().transactions.size(), 272u);
    // Opened again as the demo library, nothing is made a second time.
    reopened.reset();
    // This compares the exact text, with identifiers and time stamps, and not the levelled form
    // from comparable(). A demo built anew would show up here.
    EXPECT_EQ(encodeJsonText(open(true)->data()), saved);
}

// The byte 0xFF never occurs in valid UTF-8, so drawing the second line must fail. The error has
// to reach the caller as an AppError that carries the reason after a readable introduction.
TEST(DemoReceipt, APageThatCannotBeDrawnIsAnError) {
    try {
        DemoReceipt::pdf({"wexlet", std::string("\xff\xfe not text")});
        ADD_FAILURE() << "drawn";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "The demonstration receipt could not be drawn: input string not valid UTF-8.");
    }
}

}  // namespace
