// The checks of library documents read from backups and recovery points.
#include "BackupTestSupport.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// A sound library with an owner, a source of that owner and one transaction of both.
AppData soundLibrary() {
    // The damage functions below reach for the first tag, receipt, transaction, owner, source and
    // workspace, so each of these lists needs at least one record here.
    AppData library;
    addOneOfEveryKind(library);
    WorkflowData& workflow = library.editWorkflow();
    FinancialSource source;
    source.ownerID = workflow.owners[0].id;
    workflow.sources.push_back(source);
    // The transaction needs both ids: a source without an owner, or with a different one, is
    // refused. The source's id is the same in the library's copy, so it can be read from the local
    // object.
    Transaction& t = library.transactions.edit(0);
    t.ownerID = workflow.owners[0].id;
    t.financialSourceID = source.id;
    WorkspaceDefinition workspace;
    workspace.name = "Tax";
    workspace.tags = {"Tax"};
    workspace.from = "2024-07-01";
    workspace.to = "2025-06-30";
    library.workspaces = RecordList<WorkspaceDefinition>{workspace};
    return library;
}

// The library is written to text and read back, so the checks run on a document as a backup would
// hold it. An error while encoding would be returned in the same way as one from the checks.
std::string outcome(const AppData& library) {
    return thrown([&] { LibraryValidation::decode(encodeJsonText(library)); });
}

TEST(BackupValidation, EachUnsoundDocumentIsRefusedWithItsSentence) {
    struct Case {
        const char* name;
        std::function<void(AppData&)> damage;
        // An empty message means that the expected sentence is taken from the transaction's own
        // validate() in the loop below.
        std::string message;
    };
    // The undamaged case comes first and must be accepted, which shows that the later refusals are
    // due to the damage. Versions 0 and 4 lie just outside the accepted range, as version 1 is
    // still read and 3 is current.
    const Case cases[] = {
        {"sound", [](AppData&) {}, "accepted"},
        {"version 0", [](AppData& d) { d.schemaVersion = 0; }, "Unsupported backup version. Update wexlet before restoring."},
        {"version 4", [](AppData& d) { d.schemaVersion = 4; }, "Unsupported backup version. Update wexlet before restoring."},
        {"two tags with one id",
         [](AppData& d) {
             // The copy keeps its id and changes its name, so the id alone makes it a duplicate.
             Tag copy = d.tags[0];
             copy.name = "Other";
             d.tags.push_back(copy);
         },
         "Backup contains duplicate record identifiers."},
        {"two owners with one id", [](AppData& d) { d.editWorkflow().owners.push_back(d.workflow->owners[0]); },
         "Backup contains duplicate record identifiers."},
        {"two workspaces with one id", [](AppData& d) { d.workspaces->push_back((*d.workspaces)[0]); },
         "Backup contains duplicate record identifiers."},
        {"a source of a missing owner", [](AppData& d) { d.editWorkflow().sources.edit(0).ownerID = UUID::random(); },
         "A financial source has no owner."},
        {"a transaction of a missing owner", [](AppData& d) { d.transactions.edit(0).ownerID = UUID::random(); },
         "A transaction refers to a missing owner."},
        {"a source but no owner", [](AppData& d) { d.transactions.edit(0).ownerID.reset(); },
         "A transaction's owner and financial source disagree."},
        {"a missing source", [](AppData& d) { d.transactions.edit(0).financialSourceID = UUID::random(); },
         "A transaction's owner and financial source disagree."},
        {"a source of another owner",
         [](AppData& d) {
             // The second owner is added to the library, so the check for a missing owner passes.
             // What remains is a source that belongs to the first owner and a transaction that
             // names the second.
             OwnerEntity other;
             other.name = "Sam";
             d.editWorkflow().owners.push_back(other);
             d.transactions.edit(0).ownerID = other.id;
         },
         "A transaction's owner and financial source disagree."},
        {"an owner and no source", [](AppData& d) { d.transactions.edit(0).financialSourceID.reset(); }, "accepted"},
        {"a tag sharing a transaction's id", [](AppData& d) { d.tags.edit(0).id = d.transactions[0].id; },
         "Backup contains conflicting record identifiers."},
        {"an audit event sharing a receipt's id",
         [](AppData& d) {
             // Tags, transactions, receipts and audit events may not share an id even across
             // kinds. The two accepted cases that follow show that workspaces and owners are left
             // out of this rule.
             AuditEvent event;
             event.id = d.receipts[0].id;
             d.audit.push_back(event);
         },
         "Backup contains conflicting record identifiers."},
        {"a workspace sharing a transaction's id", [](AppData& d) { d.workspaces->edit(0).id = d.transactions[0].id; },
         "accepted"},
        {"an owner sharing a transaction's id",
         [](AppData& d) {
             // The new id is carried to the source and the transaction as well. Otherwise the
             // library would be refused for a missing owner, and the shared id would not be
             // tested.
             const UUID shared = d.transactions[0].id;
             d.editWorkflow().owners.edit(0).id = shared;
             d.editWorkflow().sources.edit(0).ownerID = shared;
             d.transactions.edit(0).ownerID = shared;
         },
         "accepted"},
        {"an invalid transaction", [](AppData& d) { d.transactions.edit(0).workPercent = 101; }, ""},
        {"a workspace period that is not a day", [](AppData& d) { d.workspaces->edit(0).from = "31/02/2024"; },
         "Enter a valid date, such as 15/08/2024 or 2024-08-15."},
        {"a workspace period backwards", [](AppData& d) { d.workspaces->edit(0).to = "2024-06-30"; },
         "From date must precede To date."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh library, so faults do not add up from one case to the next.
        AppData library = soundLibrary();
        c.damage(library);
        if (c.message.empty()) {
            // The transaction's own validation sentence is passed on unchanged.
            const std::string expected = thrown([&] { library.transactions[0].validate(); });
            // If validate() let 101 percent pass, both sides would read "accepted" and the
            // comparison would prove nothing.
            ASSERT_NE(expected, "accepted");
            EXPECT_EQ(outcome(library), expected);
        } else {
            EXPECT_EQ(outcome(library), c.message);
        }
    }
}

// Three faults are put in together and the first two are then removed one by one, so each sentence
// shows which check comes next. The order is version, duplicates, missing owner, conflicting ids.
TEST(BackupValidation, TheChecksComeInTheirOrder) {
    // A document with several faults reports the earliest check.
    AppData library = soundLibrary();
    library.tags.edit(0).id = library.transactions[0].id;      // conflicting
    library.transactions.edit(0).ownerID = UUID::random();     // missing owner
    library.editWorkflow().sources.push_back(library.workflow->sources[0]);  // duplicate
    EXPECT_EQ(outcome(library), "Backup contains duplicate record identifiers.");
    // Removes the copied source, so the missing owner is now the earliest fault. The conflicting
    // tag id stays in place to the end.
    library.editWorkflow().sources.erase(1);
    EXPECT_EQ(outcome(library), "A transaction refers to a missing owner.");
    library.transactions.edit(0).ownerID = library.workflow->owners[0].id;
    EXPECT_EQ(outcome(library), "Backup contains conflicting record identifiers.");
    // The conflict is still there, yet the version is reported, so it is checked before the
    // records.
    library.schemaVersion = 9;
    EXPECT_EQ(outcome(library), "Unsupported backup version. Update wexlet before restoring.");
}

TEST(BackupValidation, OlderDocumentsAreBroughtToTheCurrentVersion) {
    AppData library = soundLibrary();
    library.schemaVersion = 1;
    // The list must be absent, not merely empty, for workspaces to be made from the tags.
    library.workspaces.reset();
    const AppData decoded = LibraryValidation::decode(encodeJsonText(library));
    EXPECT_EQ(decoded.schemaVersion, 3);
    // One workspace per tag, in tag order, for the current financial year.
    ASSERT_TRUE(decoded.workspaces);
    ASSERT_EQ(decoded.workspaces->size(), library.tags.size());
    // The financial year is named by the year it starts in: 2024 runs from 2024-07-01 to
    // 2025-06-30.
    const int year = Day::fy(Date::now());
    for (std::size_t i = 0; i < library.tags.size(); ++i) {
        const WorkspaceDefinition& w = (*decoded.workspaces)[i];
        EXPECT_EQ(w.name, library.tags[i].name);
        EXPECT_EQ(w.tags, std::vector<std::string>{library.tags[i].name});
        EXPECT_EQ(w.from, std::to_string(year) + "-07-01");
        EXPECT_EQ(w.to, std::to_string(year + 1) + "-06-30");
        EXPECT_EQ(w.includeTaxTools, false);
        EXPECT_FALSE(w.ownerIDs || w.sourceIDs || w.currency || w.kind || w.closed || w.pinned || w.order);
        EXPECT_TRUE(w.accounts.empty() && w.excludedIDs.empty() && !w.expensesOnly && !w.includeExcluded);
    }
    // Nothing else changes.
    AppData expected = library;
    expected.schemaVersion = 3;
    // The new workspaces were checked above and are taken from the result, so this comparison
    // covers all the other records.
    expected.workspaces = decoded.workspaces;
    EXPECT_EQ(encodeJsonText(decoded), encodeJsonText(expected));

    // An empty list stays empty.
    library.workspaces = RecordList<WorkspaceDefinition>();
    // The document still has version 1, so it is the empty list, not the version, that keeps
    // workspaces from being made.
    EXPECT_TRUE(LibraryValidation::decode(encodeJsonText(library)).workspaces->empty());
}

TEST(BackupValidation, ADocumentWithoutAWorkflowSectionKeepsNone) {
    AppData library;
    addOneOfEveryKind(library);
    library.workflow.reset();
    const AppData decoded = LibraryValidation::decode(encodeJsonText(library));
    EXPECT_FALSE(decoded.workflow);
    // Without a workflow section there are no owners at all, so a transaction that names one is
    // refused; the missing section does not switch the check off.
    library.transactions.edit(0).ownerID = UUID::random();
    EXPECT_EQ(outcome(library), "A transaction refers to a missing owner.");
}

TEST(BackupValidation, WhatIsNotALibraryDocumentIsRefusedByTheReader) {
    // The texts include a wrong outermost type, a document with a valid version but no records,
    // and a real document cut after 40 characters. They must fail while being read, with
    // DecodingError, before any of the checks on records.
    for (const std::string& text : {std::string(""), std::string("[]"), std::string("{\"schemaVersion\":3}"),
                                    encodeJsonText(AppData()).substr(0, 40)}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(LibraryValidation::decode(text), DecodingError);
    }
}

TEST(BackupValidation, EvidenceListsBatchesThenReceiptsAsRecorded) {
    EXPECT_TRUE(LibraryValidation::evidence(AppData()).empty());
    AppData library;
    // Both batches name the same path, as two accounts read from one statement do. No such file
    // exists in this test: the evidence comes from the records alone.
    for (const char* path : {"Sources/A.csv", "Sources/A.csv"}) {
        ImportBatch batch;
        batch.storedPath = path;
        batch.sha256 = std::string("digest of ") + path;
        library.batches.push_back(batch);
    }
    Receipt receipt;
    receipt.storedPath = "Receipts/2024-08/R.PDF";
    receipt.sha256 = "ABC";
    library.receipts.push_back(receipt);
    // With a different digest for the same path, merging the two entries would lose one. The
    // expected list keeps both, in recorded order, and leaves the capitals of "ABC" and "R.PDF" as
    // they are.
    library.batches.edit(1).sha256 = "other";
    const std::vector<LibraryValidation::EvidenceItem> expected{
        {"Sources/A.csv", "digest of Sources/A.csv"}, {"Sources/A.csv", "other"}, {"Receipts/2024-08/R.PDF", "ABC"}};
    EXPECT_EQ(LibraryValidation::evidence(library), expected);
}

}  // namespace
