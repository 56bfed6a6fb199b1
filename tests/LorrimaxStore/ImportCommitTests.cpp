// The import commit through the Store: originals, batches, rules, tag choices, templates,
// the workspace switch and the failures that leave the library as it was.
#include <algorithm>

#include "LorrimaxCore/model/Digest.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Each test makes a preview from the fixture file, hands it to store->commit() and reads the
// outcome from store->data(). Rules and sources must be in the library before the commit, so
// change() runs first, as an undo step of its own.
class ImportCommit : public OperationsTest {
protected:
    const std::filesystem::path csv = statementFixture("two-accounts.csv");

    // Duplicates are judged against the transactions present at this call, so a preview meant to
    // see an earlier import must be made after that commit. Each call also gives the file a new
    // id, which is how repeated imports of one file are told apart.
    ImportPreview preview(std::optional<UUID> source = std::nullopt) {
        return previewOf(csv, store->data().transactions, source);
    }

    // Returns the first match, by reference into the store's list, so use it before the next
    // change to the library. A miss is recorded as a failure and gives an empty record, which lets
    // the test run on without a null dereference.
    const Transaction& row(const std::string& description) const {
        const auto* found = store->data().transactions.find_if(
            [&](const Transaction& t) { return t.source.description == description; });
        EXPECT_NE(found, nullptr) << description;
        static const Transaction none;
        return found ? *found : none;
    }

    const ImportBatch& batch(const std::string& account) const {
        const auto* found = store->data().batches.find_if([&](const ImportBatch& b) { return b.account == account; });
        EXPECT_NE(found, nullptr) << account;
        static const ImportBatch none;
        return found ? *found : none;
    }

    static Rule rule(const std::string& mode, const std::string& condition, const std::string& addTags) {
        Rule r;
        r.mode = mode;
        r.conditions = {RuleCondition{"Merchant contains", condition}};
        r.addTags = addTags;
        return r;
    }
};

TEST_F(ImportCommit, AStatementIsImportedWithItsOriginalBatchesRulesAndChoices) {
    change([](AppData& d) { d.rules.push_back(rule("Automatic", "WOOLWORTHS", "Groceries")); });
    const ImportPreview statement = preview();
    ASSERT_EQ(statement.transactions.size(), 5u);
    const UUID salary = statement.transactions[1].id;
    const UUID shell = statement.transactions[2].id;
    const UUID woolworths = statement.transactions[0].id;
    const Date before = Date::now();
    // The arguments are the previews, whether exact duplicates are added too, the tag choices
    // keyed by the preview's transaction ids, and whether rules run. In a choice the flag after
    // the names is the approval.
    store->commit({statement}, false,
                  {{salary, {"income, Work", true}},
                   {shell, {"Car", false}},
                   // An approved choice replaces what the rule added.
                   {woolworths, {"Household", true}}},
                  true);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Import 5 transactions");
    // One step for the rule added by change() and one for the whole import.
    EXPECT_EQ(store->undoCount(), 2u);

    const auto& rows = store->data().transactions;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].source.description, "WOOLWORTHS 1234 SYDNEY");
    EXPECT_EQ(rows[4].source.description, "WOOLWORTHS 0099 MELBOURNE");
    // Each record keeps a copy of its own statement cells, not the preview's whole table.
    for (const Transaction& t : rows) {
        EXPECT_FALSE(t.source.raw.sharesTable());
        // Statement rows are numbered from 1 and the table from 0, so row 1 is compared with entry
        // 0. The copy must be equal in content though it no longer shares the table.
        EXPECT_EQ(t.source.raw, (*statement.rows)[static_cast<std::size_t>(t.source.row - 1)]);
    }
    // Both Woolworths rows match the rule. The Sydney one has an approved choice and ends with
    // Household alone; the Melbourne one has none, so it keeps Groceries and names the rule.
    EXPECT_EQ(row("WOOLWORTHS 1234 SYDNEY").tags, (std::vector<std::string>{"Household"}));
    EXPECT_EQ(row("WOOLWORTHS 0099 MELBOURNE").tags, (std::vector<std::string>{"Groceries"}));
    EXPECT_EQ(row("WOOLWORTHS 0099 MELBOURNE").ruleID, store->data().rules[0].id);
    // Tag choice names are read as a list and normalised; unapproved choices do nothing.
    EXPECT_EQ(row("SALARY ACME PTY LTD").tags, (std::vector<std::string>{"Work", "Income"}));
    EXPECT_TRUE(row("SALARY ACME PTY LTD").reviewed);
    EXPECT_TRUE(row("SHELL COLES EXPRESS").tags.empty());
    EXPECT_FALSE(row("SHELL COLES EXPRESS").reviewed);

    // The original, once, under its file id; two batches naming it.
    const std::string stored = "Sources/" + statement.fileID.text() + ".csv";
    EXPECT_EQ(readFile(root() / stored), readFile(csv));
    // One file with rows of two accounts makes a batch for each account. They are looked up by
    // account, so their order does not matter here.
    ASSERT_EQ(store->data().batches.size(), 2u);
    const ImportBatch& everyday = batch("Everyday 1234");
    const ImportBatch& card = batch("Card 9876");
    for (const ImportBatch* b : {&everyday, &card}) {
        EXPECT_EQ(b->filename, "two-accounts.csv");
        EXPECT_EQ(b->fileID, statement.fileID);
        EXPECT_EQ(b->storedPath, stored);
        EXPECT_EQ(b->sha256, digest(readFile(csv)));
        EXPECT_GE(b->importedAt, before);
    }
    EXPECT_NE(everyday.id, card.id);
    EXPECT_EQ(everyday.count, 2);
    EXPECT_EQ(card.count, 3);
    EXPECT_EQ(card.start, Calendar::date(2024, 8, 2));
    EXPECT_EQ(card.end, Calendar::date(2024, 8, 22));
    EXPECT_EQ(everyday.warnings,
              std::vector<std::string>{"Skipped 0 exact duplicate rows (safe default unless explicitly included)."});
    ASSERT_EQ(store->data().templates.count("Date|Account|Description|Amount"), 1u);
    EXPECT_EQ(store->data().templates.at("Date|Account|Description|Amount"), statement.mapping);

    // Everything is in the database, and one undo takes the whole import back.
    const auto onDisk = Store::prepareOpen(root());
    // Reads the folder afresh while the store is open, so equality shows that the commit was saved
    // and not just applied in memory. The audit lists are left out of the comparison.
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(withoutAudit(*onDisk), withoutAudit(store->data()));
    ASSERT_TRUE(store->undo());
    EXPECT_TRUE(store->data().transactions.empty());
    EXPECT_TRUE(store->data().batches.empty());
}

TEST_F(ImportCommit, AWorkbookStatementIsImportedAndStoredAsAWorkbook) {
    const auto workbook = std::filesystem::path(WEXLET_SOURCE_DIR) / "tests/LorrimaxCore/fixtures/workbooks/statement-openpyxl.xlsx";
    const ImportPreview statement = previewOf(workbook, {});
    store->commit({statement}, true, {}, true);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Import 5 transactions");
    ASSERT_EQ(store->data().batches.size(), 1u);
    const ImportBatch& b = store->data().batches[0];
    EXPECT_EQ(b.storedPath, "Sources/" + statement.fileID.text() + ".xlsx");
    EXPECT_EQ(readFile(root() / b.storedPath), readFile(workbook));
    EXPECT_EQ(b.count, 5);
    // With duplicates included there is no skip line.
    EXPECT_EQ(b.warnings, statement.warnings);
    EXPECT_EQ(store->data().transactions[0].source.amount, -4510);
}

TEST_F(ImportCommit, ExactDuplicatesAreSkippedUnlessIncluded) {
    store->commit({preview()}, false, {}, true);
    ASSERT_FALSE(store->error());

    // The same statement again: nothing is added, the batches still record the file.
    const ImportPreview again = preview();
    store->commit({again}, false, {}, true);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Import 0 transactions");
    // An import that adds no row still counts as an undo step; its batches are a change to the
    // library too.
    EXPECT_EQ(store->undoCount(), 2u);
    EXPECT_EQ(store->data().transactions.size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(root() / ("Sources/" + again.fileID.text() + ".csv")));
    std::vector<std::int64_t> counts;
    for (const ImportBatch& b : store->data().batches)
        if (b.fileID == again.fileID) {
            counts.push_back(b.count);
            EXPECT_EQ(b.warnings.back(), "Skipped " + std::to_string(b.account == "Card 9876" ? 3 : 2) +
                                             " exact duplicate rows (safe default unless explicitly included).");
        }
    // Also proves that the loop met this file's two batches; with no match the checks inside it
    // would have passed unseen.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 0}));

    // Included, they are added and linked to the rows they repeat.
    store->commit({preview()}, true, {}, true);
    ASSERT_FALSE(store->error());
    ASSERT_EQ(store->data().transactions.size(), 10u);
    // The new rows follow the five old ones, so index 5 is the second copy of index 0. The commit
    // between them added no rows, which leaves the first import as the one to link to.
    EXPECT_EQ(store->data().transactions[5].duplicateOf, store->data().transactions[0].id);
}

TEST_F(ImportCommit, RulesApplyWhenAutomaticOrASourceDefault) {
    struct Case {
        const char* name;
        std::string mode;
        bool enabled;
        bool conditions;
        bool sourceDefault;
        bool applyRules;
        bool applied;
    };
    // A rule needs applyRules, its own enabled flag and at least one condition, and then either
    // the exact mode text Automatic or a place in the source's defaults. So Suggested as a source
    // default is applied, while the same rule with applyRules off is not.
    const Case cases[] = {
        {"automatic", "Automatic", true, true, false, true, true},
        {"automatic, rules off", "Automatic", true, true, false, false, false},
        {"disabled", "Automatic", false, true, false, true, false},
        {"no conditions", "Automatic", true, false, false, true, false},
        {"letter case differs", "automatic", true, true, false, true, false},
        {"letter case differs, source default", "automatic", true, true, true, true, true},
        {"suggested", "Suggested", true, true, false, true, false},
        {"suggested, source default", "Suggested", true, true, true, true, true},
        {"source default, rules off", "Suggested", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is closed before its folder is deleted, and open() then makes a new library.
        // Without this the rows of earlier cases would stay in front and shift the indexes checked
        // below.
        store.reset();
        std::filesystem::remove_all(root());
        store = open();
        Rule r = rule(c.mode, "WOOLWORTHS", "Groceries");
        r.enabled = c.enabled;
        if (!c.conditions) r.conditions.clear();
        FinancialSource card;
        card.ownerID = UUID::random();
        if (c.sourceDefault) card.defaultRuleIDs = {r.id};
        change([&](AppData& d) {
            d.rules.push_back(r);
            d.editWorkflow().sources.push_back(card);
        });
        // Only the rows of the source's statement get its default rules.
        store->commit({preview(card.id), preview()}, true, {}, c.applyRules);
        ASSERT_FALSE(store->error()) << *store->error();
        const auto& rows = store->data().transactions;
        // Two copies of the five-row statement, in the order given: rows 0 to 4 belong to the
        // source and 5 to 9 to none. Rows 0 and 5 are the same Woolworths line, so the source is
        // the only difference.
        ASSERT_EQ(rows.size(), 10u);
        const bool sourceRow = std::find(rows[0].tags.begin(), rows[0].tags.end(), "Groceries") != rows[0].tags.end();
        const bool otherRow = std::find(rows[5].tags.begin(), rows[5].tags.end(), "Groceries") != rows[5].tags.end();
        EXPECT_EQ(sourceRow, c.applied);
        // Holds because no case joins the mode Automatic with a source default. Such a case would
        // tag both rows, and this line would need another expectation.
        EXPECT_EQ(otherRow, c.applied && !c.sourceDefault);
    }
}

TEST_F(ImportCommit, TheActiveWorkspaceFollowsTheSourcesWhenTheyAgree) {
    const UUID before = *store->activeWorkspaceID();
    ASSERT_GE(store->data().workspaces->size(), 2u);
    const UUID other = (*store->data().workspaces)[0].id == before ? (*store->data().workspaces)[1].id
                                                                     : (*store->data().workspaces)[0].id;
    FinancialSource a, b, c, plain;
    for (FinancialSource* s : {&a, &b, &c, &plain}) s->ownerID = UUID::random();
    a.defaultWorkspaceID = other;
    b.defaultWorkspaceID = other;
    c.defaultWorkspaceID = before;
    change([&](AppData& d) {
        for (const auto& s : {a, b, c, plain}) d.editWorkflow().sources.push_back(s);
    });

    // Two sources naming one workspace, and one without a default, switch to it.
    store->commit({preview(a.id), preview(b.id), preview(plain.id)}, true, {}, false);
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->activeWorkspaceID(), other);
    // Two different defaults leave the selection.
    store->commit({preview(a.id), preview(c.id)}, true, {}, false);
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->activeWorkspaceID(), other);
}

TEST_F(ImportCommit, AFailureAddsNothingAndKeepsTheSelection) {
    FinancialSource s;
    s.ownerID = UUID::random();
    // An id that differs from the selected workspace, so a selection moved before the rows were
    // accepted would show up below.
    s.defaultWorkspaceID = UUID::random();
    change([&](AppData& d) { d.editWorkflow().sources.push_back(s); });
    const auto selected = store->activeWorkspaceID();
    const std::string library = withoutAudit(store->data());

    // A row that fails validation: no row of any file is added; the originals stay.
    ImportPreview good = preview(s.id), bad = preview(s.id);
    // The failing row is in the second file, so the rows of the first one must be dropped with it.
    // A workPercent of 150 is more than the whole.
    bad.transactions.edit(3).workPercent = 150;
    store->commit({good, bad}, true, {}, false);
    ASSERT_TRUE(store->error());
    EXPECT_EQ(withoutAudit(store->data()), library);
    EXPECT_EQ(store->activeWorkspaceID(), selected);
    EXPECT_EQ(store->undoCount(), 1u);
    // Originals are stored before the rows are checked, so a refused commit leaves files that no
    // batch names.
    EXPECT_TRUE(std::filesystem::exists(root() / ("Sources/" + good.fileID.text() + ".csv")));
    EXPECT_TRUE(std::filesystem::exists(root() / ("Sources/" + bad.fileID.text() + ".csv")));

    // An original that cannot be stored ends the commit before any change.
    const ImportPreview blocked = preview();
    std::filesystem::remove_all(root() / "Sources");
    writeFile(root() / "Sources", "a file where the folder belongs");
    store->commit({blocked}, true, {}, false);
    ASSERT_TRUE(store->error());
    EXPECT_EQ(withoutAudit(store->data()), library);
    EXPECT_EQ(store->undoCount(), 1u);
}

}  // namespace
