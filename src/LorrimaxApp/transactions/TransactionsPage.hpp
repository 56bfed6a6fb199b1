#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/ViewTask.hpp"
#include "kit/WindowContent.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "transactions/TransactionsModel.hpp"

class QCheckBox;
class QItemSelection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QKeyEvent;
class QMenu;
class QTableView;
class QToolButton;

namespace wexlet {

class MerchantGroupingPanel;
class TagEntryField;
class TransactionReviewWindow;

// The Transactions table's model over the page's cached rows: one row per transaction, the
// cells formatted only when the view asks for them (so money only for visible cells).
class TransactionsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { checkColumn, dateColumn, merchantColumn, descriptionColumn, amountColumn, tagsColumn, statusColumn, columns };
    // The chip texts (QStringList) and colours (QVariantList of QColor) of the tag and status cells.
    static constexpr int chipTextsRole = Qt::UserRole + 1;
    static constexpr int chipColoursRole = Qt::UserRole + 2;

    explicit TransactionsTableModel(QObject* parent = nullptr);
    void setRows(const RecordList<Transaction>& rows);
    void setSelection(const IdSelection& selection);
    const RecordList<Transaction>& rows() const { return rows_; }
    // The sort key of a column; nothing for the checkbox column.
    static std::optional<std::string> sortKey(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RecordList<Transaction> rows_;
    IdSelection selection_;
};

// Paints the tag and status chips of a cell; no widget per row.
class ChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The Transactions page: counters, the merchant grouping panel, the search field and the
// filter bar above the selection header, the advanced filter, the validation line, the table
// and its footer. Its state is the window's (filter, selection, sort, advanced, bulk); it
// reads the window's one row pipeline and acts through the window binding and the Store.
class TransactionsPage : public QWidget {
    Q_OBJECT
public:
    TransactionsPage(LibraryEnvironment& environment, WindowBinding window, QWidget* parent = nullptr);
    ~TransactionsPage() override;

    // Redraws from the window state, the preferences and the library.
    void refresh();
    // Selects the next untagged row (the review window's "next").
    void reviewNext();

    // What is drawn now (tests).
    QTableView* table() const { return table_; }
    // The table's context menu while it shows (tests).
    QMenu* contextMenu() const { return contextMenu_; }
    TransactionsTableModel* model() const { return model_; }
    std::vector<QString> counterTexts() const;
    QWidget* countersRow() const { return counters_; }
    QLineEdit* searchField() const { return search_; }
    QString footerText() const;
    QString totalsText() const;
    QString validationText() const;
    bool emptyStateShown() const;
    QString emptyStateDescription() const;
    // The top area: its scrolling part (the counters and the merchant panel) and the part
    // that always shows below it (the search field and the filter bar).
    QWidget* topArea() const { return topArea_; }
    QScrollArea* topScroll() const { return top_; }
    QWidget* pinnedTop() const { return pinned_; }
    MerchantGroupingPanel* merchantPanel() const { return panel_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* clearButton() const { return clear_; }
    QToolButton* reviewToggle() const { return reviewToggle_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* assignButton() const { return assign_; }
    QLabel* selectedLabel() const { return selected_; }
    QPushButton* applyTagsButton() const { return applyTags_; }
    // The filter bar.
    QToolButton* datesDisclosure() const { return dates_; }
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QPushButton* periodButton() const { return period_; }
    QComboBox* statusPicker() const { return status_; }
    QPushButton* filtersButton() const { return filters_; }
    QCheckBox* hideTaggedToggle() const { return hideTagged_; }
    // The advanced filter (shown while the window's `advanced` is set).
    QWidget* advancedFilter() const { return advanced_; }
    QComboBox* ownerPicker() const { return owner_; }
    QComboBox* sourcePicker() const { return source_; }
    QComboBox* currencyPicker() const { return currency_; }
    TagEntryField* tagsField() const { return tags_; }
    QLineEdit* minimumField() const { return minimum_; }
    QPushButton* savedFiltersButton() const { return saved_; }
    QLineEdit* filterNameField() const { return filterName_; }
    QPushButton* saveFilterButton() const { return saveFilter_; }
    // The context menu's two actions, as they stand now.
    QAction* editSelectedAction() const { return editSelected_; }
    QAction* attachReceiptAction() const { return attachReceipt_; }
    // The window's review controller (the page's own when its binding has none).
    TransactionReviewWindow* review() const { return review_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The list's own keys (Return, Delete, typed letters); true when taken.
    bool tableKey(const QKeyEvent& key);
    void showContextMenu(const QPoint& at);
    void fitTop();
    // Fits the top area once the events now queued are handled (many changes, one fit).
    void fitTopLater();

private:
    void act(const std::function<void(ContentState&)>& action);
    void setSelection(IdSelection selection);
    const RecordList<Transaction>& currentRows();
    QWidget* buildTop();
    QWidget* buildFilterBar(QWidget* parent);
    QWidget* buildSelectionHeader();
    QWidget* buildAdvanced();
    void renderRows();
    void renderSelection();
    void renderFilterBar();
    void renderAdvanced();
    // The listed rows of the window's selection, ascending; kept while rows and selection stay.
    const std::vector<std::size_t>& selectedRows();
    // Every listed row as a selection, made once per generation of the rows.
    const TransactionsModel::WholeList& wholeList();
    void syncViewSelection();
    void viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void selectionChangedByUser();
    bool showReview(const UUID& id);
    bool closeReview();
    void couple();
    void editFilter(const std::function<void(TransactionFilter&)>& edit);
    // The search field's text as typed: its rows are found on the executor, then the
    // window's filter takes the text.
    void typeSearch(std::string text);
    void startSearch();
    RowCache& rowCache() { return window_.rowCache ? *window_.rowCache : ownRows_; }

    LibraryEnvironment& environment_;
    WindowBinding window_;
    RowCache ownRows_;
    ViewTask<RecordList<Transaction>> searching_;
    // The newest text typed that the window's filter does not hold yet.
    std::optional<std::string> searchTyped_;
    RecordList<Transaction> shown_;
    std::uint64_t generation_ = 0;
    // What decides which rows are listed, whatever their order: the counters are of these.
    struct ListedKey {
        std::int64_t revision = -1;
        TransactionFilter filter;
        bool hideTagged = false;
        bool operator==(const ListedKey&) const = default;
    };
    std::optional<ListedKey> listed_;
    IdSelection lastSelection_;
    // Where the rows of `shown_` stand by id, made when a selection first needs it.
    std::optional<TransactionsModel::RowPositions> positions_;
    // The selected rows and their totals text, for this selection over the rows of this generation.
    std::vector<std::size_t> selectedRows_;
    std::string selectedTotals_;
    IdSelection selectedFor_;
    std::uint64_t selectedGeneration_ = 0;
    TransactionsModel::WholeList wholeList_;
    std::uint64_t wholeGeneration_ = 0;
    // The selection the table's own selection shows, over the rows of this generation (0: none).
    IdSelection viewSelection_;
    std::uint64_t viewGeneration_ = 0;
    bool firstRefresh_ = true;
    bool syncing_ = false;
    bool coupling_ = false;
    TransactionReviewWindow* review_ = nullptr;
    // Set while the coupling asks its question: the table takes no clicks meanwhile.
    bool asking_ = false;
    bool couplingQueued_ = false;

    QWidget* topArea_ = nullptr;
    QScrollArea* top_ = nullptr;
    QWidget* pinned_ = nullptr;
    int topMost_ = 215;
    bool fitQueued_ = false;
    QWidget* counters_ = nullptr;
    std::vector<QLabel*> counterValues_;
    MerchantGroupingPanel* panel_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* dates_ = nullptr;
    QWidget* datesRow_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPushButton* period_ = nullptr;
    QComboBox* status_ = nullptr;
    QPushButton* filters_ = nullptr;
    QCheckBox* hideTagged_ = nullptr;

    QPushButton* selectAll_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* reviewToggle_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* assign_ = nullptr;
    QLabel* selected_ = nullptr;
    QPushButton* applyTags_ = nullptr;

    QWidget* advanced_ = nullptr;
    QComboBox* owner_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* currency_ = nullptr;
    TagEntryField* tags_ = nullptr;
    QCheckBox* matchAll_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* account_ = nullptr;
    QComboBox* gst_ = nullptr;
    QComboBox* evidence_ = nullptr;
    QComboBox* tagging_ = nullptr;
    QLineEdit* minimum_ = nullptr;
    QLineEdit* maximum_ = nullptr;
    QCheckBox* includeExcluded_ = nullptr;
    QPushButton* saved_ = nullptr;
    QLineEdit* filterName_ = nullptr;
    QPushButton* saveFilter_ = nullptr;
    std::int64_t ownersRevision_ = -1;

    QLabel* validation_ = nullptr;
    QTableView* table_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    TransactionsTableModel* model_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* totals_ = nullptr;
    QAction* editSelected_ = nullptr;
    QAction* attachReceipt_ = nullptr;
};

}  // namespace wexlet
