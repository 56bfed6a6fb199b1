#pragma once
#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "receipts/ReceiptListModel.hpp"
#include "receipts/ReceiptThumbnails.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace wexlet {

class ReceiptEditor;
class ReceiptEvidenceInspector;

// The receipts page's rows: one per shown receipt, with a heading row before each month in
// "Date grouped". Texts are formatted when the view asks; thumbnails come from the shared
// loader, and a list that is replaced drops its waiting thumbnail jobs.
class ReceiptRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int headingRole = Qt::UserRole + 1;
    static constexpr int idRole = Qt::UserRole + 2;
    static constexpr int detailRole = Qt::UserRole + 3;
    static constexpr int amountRole = Qt::UserRole + 4;
    static constexpr int matchRole = Qt::UserRole + 5;
    static constexpr int matchedRole = Qt::UserRole + 6;
    static constexpr int thumbnailRole = Qt::UserRole + 7;
    static constexpr int focusedRole = Qt::UserRole + 8;
    // True on a receipt's row, false on a month heading: asked of every row when the list lays
    // itself out, so it costs no text.
    static constexpr int receiptRowRole = Qt::UserRole + 9;

    struct Item {
        std::string heading;  // set on a month heading row
        ReceiptListModel::ReceiptPointer receipt;
    };

    ReceiptRowsModel(std::filesystem::path root, ThumbnailLoader& loader, QObject* parent = nullptr);
    ~ReceiptRowsModel() override;
    void setItems(std::vector<Item> items);
    void setFocused(const std::optional<UUID>& focused);
    const std::vector<Item>& items() const { return items_; }
    // The row of a receipt; -1 when it is not listed.
    int rowOf(const UUID& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant thumbnail(int row) const;
    // The rows showing the original of a thumbnail key (indexed on first use per list).
    const std::vector<int>& rowsOf(const std::string& key);

    std::filesystem::path root_;
    ThumbnailLoader& loader_;
    ThumbnailLoader::Requester requester_;
    std::vector<Item> items_;
    std::optional<UUID> focused_;
    std::unordered_map<std::string, std::vector<int>> rowsByKey_;
    // Originals that gave no picture (missing, unreadable): not asked for again by each repaint.
    std::unordered_set<std::string> pictureless_;
};

// Paints a receipt row (thumbnail, name, type and date, amount, match label), a month
// heading, or a grid card around a row; no widget per receipt.
class ReceiptRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setGrid(bool grid) { grid_ = grid; }
    // The width of a grid card, fitted to the view's columns.
    void setCardWidth(int width) { cardWidth_ = width; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The heights of a list row, a month heading and a grid card.
    static constexpr int rowHeight = 46;
    static constexpr int headingHeight = 28;
    static constexpr int cardHeight = 62;

private:
    bool grid_ = false;
    int cardWidth_ = 240;
};

// The receipts and documents page: filters by status, type, text and dates, the month
// sections, list or grid of receipts, the evidence panel of the focused receipt, the editor
// sheet and the drop of receipt files. Restricted to a set of transactions it shows only
// their receipts, without the panel, and a click opens the editor.
class ReceiptsView : public QWidget {
    Q_OBJECT
public:
    ReceiptsView(LibraryEnvironment& environment, std::optional<std::set<UUID>> transactionIDs = std::nullopt,
                 QWidget* parent = nullptr);
    ~ReceiptsView() override;

    bool restricted() const { return filters_.transactionIDs.has_value(); }
    const ReceiptListModel::Filters& filters() const { return filters_; }
    const std::string& group() const { return group_; }
    const std::optional<UUID>& focusedID() const { return focused_; }
    const ReceiptListModel::Shown& shown() const { return shown_; }

    // Changes of the view state, as the controls make them.
    void setSearch(const std::string& text);
    void setStatus(const std::string& status);
    void setDocumentType(const std::string& type);
    void setGroup(const std::string& group);
    void setDates(const std::string& from, const std::string& to);
    void setFocusedID(const std::optional<UUID>& id);
    // A restricted view's host hands it the transactions of a new scope or library revision.
    void setTransactions(std::set<UUID> transactionIDs);
    // Opens the editor sheet for a receipt of the library.
    void edit(const UUID& id);
    // Attaches each local file in turn (the page's drop), refusing files of other types
    // with a sentence.
    void attach(const std::vector<std::filesystem::path>& files);

    // What is drawn now (tests).
    QListView* list() const { return list_; }
    ReceiptRowsModel* model() const { return model_; }
    ReceiptEvidenceInspector* panel() const { return panel_; }
    ReceiptEditor* editor() const;
    QLineEdit* searchField() const { return search_; }
    QComboBox* statusPicker() const { return status_; }
    QComboBox* typePicker() const { return type_; }
    QComboBox* viewPicker() const { return view_; }
    QToolButton* datesButton() const { return dates_; }
    QWidget* dateRow() const { return dateRow_; }
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QLabel* rangeErrorLabel() const { return rangeError_; }
    bool emptyStateShown() const;
    QString emptyTitle() const;
    QString emptyDescription() const;
    QString shownLine() const;
    QString unmatchedLine() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildControls();
    void refresh();
    void render();
    void renderControls();
    void placeGrid();
    void followGuide();
    void viewSelectionChanged();

    LibraryEnvironment& environment_;
    ReceiptListModel::Filters filters_;
    std::string group_ = "Date grouped";
    std::optional<UUID> focused_;
    bool showDateFilter_ = false;
    // The library's folded receipt texts, shared by every receipts page of the window's Store.
    ReceiptListModel::ReceiptIndex& index_;
    ReceiptListModel::Shown shown_;
    std::vector<UUID> shownIDs_;
    std::optional<std::int64_t> shownRevision_;
    std::string shownGroup_;
    bool syncing_ = false;

    QLineEdit* search_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* view_ = nullptr;
    QToolButton* dates_ = nullptr;
    QWidget* dateRow_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLabel* rangeError_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QSplitter* split_ = nullptr;
    QListView* list_ = nullptr;
    ReceiptRowsModel* model_ = nullptr;
    ReceiptRowDelegate* delegate_ = nullptr;
    ReceiptEvidenceInspector* panel_ = nullptr;
    QLabel* shownLine_ = nullptr;
    QLabel* unmatchedLine_ = nullptr;
    QPointer<ReceiptEditor> editor_;
};

}  // namespace wexlet
