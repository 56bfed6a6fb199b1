// The import wizard and its tag review driven offscreen over a real library.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "AppTestSupport.hpp"
#include "ImportTestSupport.hpp"
#include "LorrimaxApp/ImportView.hpp"
#include "LorrimaxApp/ScreenFactory.hpp"
#include "LorrimaxApp/SectionStepGuide.hpp"
#include "LorrimaxStore/LibraryDatabase.hpp"
#include "TestDoubles.hpp"
#include "TestFiles.hpp"

namespace wexlet {
namespace {

using testing::statement;

struct Wizard : ::testing::Test {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    std::unique_ptr<ImportView> wizard = std::make_unique<ImportView>(library.host.environment, nullptr);

    void SetUp() override {
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
        wizard->show();
    }

    std::size_t batchesOf(const std::string& filename) const {
        return static_cast<std::size_t>(std::count_if(store.data().batches.begin(), store.data().batches.end(),
                                                      [&](const ImportBatch& b) { return b.filename == filename; }));
    }
    void acknowledge() { wizard->acknowledgeToggle()->setChecked(true); }
};

TEST_F(Wizard, EveryFixtureLoadsMapsAndCommitsWithItsBatchesAndTemplate) {
    const FinancialSource source = testing::addOwnerAndSource(store, "Ann", "Everyday");
    struct Case {
        std::string file;
        std::size_t rows;
        std::size_t batches;
    };
    const Case cases[] = {{testing::bomCSV, 3, 1},  {testing::tsv, 2, 1}, {testing::windows1252, 2, 2},
                          {testing::xlsx, 5, 1},    {testing::xls, 5, 1}, {testing::twoAccounts, 5, 2}};
    std::vector<std::filesystem::path> files;
    for (const Case& c : cases) files.push_back(statement(c.file));
    wizard->load(files);
    ASSERT_EQ(wizard->state().previews.size(), std::size(cases));
    EXPECT_FALSE(wizard->state().loading());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        const ImportPreview& preview = wizard->state().previews[i];
        EXPECT_EQ(preview.transactions.size(), cases[i].rows);
        // The library's only source presets owner, source and currency.
        EXPECT_EQ(preview.financialSourceID, source.id);
        EXPECT_EQ(preview.ownerID, source.ownerID);
    }
    EXPECT_EQ(wizard->messageText().toStdString(), "");
    EXPECT_FALSE(wizard->noticeShown());
    EXPECT_FALSE(wizard->reviewButton()->isEnabled());
    acknowledge();
    ASSERT_TRUE(wizard->reviewButton()->isEnabled());
    // The workbook files hold the same statement: the second one's rows are exact matches; the
    // Uber trip of the tab-separated file is kept as a possible duplicate of the workbook's.
    EXPECT_EQ(wizard->totalsText().toStdString(), "17 will be imported · 5 exact matches skipped · 1 possible duplicates kept for review");

    wizard->reviewButton()->click();
    ImportTagReviewView* review = wizard->tagReview();
    ASSERT_NE(review, nullptr);
    ASSERT_FALSE(review->loading());
    EXPECT_EQ(review->importButton()->text().toStdString(), "Import 17 transactions");
    review->importButton()->click();
    EXPECT_EQ(store.notice(), "Import 17 transactions");
    EXPECT_EQ(store.data().transactions.size(), 17u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(batchesOf(statement(c.file).filename().string()), c.batches);
    }
    EXPECT_EQ(store.data().templates.size(), 6u - 1u);  // the two CSVs of one layout share a template
    EXPECT_TRUE(testing::processUntil([&] { return wizard->result() == QDialog::Accepted; }));
}

TEST_F(Wizard, AnUnreadableFileIsReportedAndTheNextOneStillLoads) {
    testfiles::TemporaryFolder folder;
    testfiles::writeFile(folder / "notes.pdf", "%PDF-1.4");
    wizard->load({statement(testing::tsv), folder / "notes.pdf", statement(testing::twoAccounts)});
    ASSERT_EQ(wizard->state().previews.size(), 2u);
    EXPECT_EQ(wizard->state().previews[1].url.filename(), "two-accounts.csv");
    EXPECT_EQ(wizard->messageText().toStdString(), "");
    wizard->load({folder / "notes.pdf"});
    EXPECT_EQ(wizard->messageText().toStdString(), "notes.pdf: Choose CSV, XLS or XLSX bank statements.");
    // Without owner and source the notice shows and the import stays closed.
    EXPECT_TRUE(wizard->noticeShown());
    acknowledge();
    EXPECT_FALSE(wizard->reviewButton()->isEnabled());
}

TEST_F(Wizard, MappingEditsEmptyTheFileUntilItsPreviewIsRefreshed) {
    wizard->load({statement(testing::twoAccounts)});
    acknowledge();
    QComboBox* date = wizard->rolePickers()[0];
    date->setCurrentIndex(0);  // "Not mapped"
    emit date->activated(0);
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
    EXPECT_FALSE(wizard->state().acknowledged);
    wizard->refreshButton()->click();
    EXPECT_EQ(wizard->messageText().toStdString(), "Map Date, Description and Amount (or Debit/Credit) before previewing.");
    date->setCurrentIndex(1);
    emit date->activated(1);
    wizard->refreshButton()->click();
    EXPECT_EQ(wizard->state().previews[0].transactions.size(), 5u);
    EXPECT_EQ(wizard->messageText().toStdString(), "");
    // The header stepper: five data rows and a heading give "Header row 1" up to six.
    EXPECT_EQ(wizard->headerStepper()->text().toStdString(), "Header row 1");
    EXPECT_EQ(wizard->headerStepper()->maximum(), 6);
    wizard->headerStepper()->setValue(0);
    EXPECT_EQ(wizard->headerStepper()->text().toStdString(), "No header row");
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
}

TEST_F(Wizard, ARefreshRequestedDuringALoadLosesNoFile) {
    auto held = std::make_shared<testing::HeldExecutor>();
    store.setExecutor(held);
    wizard->load({statement(testing::twoAccounts)});
    held->finishAll();
    // A refresh of all files runs; a load arrives before it has finished.
    wizard->rebuildAll();
    ASSERT_TRUE(wizard->state().loading());
    wizard->load({statement(testing::tsv)});
    // A further refresh asked for meanwhile is dropped, not run over the others.
    wizard->rebuild(0);
    EXPECT_EQ(held->pending(), 2u);
    held->finish();  // the refresh: its result merges by file and keeps the newcomer's slot
    EXPECT_TRUE(wizard->state().loading());
    held->finishAll();
    ASSERT_EQ(wizard->state().previews.size(), 2u);
    EXPECT_EQ(wizard->state().previews[0].transactions.size(), 5u);
    EXPECT_EQ(wizard->state().previews[1].transactions.size(), 2u);
    EXPECT_FALSE(wizard->state().loading());
}

TEST_F(Wizard, AnOlderRefreshNeverOverwritesANewerEdit) {
    auto held = std::make_shared<testing::HeldExecutor>();
    store.setExecutor(held);
    wizard->load({statement(testing::twoAccounts)});
    held->finishAll();
    wizard->rebuild(0);
    // The user's edit while the refresh runs (the panels are disabled then, but a template
    // or a guide action could still get there).
    QLineEdit* account = wizard->accountField();
    account->setText("Joint");
    emit account->textEdited("Joint");
    held->finishAll();
    EXPECT_EQ(wizard->state().previews[0].account, "Joint");
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
}

TEST_F(Wizard, ARefusedAddOwnerLeavesTheFileWithoutAnOwner) {
    wizard->load({statement(testing::twoAccounts)});
    {
        LibraryDatabase database(store.root() / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
        database.execute("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        database.execute("CREATE TRIGGER fuller BEFORE UPDATE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    store.setError("An earlier sentence");
    wizard->ownerNameField()->setText("Ann");
    emit wizard->ownerNameField()->textEdited("Ann");
    wizard->addOwnerButton()->click();
    EXPECT_FALSE(wizard->state().previews[0].ownerID);
    EXPECT_EQ(wizard->state().ownerName, "");
    EXPECT_EQ(wizard->ownerNameField()->text().toStdString(), "");
    EXPECT_NE(store.error(), std::optional<std::string>("An earlier sentence"));
}

TEST_F(Wizard, AddedOwnerAndSourceAreSelectedForTheFile) {
    wizard->load({statement(testing::twoAccounts)});
    // A stale sentence from earlier must not read as a failure of these steps.
    store.setError("An earlier sentence");
    wizard->ownerNameField()->setText("Ann");
    emit wizard->ownerNameField()->textEdited("Ann");
    wizard->addOwnerButton()->click();
    const auto& owners = store.data().workflowOrDefault().owners;
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(wizard->state().previews[0].ownerID, owners[0].id);
    EXPECT_TRUE(wizard->addSourceButton()->isEnabled() == false);
    wizard->sourceNameField()->setText("Visa");
    emit wizard->sourceNameField()->textEdited("Visa");
    wizard->addSourceButton()->click();
    const auto& sources = store.data().workflowOrDefault().sources;
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].type, "Bank account");
    EXPECT_EQ(wizard->state().previews[0].financialSourceID, sources[0].id);
    EXPECT_EQ(wizard->state().sourceType, "Bank account");
    EXPECT_FALSE(wizard->noticeShown());
    EXPECT_EQ(wizard->sourcePicker()->currentText().toStdString(), "Visa · Bank account");
}

TEST_F(Wizard, AStaleErrorBeforeTheCommitStillImportsOnceAndCloses) {
    testing::addOwnerAndSource(store, "Ann", "Everyday");
    wizard->load({statement(testing::twoAccounts)});
    acknowledge();
    wizard->duplicatesToggle()->setChecked(true);
    wizard->reviewButton()->click();
    ASSERT_NE(wizard->tagReview(), nullptr);
    store.setError("Something failed earlier");
    wizard->tagReview()->importButton()->click();
    EXPECT_EQ(store.data().transactions.size(), 5u);
    EXPECT_TRUE(testing::processUntil([&] { return wizard->result() == QDialog::Accepted; }));
    EXPECT_EQ(store.data().batches.size(), 2u);
}

TEST_F(Wizard, DuplicatesAgainstTheLibraryAndTheSwitch) {
    testing::addOwnerAndSource(store, "Ann", "Everyday");
    wizard->load({statement(testing::twoAccounts)});
    acknowledge();
    wizard->reviewButton()->click();
    wizard->tagReview()->importButton()->click();
    ASSERT_EQ(store.data().transactions.size(), 5u);

    ImportView again(library.host.environment, nullptr);
    again.load({statement(testing::twoAccounts), statement(testing::twoAccounts)});
    // Each file counts as duplicates the library's rows and those of the files before it.
    EXPECT_EQ(again.state().previews[0].duplicateCount, 5);
    EXPECT_EQ(again.state().previews[1].duplicateCount, 5);
    EXPECT_EQ(again.totalsText().toStdString(), "0 will be imported · 10 exact matches skipped · 0 possible duplicates kept for review");
    again.duplicatesToggle()->setChecked(true);
    EXPECT_EQ(again.totalsText().toStdString(), "10 will be imported · 0 exact matches skipped · 10 possible duplicates kept for review");
    EXPECT_EQ(again.footerText().toStdString(), "Exact matches will be imported again and flagged. This can double your records.");
    again.duplicatesToggle()->setChecked(false);
    EXPECT_EQ(again.totalsText().toStdString(), "0 will be imported · 10 exact matches skipped · 0 possible duplicates kept for review");
}

}  // namespace
}  // namespace wexlet

namespace wexlet {
namespace {

TEST(ImportScreens, TheFactoryMakesTheWizard) {
    testing::ScratchLibrary library;
    ScreenFactory factory{library.host.environment};
    QWidget window;
    std::unique_ptr<Sheet> sheet(factory.importWizard(&window));
    auto* wizard = qobject_cast<ImportView*>(sheet.get());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->dropAreaShown());
    EXPECT_TRUE(wizard->stepGuide()->completed().empty());
    EXPECT_EQ(wizard->chooseButton()->text().toStdString(), "Choose Files…");
}

}  // namespace
}  // namespace wexlet
