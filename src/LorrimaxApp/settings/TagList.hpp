#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "settings/TagEditor.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace wexlet {

// The plain part of the tag list: the tags it shows (records and names in use without one),
// their counts, the search, and the texts of the screen.
namespace TagListModel {

inline constexpr const char* caption =
    "Edit a tag to update its name everywhere, including transactions, rules and workspaces.";
inline constexpr const char* deleteTitle = "Delete tag?";
inline constexpr const char* deleteMessage =
    "Removes the tag from records and workspace filters. Transactions are kept. Locked records cannot be changed.";

// The id of a name in use without a record: its SHA-256 cut 8-4-4-4-12, the same on every build.
UUID madeUpID(const std::string& name);
// A new, unsaved tag: blue, "tag", unpinned, order 0, no name.
Tag newTag();
struct Listing {
    std::vector<Tag> tags;
    std::unordered_map<std::string, std::int64_t> counts;
};
// The tags and the counts below, from one pass over the library.
Listing listing(const AppData& library);
// The records and one made-up tag per name used on transactions, receipts or rules' tags to
// add without a record (exact names); pinned first, then by order, then by name as the
// platform sorts names; stable.
std::vector<Tag> tags(const AppData& library);
// For each exact name, how many transactions carry it (excluded ones included; once each).
std::unordered_map<std::string, std::int64_t> counts(const AppData& library);
// The positions in `tags` of the names containing the search text as typed (case-insensitive,
// diacritics significant); all of them for an empty search.
std::vector<std::size_t> filtered(const std::vector<Tag>& tags, const std::string& search);
// Every tag of the whole list but the row's own, in list order.
std::vector<Tag> mergeTargets(const std::vector<Tag>& tags, const Tag& row);

}  // namespace TagListModel

// The tag rows: built once per published library, filtered on the search text; the counts are
// written in the user's locale only for the cells the view shows.
class TagTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { tagColumn, countColumn, actionsColumn };
    enum Role { colorRole = Qt::UserRole + 1, iconRole };

    explicit TagTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // Rebuilds the rows from the library.
    void setLibrary(const AppData& library);
    void setSearch(const std::string& search);

    const std::vector<Tag>& allTags() const { return tags_; }
    // The tag of a shown row.
    const Tag& tagAt(int row) const { return tags_[shown_[std::size_t(row)]]; }
    std::int64_t countOf(const std::string& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Tag> tags_;
    std::unordered_map<std::string, std::int64_t> counts_;
    std::vector<std::size_t> shown_;
    std::string search_;
};

// Paints a tag's name with its icon in its colour, and the row's "Edit…" and "More" buttons;
// a click on a button is reported with the row, so no widget is made per row.
class TagRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where the two buttons of an actions cell lie.
    static QRect editRect(const QRect& cell);
    static QRect moreRect(const QRect& cell);

signals:
    void editClicked(int row);
    void moreClicked(int row, QPoint globalPosition);
};

// The page "Tags" (and the settings tab): every tag with its use count, a search, "New tag…",
// and per row the editor, "Merge into" and "Delete tag…".
class TagsView : public QWidget {
    Q_OBJECT
public:
    explicit TagsView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QPushButton* newTagButton() const { return newTag_; }
    QTableView* table() const { return table_; }
    TagTableModel* rows() const { return rows_; }
    TagEditor* editor() const { return editor_; }

    void openEditor(const Tag& tag);
    // The row's "More" menu: "Merge into" with every other tag, and "Delete tag…".
    QMenu* moreMenu(const Tag& row, QWidget* parent);
    // Merges the row's tag into another at once; true when the store accepted it.
    bool merge(const Tag& row, const Tag& into);
    // Asks "Delete tag?" and deletes on "Delete tag"; true when a deletion was accepted.
    bool requestDelete(const Tag& row);

private:
    void refresh();

    LibraryEnvironment& environment_;
    QLineEdit* search_ = nullptr;
    QPushButton* newTag_ = nullptr;
    QTableView* table_ = nullptr;
    TagTableModel* rows_ = nullptr;
    QPointer<TagEditor> editor_;
    std::int64_t shownRevision_ = -1;
};

}  // namespace wexlet
