// Statements beyond the signed-amount and debit/credit shapes, through the wizard as a user
// meets them: the mapping panel's Direction and Currency pickers, the date format to confirm,
// and refusals and rejected rows in the file's warning list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.hpp"
#include "ImportTestSupport.hpp"
#include "imports/ImportTagReview.hpp"
#include "imports/ImportView.hpp"
#include "imports/ImportWizardModel.hpp"
#include "kit/Kit.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "TestDoubles.hpp"

namespace wexlet {
namespace {

namespace Model = ImportWizardModel;
using testing::statement;

std::string shape(const std::string& file) { return "LorrimaxCore/fixtures/statements/" + file; }

struct StatementWizard : ::testing::Test {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    std::unique_ptr<ImportView> wizard = std::make_unique<ImportView>(library.host.environment, nullptr);

    void SetUp() override {
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
        wizard->resize(1000, 860);
        wizard->show();
        testing::addOwnerAndSource(store, "Ann", "Everyday");
    }
    QComboBox* picker(const char* title) const {
        const auto& roles = Model::mappingRoles();
        for (std::size_t i = 0; i < roles.size(); ++i)
            if (std::string(roles[i].title) == title) return wizard->rolePickers()[i];
        return nullptr;
    }
    // The converted amounts of the selected file, as the preview table shows them.
    std::vector<std::string> shownAmounts() const {
        std::vector<std::string> out;
        QAbstractItemModel* rows = wizard->previewTable()->model();
        for (int r = 0; r < rows->rowCount(); ++r) out.push_back(rows->index(r, 2).data().toString().toStdString());
        return out;
    }
    // The warning list as the user sees it: shown with room for its lines, and its text.
    std::string shownWarnings() const {
        QPlainTextEdit* list = wizard->warningsList();
        if (!list->isVisible() || list->height() < 30) return "(hidden)";
        return list->toPlainText().toStdString();
    }
    void choose(QComboBox* box, int key) {
        box->setFocus();
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    }
};

TEST_F(StatementWizard, AUnsignedStatementTakesItsDirectionFromTheTypeColumn) {
    wizard->load({statement(shape("unsigned-type-column.csv"))});
    QComboBox* direction = picker("Direction");
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->currentText().toStdString(), "4: Type");
    EXPECT_GT(direction->width(), 40);
    EXPECT_EQ(shownAmounts(), (std::vector<std::string>{"-$45.10", "$2,500.00", "-$100.00", "$0.42"}));

    // "Not mapped" chosen by key, then a refresh: the amounts stand as written.
    choose(direction, Qt::Key_Home);
    EXPECT_EQ(direction->currentText().toStdString(), "Not mapped");
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());
    QTest::mouseClick(wizard->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(shownAmounts(), (std::vector<std::string>{"$45.10", "$2,500.00", "$100.00", "$0.42"}));
    EXPECT_EQ(wizard->state().previews[0].mapping.direction, std::optional<std::int64_t>(-1));

    // Mapped again and imported: the library keeps money out as money out, and the template
    // remembers the column.
    choose(direction, Qt::Key_End);
    choose(direction, Qt::Key_Up);  // from the last column (Balance) to Type
    EXPECT_EQ(direction->currentText().toStdString(), "4: Type");
    QTest::mouseClick(wizard->refreshButton(), Qt::LeftButton);
    wizard->acknowledgeToggle()->setChecked(true);
    ASSERT_TRUE(wizard->reviewButton()->isEnabled());
    QTest::mouseClick(wizard->reviewButton(), Qt::LeftButton);
    ImportTagReviewView* review = wizard->tagReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(testing::processUntil([&] { return !review->loading(); }));
    review->importButton()->click();
    ASSERT_EQ(store.data().transactions.size(), 4u);
    std::int64_t out = 0;
    for (const Transaction& t : store.data().transactions) out += t.amount() < 0 ? t.amount() : 0;
    EXPECT_EQ(out, -14510);
    ASSERT_EQ(store.data().templates.size(), 1u);
    EXPECT_EQ(store.data().templates.begin()->second.direction, std::optional<std::int64_t>(3));
}

TEST_F(StatementWizard, DatesThatReadBothWaysAskForTheFormat) {
    wizard->load({statement(shape("dates-both-ways.csv"))});
    const std::string sentence = "The dates in this file read as day/month or month/day; check the date format.";
    EXPECT_EQ(shownWarnings(), sentence + "\n");
    EXPECT_TRUE(Model::dateFormatToConfirm(wizard->state().previews[0]));
    EXPECT_EQ(wizard->dateFormatLabel()->palette().color(QPalette::WindowText), BrandTheme::warning());
    EXPECT_EQ(wizard->dateFormatPicker()->toolTip().toStdString(), sentence);
    // The rows were read day first meanwhile.
    EXPECT_EQ(wizard->summaryText().toStdString(), "3 valid transactions · 0 possible duplicates · 2024-08-05 → 2024-08-12");

    // "Month / day / year", two steps down from "Detect".
    choose(wizard->dateFormatPicker(), Qt::Key_Down);
    choose(wizard->dateFormatPicker(), Qt::Key_Down);
    EXPECT_EQ(wizard->dateFormatPicker()->currentText().toStdString(), "Month / day / year");
    ASSERT_TRUE(testing::processUntil([&] { return !wizard->state().loading(); }));
    EXPECT_EQ(shownWarnings(), "(hidden)");
    EXPECT_FALSE(Model::dateFormatToConfirm(wizard->state().previews[0]));
    EXPECT_NE(wizard->dateFormatLabel()->palette().color(QPalette::WindowText), BrandTheme::warning());
    EXPECT_EQ(wizard->summaryText().toStdString(), "3 valid transactions · 0 possible duplicates · 2024-05-08 → 2024-12-08");
}

TEST_F(StatementWizard, RowsInCurrenciesTheLibraryCannotKeepRefuseTheFile) {
    wizard->load({statement(shape("currency-unheld.csv"))});
    EXPECT_EQ(picker("Currency")->currentText().toStdString(), "4: Currency");
    EXPECT_EQ(shownWarnings(), "Rows in EUR and NZD cannot be imported: the library keeps amounts in AUD, CAD, GBP and USD only.\n");
    EXPECT_EQ(wizard->summaryText().toStdString(), "0 valid transactions · 0 possible duplicates ·  → ");
    wizard->acknowledgeToggle()->setChecked(true);
    EXPECT_FALSE(wizard->reviewButton()->isEnabled());
    // Unmapping the column does not let the rows in under the account's currency.
    choose(picker("Currency"), Qt::Key_Home);
    QTest::mouseClick(wizard->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->messageText().toStdString(),
              "The Currency column holds EUR and NZD: map it so each row keeps its own currency, not AUD.");
    EXPECT_TRUE(wizard->state().previews[0].transactions.empty());

    // Codes the library keeps: each row is shown and imported in its own currency.
    ImportView other(library.host.environment, nullptr);
    other.load({statement(shape("currency-column.csv"))});
    ASSERT_EQ(other.state().previews.size(), 1u);
    std::vector<std::string> currencies;
    for (const Transaction& t : other.state().previews[0].transactions) currencies.push_back(t.currency);
    EXPECT_EQ(currencies, (std::vector<std::string>{"USD", "AUD", "USD", "AUD"}));
}

// Balance and total lines are rejected rows the user sees, and neither imported nor counted by
// the tag review.
TEST_F(StatementWizard, BalanceLinesAreRejectedRowsAndTheReviewCountsOnlyTransactions) {
    wizard->load({statement(shape("balance-rows.csv"))});
    EXPECT_EQ(shownWarnings(), "Row 2: Balance or total row\nRow 6: Balance or total row\nRow 7: Balance or total row\n");
    EXPECT_EQ(wizard->previewTable()->model()->rowCount(), 3);
    wizard->acknowledgeToggle()->setChecked(true);
    QTest::mouseClick(wizard->reviewButton(), Qt::LeftButton);
    ImportTagReviewView* review = wizard->tagReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(testing::processUntil([&] { return !review->loading(); }));
    EXPECT_EQ(review->footerText().toStdString(), "3 to import · 0 exact duplicates skipped · 0 selected");
    review->importButton()->click();
    EXPECT_EQ(store.data().transactions.size(), 3u);
    ASSERT_EQ(store.data().batches.size(), 1u);
    EXPECT_EQ(store.data().batches[0].count, 3);
}

TEST(StatementWizardModel, PickersTemplatesAndWarnings) {
    // The role pickers in their rows, each setting its own field.
    std::vector<std::string> titles;
    for (const auto& role : Model::mappingRoles()) titles.push_back(role.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Date", "Description", "Amount", "Debit", "Credit", "Account", "Balance",
                                                 "Posting", "Direction", "Currency"}));
    for (std::size_t i = 0; i < Model::mappingRoles().size(); ++i) {
        SCOPED_TRACE(titles[i]);
        ColumnMapping m;
        Model::mappingRoles()[i].choose(m, 7);
        EXPECT_EQ(Model::mappingRoles()[i].column(m), 7);
        for (std::size_t k = 0; k < Model::mappingRoles().size(); ++k) {
            if (k != i) {
                EXPECT_EQ(Model::mappingRoles()[k].column(m), -1) << titles[k];
            }
        }
        EXPECT_EQ(Model::detectedRole(m, 7), titles[i]);
    }

    // A template saved before the later roles existed keeps the columns found in the file; one
    // that decided them keeps its decision.
    const ImportPreview read = ImportService::read(statement(shape("unsigned-type-column.csv")));
    ASSERT_EQ(read.mapping.direction, std::optional<std::int64_t>(3));
    ColumnMapping older = read.mapping;
    older.direction.reset();
    older.balance = -1;
    ImportPreview preset = read;
    Model::presetPreview(preset, UserSetup{}, {}, {{read.templateKey(), older}}, {});
    EXPECT_EQ(preset.mapping.balance, -1);
    EXPECT_EQ(preset.mapping.direction, std::optional<std::int64_t>(3));
    ColumnMapping decided = older;
    decided.direction = -1;
    ImportPreview kept = read;
    Model::presetPreview(kept, UserSetup{}, {}, {{read.templateKey(), decided}}, {});
    EXPECT_EQ(kept.mapping.direction, std::optional<std::int64_t>(-1));

    // The date format chosen for one file goes to every file with "Use for all files".
    std::vector<ImportPreview> previews(2);
    previews[0].dateFormat = "MM/dd/yyyy";
    previews[0].dateFormatConfirmed = true;
    Model::useForAll(previews, previews[0]);
    EXPECT_TRUE(previews[1].dateFormatConfirmed);

    ImportPreview warned;
    warned.fileWarnings = {ImportPreview::datesReadBothWays};
    warned.warnings = {"Row 3: Balance or total row"};
    EXPECT_EQ(Model::warningsText(warned),
              "The dates in this file read as day/month or month/day; check the date format.\nRow 3: Balance or total row\n");
    EXPECT_TRUE(Model::dateFormatToConfirm(warned));
    warned.fileWarnings.clear();
    EXPECT_FALSE(Model::dateFormatToConfirm(warned));
}

// The wizard with a file of each new shape, photographed when WEXLET_SCREENSHOT_DIR is set,
// at the smallest window and a large one.
TEST(ImportScreens, TheWizardShowsDirectionCurrencyAndTheDateFormatToConfirm) {
    testing::ScratchLibrary library;
    testing::addOwnerAndSource(*library.store, "Ann", std::string(120, 'E'));
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    for (const QSize size : {QSize(960, 650), QSize(1600, 1000)}) {
        ImportView wizard(library.host.environment, nullptr);
        wizard.setAttribute(Qt::WA_DeleteOnClose, false);
        wizard.resize(size);
        wizard.load({statement(shape("unsigned-type-column.csv")), statement(shape("dates-both-ways.csv"))});
        wizard.filePicker()->setCurrentIndex(1);
        emit wizard.filePicker()->activated(1);
        wizard.show();
        testing::processUntil([] { return false; }, 200);
        // Every picker of the mapping panel is on screen with room for its text.
        for (QComboBox* box : wizard.rolePickers()) {
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_GE(box->width(), 50);
            EXPECT_TRUE(box->isVisible());
        }
        EXPECT_GE(wizard.warningsList()->height(), 30);
        if (!folder.isEmpty())
            wizard.grab().save(folder + QStringLiteral("/import-wizard-shapes-%1x%2.png").arg(size.width()).arg(size.height()));
    }
}

}  // namespace
}  // namespace wexlet
