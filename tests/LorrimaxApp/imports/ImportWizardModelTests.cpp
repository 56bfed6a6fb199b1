// The import wizard's texts, conditions and reactions, without a display.
#include <gtest/gtest.h>

#include "AppTestSupport.hpp"
#include "ImportTestSupport.hpp"
#include "imports/ImportWizardModel.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"

namespace wexlet {
namespace {

namespace Model = ImportWizardModel;

// Feeds real statement fixtures and small hand-made records to the wizard's decision functions and
// compares the texts, flags and presets they return, so no widget or event loop is involved.
// ImportService::read gives a preview with its mapping but without rows; rebuild then turns the
// mapped cells into transactions and counts the ones already among the rows passed to it.
// converted() does both with nothing to compare against, while tests about presets or refresh
// scopes take the unconverted preview and do the second step themselves. One test also commits to
// a scratch library, because its outcome depends on what an earlier import stored.
ImportPreview converted(const std::string& fixture) {
    ImportPreview preview = ImportService::read(testing::statement(fixture));
    preview.rebuild({});
    return preview;
}

TEST(ImportWizardModel, TotalsCountSkippedAndKeptRowsWithTheDuplicatesSwitch) {
    // The library already holds an exact copy of the first row of the two-account file.
    ImportPreview file = converted(testing::twoAccounts);
    RecordList<Transaction> library;
    library.push_back(file.transactions[0]);
    const std::vector<ImportPreview> previews{file};

    const auto skipping = Model::totals(previews, ImportReview::rows(previews, library, false));
    // The file has five rows and one is in the library, so 5 - 1 = 4 are imported. With the switch
    // on, that row moves from skipped to kept: the possible duplicates are then part of the 5
    // imported rows, not an addition to them.
    EXPECT_EQ(Model::totalsLine(skipping), "4 will be imported · 1 exact matches skipped · 0 possible duplicates kept for review");
    const auto keeping = Model::totals(previews, ImportReview::rows(previews, library, true));
    EXPECT_EQ(Model::totalsLine(keeping), "5 will be imported · 0 exact matches skipped · 1 possible duplicates kept for review");
    EXPECT_EQ(Model::footerCaption(false), "Exact matches are skipped by default. Similar purchases are kept for review.");
    EXPECT_EQ(Model::footerCaption(true), "Exact matches will be imported again and flagged. This can double your records.");
}

TEST(ImportWizardModel, SummaryAndDateRangeOfAFile) {
    const ImportPreview file = converted(testing::twoAccounts);
    EXPECT_EQ(Model::validLine(file), "5 valid transactions");
    EXPECT_EQ(Model::duplicatesLine(file), "0 possible duplicates");
    EXPECT_EQ(Model::dateRange(file), std::make_pair(std::string("2024-08-02"), std::string("2024-08-22")));
    // A file without rows has no earliest or latest date, and both ends come back as empty
    // strings.
    EXPECT_EQ(Model::dateRange(ImportPreview{}), std::make_pair(std::string(), std::string()));
}

TEST(ImportWizardModel, GuideRequestsFollowTheFilesAndTheAcknowledgement) {
    ImportPreview ready = converted(testing::twoAccounts);
    // Random IDs are enough here, since none of the functions called below gets a workflow in
    // which to look them up.
    ready.ownerID = UUID::random();
    ready.financialSourceID = UUID::random();
    // The copy keeps the owner and source and loses just its rows, so a refusal in the cases below
    // can be put down to the missing rows.
    ImportPreview empty = ready;
    empty.transactions = {};
    struct Case {
        const char* name;
        std::optional<GuideRequest> request;
        bool loading;
        std::vector<ImportPreview> previews;
        bool acknowledged;
        bool choose, expand, review;
        std::optional<std::string> message;
    };
    const auto step = [](int n, std::string page = "Import wizard") { return GuideRequest{UUID::random(), page, n}; };
    // After the request, the loading flag, the files and the acknowledgement come the expected
    // results in the order choose, expand, review, message. A request for another page, or one
    // made while loading, gives no action and no message. Step 3 without files asks for files
    // first even though the acknowledgement is true, so missing files take precedence over the
    // later conditions.
    const Case cases[] = {
        {"no request", std::nullopt, false, {}, false, false, false, false, std::nullopt},
        {"other page", step(0, "Import"), false, {}, false, false, false, false, std::nullopt},
        {"while loading", step(0), true, {}, false, false, false, false, std::nullopt},
        {"step 0 opens the panel", step(0), false, {}, false, true, false, false, std::nullopt},
        {"step 1 without files", step(1), false, {}, false, false, false, false, Model::chooseFirst},
        {"step 3 without files", step(3), false, {}, true, false, false, false, Model::chooseFirst},
        {"step 1 with files", step(1), false, {ready}, false, false, true, false, Model::checkEach},
        {"step 2 unacknowledged", step(2), false, {ready}, false, false, false, false, Model::checkAll},
        {"step 3 with an empty file", step(3), false, {ready, empty}, true, false, false, false, Model::checkAll},
        {"step 2 ready", step(2), false, {ready}, true, false, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto action = Model::guideAction(c.request, c.loading, c.previews, c.acknowledged);
        EXPECT_EQ(action.chooseFiles, c.choose);
        EXPECT_EQ(action.expandSourceSetup, c.expand);
        EXPECT_EQ(action.reviewTags, c.review);
        EXPECT_EQ(action.message, c.message);
    }
    // A file without rows keeps the import closed, yet counts for the owner-and-source tick.
    EXPECT_FALSE(Model::reviewEnabled({ready, empty}, true, false));
    // Steps count from 0. The acknowledgement is true in both completion checks, yet it adds no
    // step beyond 0 and 1 while one file lacks rows, and nothing at all when there are no files.
    EXPECT_EQ(Model::completion({ready, empty}, true), (std::set<int>{0, 1}));
    EXPECT_TRUE(Model::reviewEnabled({ready}, true, false));
    EXPECT_FALSE(Model::reviewEnabled({ready}, true, true));
    EXPECT_EQ(Model::completion({}, true), std::set<int>{});
}

TEST(ImportWizardModel, PresetsComeFromTheSetupTheOnlySourceAndTheTemplate) {
    const ImportPreview read = ImportService::read(testing::statement(testing::twoAccounts));
    UserSetup us;
    us.country = Country::us;
    us.currency = "USD";
    FinancialSource only;
    only.ownerID = UUID::random();
    only.currency = "NZD";
    ColumnMapping saved = read.mapping;
    // One role is changed to -1, the value for "Not mapped", so that a mapping taken from the
    // template can be told apart from the one found by the reader.
    saved.account = -1;

    ImportPreview plain = read;
    Model::presetPreview(plain, UserSetup{}, {}, {}, {});
    EXPECT_EQ(plain.currency, "AUD");
    EXPECT_EQ(plain.dateFormat, "");
    EXPECT_FALSE(plain.ownerID);

    ImportPreview preset = read;
    // The source's currency wins over the set-up's: NZD, not USD. The date format still follows
    // the set-up's country, and the mapping is looked up by the file's own template key, so the
    // entry under "other|layout" plays no part.
    Model::presetPreview(preset, us, {only}, {{read.templateKey(), saved}, {"other|layout", ColumnMapping{}}}, {});
    EXPECT_EQ(preset.dateFormat, "MM/dd/yyyy");
    EXPECT_EQ(preset.financialSourceID, only.id);
    EXPECT_EQ(preset.ownerID, only.ownerID);
    EXPECT_EQ(preset.currency, "NZD");
    EXPECT_EQ(preset.mapping, saved);

    ImportPreview two = read;
    // With two sources there is no single candidate, so none is preset and the currency falls back
    // to the set-up's USD. The one template belongs to another layout, which leaves the reader's
    // mapping as it was.
    Model::presetPreview(two, us, {only, FinancialSource{}}, {{"other|layout", saved}}, {});
    EXPECT_EQ(two.currency, "USD");
    EXPECT_FALSE(two.financialSourceID);
    EXPECT_EQ(two.mapping, read.mapping);
}

// A statement imported again under the same financial source starts at the account name of
// that source's latest import, so its rows are found as exact matches and skipped; a name the
// user typed stays, and the user can still change the preset one.
TEST(ImportWizardModel, AStatementImportedAgainUnderItsSourceIsFoundAsExactMatches) {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    const FinancialSource card = testing::addOwnerAndSource(store, "Alex", "Everyday");
    const FinancialSource savings = testing::addOwnerAndSource(store, "Alex", "Savings");
    // Taken from an empty preview instead of being written out, so the test follows the type's
    // default name.
    const std::string fallback = ImportPreview{}.account;
    const auto loaded = [&] {
        ImportPreview preview = ImportService::read(testing::statement(testing::bomCSV));
        Model::presetPreview(preview, store.setup(), Model::activeSources(store.data()), store.data().templates,
                             Model::importedAccounts(store.data()));
        return preview;
    };
    // The source ID is set first because both calls work from it: afterSourceChoice brings the
    // owner and currency into line, then presetAccount looks up the account name last imported
    // under that source.
    const auto choose = [&](ImportPreview& preview, const FinancialSource& source) {
        preview.financialSourceID = source.id;
        Model::afterSourceChoice(preview, store.data().workflowOrDefault());
        Model::presetAccount(preview, Model::importedAccounts(store.data()));
    };
    // The preview is rebuilt in place, so a changed account name reaches its rows before they are
    // compared with the library. The rows stay in the caller's preview afterwards, and the commit
    // of the first import below relies on them.
    const auto totals = [&](ImportPreview& preview) {
        preview.rebuild(Model::existingRows({}, std::nullopt, store.data().transactions));
        const std::vector<ImportPreview> files{preview};
        return Model::totals(files, ImportReview::rows(files, store.data().transactions, false));
    };

    // The first import: no import of the source yet, so the reader's name until the user types one.
    ImportPreview first = loaded();
    EXPECT_EQ(first.account, fallback);  // two active sources: nothing preset
    choose(first, card);
    EXPECT_EQ(first.account, fallback);
    first.account = "Everyday 1234";
    const auto firstTotals = totals(first);
    // Without this check a fixture that yields no rows would let the later comparisons of skipped
    // with imported rows pass as 0 against 0.
    ASSERT_GT(firstTotals.imported, 0);
    ASSERT_TRUE(store.commit({first}, false, {}, false)) << store.error().value_or("");

    // The same file again, same owner and source: every row is an exact match.
    ImportPreview again = loaded();
    choose(again, card);
    EXPECT_EQ(again.account, "Everyday 1234");
    const auto againTotals = totals(again);
    EXPECT_EQ(againTotals.imported, 0);
    EXPECT_EQ(againTotals.skipped, firstTotals.imported);
    EXPECT_EQ(Model::totalsLine(againTotals).rfind("0 will be imported · " + std::to_string(firstTotals.imported) +
                                                       " exact matches skipped",
                                                   0),
              0u);

    // Another source without imports takes the reader's name back; a typed name stays put.
    choose(again, savings);
    EXPECT_EQ(again.account, fallback);
    again.account = "Typed by hand";
    choose(again, card);
    EXPECT_EQ(again.account, "Typed by hand");
    // The same statement under another account name has no exact match in the library: the account
    // is part of what makes two rows equal.
    EXPECT_EQ(totals(again).skipped, 0);

    // With the one active source preset when the file is read, its account comes along.
    ASSERT_TRUE(store.changeWorkflow("Archive savings", [&](WorkflowData& w) {
        w.sources.edit(std::size_t(w.sources.index_if([&](const FinancialSource& s) { return s.id == savings.id; })))
            .archived = true;
    }));
    ImportPreview single = loaded();
    EXPECT_EQ(single.financialSourceID, card.id);
    EXPECT_EQ(single.account, "Everyday 1234");
    EXPECT_EQ(totals(single).skipped, firstTotals.imported);
}

TEST(ImportWizardModel, MappingStepperAndRolePickers) {
    // The argument is a number of rows and the result the last zero-based row the stepper may
    // reach: at most 30 rows count, so 100 gives 29 and 5 gives 4, and no rows still gives 0
    // instead of -1.
    EXPECT_EQ(Model::headerStepperMax(100), 29);
    EXPECT_EQ(Model::headerStepperMax(30), 29);
    EXPECT_EQ(Model::headerStepperMax(5), 4);
    EXPECT_EQ(Model::headerStepperMax(1), 0);
    EXPECT_EQ(Model::headerStepperMax(0), 0);
    EXPECT_EQ(Model::headerLabel(-1), "No header row");
    EXPECT_EQ(Model::headerLabel(0), "Header row 1");

    const Table rows{{"Date", "", "Amount"}, {"01/08/2024", "Coffee", "-4.50"}};
    const auto labels = [](const std::vector<Model::RoleOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options) out.push_back(o.label + "=" + std::to_string(o.column));
        return out;
    };
    // Each expected text joins the option's label, "=" and its zero-based column. "2: =1" is
    // therefore the label "2: " of the second column, whose heading is blank. Without a heading
    // row (-1) the first row of the file still supplies the hints.
    EXPECT_EQ(labels(Model::roleOptions(rows, -1)),
              (std::vector<std::string>{"Not mapped=-1", "1: Date=0", "2: =1", "3: Amount=2"}));
    EXPECT_EQ(labels(Model::roleOptions(rows, 1)),
              (std::vector<std::string>{"Not mapped=-1", "1: 01/08/2024=0", "2: Coffee=1", "3: -4.50=2"}));
    // A template's heading row beyond the file's rows offers only "Not mapped".
    EXPECT_EQ(labels(Model::roleOptions(rows, 7)), std::vector<std::string>{"Not mapped=-1"});
    EXPECT_EQ(Model::dateFormats().front(), std::make_pair(std::string("Detect"), std::string()));
}

TEST(ImportWizardModel, OwnerAndSourceChoicesStayConsistent) {
    WorkflowData workflow;
    OwnerEntity ann{UUID::random(), "Ann", "Person", false};
    OwnerEntity bob{UUID::random(), "Bob", "Person", false};
    OwnerEntity gone{UUID::random(), "Gone", "Person", true};
    workflow.owners = {ann, bob, gone};
    FinancialSource annCard;
    annCard.ownerID = ann.id;
    annCard.name = "Card";
    annCard.type = "Credit card";
    annCard.currency = "USD";
    FinancialSource annOld = annCard;
    // The copied source needs an ID of its own, or a lookup could not tell it from the active one.
    annOld.id = UUID::random();
    annOld.archived = true;
    workflow.sources = {annCard, annOld};

    const auto labels = [](const std::vector<Model::ChoiceOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options) out.push_back(o.label);
        return out;
    };
    EXPECT_EQ(labels(Model::ownerOptions(workflow)), (std::vector<std::string>{"Choose owner", "Ann", "Bob"}));
    EXPECT_EQ(labels(Model::sourceOptions(workflow, ann.id)), (std::vector<std::string>{"Choose source", "Card · Credit card"}));
    EXPECT_EQ(labels(Model::sourceOptions(workflow, std::nullopt)), std::vector<std::string>{"Choose source"});
    EXPECT_EQ(labels(Model::ownerOptions(WorkflowData{})), std::vector<std::string>{"Choose owner"});

    ImportPreview file;
    file.ownerID = bob.id;
    file.financialSourceID = annCard.id;
    // The source decides the owner: the file moves from Bob to Ann, who owns the card. The reverse
    // holds for an owner choice, which keeps a source of the same owner and clears one belonging
    // to someone else, or any source once no owner is set.
    Model::afterSourceChoice(file, workflow);
    EXPECT_EQ(file.ownerID, ann.id);
    EXPECT_EQ(file.currency, "USD");
    Model::afterOwnerChoice(file, workflow);
    EXPECT_EQ(file.financialSourceID, annCard.id);
    file.ownerID = bob.id;
    Model::afterOwnerChoice(file, workflow);
    EXPECT_FALSE(file.financialSourceID);
    file.financialSourceID = annCard.id;
    file.ownerID.reset();
    Model::afterOwnerChoice(file, workflow);
    EXPECT_FALSE(file.financialSourceID);
    EXPECT_TRUE(Model::needsNotice(file));

    // Names: an owner needs a character besides spaces and tabs; a source name of spaces will do.
    EXPECT_FALSE(Model::canAddOwner(" \t "));
    EXPECT_TRUE(Model::canAddOwner("\n"));
    ImportPreview owned;
    owned.ownerID = ann.id;
    EXPECT_TRUE(Model::canAddSource("  ", owned));
    EXPECT_FALSE(Model::canAddSource("  ", ImportPreview{}));
    const FinancialSource made = Model::newSource(" Visa ", "Card", ann.id, "GBP");
    EXPECT_EQ(made.name, " Visa ");
    EXPECT_EQ(made.currency, "GBP");
    EXPECT_EQ(made.color, "blue");
    EXPECT_EQ(made.icon, "creditcard");
    EXPECT_EQ(Model::newOwner(" Ann ").name, " Ann ");

    // "Use for all files" copies owner, source, currency and date format, nothing else.
    ImportPreview model;
    model.ownerID = ann.id;
    model.financialSourceID = annCard.id;
    model.currency = "USD";
    model.dateFormat = "dd/MM/yyyy";
    ImportPreview other;
    other.account = "Savings";
    other.mapping.date = 3;
    std::vector<ImportPreview> files{model, other};
    // The model passed is itself an element of the list being changed. The second file starts with
    // its own account and date column, so copying too much would show.
    Model::useForAll(files, files[0]);
    EXPECT_EQ(files[1].ownerID, ann.id);
    EXPECT_EQ(files[1].financialSourceID, annCard.id);
    EXPECT_EQ(files[1].currency, "USD");
    EXPECT_EQ(files[1].dateFormat, "dd/MM/yyyy");
    EXPECT_EQ(files[1].account, "Savings");
    EXPECT_EQ(files[1].mapping.date, 3);
}

TEST(ImportWizardModel, RefreshScopesDifferForOneFileAndForAll) {
    // Two files with the same rows: one file's refresh compares it with the other file, a
    // refresh of all files compares each only with the files before it.
    const ImportPreview first = converted(testing::twoAccounts);
    ImportPreview second = ImportService::read(testing::statement(testing::twoAccounts));
    const std::vector<ImportPreview> files{first, second};
    ImportPreview alone = files[0];
    alone.rebuild(Model::existingRows(files, 0, {}));
    EXPECT_EQ(alone.duplicateCount, 0);  // the second file has no rows yet
    // The index leaves the file's own entry out of the comparison. What remains is the first file
    // with its five converted rows, and all five match.
    second.rebuild(Model::existingRows(files, 1, {}));
    EXPECT_EQ(second.duplicateCount, 5);
    // Both files have rows by now, yet the first still counts 0: only files before it are
    // compared, and it has none. The second meets the first's five rows.
    const auto all = Model::rebuiltAll({first, second}, {});
    EXPECT_EQ(all[0].duplicateCount, 0);
    EXPECT_EQ(all[1].duplicateCount, 5);
    EXPECT_EQ(Model::readFailure("/tmp/a/notes.pdf", "Choose CSV, XLS or XLSX bank statements."),
              "notes.pdf: Choose CSV, XLS or XLSX bank statements.");
}

}  // namespace
}  // namespace wexlet
