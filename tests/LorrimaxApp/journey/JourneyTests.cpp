// A user's year, end to end: the real application in-process on a fresh library, driven
// through the widgets a user touches, stage after stage. Each stage checks what the window
// shows and what reached the disk (the library copied out and opened again). With
// WEXLET_SCREENSHOT_DIR set (screenshots.sh, on a virtual X server) every stage leaves a
// screenshot of the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QUrl>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "transactions/MerchantClassificationView.hpp"
#include "shell/Application.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "workspaces/AccountantExportView.hpp"
#include "tax/BASView.hpp"
#include "transactions/BulkView.hpp"
#include "shell/ContentView.hpp"
#include "recovery/FactoryResetView.hpp"
#include "transactions/FastReviewView.hpp"
#include "imports/ImportTagReview.hpp"
#include "kit/Kit.hpp"
#include "imports/ImportView.hpp"
#include "receipts/ReceiptEditor.hpp"
#include "receipts/ReceiptEvidenceInspector.hpp"
#include "receipts/ReceiptsView.hpp"
#include "settings/RuleEditor.hpp"
#include "settings/RuleList.hpp"
#include "settings/RulePreview.hpp"
#include "recovery/RecoveryView.hpp"
#include "settings/SettingsHub.hpp"
#include "tax/TaxSummaryView.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "settings/SetupView.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionInspector.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "transactions/TransactionsModel.hpp"
#include "transactions/TransactionsPage.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxStore/LibraryDatabase.hpp"
#include "LorrimaxStore/LibraryJson.hpp"
#include "LorrimaxStore/Store.hpp"
#include "TestFiles.hpp"
#include "WexletCompanion/Sha256.hpp"
#include "WorkbookCells.hpp"


namespace wexlet {
namespace {

namespace fs = std::filesystem;
// Waits for a condition as long as a loaded machine may need; returns at once when it holds.
template <class Condition>
bool waitFor(Condition done, int milliseconds = 30000) {
    return testing::processUntil(done, milliseconds);
}

const fs::path statements = WEXLET_JOURNEY_FIXTURES;
const fs::path receiptImages = WEXLET_RECEIPT_FIXTURES;

// The visible widget of type W below `root` whose text (without mnemonics) is `text`.
template <class W = QAbstractButton>
W* shown(QWidget* root, const QString& text) {
    if (!root) return nullptr;
    for (W* widget : root->findChildren<W*>())
        if (widget->isVisible() && widget->text().remove(QLatin1Char('&')) == text) return widget;
    return nullptr;
}

// A press on the button as the mouse gives it; a check box is pressed on its box.
void press(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    if (qobject_cast<QCheckBox*>(button))
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

// An entry of a picker chosen as the user chooses it from the list.
void choose(QComboBox* picker, const QString& text) {
    ASSERT_NE(picker, nullptr);
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// The tab of a tab strip below `root`, pressed.
void pressTab(QWidget* root, const QString& title) {
    waitFor([&] {
        for (AccentTabs* tabs : root->findChildren<AccentTabs*>())
            if (shown(tabs, title)) return true;
        return false;
    });
    for (AccentTabs* tabs : root->findChildren<AccentTabs*>())
        if (QAbstractButton* tab = shown(tabs, title)) {
            press(tab);
            return;
        }
    std::string seen;
    for (AccentTabs* tabs : root->findChildren<AccentTabs*>())
        for (QAbstractButton* tab : tabs->buttons())
            seen += tab->text().toStdString() + (tab->isVisible() ? "" : " (hidden)") + "; ";
    FAIL() << "no tab " << title.toStdString() << " among " << seen;
}

// Files dropped onto `target` from the file manager.
void dropFiles(QWidget* target, const std::vector<fs::path>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const fs::path& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

// Answers the dialogs the application runs in event loops of their own (its alerts and file
// choosers), in the order given, each once it shows; records the title of each one answered.
class Dialogs final : public QObject {
public:
    Dialogs() {
        connect(&timer_, &QTimer::timeout, this, &Dialogs::poll);
        timer_.start(10);
    }
    // The alert titled `title`, answered with its button `button` (empty: its default button).
    void alert(const QString& title, const QString& button) {
        answers_.push_back([title, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->text() != title) return false;
            if (button.isEmpty() && box->defaultButton()) {
                QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
                return true;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return true;
                }
            return false;
        });
    }
    // The next file chooser, answered with `path` and accepted.
    void file(const fs::path& path) {
        answers_.push_back([path](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (!chooser) return false;
            // A folder chooser opened on the folder itself returns it with nothing typed.
            if (chooser->fileMode() == QFileDialog::Directory)
                chooser->setDirectory(QString::fromStdString(path.string()));
            else
                chooser->selectFile(QString::fromStdString(path.string()));
            auto* buttons = chooser->findChild<QDialogButtonBox*>();
            QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!accept && buttons) accept = buttons->button(QDialogButtonBox::Save);
            if (accept && accept->isEnabled())
                QTest::mouseClick(accept, Qt::LeftButton);
            else
                static_cast<QDialog*>(chooser)->accept();
            return true;
        });
    }
    bool answered() const { return answers_.empty(); }
    // The text of the last alert answered that had this title.
    std::string said(const QString& title) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->startsWith(title + QLatin1Char('\n'))) return it->toStdString();
        return "";
    }
    std::vector<QString> seen;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        // The platform's dialogs run in their own event loop, modal to the whole application;
        // the window's own sheets and its error alert are modal to the window only.
        const bool platformDialog = (box || qobject_cast<QFileDialog*>(modal)) && modal->windowModality() == Qt::ApplicationModal;
        if (!modal || !modal->isVisible() || !platformDialog || answering_) {
            waiting_.invalidate();
            return;
        }
        answering_ = true;
        const QString title = box ? box->text() + QLatin1Char('\n') + box->informativeText() : modal->windowTitle();
        if (!answers_.empty() && answers_.front()(modal)) {
            answers_.pop_front();
            seen.push_back(title);
            waiting_.invalidate();
        } else if (!waiting_.isValid()) {
            waiting_.start();
        } else if (waiting_.elapsed() > 10000) {
            // A dialog nobody expected: the journey fails with its text instead of waiting forever.
            ADD_FAILURE() << "unexpected dialog: " << title.toStdString();
            static_cast<QDialog*>(modal)->reject();
            waiting_.invalidate();
        }
        answering_ = false;
    }
    std::deque<std::function<bool(QWidget*)>> answers_;
    QTimer timer_;
    QElapsedTimer waiting_;
    bool answering_ = false;
};

// The cells of a CSV file as Python's csv module reads them, one line of text per row with
// the cells joined by " | ".
std::vector<std::string> csvRows(const fs::path& file) {
    const fs::path script = fs::temp_directory_path() / ("wexlet-csv-" + UUID::random().text() + ".py");
    const fs::path output = script.string() + ".txt";
    testfiles::writeFile(script, "import csv, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    for row in csv.reader(f):\n"
                                 "        print(' | '.join(row))\n");
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' > '" + output.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> rows;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    fs::remove(script);
    fs::remove(output);
    return rows;
}

// Every file below `folder` (but the database, its lock and the backups) by its SHA-256.
std::map<std::string, std::string> digests(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        if (!entry.is_regular_file() || relative.rfind("Lorrimax.store", 0) == 0 || relative.rfind("Backups", 0) == 0 ||
            relative.rfind("Recovery", 0) == 0)
            continue;
        out[relative] = sha256Hex(testfiles::readFile(entry.path()));
    }
    return out;
}

struct Journey : ::testing::Test {
    testing::Scratch scratch;
    fs::path root = scratch.path() / "data" / "Lorrimax";
    std::shared_ptr<AppPreferences> preferences = scratch.preferences();
    std::shared_ptr<testing::RecordingDesktop> desktop = std::make_shared<testing::RecordingDesktop>();
    std::unique_ptr<LorrimaxApp> app;
    QPointer<LibraryWindow> window;
    int shots = 0;

    void SetUp() override {
        fs::create_directories(root.parent_path());
        app = std::make_unique<LorrimaxApp>(std::vector<std::string>{}, preferences, desktop, root);
        window = app->openWindow(QStringLiteral("main"));
        window->resize(1440, 900);
        ASSERT_TRUE(waitFor([&] { return content() != nullptr; }));
    }
    void TearDown() override { app.reset(); }

    Store& store() { return *app->startup().store(); }
    ContentView* content() const {
        StartupView* startup = app->startupView();
        return startup && startup->contentHost() ? startup->contentHost()->content() : nullptr;
    }
    // The shown widget of type W in the window, once it shows.
    template <class W>
    W* showing() const {
        W* found = nullptr;
        waitFor([&] {
            for (W* widget : content()->findChildren<W*>())
                if (widget->isVisible()) found = widget;
            return found != nullptr;
        });
        return found;
    }
    template <class W>
    W* sheet() const {
        return qobject_cast<W*>(QApplication::activeModalWidget());
    }

    // The sidebar entry of a page (labelled `label` when that differs from the page's name), clicked.
    void open(const std::string& page, std::string label = "") {
        if (label.empty()) label = page;
        ContentView* view = content();
        ASSERT_NE(view, nullptr);
        QAbstractButton* entry = nullptr;
        for (QAbstractButton* button : view->sidebarEntries())
            if (button->text().toStdString() == label) entry = button;
        ASSERT_NE(entry, nullptr) << label;
        press(entry);
        ASSERT_TRUE(waitFor([&] {
            return content() && content()->state().page == page && content()->hostedPage() && content()->hostedPage()->isVisible();
        })) << page;
    }

    // The window (and a sheet over it) as the user sees it now, when screenshots are kept. Its
    // buttons first: a lone "&" in a title is drawn as an underline and takes an Alt shortcut.
    void screenshot(const std::string& stage) {
        // (The style draws the titles of these button kinds; the sidebar and tab strips draw their own.)
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)) &&
                !qobject_cast<QDialogButtonBox*>(button->parentWidget()) &&
                !qobject_cast<QMessageBox*>(button->window())) {
                EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << stage << ": " << button->text().toStdString();
            }
        const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        testing::processUntil([] { return false; }, 150);
        const QString name = QStringLiteral("%1/journey-%2-%3").arg(folder).arg(++shots, 2, 10, QLatin1Char('0')).arg(qs(stage));
        window->grab().save(name + QStringLiteral(".png"));
        if (QWidget* modal = QApplication::activeModalWidget()) modal->grab().save(name + QStringLiteral("-sheet.png"));
    }

    // The library as saved: its database copied out by SQLite while the window keeps it open,
    // with the folder's files, and opened by a Store of its own.
    std::unique_ptr<Store> reopened(testing::Scratch& copy) {
        const fs::path folder = copy.path() / "Lorrimax";
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Lorrimax.store", 0) == 0 || name.find("lock") != std::string::npos) continue;
            fs::copy(entry.path(), folder / name, fs::copy_options::recursive);
        }
        {
            LibraryDatabase database(root / "Lorrimax.store", LibraryDatabase::Mode::readOnly);
            database.execute("VACUUM INTO '" + (folder / "Lorrimax.store").string() + "'");
        }
        return std::make_unique<Store>(false, folder, std::nullopt, copy.preferences());
    }
    // What was saved equals what the window works on, record for record.
    void expectSaved() {
        testing::Scratch copy;
        const auto saved = reopened(copy);
        EXPECT_EQ(LibraryJson::encode(saved->data()), LibraryJson::encode(store().data()));
    }

    // The stored transaction whose statement description is `description` (the first one).
    const Transaction* stored(const std::string& description) {
        return store().data().transactions.find_if(
            [&](const Transaction& t) { return t.source.description == description; });
    }
    bool tagged(const std::string& description, const std::string& tag) {
        const Transaction* t = stored(description);
        return t && std::find(t->tags.begin(), t->tags.end(), tag) != t->tags.end();
    }
    TransactionsPage* transactionsPage() const { return qobject_cast<TransactionsPage*>(content()->hostedPage()); }
    // A click on the row of the Transactions table that shows `description`.
    void clickRow(const std::string& description) {
        TransactionsPage* page = transactionsPage();
        ASSERT_NE(page, nullptr);
        const auto& rows = content()->rows();
        int row = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].source.description == description) row = static_cast<int>(i);
        ASSERT_GE(row, 0) << description;
        QTableView* table = page->table();
        const QModelIndex cell = page->model()->index(row, TransactionsTableModel::merchantColumn);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    }
    void search(const QString& text) {
        QLineEdit* field = transactionsPage()->searchField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        ASSERT_TRUE(waitFor([&] { return content()->state().filter.search == text.toStdString(); }));
    }

    // On Transactions, with tagged rows shown too: finds `query`, which must list `rows` rows,
    // selects them all and applies `tags` in the bulk sheet. Gives the sheet's view (still
    // open: a refused step keeps it), or null after reporting why it could not get there.
    BulkView* tagAllFound(const QString& query, int rows, const char* tags) {
        open("Transactions");
        TransactionsPage* page = transactionsPage();
        if (page->hideTaggedToggle()->isChecked()) press(page->hideTaggedToggle());
        search(query);
        if (page->model()->rowCount() != rows) {
            ADD_FAILURE() << query.toStdString() << " lists " << page->model()->rowCount() << " rows, not " << rows;
            return nullptr;
        }
        press(page->selectAllButton());
        press(page->applyTagsButton());
        if (!waitFor([&] { return content()->sheet(QStringLiteral("bulk")) != nullptr; })) {
            ADD_FAILURE() << "the bulk sheet did not open";
            return nullptr;
        }
        auto* bulk = content()->sheet(QStringLiteral("bulk"))->findChild<BulkView*>();
        if (bulk == nullptr) {
            ADD_FAILURE() << "the bulk sheet has no bulk view";
            return nullptr;
        }
        QTest::keyClicks(bulk->tagsField()->lineEdit(), tags);
        press(bulk->applyButton());
        return bulk;
    }

    void firstStart();
    void importStatements();
    void organiseTransactions();
    void matchReceipt();
    void ruleFromARow();
    void basQuarter();
    void exportPacks();
    void backUpResetRestore();
    void undoReachesBack();

    testing::Scratch outside;  // a folder of the user's, outside the library
    Dialogs dialogs;
    std::string beforeReset;
    // The library's records as text, without its audit trail (a restore adds its own entries).
    static std::string records(AppData library) {
        library.audit = {};
        return LibraryJson::encode(library);
    }
    std::map<std::string, std::string> originalsBeforeReset;

    // The first quarter of the 2024 financial year on the BAS page, as the user gets there.
    BASView* firstQuarter() {
        open("Tax & BAS");
        pressTab(content(), QStringLiteral("BAS"));
        QComboBox* year = nullptr;
        for (QComboBox* picker : content()->findChildren<QComboBox*>())
            if (picker->isVisible() && picker->accessibleName() == QLatin1String("Year")) year = picker;
        EXPECT_NE(year, nullptr);
        if (!year) return nullptr;
        choose(year, QStringLiteral("2024"));
        BASView* view = nullptr;
        waitFor([&] {
            for (BASView* candidate : content()->findChildren<BASView*>())
                if (candidate->year() == 2024 && candidate->isVisible()) view = candidate;
            return view != nullptr;
        });
        EXPECT_NE(view, nullptr);
        if (view) press(view->card(1));
        return view;
    }
    // The window's error alert, read and dismissed with its button.
    QString dismissError() {
        if (!waitFor([&] { return content()->errorAlert() != nullptr; })) return QString();
        QMessageBox* alert = content()->errorAlert();
        const QString text = alert->informativeText();
        press(alert->buttons().front());
        waitFor([&] { return content()->errorAlert() == nullptr; });
        return text;
    }
};

// 1. The first start opens the setup wizard: Australia, registered for GST, one owner.
void Journey::firstStart() {
    ASSERT_TRUE(waitFor([&] { return sheet<SetupView>() != nullptr; }));
    SetupView* wizard = sheet<SetupView>();
    EXPECT_EQ(wizard->titleLabel()->text().toStdString(), "A few details. Then your first import.");
    EXPECT_EQ(wizard->countryPicker()->currentText().toStdString(), "Australia");
    EXPECT_EQ(wizard->currencyPicker()->currentText().toStdString(), "AUD");
    press(shown(wizard, "Continue"));
    ASSERT_EQ(wizard->step(), 1);
    QTest::keyClicks(wizard->nameField(), "Robin Tran");
    press(shown<QCheckBox>(wizard, "I run a business"));
    press(shown<QCheckBox>(wizard, "Registered for GST / VAT / sales tax"));
    press(shown(wizard, "Continue"));
    ASSERT_EQ(wizard->step(), 2);
    EXPECT_EQ(wizard->summaryLabel()->text().toStdString(), "Australia · AUD · ATO");
    screenshot("setup");
    press(shown(wizard, "Start organising"));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));

    EXPECT_EQ(content()->state().page, "Dashboard");
    EXPECT_EQ(content()->statusCount(), "0 transactions");
    const UserSetup setup = store().setup();
    EXPECT_TRUE(setup.completed);
    EXPECT_EQ(setup.country, Country::australia);
    EXPECT_EQ(setup.currency, "AUD");
    EXPECT_TRUE(store().data().business.registered);
    const auto& owners = store().data().workflowOrDefault().owners;
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners[0].name, "Robin Tran");
    expectSaved();
}

// 2. Two statements of one account (a CSV and a workbook overlapping on two rows) dropped on
// the import wizard: its source added there, the overlap skipped, two groups tagged, commit.
void Journey::importStatements() {
    open("Import");
    press(content()->findChild<QPushButton*>(QStringLiteral("chooseStatements")));
    ASSERT_TRUE(waitFor([&] { return sheet<ImportView>() != nullptr; }));
    ImportView* wizard = sheet<ImportView>();
    dropFiles(wizard, {statements / "everyday-july-august.csv", statements / "everyday-august-september.xlsx"});
    ASSERT_TRUE(waitFor([&] { return !wizard->state().loading(); }));
    ASSERT_EQ(wizard->filePicker()->count(), 2);
    EXPECT_EQ(wizard->filePicker()->itemText(0).toStdString(), "everyday-july-august.csv");
    EXPECT_EQ(wizard->filePicker()->itemText(1).toStdString(), "everyday-august-september.xlsx");
    EXPECT_EQ(wizard->summaryText().toStdString(), "7 valid transactions · 0 possible duplicates · 2024-07-01 → 2024-08-15");
    // The setup's owner is chosen; the account is added here as the one source.
    EXPECT_EQ(wizard->ownerPicker()->currentText().toStdString(), "Choose owner");
    choose(wizard->ownerPicker(), QStringLiteral("Robin Tran"));
    // Each choice reads the files again in the background; the panels wait meanwhile.
    const auto settled = [&] { return waitFor([&] { return !wizard->state().loading() && !wizard->totalsPending(); }); };
    ASSERT_TRUE(settled());
    QTest::keyClicks(wizard->sourceNameField(), "Everyday");
    press(wizard->addSourceButton());
    ASSERT_TRUE(settled());
    EXPECT_EQ(wizard->sourcePicker()->currentText().toStdString(), "Everyday · Bank account");
    press(wizard->useForAllButton());
    ASSERT_TRUE(settled());
    press(wizard->acknowledgeToggle());
    ASSERT_TRUE(settled());
    EXPECT_EQ(wizard->totalsText().toStdString(), "10 will be imported · 2 exact matches skipped · 0 possible duplicates kept for review");
    wizard->filePicker()->setCurrentIndex(1);
    emit wizard->filePicker()->activated(1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(wizard->summaryText().toStdString(), "5 valid transactions · 2 possible duplicates · 2024-08-12 → 2024-09-20");
    screenshot("import-duplicates");

    press(wizard->reviewButton());
    ImportTagReviewView* review = wizard->tagReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(waitFor([&] { return !review->loading() && !review->cards().empty(); }));
    EXPECT_EQ(review->footerText().toStdString(), "10 to import · 2 exact duplicates skipped · 0 selected");
    // The client's payment and the hardware purchase belong to the business.
    for (const char* merchant : {"Harbour", "Corner"}) {
        SCOPED_TRACE(merchant);
        const ImportTagGroup* group = nullptr;
        std::string titles;
        for (const ImportTagGroup& g : review->groups()) {
            titles += g.title + "; ";
            if (g.title.find(merchant) != std::string::npos) group = &g;
        }
        ASSERT_NE(group, nullptr) << titles;
        ASSERT_TRUE(waitFor([&] { return review->findChild<QFrame*>(qs(group->id)) != nullptr; }));
        auto* card = review->findChild<QFrame*>(qs(group->id));
        auto* field = card->findChild<TagEntryField*>();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field->lineEdit(), "Business");
        press(shown(card, "Use these tags for group"));
    }
    EXPECT_EQ(review->footerText().toStdString(), "10 to import · 2 exact duplicates skipped · 2 selected");
    EXPECT_EQ(review->importButton()->text().toStdString(), "Import 10 transactions");
    screenshot("import-tags");
    press(review->importButton());
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));

    EXPECT_EQ(content()->statusCount(), "10 transactions");
    EXPECT_EQ(store().data().transactions.size(), 10u);
    EXPECT_EQ(store().data().batches.size(), 2u);
    std::size_t business = 0;
    for (const Transaction& t : store().data().transactions)
        if (std::find(t.tags.begin(), t.tags.end(), "Business") != t.tags.end()) ++business;
    EXPECT_EQ(business, 2u);
    const auto& sources = store().data().workflowOrDefault().sources;
    ASSERT_EQ(sources.size(), 1u);
    for (const Transaction& t : store().data().transactions) EXPECT_EQ(t.financialSourceID, sources[0].id);
    screenshot("imported");
    expectSaved();
}

// 3. Transactions: a search, its rows tagged in bulk, one row split in the editor, and Fast
// Review of the largest merchant group.
void Journey::organiseTransactions() {
    open("Transactions");
    TransactionsPage* page = transactionsPage();
    ASSERT_NE(page, nullptr);
    // Tagged rows are hidden: the two business rows are not listed.
    EXPECT_EQ(page->model()->rowCount(), 8);
    search(QStringLiteral("SALARY"));
    EXPECT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(page->footerText().toStdString(), "2 transactions · Ctrl-click to select several; Shift-click for a range");
    press(page->selectAllButton());
    EXPECT_EQ(content()->state().selection.size(), 2u);
    press(page->applyTagsButton());
    ASSERT_TRUE(waitFor([&] { return content()->sheet(QStringLiteral("bulk")) != nullptr; }));
    auto* bulk = content()->sheet(QStringLiteral("bulk"))->findChild<BulkView*>();
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->headerText().toStdString(), "Apply tags 2 transactions");
    QTest::keyClicks(bulk->tagsField()->lineEdit(), "Salary");
    press(bulk->applyButton());
    ASSERT_TRUE(waitFor([&] { return !content()->state().bulk; }));
    EXPECT_TRUE(tagged("SALARY ACME PTY LTD", "Salary"));
    EXPECT_EQ(page->model()->rowCount(), 0);
    screenshot("bulk-tagged");

    // The fuel row split: work travel and a private part.
    search(QStringLiteral("SHELL"));
    ASSERT_EQ(page->model()->rowCount(), 1);
    clickRow("SHELL COLES EXPRESS");
    TransactionReviewWindow* review = content()->reviewWindow();
    ASSERT_TRUE(waitFor([&] { return review->visible() && review->content() != nullptr; }));
    TransactionInspector* inspector = review->content()->inspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->headerAmountText().toStdString(), "-$80.00");
    press(inspector->moreToggle());
    press(inspector->button(QStringLiteral("Split transaction…")));
    ASSERT_TRUE(waitFor([&] { return inspector->splitSheet() != nullptr; }));
    auto* split = inspector->splitSheet()->findChild<AllocationView*>();
    ASSERT_NE(split, nullptr);
    for (const auto& [label, amount, percent] : {std::tuple{"Client visit fuel", "50.00", 100}, std::tuple{"Private fuel", "30.00", 0}}) {
        split->labelField()->clear();
        QTest::keyClicks(split->labelField(), label);
        split->amountField()->clear();
        QTest::keyClicks(split->amountField(), amount);
        split->percentField()->setValue(percent);
        press(shown(inspector->splitSheet(), "Add"));
    }
    EXPECT_EQ(split->allocatedText().toStdString(), "Allocated: $80.00");
    screenshot("split");
    press(shown(inspector->splitSheet(), "Save allocations"));
    ASSERT_TRUE(waitFor([&] { return inspector->splitSheet() == nullptr; }));
    const Transaction* fuel = stored("SHELL COLES EXPRESS");
    ASSERT_NE(fuel, nullptr);
    ASSERT_EQ(fuel->allocations.size(), 2u);
    EXPECT_EQ(fuel->allocations[0].label, "Client visit fuel");
    EXPECT_EQ(fuel->allocations[0].amount, 5000);
    EXPECT_EQ(fuel->allocations[0].workPercent, 100);
    EXPECT_EQ(fuel->allocations[1].amount, 3000);
    EXPECT_EQ(fuel->allocations[1].workPercent, 0);
    press(inspector->doneButton());
    ASSERT_TRUE(waitFor([&] { return !review->visible(); }));
    search(QString());

    // Fast Review offers the largest untagged merchant group first.
    press(content()->findChild<QPushButton*>(QStringLiteral("fastReview")));
    ASSERT_TRUE(waitFor([&] { return content()->sheet(QStringLiteral("fastReview")) != nullptr; }));
    auto* fast = content()->sheet(QStringLiteral("fastReview"))->findChild<FastReviewView*>();
    ASSERT_NE(fast, nullptr);
    ASSERT_TRUE(waitFor([&] { return fast->groupShown(); }));
    EXPECT_EQ(fast->groupTitleText().toStdString(), "Woolworths");
    EXPECT_EQ(fast->groupTotalText().toStdString(), "-$197.40");
    QTest::keyClicks(fast->tagsField()->lineEdit(), "Groceries");
    EXPECT_EQ(fast->applyButton()->text().toStdString(), "Apply && next (4)");
    screenshot("fast-review");
    press(fast->applyButton());
    ASSERT_TRUE(waitFor([&] { return fast->groupTitleText() != "Woolworths" || fast->completionShown(); }));
    std::size_t groceries = 0;
    for (const Transaction& t : store().data().transactions)
        if (std::find(t.tags.begin(), t.tags.end(), "Groceries") != t.tags.end()) ++groceries;
    EXPECT_EQ(groceries, 4u);
    QTest::keyClick(fast, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return content()->sheet(QStringLiteral("fastReview")) == nullptr; }));
    expectSaved();
}

// 4. Receipts: a rendered receipt dropped on the page, read into the editor, its suggested
// transaction confirmed.
void Journey::matchReceipt() {
    open("Receipts");
    auto* page = showing<ReceiptsView>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emptyTitle().toStdString(), "No matching documents");
    dropFiles(page, {receiptImages / "receipt.png"});
    ASSERT_TRUE(waitFor([&] { return store().data().receipts.size() == 1 && !store().busy(); }));
    const UUID id = store().data().receipts.front().id;
    ASSERT_TRUE(waitFor([&] { return page->focusedID() == id; }));
    press(page->panel()->reviewButton());
    ReceiptEditor* editor = page->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->merchantField()->text().toStdString(), "CORNER HARDWARE PTY LTD");
    EXPECT_EQ(editor->totalField()->text().toStdString(), "36.90");
    EXPECT_EQ(editor->gstField()->text().toStdString(), "3.35");
    EXPECT_EQ(editor->abnField()->text().toStdString(), "ABN 51 824 753 556");
    ASSERT_FALSE(editor->candidates().empty());
    EXPECT_EQ(editor->candidates().front().transaction->source.description, "CORNER HARDWARE FITZROY");
    screenshot("receipt-read");
    press(shown(editor, "Confirm"));
    EXPECT_EQ(editor->matchedText().toStdString(), "Matched to " + stored("CORNER HARDWARE FITZROY")->merchant);
    press(shown(editor, "Save verified metadata"));
    press(shown(editor, "Done"));
    ASSERT_TRUE(waitFor([&] { return page->editor() == nullptr; }));
    EXPECT_EQ(page->unmatchedLine(), "0 unmatched");
    const Receipt& receipt = store().data().receipts.front();
    const Transaction* hardware = stored("CORNER HARDWARE FITZROY");
    EXPECT_EQ(receipt.transactionID, hardware->id);
    EXPECT_EQ(receipt.amount, 3690);
    EXPECT_EQ(receipt.confidence, "Confirmed by user");
    EXPECT_EQ(hardware->receiptIDs, std::vector<UUID>{receipt.id});
    screenshot("receipt-matched");
    expectSaved();
}

// 5. A rule made from the office supplies row's description, previewed and applied.
void Journey::ruleFromARow() {
    open("Transactions");
    search(QStringLiteral("OFFICEWORKS"));
    ASSERT_EQ(transactionsPage()->model()->rowCount(), 1);
    const std::string description = content()->rows().front().source.description;
    EXPECT_EQ(description, "OFFICEWORKS 0450");
    search(QString());

    open("Settings");
    pressTab(content(), QStringLiteral("Rules"));
    auto* rules = showing<RulesView>();
    ASSERT_NE(rules, nullptr);
    press(rules->newRuleButton());
    RuleEditor* editor = rules->editor();
    ASSERT_NE(editor, nullptr);
    // The new rule's name is selected over its placeholder name and typed.
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "Office supplies");
    choose(editor->conditionRows()[0].field, QStringLiteral("Description contains"));
    QTest::keyClicks(editor->conditionRows()[0].value, "OFFICEWORKS");
    QTest::keyClicks(editor->addTagsField()->lineEdit(), "Office");
    screenshot("rule-editor");
    press(editor->saveButton());
    ASSERT_TRUE(waitFor([&] { return rules->editor() == nullptr; }));
    ASSERT_EQ(rules->panels().size(), 1u);
    EXPECT_EQ(rules->panels()[0].panel->titleLabel()->text().toStdString(), "Office supplies");
    EXPECT_EQ(rules->panels()[0].detail->text().toStdString(), "Priority 0 · Add: Office");
    EXPECT_FALSE(tagged(description, "Office"));

    press(rules->panels()[0].preview);
    RulePreviewSheet* preview = rules->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->rows()->rowCount(), 1);
    screenshot("rule-preview");
    press(preview->applyButton());
    ASSERT_TRUE(waitFor([&] { return rules->preview() == nullptr; }));
    EXPECT_TRUE(tagged(description, "Office"));
    EXPECT_EQ(store().notice(), "Apply rule Office supplies");
    ASSERT_EQ(store().data().rules.size(), 1u);
    EXPECT_EQ(store().data().rules[0].conditions[0].field, "Description contains");
    EXPECT_EQ(store().data().rules[0].conditions[0].value, "OFFICEWORKS");
    expectSaved();
}

// 6. BAS: the first quarter prepared, its exceptions resolved in the editor, locked; an edit
// of it refused; reopened with a reason and locked again.
void Journey::basQuarter() {
    BASView* bas = firstQuarter();
    ASSERT_NE(bas, nullptr);
    ASSERT_EQ(bas->shownRows().size(), 2u);
    EXPECT_EQ(bas->exceptionLabel()->text().toStdString(), "2 transactions have unresolved exceptions");
    EXPECT_EQ(bas->card(1)->findChild<Chip*>()->text().toStdString(), "Needs Review");
    screenshot("bas-exceptions");

    // Each business row classified on the editor's GST tab, from the quarter's list.
    struct Row {
        const char* description;
        const char* kind;
        bool invoice;
    };
    for (const Row& row : {Row{"HARBOUR STUDIO CLIENT PAYMENT", "Sale", false}, Row{"CORNER HARDWARE FITZROY", "Purchase", true}}) {
        SCOPED_TRACE(row.description);
        int index = -1;
        for (std::size_t i = 0; i < bas->shownRows().size(); ++i)
            if (bas->shownRows()[i].source.description == row.description) index = static_cast<int>(i);
        ASSERT_GE(index, 0);
        QTableView* table = bas->rowsTable();
        // The row's last cell is its "Review" link.
        const QModelIndex cell = table->model()->index(index, table->model()->columnCount() - 1);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        ASSERT_TRUE(waitFor([&] { return bas->openSheet() != nullptr; }));
        auto* inspector = bas->openSheet()->findChild<TransactionInspector*>();
        ASSERT_NE(inspector, nullptr);
        pressTab(inspector, QStringLiteral("GST"));
        QComboBox* kind = nullptr;
        QComboBox* treatment = nullptr;
        for (QComboBox* picker : inspector->findChildren<QComboBox*>()) {
            if (picker->accessibleName() == QLatin1String("Type")) kind = picker;
            if (picker->accessibleName() == QLatin1String("GST treatment")) treatment = picker;
        }
        choose(kind, QString::fromUtf8(row.kind));
        choose(treatment, QStringLiteral("GST"));
        press(shown<QCheckBox>(inspector, "GST value checked"));
        if (row.invoice) press(shown<QCheckBox>(inspector, "Tax invoice verified"));
        press(inspector->saveButton());
        EXPECT_EQ(inspector->failureText().toStdString(), "");
        press(inspector->doneButton());
        ASSERT_TRUE(waitFor([&] { return bas->openSheet() == nullptr; }));
    }
    EXPECT_EQ(bas->exceptionLabel()->text().toStdString(), "0 transactions have unresolved exceptions");
    for (std::size_t i = 0; i + 1 < BASService::steps.size(); ++i) press(bas->stepToggle(i));
    EXPECT_EQ(bas->card(1)->findChild<Chip*>()->text().toStdString(), "Ready");
    const BASFigures figures = BASService::figures(BASService::rows(store().data(), 2024, 1));
    EXPECT_EQ(figures.sales, 110000);
    EXPECT_EQ(figures.gstSales, 10000);
    EXPECT_EQ(figures.purchases, 3690);
    press(bas->lockButton());
    ASSERT_TRUE(store().period(2024, 1).locked) << store().error().value_or("");
    EXPECT_EQ(bas->lockedPanel()->titleLabel()->text().toStdString(), "Quarter locked");
    EXPECT_EQ(bas->card(1)->findChild<Chip*>()->text().toStdString(), "Locked");
    screenshot("bas-locked");

    // Tagging the hardware purchase in bulk is refused while its quarter is locked.
    BulkView* bulk = tagAllFound(QStringLiteral("CORNER"), 1, "Checked");
    ASSERT_NE(bulk, nullptr);
    TransactionsPage* page = transactionsPage();
    const QString refusal = "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.";
    // Said once, in the sheet's own line; the window's alert does not repeat it over the sheet.
    ASSERT_TRUE(waitFor([&] { return !store().stepRunning(); }));  // the step runs on the executor
    QCoreApplication::processEvents();
    EXPECT_EQ(bulk->failureText(), refusal);
    QCoreApplication::processEvents();
    EXPECT_EQ(content()->errorAlert(), nullptr);
    // "Cancel" with the typed tag asks before it goes.
    dialogs.alert(QStringLiteral("Discard these changes?"), QStringLiteral("Discard changes"));
    press(bulk->cancelButton());
    ASSERT_TRUE(waitFor([&] { return !content()->state().bulk; }));
    EXPECT_TRUE(dialogs.answered());
    EXPECT_FALSE(tagged("CORNER HARDWARE FITZROY", "Checked"));
    press(page->clearButton());
    search(QString());
    press(page->hideTaggedToggle());

    // Reopened with a reason, then locked again.
    bas = firstQuarter();
    ASSERT_NE(bas, nullptr);
    QTest::keyClicks(bas->reopenField(), "Supplier credit note received");
    press(bas->reopenButton());
    ASSERT_FALSE(store().period(2024, 1).locked) << store().error().value_or("");
    EXPECT_EQ(store().period(2024, 1).status, "In Progress");
    EXPECT_FALSE(bas->lockedPanel()->isVisible());
    press(bas->lockButton());
    ASSERT_TRUE(store().period(2024, 1).locked) << store().error().value_or("");
    EXPECT_EQ(store().period(2024, 1).snapshot, figures);
    const AuditEvent* archived =
        store().data().audit.find_if([](const AuditEvent& e) { return e.action == "Archived BAS snapshot"; });
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->after, "Supplier credit note received");
    screenshot("bas-locked-again");
    expectSaved();
}

// 7. The business workspace scoped to the 2024–25 tax year, its accountant pack exported;
// the Tax Summary page exports the tax pack. Both packs are read back.
void Journey::exportPacks() {
    open("Workspaces", "Workspace");
    auto* flow = showing<WorkspaceFlow>();
    ASSERT_NE(flow, nullptr);
    WorkspaceTabButton* business = nullptr;
    for (WorkspaceTabButton* tab : flow->tabButtons())
        if (tab->text() == "Business") business = tab;
    ASSERT_NE(business, nullptr);
    press(business);
    ASSERT_EQ(store().activeWorkspace()->name, "Business");
    WorkspaceScopeBar* bar = flow->scopeBar();
    ASSERT_NE(bar, nullptr);
    if (!bar->expanded()) press(bar->toggleButton());
    // The year button's menu: its entry triggered as a click in the open menu would.
    QMenu* years = bar->yearButton()->menu();
    ASSERT_NE(years, nullptr);
    emit years->aboutToShow();
    QAction* year = nullptr;
    for (QAction* action : years->actions())
        if (action->text() == QString::fromUtf8("2024–25")) year = action;
    ASSERT_NE(year, nullptr);
    year->trigger();
    EXPECT_EQ(store().activeWorkspace()->from, "2024-07-01");
    EXPECT_EQ(store().activeWorkspace()->to, "2025-06-30");
    pressTab(flow, QStringLiteral("Export"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<AccountantExportView*>(flow->content()) != nullptr; }));
    auto* handoff = qobject_cast<AccountantExportView*>(flow->content());
    EXPECT_EQ(handoff->figureLabel()->text().toStdString(), "0 blocking checks · 0 warnings");
    screenshot("accountant-export");
    const fs::path packs = outside.path() / "Packs";
    fs::create_directories(packs);
    dialogs.alert(QStringLiteral("Export these records?"), QStringLiteral("Continue export"));
    dialogs.file(packs);
    press(handoff->exportButton());
    ASSERT_TRUE(waitFor([&] { return dialogs.answered() && !store().busy(); }));
    ASSERT_EQ(store().error(), std::nullopt);
    const std::string asked = dialogs.said(QStringLiteral("Export these records?"));
    EXPECT_NE(asked.find("2 transactions · Net $1,063.10\nMoney in $1,100.00 · Money out $36.90"), std::string::npos) << asked;
    EXPECT_EQ(store().notice(), "Accountant pack saved: workbook, evidence, issues and chart");
    fs::path pack;
    for (const auto& entry : fs::directory_iterator(packs))
        if (entry.path().filename().string().rfind("Accountant-", 0) == 0) pack = entry.path();
    ASSERT_FALSE(pack.empty());
    const Json book = testing::workbookCells(pack / AccountantPackage::workbookName);
    ASSERT_TRUE(book.is_array());
    std::string cells;
    for (const Json& sheet : book)
        for (const Json& row : sheet.at(1))
            for (const Json& cell : row) cells += cell.get<std::string>() + "\n";
    EXPECT_NE(cells.find("HARBOUR STUDIO"), std::string::npos);
    EXPECT_NE(cells.find("Preparation checks complete"), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(pack))
        if (entry.path().extension() == ".csv") {
            const auto rows = csvRows(entry.path());
            EXPECT_FALSE(rows.empty()) << entry.path();
        }

    // The page is reached by its launch argument; here the window's own page switch.
    content()->choose("Tax Summary");
    auto* summary = qobject_cast<TaxSummaryView*>(content()->hostedPage());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->scopeLabel()->text().toStdString(), store().activeWorkspace()->summary());
    screenshot("tax-summary");
    const fs::path taxPacks = outside.path() / "Tax";
    fs::create_directories(taxPacks);
    // The tax checks of the hardware purchase are still open: the pack goes out as a labelled draft.
    dialogs.alert(QStringLiteral("Export a draft with outstanding checks?"), QStringLiteral("Export draft"));
    dialogs.file(taxPacks);
    press(summary->exportButton());
    ASSERT_TRUE(waitFor([&] { return dialogs.answered() && !store().busy(); }));
    EXPECT_NE(dialogs.said(QStringLiteral("Export a draft with outstanding checks?"))
                  .find("\n\nAsset treatment needs review\nEvidence status needs review\nTax treatment needs "
                        "confirmation\nWork allocation needs review"),
              std::string::npos);
    EXPECT_EQ(store().notice(), "Preparation pack and evidence exported");
    fs::path taxPack;
    for (const auto& entry : fs::directory_iterator(taxPacks)) taxPack = entry.path();
    ASSERT_EQ(taxPack.filename().string().rfind("wexlet-Tax-", 0), 0u) << taxPack;
    const Json preparation = testing::workbookCells(taxPack / "Preparation.xlsx");
    ASSERT_TRUE(preparation.is_array());
    EXPECT_EQ(preparation[0][0], "Summary");
    EXPECT_EQ(preparation[0][1][0], Json::array({"Tax preparation", "Value"}));
    expectSaved();
}

// 8. A backup with a copy saved outside the library, the factory reset (which removes the
// library's own backups), and the restore from that copy: the same records and originals.
void Journey::backUpResetRestore() {
    beforeReset = records(store().data());
    originalsBeforeReset = digests(root);
    ASSERT_GE(originalsBeforeReset.size(), 3u);  // two statements and a receipt
    open("Settings");
    pressTab(content(), QStringLiteral("Recovery"));
    auto* recovery = showing<RecoveryView>();
    ASSERT_NE(recovery, nullptr);
    const fs::path copies = outside.path() / "Backups-elsewhere";
    fs::create_directories(copies);
    dialogs.alert(QStringLiteral("Backup saved"), QStringLiteral("Save a copy elsewhere…"));
    dialogs.file(copies);
    press(shown(recovery, "Create backup"));
    ASSERT_TRUE(waitFor([&] { return dialogs.answered() && !store().busy(); }));
    ASSERT_EQ(store().error(), std::nullopt);
    fs::path copy;
    for (const auto& entry : fs::directory_iterator(copies)) copy = entry.path();
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(outside.path())) listing += entry.path().string() + "\n";
    ASSERT_TRUE(fs::exists(copy / "Data.json")) << copy << "\n" << listing;
    ASSERT_TRUE(waitFor([&] { return recovery->latestBackupText().startsWith("Latest backup: "); }));
    screenshot("backup");

    pressTab(content(), QStringLiteral("Reset"));
    auto* reset = showing<FactoryResetView>();
    ASSERT_NE(reset, nullptr);
    press(reset->resetButton());
    ASSERT_NE(reset->sheet(), nullptr);
    QTest::keyClicks(reset->confirmationField(), "RESET");
    screenshot("reset");
    QPointer<ContentView> before = content();
    press(reset->deleteButton());
    ASSERT_TRUE(waitFor([&] { return before.isNull() && content() != nullptr; }));
    EXPECT_EQ(content()->statusCount(), "0 transactions");
    EXPECT_TRUE(store().data().transactions.empty());
    EXPECT_FALSE(fs::exists(root / "Backups") && !fs::is_empty(root / "Backups"));
    // The fresh library greets with its setup wizard: postponed, the restore brings the profile back.
    ASSERT_TRUE(waitFor([&] { return sheet<SetupView>() != nullptr; }));
    EXPECT_FALSE(store().setup().completed);
    press(sheet<SetupView>()->dismissButton());
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));

    open("Settings");
    pressTab(content(), QStringLiteral("Recovery"));
    recovery = showing<RecoveryView>();
    ASSERT_NE(recovery, nullptr);
    dialogs.file(copy);
    dialogs.alert(QStringLiteral("Restore this library?"), QStringLiteral("Restore library"));
    press(shown(recovery, "Restore backup…"));
    ASSERT_TRUE(waitFor([&] { return dialogs.answered() && !store().busy() && !store().data().transactions.empty(); }));
    ASSERT_EQ(store().error(), std::nullopt);
    EXPECT_EQ(content()->statusCount(), "10 transactions");
    EXPECT_EQ(records(store().data()), beforeReset);
    EXPECT_EQ(digests(root), originalsBeforeReset);
    screenshot("restored");
    expectSaved();
}

// 9. Undo reaches back over the steps since the reset, newest first: the bulk tag made after
// the restore is undone; the restore itself is not (see below); the reset emptied the rest.
void Journey::undoReachesBack() {
    // The salary rows are tagged already: the list shows tagged rows too.
    ASSERT_NE(tagAllFound(QStringLiteral("SALARY"), 2, "Wages"), nullptr);
    ASSERT_TRUE(waitFor([&] { return !content()->state().bulk; }));
    ASSERT_TRUE(tagged("SALARY ACME PTY LTD", "Wages"));
    const std::string afterTagging = records(store().data());
    ASSERT_EQ(store().undoCount(), 2u);

    // Edit › Undo Last Change, as the menu gives it.
    QAction* undo = window->findChild<QAction*>(QStringLiteral("undoLastChange"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Last Change");
    undo->trigger();
    // The undo saves as the step did, on the executor.
    ASSERT_TRUE(waitFor([&] { return !store().stepRunning(); }));
    EXPECT_FALSE(tagged("SALARY ACME PTY LTD", "Wages"));
    EXPECT_EQ(records(store().data()), beforeReset);
    EXPECT_NE(records(store().data()), afterTagging);
    // The one step before it, the restore, brought back a locked quarter: undoing it would
    // drop that quarter's lock, so it is refused and the library stays as restored. The
    // refused step stays in the history (to be tried again once the quarter is reopened);
    // the reset emptied everything before it.
    const std::int64_t revision = store().dataRevision();
    undo->trigger();
    ASSERT_TRUE(waitFor([&] { return !store().stepRunning(); }));
    EXPECT_EQ(dismissError().toStdString(), "Use Reopen Quarter with a reason to change a locked snapshot.");
    EXPECT_EQ(store().dataRevision(), revision);
    EXPECT_EQ(records(store().data()), beforeReset);
    EXPECT_EQ(content()->statusCount(), "10 transactions");
    EXPECT_EQ(store().undoCount(), 1u);
    screenshot("undone");
    expectSaved();
}

TEST_F(Journey, AUsersYearThroughEveryScreen) {
    for (auto stage : {&Journey::firstStart, &Journey::importStatements, &Journey::organiseTransactions,
                       &Journey::matchReceipt, &Journey::ruleFromARow,
                       &Journey::basQuarter, &Journey::exportPacks,
                       &Journey::backUpResetRestore, &Journey::undoReachesBack}) {
        (this->*stage)();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace wexlet
