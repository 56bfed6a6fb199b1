#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QDate;
class QLabel;
class QLocale;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace wexlet {

class AccentTabs;
class Metric;
class ImportHistoryRows;

// The texts, counts and rows of the import history, as plain functions of the library.
namespace ImportHistoryModel {

// The two pages that list the history word their rows and their deletion differently.
enum class Wording { importPage, exportPage };

// Batches whose file name or account contains `search` (case-insensitive; an empty search
// keeps all), latest import first, equal times in stored order.
std::vector<ImportBatch> historyRows(const RecordList<ImportBatch>& batches, const std::string& search);
std::size_t sourceFileCount(const RecordList<ImportBatch>& batches);
// "N source files · M account partitions".
std::string historyLine(const RecordList<ImportBatch>& batches);
// Transactions not tagged and not excluded.
std::size_t stillToTag(const RecordList<Transaction>& transactions);
// Transactions of the batch's whole file (every account of it).
std::size_t deletionCount(const RecordList<Transaction>& transactions, const ImportBatch& batch);
std::string deleteMessage(Wording wording, const ImportBatch& batch, std::size_t count);
// The line under a row's file name; `importedAt` shown as the user's local date in the
// locale's abbreviated style.
std::string detailLine(Wording wording, const ImportBatch& batch);
// A day in the locale's abbreviated date style: its long form without the weekday, the
// month's name shortened ("27 Dec 2026" in Australia, "Dec 27, 2026" in the United States).
std::string abbreviatedDate(const QDate& day, const QLocale& locale);
// A row's warnings joined by " · " (the orange line under its details); empty without any.
std::string warningLine(const ImportBatch& batch);
// The locale's integer format with digit grouping, for the page's tiles.
std::string grouped(std::size_t count);

// What the Import page does for a guide request.
struct GuideAction {
    bool importing = false;
    bool history = false;
    bool review = false;
};
GuideAction guideAction(const std::optional<GuideRequest>& request, std::size_t transactionCount);

}  // namespace ImportHistoryModel

// The import history list with its "Original" and delete actions and the confirmation; the
// Import page and the export page each show one in their own wording.
class ImportHistoryList : public QWidget {
    Q_OBJECT
public:
    ImportHistoryList(LibraryEnvironment& environment, ImportHistoryModel::Wording wording, QWidget* parent = nullptr);

    void setSearch(const std::string& search);
    const std::vector<ImportBatch>& rows() const { return rows_; }
    // The row actions, as their buttons run them.
    void openOriginal(std::size_t row);
    void askDelete(std::size_t row);
    // The open confirmation, while a deletion waits for an answer.
    QMessageBox* confirmation() const { return confirmation_; }
    const std::optional<ImportBatch>& deleting() const { return deleting_; }
    QTableView* table() const { return table_; }
    bool emptyStateShown() const;
    // The empty state laid over the list: the "tray" image above "No imported statements".
    QWidget* emptyState() const { return empty_; }

private:
    void reload();

    LibraryEnvironment& environment_;
    ImportHistoryModel::Wording wording_;
    std::string search_;
    std::vector<ImportBatch> rows_;
    std::optional<ImportBatch> deleting_;
    QMessageBox* confirmation_ = nullptr;
    QTableView* table_ = nullptr;
    ImportHistoryRows* model_ = nullptr;
    QWidget* empty_ = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The main window's "Import" page: starting an import, three figures of the library, Fast
// Review, and the history of imported statements.
class ImportHub : public QWidget {
    Q_OBJECT
public:
    // `importing` asks the window for the import wizard, `review` for Fast Review.
    ImportHub(LibraryEnvironment& environment, std::function<void()> importing, std::function<void()> review,
              QWidget* parent = nullptr);

    const std::string& tab() const { return tab_; }
    void setTab(const std::string& tab);
    AccentTabs* tabs() const { return tabs_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* reviewButton() const { return review_; }
    QPushButton* moreButton() const { return more_; }
    QLineEdit* searchField() const { return search_; }
    ImportHistoryList* history() const { return history_; }
    // The three tile values and the history line, as shown.
    std::vector<std::string> tileValues() const;
    std::string historyLineText() const;

private:
    void render();
    void followGuide();

    LibraryEnvironment& environment_;
    std::function<void()> importing_;
    std::function<void()> reviewAction_;
    std::string tab_ = "Import statements";
    AccentTabs* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* review_ = nullptr;
    QPushButton* more_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::vector<Metric*> tiles_;
    QLabel* historyLine_ = nullptr;
    ImportHistoryList* history_ = nullptr;
};

}  // namespace wexlet
