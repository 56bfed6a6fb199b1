// Preparation packs and the accountant pack, written into folders and read back.
#include <sys/stat.h>

#include <map>
#include <regex>

#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Exports preparation packs and accountant packs into a temporary folder and reads the workbook,
// evidence, texts and file modes back. A test seeds the library with AUD rows built here, queues
// the panel answers, exports, and inspects the folder that `written` finds. With no executor set
// an export has ended when the call returns. With `held` set its work waits until the test
// finishes it, which leaves room to look at the busy state or change the library in between.
Transaction tagged(const std::string& description, std::int64_t cents, Date date, std::vector<std::string> tags) {
    Transaction t = transaction(description, cents, date);
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

class Packs : public AustralianOperationsTest {
protected:
    TemporaryFolder destination;

    // The one folder written into the destination.
    std::filesystem::path written() const {
        // For tests that export once. Folder order is unspecified, so a test that exports twice
        // counts the folders itself.
        std::vector<std::filesystem::path> folders;
        for (const auto& entry : std::filesystem::directory_iterator(destination.path())) folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        // The size check above does not stop the test, so an empty list must not be indexed. The
        // destination is returned instead, and the caller's own checks then fail on the missing
        // files.
        return folders.empty() ? destination.path() : folders[0];
    }

    // A receipt whose original is stored in the library.
    Receipt storedReceipt(const std::string& name) {
        // Stores the file but not the record: the caller still has to add the receipt to the
        // library data and link it to a row.
        Receipt r;
        r.filename = name + ".pdf";
        // The name is part of the content, so each receipt has its own bytes and digest.
        const std::string bytes = "%PDF receipt " + name;
        r.storedPath = store->storeOriginal(bytes, r.filename, r.id, "Receipts");
        r.sha256 = digest(bytes);
        return r;
    }

    // A tax row whose receipt's stored original no longer matches its digest: a pack of it
    // fails at that evidence file.
    void addReceiptWhoseOriginalWasAltered() {
        Receipt altered = storedReceipt("altered");
        // Only the recorded digest is replaced and the stored file stays as written. 64 characters
        // is the length of a SHA-256 digest in hex, so it fails on its value and not on its
        // length.
        altered.sha256 = std::string(64, '0');
        Transaction row = tagged("OFFICEWORKS", -12000, Calendar::date(2024, 8, 1), {"Tax"});
        // Ties the receipt to a row in the tax scope, which is what brings it into the pack's
        // evidence.
        row.receiptIDs = {altered.id};
        change([&](AppData& d) {
            d.receipts.push_back(altered);
            d.transactions.push_back(row);
            d.workspaces.reset();
        });
    }

    // Answers the confirmation and the folder panel.
    void answer() {
        // Serves exactly one export. It has to be called again for each further one, and not at
        // all for an export refused before the panels, since unused answers fail TearDown.
        panels->alertAnswers.push_back(0);
        panels->folderAnswers.push_back(destination.path());
    }

    std::string manifest(const std::filesystem::path& pack) const { return readFile(pack / "Evidence-manifest.csv"); }
};

TEST_F(Packs, ATaxPackSelectsTheExactTagAndIsReadBack) {
    Receipt receipt = storedReceipt("desk");
    Transaction older = tagged("OFFICEWORKS", -12000, Calendar::date(2024, 8, 1), {"Tax"});
    Transaction newer = tagged("JB HI-FI", -30000, Calendar::date(2025, 3, 1), {"Tax", "Work"});
    newer.receiptIDs = {receipt.id};
    // Differs from the scope's tag in letter case alone, and must stay out.
    const Transaction otherCase = tagged("BOOKS", -1000, Calendar::date(2024, 9, 1), {"tax"});
    Transaction excluded = tagged("REFUND", -500, Calendar::date(2024, 9, 2), {"Tax"});
    excluded.excluded = true;
    // The first day after financial year 2024, which runs from 1 July 2024 to 30 June 2025.
    const Transaction otherYear = tagged("OLD", -700, Calendar::date(2025, 7, 1), {"Tax"});
    // Written without respelling, so the other letter case stays.
    ASSERT_TRUE(store->perform("Test setup", std::nullopt, false, false, [&](AppData& d) {
        d.receipts.push_back(receipt);
        for (const auto& t : {older, newer, otherCase, excluded, otherYear}) d.transactions.push_back(t);
        d.workspaces.reset();
    }));
    // The audit part is left out of this text, so an entry there would not count as a change to
    // the library.
    const std::string library = withoutAudit(store->data());
    const auto steps = store->undoCount();

    answer();
    store->exportPack(2024);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Preparation pack and evidence exported");
    // Fatal, because the first alert is read next.
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Export a draft with outstanding checks?");
    // rfind with position 0 can match only at the start, so this tests a prefix. The two selected
    // rows come to -12000 - 30000 = -42000 cents, shown as -$420.00; letting in any of the other
    // three rows would change both count and total.
    EXPECT_EQ(panels->alerts[0].informative.rfind(
                  "Tax · FY 2024 · Full year\n\n2 transactions · Net -$420.00\nMoney in $0.00 · Money out $420.00\n\n", 0),
              0u)
        << panels->alerts[0].informative;
    ASSERT_EQ(panels->folderPanels.size(), 1u);
    EXPECT_EQ(panels->folderPanels[0].prompt, "Export pack here");
    EXPECT_TRUE(panels->folderPanels[0].canCreateFolders);

    const auto pack = written();
    // The name ends in eight hex digits that the test cannot predict, so it is matched by pattern.
    EXPECT_TRUE(std::regex_match(pack.filename().string(), std::regex("wexlet-Tax-[0-9A-F]{8}"))) << pack;
    const Json book = workbookCells(pack / "Preparation.xlsx");
    ASSERT_TRUE(book.is_array());
    EXPECT_FALSE(book.empty());
    EXPECT_NE(book.dump().find("JB HI-FI"), std::string::npos);
    EXPECT_EQ(book.dump().find("BOOKS"), std::string::npos);
    // Evidence is named by the receipt's id, not by its original filename, so two receipts called
    // desk.pdf would not collide.
    EXPECT_EQ(readFile(pack / "Evidence" / (receipt.id.text() + ".pdf")), "%PDF receipt desk");
    EXPECT_NE(manifest(pack).find(receipt.id.text()), std::string::npos);

    const std::string readiness = readFile(pack / "Readiness.txt");
    EXPECT_EQ(readiness.rfind("Scope: Tax · FY 2024 · Full year\nTransactions: 2\nNet total: -$420.00\n\nDRAFT — outstanding checks:\n", 0),
              0u)
        << readiness;
    // A trailing newline would end up in `checks` and upset the comparison with the end of the
    // alert.
    EXPECT_NE(readiness.back(), '\n');
    // The confirmation listed the same checks as the readiness text.
    const std::string checks = readiness.substr(readiness.find("checks:\n") + 8);
    // `checks` starts 8 characters after the match, the length of "checks:" and its newline. The
    // same number of characters is then cut from the end of the alert.
    EXPECT_EQ(panels->alerts[0].informative.substr(panels->alerts[0].informative.size() - checks.size()), checks);

    // Nothing in the library changed.
    EXPECT_EQ(withoutAudit(store->data()), library);
    EXPECT_EQ(store->undoCount(), steps);
}

TEST_F(Packs, ABASPackOfALockedQuarterUsesItsSnapshot) {
    Transaction sale = tagged("INVOICE 1", 110000, Calendar::date(2024, 8, 15), {"Business"});
    sale.kind = TransactionKind::sale;
    sale.gst = GSTTreatment::gst;
    sale.gstConfirmed = true;
    // Falls in the same quarter, July to September 2024, but is missing from the snapshot. Reading
    // the live rows would give 2 transactions and $1,320.00 instead of 1 and $1,100.00.
    Transaction later = tagged("INVOICE 2", 22000, Calendar::date(2024, 9, 15), {"Business"});
    BASPeriod quarter;
    quarter.year = 2024;
    quarter.quarter = 1;
    quarter.locked = true;
    quarter.status = "Locked";
    quarter.snapshotRows = RecordList<Transaction>{sale};
    BusinessProfile registered;
    registered.registered = true;
    // The profile is frozen with the quarter as well. The library's own profile is not set to
    // registered here, so the export has to use this one.
    quarter.businessProfileSnapshot = registered;
    change([&](AppData& d) {
        d.transactions.push_back(sale);
        d.transactions.push_back(later);
        d.periods.push_back(quarter);
    });

    answer();
    // A definition is ignored for a quarter.
    WorkspaceDefinition ignored;
    ignored.name = "Ignored";
    // The pack is still named and scoped as BAS Q1, which shows that the quarter wins over the
    // definition.
    store->exportPack(2024, 1, std::nullopt, std::nullopt, ignored);
    ASSERT_FALSE(store->error()) << *store->error();
    const auto pack = written();
    EXPECT_TRUE(std::regex_match(pack.filename().string(), std::regex("wexlet-BAS-Q1-[0-9A-F]{8}"))) << pack;
    // The snapshot's registered profile: no unsupported-profile line, so a final pack.
    EXPECT_EQ(panels->alerts[0].title, "Export these records?");
    EXPECT_EQ(readFile(pack / "Readiness.txt"),
              "Scope: Business · FY 2024 · Q1\nTransactions: 1\nNet total: $1,100.00\n\n"
              "Preparation checks passed; professional eligibility/reconciliation review remains required.");
    EXPECT_TRUE(std::filesystem::exists(pack / "Preparation.xlsx"));
}

TEST_F(Packs, ADefinitionCarriesTheTaxToolsOfItsPeriod) {
    Receipt inside = storedReceipt("inside"), outside = storedReceipt("outside"), assetReceipt = storedReceipt("asset");
    Transaction row = tagged("DESK", -50000, Calendar::date(2024, 10, 1), {"Work"});
    TaxToolRecord lastDay, nextDay;
    // Three in the afternoon of the final day. A period end compared as midnight at the start of
    // 30 June would lose this record.
    lastDay.date = Calendar::date(2025, 6, 30, 15);
    lastDay.evidenceIDs = {inside.id};
    // The first moment past the period, so its receipt must not be listed.
    nextDay.date = Calendar::date(2025, 7, 1);
    nextDay.evidenceIDs = {outside.id};
    // The row itself links no receipt, so this asset is the only way its receipt can reach the
    // manifest.
    Asset asset;
    asset.transactionID = row.id;
    asset.receiptID = assetReceipt.id;
    WorkspaceDefinition scope;
    scope.name = "Work claims";
    scope.tags = {"Work"};
    scope.from = "2024-07-01";
    scope.to = "2025-06-30";
    scope.includeTaxTools = true;
    change([&](AppData& d) {
        for (const auto& r : {inside, outside, assetReceipt}) d.receipts.push_back(r);
        d.transactions.push_back(row);
        d.tools.push_back(lastDay);
        d.tools.push_back(nextDay);
        d.assets.push_back(asset);
    });

    answer();
    store->exportPack(2024, std::nullopt, std::nullopt, std::nullopt, scope);
    ASSERT_FALSE(store->error()) << *store->error();
    const auto pack = written();
    EXPECT_TRUE(std::regex_match(pack.filename().string(), std::regex("wexlet-Tax-[0-9A-F]{8}")));
    const std::string listed = manifest(pack);
    EXPECT_NE(listed.find(inside.id.text()), std::string::npos);
    EXPECT_NE(listed.find(assetReceipt.id.text()), std::string::npos);
    EXPECT_EQ(listed.find(outside.id.text()), std::string::npos);
    // The tool record brings evidence but is not counted as a transaction, so the count stays at
    // 1.
    EXPECT_EQ(readFile(pack / "Readiness.txt").rfind("Scope: " + scope.summary() + "\nTransactions: 1\n", 0), 0u);
}

TEST_F(Packs, APackStopsWhereItFailsAndKeepsWhatWasWritten) {
    addReceiptWhoseOriginalWasAltered();

    // Declined, or no folder: nothing is written.
    panels->alertAnswers.push_back(1);
    // One answer is enough: declining ends the export before the folder panel.
    store->exportPack(2024);
    panels->alertAnswers.push_back(0);
    panels->folderAnswers.push_back(std::nullopt);
    store->exportPack(2024);
    EXPECT_TRUE(std::filesystem::is_empty(destination.path()));
    // Backing out at either panel is not reported as an error.
    EXPECT_FALSE(store->error());

    answer();
    store->exportPack(2024);
    EXPECT_EQ(store->error(), "Receipt integrity check failed: altered.pdf");
    const auto pack = written();
    // Shows the order of writing: the workbook comes before the evidence and the readiness text
    // after it. The failure leaves the first in place and never gets to the last, so a folder
    // without Readiness.txt is an unfinished pack.
    EXPECT_TRUE(std::filesystem::exists(pack / "Preparation.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(pack / "Readiness.txt"));
}

TEST_F(Packs, OnTheExecutorAPackIsWrittenFromTheLibraryAsItWasAskedFor) {
    change([&](AppData& d) {
        d.transactions.push_back(tagged("OFFICEWORKS", -12000, Calendar::date(2024, 8, 1), {"Tax"}));
        d.workspaces.reset();
    });
    // Set after the seeding, so that only the export is held back.
    store->setExecutor(held);
    int calls = 0;
    bool wrote = false;
    // The returned true says that the export was started. How it ended comes later, through the
    // callback.
    ASSERT_TRUE(store->exportPack(2024, std::nullopt, std::nullopt, std::nullopt, std::nullopt, [&](bool ok) {
        ++calls;
        wrote = ok;
    }));
    // The rows are worked out first; nothing is asked until then.
    EXPECT_TRUE(store->busy());
    EXPECT_TRUE(panels->alerts.empty());
    // Queued before the held work is finished, because the panels are shown in the course of it.
    answer();
    held->finish();
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->folderPanels.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(destination.path()));
    // The first piece of work has asked its questions and queued the writing as a second piece.
    EXPECT_EQ(held->pending(), 1u);

    // A step made while the pack is written does not reach it.
    store->setExecutor(nullptr);
    ASSERT_TRUE(store->perform("Rename", [](AppData& d) { d.transactions.edit(0).merchant = "RENAMED SHOP"; }));
    held->finish();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(store->busy());
    EXPECT_EQ(store->notice(), "Preparation pack and evidence exported");
    const std::string book = workbookCells(written() / "Preparation.xlsx").dump();
    EXPECT_NE(book.find("OFFICEWORKS"), std::string::npos);
    EXPECT_EQ(book.find("RENAMED SHOP"), std::string::npos);
}

TEST_F(Packs, OnTheExecutorACancelledOrFailedPackTellsDoneOnce) {
    addReceiptWhoseOriginalWasAltered();
    store->setExecutor(held);
    struct Case {
        const char* name;
        std::function<void()> answers;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"declined", [&] { panels->alertAnswers.push_back(1); }, std::nullopt},
        {"no folder",
         [&] {
             panels->alertAnswers.push_back(0);
             panels->folderAnswers.push_back(std::nullopt);
         },
         std::nullopt},
        {"an altered receipt", [&] { answer(); }, std::string("Receipt integrity check failed: altered.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store, so an error from one must not be read as the result of the
        // next.
        store->setError(std::nullopt);
        int calls = 0;
        // Starts as the opposite of what is expected, so the check below proves that the callback
        // delivered false.
        bool wrote = true;
        // Accepted even in the cases that end badly, since at this point nothing has been asked or
        // read.
        ASSERT_TRUE(store->exportPack(2024, std::nullopt, std::nullopt, std::nullopt, std::nullopt, [&](bool ok) {
            ++calls;
            wrote = ok;
        }));
        c.answers();
        // The cases need different amounts of held work: a declined confirmation never queues the
        // writing.
        held->finishAll();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(store->error(), c.error);
        EXPECT_FALSE(store->busy());
    }
}

TEST_F(Packs, ReadinessTotalsEachCurrencyOnItsOwn) {
    Transaction aud = tagged("OFFICEWORKS", -12000, Calendar::date(2024, 8, 1), {"Tax"});
    Transaction usd = tagged("GITHUB", -2000, Calendar::date(2024, 8, 2), {"Tax"});
    // One sum over both rows would give -14000 cents, a figure that means nothing in either
    // currency. The text must list -2000 in USD and -12000 in AUD separately, with USD first
    // although the AUD row was added first.
    usd.currency = "USD";
    change([&](AppData& d) {
        d.transactions.push_back(aud);
        d.transactions.push_back(usd);
        d.workspaces.reset();
    });
    answer();
    store->exportPack(2024, std::nullopt, std::string("Tax"));
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(readFile(written() / "Readiness.txt")
                  .rfind("Scope: Tax · FY 2024 · Full year\nTransactions: 2\nNet total: " + Money::currency(-2000, "USD") +
                             ", -$120.00\n\n",
                         0),
              0u);
}

TEST_F(Packs, ReadinessTotalsTooLargeToAddExactlyRefuseThePackBeforeAnythingIsAsked) {
    // Each amount fits in 64 bits, but the sum of two does not: -9223372036854775807 taken twice
    // is below the smallest value. The total has to be refused, not wrapped round.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    change([&](AppData& d) {
        d.transactions.push_back(tagged("OFFICEWORKS", -most, Calendar::date(2024, 8, 1), {"Tax"}));
        d.transactions.push_back(tagged("OFFICEWORKS", -most, Calendar::date(2024, 8, 2), {"Tax"}));
        d.workspaces.reset();
    });
    store->exportPack(2024, std::nullopt, std::string("Tax"));
    EXPECT_EQ(store->error(), "These amounts are too large to total exactly.");
    // No answers are queued in this test, so the refusal must come before either panel.
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_TRUE(panels->folderPanels.empty());
    EXPECT_TRUE(std::filesystem::is_empty(destination.path()));
}

class AccountantPack : public Packs {
protected:
    WorkspaceDefinition scope;
    UUID owner = UUID::random(), source = UUID::random();

    // Installs the held executor for the whole fixture: no accountant pack is written until a test
    // finishes the held work.
    void SetUp() override {
        Packs::SetUp();
        scope.name = "Consulting";
        scope.tags = {"Consulting"};
        scope.kind = "General";
        store->setExecutor(held);
    }

    // A row of the scope with nothing outstanding in a general scope.
    Transaction ready(const std::string& description, std::int64_t cents) const {
        Transaction t = tagged(description, cents, Calendar::date(2024, 8, 1), {"Consulting"});
        // These ids belong to no stored owner or source. Having them set is enough for a final
        // pack to be let through.
        t.ownerID = owner;
        t.financialSourceID = source;
        return t;
    }
};

TEST_F(AccountantPack, AFinalPackIsRefusedWhileAnyCheckIsOutstanding) {
    // Warnings only, in a tax scope: still refused; five and two of one message each.
    scope.kind = "Tax";
    change([&](AppData& d) {
        for (int i = 0; i < 5; ++i) {
            Transaction t = ready("PURCHASE " + std::to_string(i), -1000);
            t.kind = TransactionKind::purchase;
            t.allocationChecked = t.assetChecked = t.evidenceChecked = true;
            // Rows 0 to 2 are confirmed, 3 and 4 are not. With no receipt on any of the five, the
            // checks come to five missing evidence and two tax treatments.
            t.tax = i < 3 ? TaxStatus::confirmed : TaxStatus::unreviewed;
            d.transactions.push_back(t);
        }
    });
    store->exportAccountant(scope, false);
    EXPECT_EQ(store->error(), "Resolve outstanding checks first, or export an explicitly labelled draft.");
    EXPECT_TRUE(panels->alerts.empty());

    store->setError(std::nullopt);
    panels->alertAnswers.push_back(0);
    panels->folderAnswers.push_back(destination.path());
    store->exportAccountant(scope, true);
    held->finishAll();
    ASSERT_FALSE(store->error()) << *store->error();
    const std::string& text = panels->alerts[0].informative;
    // Compares everything from the first count to the end of the text, so an extra kind of issue
    // would fail too. Equal messages are merged into one line with their count.
    EXPECT_EQ(text.substr(text.find("\n\n5 × ")), "\n\n5 × Missing evidence\n2 × Tax treatment needs confirmation");
    EXPECT_TRUE(std::regex_match(written().filename().string(), std::regex("Accountant-Draft-[0-9A-F]{8}")));

    // An empty scope fails the gate too.
    WorkspaceDefinition empty = scope;
    // No row carries this tag. Having no rows means having no row issues, yet a final pack is
    // still refused.
    empty.tags = {"Nothing"};
    store->exportAccountant(empty, false);
    EXPECT_EQ(store->error(), "Resolve outstanding checks first, or export an explicitly labelled draft.");
}

TEST_F(AccountantPack, APackIsWrittenInTheBackgroundWhileTheStoreIsBusy) {
    change([&](AppData& d) {
        d.transactions.push_back(ready("INVOICE 1", 50000));
        d.transactions.push_back(ready("SOFTWARE", -2000));
    });
    const std::string library = withoutAudit(store->data());

    // A cancelled panel: not busy, nothing said.
    panels->alertAnswers.push_back(0);
    panels->folderAnswers.push_back(std::nullopt);
    // The panels are answered inside this call, without finishing any held work, unlike a
    // preparation pack, which works out its rows first.
    store->exportAccountant(scope, false);
    EXPECT_FALSE(store->busy());
    EXPECT_EQ(held->pending(), 0u);
    EXPECT_EQ(panels->alerts[0].title, "Export these records?");

    answer();
    store->exportAccountant(scope, false);
    EXPECT_TRUE(store->busy());
    // The folder has been chosen, but the writing still waits in the executor.
    EXPECT_TRUE(std::filesystem::is_empty(destination.path()));
    // A change made meanwhile does not reach the pack.
    change([&](AppData& d) { d.transactions.push_back(ready("LATE", 100)); });
    held->finishAll();
    EXPECT_FALSE(store->busy());
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Accountant pack saved: workbook, evidence, issues and chart");
    const auto pack = written();
    EXPECT_TRUE(std::regex_match(pack.filename().string(), std::regex("Accountant-[0-9A-F]{8}"))) << pack;
    const Json book = workbookCells(pack / AccountantPackage::workbookName);
    EXPECT_NE(book.dump().find("INVOICE 1"), std::string::npos);
    EXPECT_EQ(book.dump().find("LATE"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(pack / AccountantPackage::readMeName));
    EXPECT_TRUE(std::filesystem::exists(pack / AccountantPackage::chartName));
    EXPECT_TRUE(std::filesystem::exists(pack / "Evidence-manifest.csv"));

    // A draft of a scope without issues is still announced as a draft; each export has its own folder.
    panels->alerts.clear();
    answer();
    store->exportAccountant(scope, true);
    held->finishAll();
    EXPECT_EQ(panels->alerts[0].title, "Export a draft with outstanding checks?");
    EXPECT_EQ(panels->alerts[0].buttons[0], "Export draft");
    // Counts the folders directly because `written` expects a single one. The empty braces stand
    // for the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination.path()), {}), 2);
}

TEST_F(AccountantPack, EverythingInThePackIsTheOwnersAlone) {
    const Receipt receipt = storedReceipt("laptop");
    change([&](AppData& d) {
        Transaction t = ready("LAPTOP", -240000);
        t.receiptIDs = {receipt.id};
        d.receipts.push_back(receipt);
        d.transactions.push_back(t);
    });
    // Even under the most permissive mask a new file or folder could be given.
    const mode_t mask = ::umask(0);
    answer();
    store->exportAccountant(scope, true);
    held->finishAll();
    ::umask(mask);
    ASSERT_FALSE(store->error()) << *store->error();

    const auto pack = written();
    std::map<std::string, unsigned> modes;
    // lstat looks at the entry itself, not at the target of a link. The 07777 mask keeps the
    // setuid, setgid and sticky bits besides the nine permission bits, so a stray one shows up as
    // a difference.
    const auto modeOf = [](const std::filesystem::path& item) {
        struct stat info {};
        EXPECT_EQ(::lstat(item.c_str(), &info), 0) << item;
        return static_cast<unsigned>(info.st_mode & 07777);
    };
    modes["."] = modeOf(pack);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pack))
        modes[std::filesystem::relative(entry.path(), pack).string()] = modeOf(entry.path());
    const std::map<std::string, unsigned> expected{
        {".", 0700},
        {"Evidence", 0700},
        {"Evidence/" + receipt.id.text() + ".pdf", 0600},
        {"Evidence-manifest.csv", 0600},
        {AccountantPackage::workbookName, 0600},
        {AccountantPackage::readMeName, 0600},
        {AccountantPackage::chartName, 0600},
    };
    // Whole maps are compared, so a file that is not expected fails the test just as a wrong mode
    // does.
    EXPECT_EQ(modes, expected);
}

TEST_F(AccountantPack, AWriterFailureIsReportedAndClearsBusy) {
    change([&](AppData& d) { d.transactions.push_back(ready("INVOICE 1", 50000)); });
    // The chosen "folder" is a file, so the pack folder cannot be made in it.
    const std::filesystem::path blocker = destination.path() / "not-a-folder";
    writeFile(blocker, "x");
    panels->alertAnswers.push_back(0);
    panels->folderAnswers.push_back(blocker);
    store->exportAccountant(scope, true);
    // The call itself sees nothing wrong with the path. The failure appears when the held writer
    // runs, and that route must clear the busy state as well.
    EXPECT_TRUE(store->busy());
    held->finishAll();
    EXPECT_FALSE(store->busy());
    ASSERT_TRUE(store->error());
    // The notice left by `change` is still there, so no success was announced.
    EXPECT_EQ(store->notice(), "Test setup");
}

TEST_F(AccountantPack, TwoCurrenciesAreRefusedBeforeAnythingIsAsked) {
    Transaction usd = ready("AWS", -3000);
    usd.currency = "USD";
    change([&](AppData& d) {
        d.transactions.push_back(ready("INVOICE 1", 50000));
        d.transactions.push_back(usd);
    });
    // Labelling the pack a draft excuses outstanding checks, but not mixed currencies.
    for (const bool draft : {true, false}) {
        SCOPED_TRACE(draft);
        store->setError(std::nullopt);
        store->exportAccountant(scope, draft);
        EXPECT_EQ(store->error(), AccountantPackage::oneCurrencyRefusal);
        EXPECT_TRUE(panels->alerts.empty());
        EXPECT_TRUE(panels->folderPanels.empty());
        EXPECT_FALSE(store->busy());
        EXPECT_EQ(held->pending(), 0u);
    }
    // The loop compares the error with the same constant, so the wording is checked here on its
    // own.
    EXPECT_EQ(std::string(AccountantPackage::oneCurrencyRefusal),
              "Choose one currency for this pack. Exchange conversion is not inferred.");
}

TEST_F(AccountantPack, OverlappingExportsHoldBusyUntilTheLastEnds) {
    change([&](AppData& d) { d.transactions.push_back(ready("INVOICE 1", 50000)); });
    // Each export uses up its two answers during its own call, so they are queued one pair at a
    // time.
    answer();
    store->exportAccountant(scope, true);
    answer();
    store->exportAccountant(scope, true);
    ASSERT_EQ(held->pending(), 2u);
    held->finish();
    // One writer has ended and one is left. A plain flag cleared by the first would report idle
    // too early, so busy has to cover both exports.
    EXPECT_TRUE(store->busy());
    held->finish();
    EXPECT_FALSE(store->busy());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination.path()), {}), 2);
}

}  // namespace
