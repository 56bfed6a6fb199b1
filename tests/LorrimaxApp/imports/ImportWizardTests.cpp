// The import wizard and its tag review driven offscreen over a real library.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QToolButton>
#include <QElapsedTimer>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QScrollArea>
#include <QScrollBar>

#include "AppTestSupport.hpp"
#include "ImportTestSupport.hpp"
#include "imports/ImportView.hpp"
#include "imports/ImportWizardModel.hpp"
#include "imports/ImportTagReview.hpp"
#include "transactions/TagEntryField.hpp"
#include "platform/QtPlatform.hpp"
#include "shell/ScreenFactory.hpp"
#include "kit/SectionStepGuide.hpp"
#include "LorrimaxStore/LibraryDatabase.hpp"
#include "TestDoubles.hpp"
#include "TestFiles.hpp"

namespace wexlet {
namespace {

using testing::statement;

// Loads statements into the import wizard over a scratch library, operates its widgets as a user
// would, and checks the wizard's state, its texts and what reaches the store. The usual path is
// load, a choice of owner and source, the acknowledgement, the review button, and then the tag
// review's import button, which commits and closes both sheets. With the executor the scratch
// store starts with, a load has finished when the call returns; tests about overlapping work
// install a HeldExecutor and decide when each result arrives. Picks and typing done from code are
// followed by an explicit signal, because Qt emits activated and textEdited just for user input.
struct Wizard : ::testing::Test {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    // Built after the library and destroyed before it, since members go in reverse order and the
    // wizard uses the library's environment.
    std::unique_ptr<ImportView> wizard = std::make_unique<ImportView>(library.host.environment, nullptr);

    void SetUp() override {
        // The unique_ptr owns the wizard, and its result is read after it has closed. Deletion on
        // close would leave that pointer dangling and free the object twice.
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
        wizard->show();
    }

    // One file can be stored as several batches, as two-accounts.csv is as two, so batches are
    // counted by file name.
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
    // The rows add up to 3 + 2 + 2 + 5 + 5 + 5 = 22, which the totals line later splits into 17
    // imported and 5 skipped. The order matters too: a row is compared with the files before its
    // own, so the second workbook is the one that loses its rows.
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
        // The second workbook has a batch as well, although its five rows were all skipped: a
        // batch records the file, not just its new rows.
        EXPECT_EQ(batchesOf(statement(c.file).filename().string()), c.batches);
    }
    EXPECT_EQ(store.data().templates.size(), 6u - 1u);  // the two CSVs of one layout share a template
    // The sheets close through the event loop, so the result is awaited instead of being read
    // straight after the click.
    EXPECT_TRUE(testing::processUntil([&] { return wizard->result() == QDialog::Accepted; }));
}

TEST_F(Wizard, AnUnreadableFileIsReportedAndTheNextOneStillLoads) {
    testfiles::TemporaryFolder folder;
    testfiles::writeFile(folder / "notes.pdf", "%PDF-1.4");
    wizard->load({statement(testing::tsv), folder / "notes.pdf", statement(testing::twoAccounts)});
    ASSERT_EQ(wizard->state().previews.size(), 2u);
    EXPECT_EQ(wizard->state().previews[1].url.filename(), "two-accounts.csv");
    // The failure in the middle of the list left no message once a later file had loaded. When the
    // same file is loaded alone below, its message stands.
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
    // setCurrentIndex from code does not emit activated, so the signal is sent by hand to let the
    // wizard see the pick.
    emit date->activated(0);
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
    // A changed mapping withdraws the acknowledgement too, because it was given for rows that no
    // longer exist.
    EXPECT_FALSE(wizard->state().acknowledged);
    wizard->refreshButton()->click();
    EXPECT_EQ(wizard->messageText().toStdString(), "Map Date, Description and Amount (or Debit/Credit) before previewing.");
    // Entry 0 is "Not mapped", so entry 1 stands for column 0, the first column of the file.
    date->setCurrentIndex(1);
    emit date->activated(1);
    wizard->refreshButton()->click();
    EXPECT_EQ(wizard->state().previews[0].transactions.size(), 5u);
    EXPECT_EQ(wizard->messageText().toStdString(), "");
    // The header stepper: five data rows and a heading give "Header row 1" up to six.
    EXPECT_EQ(wizard->headerStepper()->text().toStdString(), "Header row 1");
    // Six lines have the zero-based indexes 0 to 5. The stepper shows each one higher, since its
    // value 0 is taken by "No header row", and its maximum is therefore 5 + 1 = 6.
    EXPECT_EQ(wizard->headerStepper()->maximum(), 6);
    // A spin box emits valueChanged for changes made from code as well, so no signal has to be
    // sent by hand here. The new heading row empties the file like any other mapping edit.
    wizard->headerStepper()->setValue(0);
    EXPECT_EQ(wizard->headerStepper()->text().toStdString(), "No header row");
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
}

TEST_F(Wizard, ARefreshRequestedDuringALoadLosesNoFile) {
    // Work given to this executor waits until finish() or finishAll() is called, which lets the
    // test hold a refresh and a load open at the same time.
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
    // One task is the refresh of all files and the other the load. A third would mean that
    // rebuild(0) had been queued.
    EXPECT_EQ(held->pending(), 2u);
    held->finish();  // the refresh: its result merges by file and keeps the newcomer's slot
    EXPECT_TRUE(wizard->state().loading());
    held->finishAll();
    ASSERT_EQ(wizard->state().previews.size(), 2u);
    EXPECT_EQ(wizard->state().previews[0].transactions.size(), 5u);
    // Both the refreshed file and the one that arrived during the refresh are there with their
    // full rows. A refresh that put back its own copy of the list would have dropped the second.
    EXPECT_EQ(wizard->state().previews[1].transactions.size(), 2u);
    EXPECT_FALSE(wizard->state().loading());
}

TEST_F(Wizard, AnOlderRefreshNeverOverwritesANewerEdit) {
    auto held = std::make_shared<testing::HeldExecutor>();
    store.setExecutor(held);
    wizard->load({statement(testing::twoAccounts)});
    held->finishAll();
    // The refresh starts from the file as it is now, with its old account name, and its result is
    // held back until after the edit.
    wizard->rebuild(0);
    // The user's edit while the refresh runs (the panels are disabled then, but a template
    // or a guide action could still get there).
    QLineEdit* account = wizard->accountField();
    account->setText("Joint");
    emit account->textEdited("Joint");
    held->finishAll();
    EXPECT_EQ(wizard->state().previews[0].account, "Joint");
    // The edit emptied the rows and the late result did not bring its five back: the file waits
    // for a refresh made with the new account name.
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
}

TEST_F(Wizard, ARefusedAddOwnerLeavesTheFileWithoutAnOwner) {
    wizard->load({statement(testing::twoAccounts)});
    {
        // A second connection puts the triggers into the library file itself, so the store meets a
        // real database error. The inner block closes this connection before the wizard tries to
        // write.
        LibraryDatabase database(store.root() / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
        // Inserts and updates each get a trigger, so the write is refused whether the store adds a
        // new record or changes an existing one.
        database.execute("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        database.execute("CREATE TRIGGER fuller BEFORE UPDATE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    store.setError("An earlier sentence");
    wizard->ownerNameField()->setText("Ann");
    emit wizard->ownerNameField()->textEdited("Ann");
    wizard->addOwnerButton()->click();
    EXPECT_FALSE(wizard->state().previews[0].ownerID);
    // The typed name is cleared even though the owner was refused; only the file's owner tells
    // success from failure here.
    EXPECT_EQ(wizard->state().ownerName, "");
    EXPECT_EQ(wizard->ownerNameField()->text().toStdString(), "");
    // The earlier sentence must have been replaced, which shows that the refused write reported
    // its own error.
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
    // An owner alone is not enough: the source name is still empty, and the button does its work
    // once a name has been typed.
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
    // Set between opening the review and importing, so a commit that judged its success by the
    // mere presence of an error would take itself for failed.
    store.setError("Something failed earlier");
    wizard->tagReview()->importButton()->click();
    // Five rows, not ten: the import ran once. The duplicates switch is on, so a second run would
    // not have been hidden by skipping exact matches.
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

    // A second wizard reads the library as the first import left it. It is neither shown nor
    // closed, so it can live on the stack without changing its close behaviour.
    ImportView again(library.host.environment, nullptr);
    again.load({statement(testing::twoAccounts), statement(testing::twoAccounts)});
    // Each file counts as duplicates the library's rows and those of the files before it.
    EXPECT_EQ(again.state().previews[0].duplicateCount, 5);
    EXPECT_EQ(again.state().previews[1].duplicateCount, 5);
    // Two files of five rows give 10, and each row has a match in the library. With the switch on,
    // the same 10 count as imported and as possible duplicates; switching it off again restores
    // the first line exactly.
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
    // The sheet has both a parent window and this owner. Declared after the window, it is
    // destroyed first and leaves the parent's list of children, so the window does not delete it
    // again.
    std::unique_ptr<Sheet> sheet(factory.importWizard(&window));
    auto* wizard = qobject_cast<ImportView*>(sheet.get());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->dropAreaShown());
    EXPECT_TRUE(wizard->stepGuide()->completed().empty());
    EXPECT_EQ(wizard->chooseButton()->text().toStdString(), "Choose Files…");
}

}  // namespace
}  // namespace wexlet

namespace wexlet {
namespace {

// The wizard with two statements loaded, photographed when WEXLET_SCREENSHOT_DIR is set.
TEST(ImportScreens, TheWizardWithTwoFilesShowsBothAndTheirCounts) {
    testing::ScratchLibrary library;
    testing::addOwnerAndSource(*library.store, "Ann", "Everyday");
    ImportView wizard(library.host.environment, nullptr);
    // This wizard lives on the stack, where deletion on close would free memory that was never
    // allocated on the heap.
    wizard.setAttribute(Qt::WA_DeleteOnClose, false);
    wizard.load({statement(testing::twoAccounts), statement(testing::xlsx)});
    wizard.show();
    ASSERT_EQ(wizard.filePicker()->count(), 2);
    EXPECT_EQ(wizard.filePicker()->itemText(0).toStdString(), "two-accounts.csv");
    EXPECT_EQ(wizard.filePicker()->itemText(1).toStdString(), "statement-libreoffice.xlsx");
    EXPECT_EQ(wizard.summaryText().toStdString(), "5 valid transactions · 0 possible duplicates · 2024-08-02 → 2024-08-22");
    wizard.filePicker()->setCurrentIndex(1);
    emit wizard.filePicker()->activated(1);
    EXPECT_EQ(wizard.summaryText().toStdString(), "5 valid transactions · 0 possible duplicates · 2024-08-01 → 2024-08-06");
    EXPECT_EQ(wizard.previewTable()->model()->rowCount(), 5);
    // The condition never holds, so this simply runs the event loop for 200 ms and lets layout and
    // painting settle before the picture is taken.
    testing::processUntil([] { return false; }, 200);
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) wizard.grab().save(folder + QStringLiteral("/import-wizard-two-files.png"));
}

}  // namespace
}  // namespace wexlet

namespace wexlet {
namespace {

// Extends the wizard fixture with an executor whose work waits for the test, so the state before
// and after each grouping run can be checked.
struct TagReview : Wizard {
    std::shared_ptr<testing::HeldExecutor> held = std::make_shared<testing::HeldExecutor>();

    ImportTagReviewView* open() {
        testing::addOwnerAndSource(store, "Ann", "Everyday");
        wizard->load({statement(testing::twoAccounts)});
        acknowledge();
        // Installed after the load and the acknowledgement, which must be complete before the
        // review can open. From here on, the grouping and later the commit wait for finish() or
        // finishAll().
        store.setExecutor(held);
        wizard->reviewButton()->click();
        return wizard->tagReview();
    }
};

TEST_F(TagReview, GroupingRunsInTheBackgroundAndChoicesFollowTheCards) {
    ImportTagReviewView* review = open();
    ASSERT_NE(review, nullptr);
    // Until the first run finishes every row counts as skipped and the import waits.
    EXPECT_TRUE(review->loading());
    // Five rows were read, but none is cleared for import before the run has compared them, so the
    // footer shows 0 and 5 and then turns to 5 and 0.
    EXPECT_EQ(review->footerText().toStdString(), "0 to import · 5 exact duplicates skipped · 0 selected");
    EXPECT_FALSE(review->importButton()->isEnabled());
    held->finishAll();
    ASSERT_FALSE(review->loading());
    EXPECT_EQ(review->footerText().toStdString(), "5 to import · 0 exact duplicates skipped · 0 selected");
    EXPECT_EQ(review->importButton()->text().toStdString(), "Import 5 transactions");
    ASSERT_FALSE(review->groups().empty());
    // Largest groups first, ties by id.
    for (std::size_t i = 1; i < review->groups().size(); ++i) {
        const auto& a = review->groups()[i - 1];
        const auto& b = review->groups()[i];
        // The strict comparison of IDs also rules out two groups of equal size under the same ID.
        EXPECT_TRUE(a.rows.size() > b.rows.size() || (a.rows.size() == b.rows.size() && a.id < b.id));
    }
    // Copied, so its ID and rows stay usable whatever the calls below do to the review's list.
    const ImportTagGroup group = review->groups().front();
    const UUID firstRow = group.rows.front().id;
    // Commas and spaces alone are no tags.
    review->setGroupText(group.id, " , ");
    EXPECT_FALSE(review->choices().at(firstRow).approved);
    review->setGroupText(group.id, "Food, Personal");
    // setGroupText only holds the typed text for the group. This call writes it into the choice of
    // each of its rows and approves them, which is why the footer then counts the whole group.
    review->useGroupTags(group.id);
    EXPECT_EQ(review->choices().at(firstRow).tags, "Food, Personal");
    EXPECT_TRUE(review->choices().at(firstRow).approved);
    EXPECT_EQ(review->footerText().toStdString(),
              "5 to import · 0 exact duplicates skipped · " + std::to_string(group.rows.size()) + " selected");
    // A row edit withdraws that row's approval until it is switched on again.
    review->setRowText(firstRow, "Food");
    EXPECT_FALSE(review->choices().at(firstRow).approved);
    review->setRowApproved(firstRow, true);
    review->clearGroupTags(group.id);
    EXPECT_FALSE(review->choices().at(firstRow).approved);
    // Clearing a group takes back the approval but leaves the text the row already had.
    EXPECT_EQ(review->choices().at(firstRow).tags, "Food");
    // Another prefix regroups and clears every choice.
    review->setRowApproved(firstRow, true);
    review->prefixStepper()->setValue(3);
    // The new length is saved at once, before the held grouping run has finished.
    EXPECT_EQ(library.preferences->integer("merchantPrefixLength"), 3);
    held->finishAll();
    EXPECT_EQ(TagReviewModel::selectedCount(review->groups(), review->choices()), 0);
    review->prefixStepper()->setValue(25);
    // The stepper stops at its maximum, so 25 becomes 20.
    EXPECT_EQ(review->prefixStepper()->value(), 20);
    held->finishAll();
    // "Back" imports nothing and keeps the wizard's duplicates switch as changed here.
    review->duplicatesToggle()->setChecked(true);
    held->finishAll();
    review->backButton()->click();
    EXPECT_TRUE(wizard->state().includeDuplicates);
    EXPECT_TRUE(store.data().transactions.empty());
}

TEST_F(TagReview, ARowsTagCellEditsInTheTagFieldAndEveryKeystrokeReachesTheChoice) {
    ImportTagReviewView* review = open();
    ASSERT_NE(review, nullptr);
    held->finishAll();
    ASSERT_FALSE(review->cards().empty());
    QWidget* card = reinterpret_cast<QWidget*>(review->cards().front());
    // Kept as a number because the final check expects exactly one fewer.
    const std::size_t groupRows = review->groups().front().rows.size();
    // The group's tags are approved for every row of it first, as a user does.
    auto* groupField = card->findChild<TagEntryField*>();
    ASSERT_NE(groupField, nullptr);
    QTest::keyClicks(groupField->lineEdit(), "Food");
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == "Use these tags for group") QTest::mouseClick(button, Qt::LeftButton);
    const auto selectedLine = [card] {
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral(" selected"))) return label->text().toStdString();
        // An empty text means that the card has no such label, which makes the comparisons below
        // fail with a readable difference.
        return std::string();
    };
    EXPECT_EQ(selectedLine(), std::to_string(groupRows) + " selected");
    auto* toggle = card->findChild<QToolButton*>();
    ASSERT_NE(toggle, nullptr);
    // Unfolds the card's rows first, so that the table is open for editing a cell.
    toggle->setChecked(true);
    auto* rows = card->findChild<QTableView*>();
    ASSERT_NE(rows, nullptr);
    const QModelIndex cell = rows->model()->index(0, 2);
    const UUID row = review->groups().front().rows.front().id;
    // Opens the cell's editor as a child widget of the table, which is how the search below can
    // find the field.
    rows->edit(cell);
    auto* field = rows->findChild<TagEntryField*>();
    ASSERT_NE(field, nullptr);
    // Typed text is the row's choice at once: no leaving of the cell is needed before "Import".
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), "Fuel");
    ASSERT_TRUE(review->choices().contains(row));
    EXPECT_EQ(review->choices().at(row).tags, "Fuel");
    EXPECT_EQ(field->text(), "Fuel");
    EXPECT_EQ(rows->model()->data(cell, Qt::EditRole).toString().toStdString(), "Fuel");
    // The edit withdrew that row's approval: the card counts one row fewer at once.
    EXPECT_FALSE(review->choices().at(row).approved);
    EXPECT_EQ(selectedLine(), std::to_string(groupRows - 1) + " selected");
}

// Return in a group's tag field applies the typed tags to that group only: nothing is imported
// and the sheet stays. With tags typed, Escape asks before they go and the wizard keeps its
// files; with files loaded, the wizard asks too.
TEST_F(TagReview, ReturnInAGroupsFieldAppliesItAndEscapeAsksBeforeTheTagsGo) {
    auto panels = std::make_shared<testing::ScriptedPanels>();
    // Installed before the review opens, so questions asked by either sheet go to the script and
    // no real dialog blocks the test.
    store.setPanels(panels);
    ImportTagReviewView* review = open();
    ASSERT_NE(review, nullptr);
    held->finishAll();
    ASSERT_FALSE(review->cards().empty());
    review->show();
    auto* field = reinterpret_cast<QWidget*>(review->cards().front())->findChild<TagEntryField*>();
    ASSERT_NE(field, nullptr);
    const ImportTagGroup group = review->groups().front();
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), "Zqfood");
    // Return in a dialog commonly presses its default button. Here it must stay with the field, so
    // the checks below look for an unchanged store and a visible sheet before they look at the
    // tags.
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(store.data().transactions.empty());
    EXPECT_TRUE(review->isVisible());
    for (const Transaction& row : group.rows) {
        ASSERT_TRUE(review->choices().contains(row.id));
        EXPECT_EQ(review->choices().at(row.id).tags, "Zqfood");
        EXPECT_TRUE(review->choices().at(row.id).approved);
    }

    // Answers are used up in order, one for each question. For both sheets 0 means stay and 1
    // means discard, so the first Escape changes nothing and the second closes the review.
    panels->alertAnswers = {0, 1, 0};  // keep editing; discard the tags; keep the files
    QTest::keyClick(review->backButton(), Qt::Key_Escape);
    EXPECT_TRUE(review->isVisible());
    QTest::keyClick(review->backButton(), Qt::Key_Escape);
    EXPECT_FALSE(review->isVisible());
    EXPECT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(panels->alerts[0].title, TagReviewModel::discardQuestion);
    QTest::keyClick(wizard->closeButton(), Qt::Key_Escape);
    EXPECT_TRUE(wizard->isVisible());
    ASSERT_EQ(panels->alerts.size(), 3u);
    EXPECT_EQ(panels->alerts[2].title, ImportWizardModel::discardQuestion);
    EXPECT_EQ(wizard->state().previews.size(), 1u);
    // No scripted answer is left over, so all three questions were really asked.
    EXPECT_TRUE(panels->allAnswered());
}

TEST_F(TagReview, AnApprovedEmptyChoiceImportsNoTagsEvenOverAnAutomaticRule) {
    Rule fuel;
    fuel.name = "Card fuel";
    fuel.mode = "Automatic";
    fuel.conditions = {RuleCondition{"Account equals", "Card 9876"}};
    fuel.addTags = "Fuel";
    ASSERT_TRUE(store.perform("Add rule", [&](AppData& data) { data.rules.push_back(fuel); }));
    ImportTagReviewView* review = open();
    held->finishAll();
    review->rulesToggle()->setChecked(true);
    held->finishAll();
    // Three of the five rows belong to "Card 9876" and meet the rule's condition; the preview
    // counts just those.
    EXPECT_EQ(review->previewTitleText().toStdString(), "Preview rule changes · 3 transactions");
    // Every Card row approved with an empty text; the others left to the rule alone.
    std::size_t approvedRows = 0;
    for (const ImportTagGroup& group : review->groups())
        for (const Transaction& row : group.rows)
            if (row.source.account == "Card 9876") {
                review->setRowText(row.id, "");
                // The approval comes after the text because setting a row's text withdraws it. In
                // the other order the rows would end unapproved and the rule would tag them.
                review->setRowApproved(row.id, true);
                ++approvedRows;
            }
    // If no account matched, the loop would approve nothing and the test would say little about
    // empty choices.
    ASSERT_EQ(approvedRows, 3u);
    review->importButton()->click();
    held->finishAll();  // the commit runs on the executor
    ASSERT_EQ(store.data().transactions.size(), 5u);
    for (const Transaction& t : store.data().transactions) {
        SCOPED_TRACE(t.source.description);
        // Holds for all five rows for two reasons: the three Card rows have an approved empty
        // choice that outranks the rule, and the other two do not meet its condition.
        EXPECT_TRUE(t.tags.empty());
    }
}

// A statement of many merchants: its cards are made as the list scrolls near its end, so the
// open sheet does no work while the user does nothing and a keystroke relays out few cards.
TEST_F(Wizard, TheTagReviewOfManyGroupsMakesCardsOnlyAsTheListScrolls) {
    testing::addOwnerAndSource(store, "Ann", "Everyday");
    testfiles::TemporaryFolder folder;
    std::string csv = "Date,Description,Amount\r\n";
    constexpr int merchants = 300;
    for (int i = 0; i < merchants; ++i) {
        std::string word;
        // Writes i in base 26 with the lowest digit first, padded to seven letters: 0 becomes
        // AAAAAAA and 27 becomes BBAAAAA. For 300 merchants the first two letters already differ,
        // so grouping by a prefix keeps them apart.
        for (int n = i, k = 0; k < 7; ++k, n /= 26) word += char('A' + n % 26);
        csv += "05/08/2024," + word + " STORE SYDNEY,-" + std::to_string(10 + i) + ".00\r\n";
    }
    testfiles::writeFile(folder / "many.csv", csv);
    wizard->load({folder / "many.csv"});
    acknowledge();
    wizard->reviewButton()->click();
    ImportTagReviewView* review = wizard->tagReview();
    ASSERT_NE(review, nullptr);
    review->show();
    // This test keeps the store's own executor, so it waits for the grouping instead of releasing
    // it by hand.
    ASSERT_TRUE(testing::processUntil([&] { return !review->loading(); }));
    ASSERT_EQ(review->groups().size(), std::size_t(merchants));
    testing::processUntil([] { return false; }, 300);
    const std::size_t made = review->cards().size();
    EXPECT_GT(made, 0u);
    // Fewer than 150 of the 300 cards may exist before anyone scrolls; an exact number would
    // depend on the window's size and the card's height.
    EXPECT_LT(made, std::size_t(merchants) / 2);
    // Idle: nothing more is made while nobody scrolls.
    testing::processUntil([] { return false; }, 300);
    EXPECT_EQ(review->cards().size(), made);
    // The last card made shows inside the list once scrolled to, at a real size.
    QScrollArea* list = review->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    // Each turn goes to the current end of the list, which moves further down as new cards are
    // added. The limit of 100 turns ends the loop if no more cards come, and the check after it
    // then fails.
    for (int turn = 0; turn < 100 && review->cards().size() < std::size_t(merchants); ++turn) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        testing::processUntil([] { return false; }, 30);
    }
    EXPECT_EQ(review->cards().size(), std::size_t(merchants));
    auto* last = reinterpret_cast<QWidget*>(review->cards().back());
    // The cards settle their heights over a few layout passes.
    for (int pass = 0; pass < 5; ++pass) {
        testing::processUntil([] { return false; }, 30);
        list->ensureWidgetVisible(last);
    }
    testing::processUntil([] { return false; }, 30);
    EXPECT_GT(last->height(), 40);
    // The card's position is translated into the visible part of the list, so the test checks what
    // can be seen and not merely that the widget exists.
    const QRect shown(last->mapTo(list->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(list->viewport()->rect().intersects(shown));
}

TEST_F(Wizard, DropsLoadFilesAndAreRefusedWhileLoading) {
    auto held = std::make_shared<testing::HeldExecutor>();
    store.setExecutor(held);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(statement(testing::twoAccounts).string())),
                  QUrl::fromLocalFile(QString::fromStdString(statement(testing::tsv).string()))});
    EXPECT_TRUE(wizard->acceptsDrag(mime));
    EXPECT_TRUE(wizard->drop(mime));
    EXPECT_TRUE(wizard->state().loading());
    // The bar waits half a second, so a quick load never flashes it.
    EXPECT_FALSE(wizard->progressShown());
    QElapsedTimer waited;
    // Started just after the drop, so the time measured is slightly shorter than the bar's real
    // delay. The lower limit of 450 ms below leaves room for that and for timer tolerance.
    waited.start();
    while (!wizard->progressShown() && waited.elapsed() < 10000) QTest::qWait(20);
    EXPECT_TRUE(wizard->progressShown());
    EXPECT_GE(waited.elapsed(), 450);
    EXPECT_FALSE(wizard->acceptsDrag(mime));
    // The refused drop leaves nothing behind: after the first load finishes there are two files,
    // not four.
    EXPECT_FALSE(wizard->drop(mime));
    held->finishAll();
    ASSERT_EQ(wizard->state().previews.size(), 2u);
    EXPECT_EQ(wizard->state().previews[0].url.filename(), "two-accounts.csv");
    EXPECT_FALSE(wizard->progressShown());
    // The guide moved to its second step with the first file, to the third with the tick.
    EXPECT_EQ(library.host.guide.positions().at("Import wizard"), 1);
    acknowledge();
    EXPECT_EQ(library.host.guide.positions().at("Import wizard"), 2);
}

}  // namespace
}  // namespace wexlet

namespace wexlet {
namespace {

TEST_F(Wizard, ALargeStatementLoadsOffTheWindowsThread) {
    // A real thread pool, since the point is that the window stays usable while another thread
    // reads the file.
    store.setExecutor(std::make_shared<ThreadPoolExecutor>());
    testfiles::TemporaryFolder folder;
    std::string csv = "Date,Description,Amount\r\n";
    // Dates run from 01 to 09 August and amounts from 1.25 to 500.25, so both repeat many times.
    // The running number in the description keeps the rows distinct, which is why the totals can
    // expect no duplicates among 60000.
    for (int i = 0; i < 60000; ++i)
        csv += "0" + std::to_string(1 + i % 9) + "/08/2024,EFTPOS PURCHASE NUMBER " + std::to_string(i) + " SYDNEY,-" +
               std::to_string(1 + i % 500) + ".25\r\n";
    testfiles::writeFile(folder / "large.csv", csv);
    wizard->load({folder / "large.csv"});
    // load() returned before the file was read: the window keeps drawing, Close still works.
    EXPECT_TRUE(wizard->state().loading());
    EXPECT_TRUE(wizard->state().previews.empty());
    EXPECT_TRUE(wizard->closeButton()->isEnabled());
    EXPECT_FALSE(wizard->chooseButton()->isEnabled());
    ASSERT_TRUE(testing::processUntil([&] { return !wizard->state().loading(); }, 60000));
    ASSERT_EQ(wizard->state().previews.size(), 1u);
    EXPECT_EQ(wizard->state().previews[0].transactions.size(), 60000u);
    // The table shows the first 50 rows; the summary counts them all.
    EXPECT_EQ(wizard->previewTable()->model()->rowCount(), 50);
    EXPECT_EQ(wizard->summaryText().toStdString().rfind("60000 valid transactions · ", 0), 0u);
    // The totals are worked out separately from the load and may still be pending when it ends, so
    // they need a wait of their own. They appear although no owner or source has been chosen.
    ASSERT_TRUE(testing::processUntil([&] { return !wizard->totalsPending(); }, 60000));
    EXPECT_EQ(wizard->totalsText().toStdString(),
              "60000 will be imported · 0 exact matches skipped · 0 possible duplicates kept for review");
}

}  // namespace
}  // namespace wexlet

namespace wexlet {
namespace {

// The demo library: two statements dropped, owner and source chosen for both, tags grouped
// and the import closing both sheets.
TEST(ImportScreens, TheDemoLibraryImportsTwoDroppedStatements) {
    testing::Scratch scratch;
    auto preferences = scratch.preferences();
    testing::RecordingDesktop desktop;
    ApplicationInfo info{Json::object()};
    Store store(true, scratch.path() / "Lorrimax-Demo", std::nullopt, preferences);
    // The store, preferences, desktop and application information are declared before the host
    // that uses them, so they outlive it; the wizard comes later still and goes first.
    testing::ScreenHost host(store, *preferences, desktop, info);
    const std::size_t before = store.data().transactions.size();
    ImportView wizard(host.environment, nullptr);
    wizard.setAttribute(Qt::WA_DeleteOnClose, false);
    wizard.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(statement(testing::twoAccounts).string())),
                  QUrl::fromLocalFile(QString::fromStdString(statement(testing::xlsx).string()))});
    ASSERT_TRUE(wizard.drop(mime));
    ASSERT_EQ(wizard.filePicker()->count(), 2);
    EXPECT_EQ(wizard.summaryText().toStdString(), "5 valid transactions · 0 possible duplicates · 2024-08-02 → 2024-08-22");
    // The first entry is the "Choose owner" placeholder, so a count above 1 means there is a real
    // owner to pick at index 1.
    ASSERT_GT(wizard.ownerPicker()->count(), 1);
    wizard.ownerPicker()->setCurrentIndex(1);
    emit wizard.ownerPicker()->activated(1);
    // Choosing the owner refilled this picker with its placeholder and that owner's one source.
    ASSERT_EQ(wizard.sourcePicker()->count(), 2);
    wizard.sourcePicker()->setCurrentIndex(1);
    emit wizard.sourcePicker()->activated(1);
    const ImportPreview& first = wizard.state().previews[0];
    ASSERT_TRUE(first.financialSourceID.has_value());
    const auto& sources = store.data().workflowOrDefault().sources;
    const FinancialSource* chosen = sources.find_if([&](const FinancialSource& s) { return s.id == *first.financialSourceID; });
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(first.ownerID, chosen->ownerID);
    wizard.useForAllButton()->click();
    // The second file never had its own pickers touched; its source comes entirely from "Use for
    // all files".
    EXPECT_EQ(wizard.state().previews[1].financialSourceID, chosen->id);
    wizard.acknowledgeToggle()->setChecked(true);
    ASSERT_TRUE(wizard.reviewButton()->isEnabled());
    wizard.reviewButton()->click();
    ImportTagReviewView* review = wizard.tagReview();
    ASSERT_NE(review, nullptr);
    EXPECT_FALSE(review->groups().empty());
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        testing::processUntil([] { return false; }, 200);
        review->grab().save(folder + QStringLiteral("/import-tag-review.png"));
    }
    // Read before the click because the import closes the sheet. It must equal the number of
    // transactions added to those the demo library started with.
    const std::int64_t rows = review->rowCount();
    review->importButton()->click();
    EXPECT_EQ(store.data().transactions.size(), before + static_cast<std::size_t>(rows));
    EXPECT_TRUE(testing::processUntil([&] { return wizard.result() == QDialog::Accepted && !wizard.isVisible(); }));
}

}  // namespace
}  // namespace wexlet
