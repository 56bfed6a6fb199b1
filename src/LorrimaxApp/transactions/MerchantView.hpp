#pragma once
#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

class QLineEdit;
class QListView;
class QPushButton;

namespace wexlet {

// The transactions of one exact merchant text, in the list's order (newest first), with the
// texts of its card, made once with the group rather than at every paint.
struct MerchantGroup {
    std::string merchant;
    RecordList<Transaction> rows;
    std::string subtitle;
    std::string total;
    std::string evidence;
    std::vector<std::string> tags;
};

// The texts and changes of the Merchants page, as plain functions of the library and its rows.
namespace MerchantsModel {

inline constexpr const char* panelTitle = "Merchant normalisation";
inline constexpr const char* panelSubtitle = "Aliases preserve the original bank description.";
inline constexpr const char* rawPlaceholder = "Raw description";
inline constexpr const char* cleanPlaceholder = "Clean merchant name";
inline constexpr const char* saveAlias = "Save alias & apply";
inline constexpr const char* applyToAll = "Apply to all…";
inline constexpr const char* createRule = "Create rule";
inline constexpr const char* aliasAction = "Merchant alias";
inline constexpr const char* ruleAction = "Create merchant rule";

// The page's rows: the Transactions page's search and filter (without "Hide tagged"), newest
// first, so a search means the same on both pages.
RecordList<Transaction> rows(const AppData& data, const TransactionFilter& filter);
// One group per exact merchant text, in plain text order; rows keep their order; each with
// its card's texts.
std::vector<MerchantGroup> groups(const RecordList<Transaction>& rows);
// "N transactions • earliest – latest" (statement days).
std::string subtitle(const MerchantGroup& group);
// One sum per currency, in the currency's own format, currencies ascending, joined " · ".
std::string total(const MerchantGroup& group);
// "N with evidence": the rows with at least one receipt.
std::string evidence(const MerchantGroup& group);
// The distinct tags of the rows, in plain text order.
std::vector<std::string> tags(const MerchantGroup& group);
bool canSaveAlias(const std::string& raw, const std::string& clean);
// The alias change: a new merchant record, and the clean name on every transaction whose
// bank description is the raw text ignoring case (the whole text).
void aliasChange(AppData& data, const std::string& raw, const std::string& clean);
// The suggested rule of a group: "Merchant equals" the merchant text, with the tags of its
// newest row.
Rule ruleFor(const MerchantGroup& group);
// The two steps; true when the library accepted the step.
bool saveAliasStep(Store& store, const std::string& raw, const std::string& clean);
bool createRuleStep(Store& store, const MerchantGroup& group);

}  // namespace MerchantsModel

// The merchant cards over the page's cached groups: formatted only when painted.
class MerchantGroupsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, totalRole, evidenceRole, tagsRole };
    explicit MerchantGroupsModel(QObject* parent = nullptr);
    void setGroups(std::vector<MerchantGroup> groups);
    const std::vector<MerchantGroup>& groups() const { return groups_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MerchantGroup> groups_;
};

// Paints one merchant card (title, subtitle, total, evidence, the two buttons, tag chips) and
// turns clicks on its buttons into the page's actions; no widget per card.
class MerchantCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    enum class Button { applyToAll, createRule };
    static QRect buttonRect(const QRect& card, Button button);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void pressed(int row, MerchantCardDelegate::Button button);
};

// The Merchants page: the alias form above one card per merchant of the window's filtered rows.
class MerchantView : public QWidget {
    Q_OBJECT
public:
    MerchantView(LibraryEnvironment& environment, TransactionFilter filter, QWidget* parent = nullptr);

    void refresh();
    // The card actions (what the card buttons do).
    void applyToAll(std::size_t group);
    void createRule(std::size_t group);

    QLineEdit* rawField() const { return raw_; }
    QLineEdit* cleanField() const { return clean_; }
    QPushButton* saveButton() const { return save_; }
    QListView* list() const { return list_; }
    MerchantGroupsModel* model() const { return model_; }
    MerchantCardDelegate* delegate() const { return delegate_; }
    // The bulk sheet while it shows.
    QWidget* bulkSheet() const { return bulk_; }

private:
    void saveAlias();

    LibraryEnvironment& environment_;
    TransactionFilter filter_;
    std::int64_t revision_ = -1;
    // Grouping 100,000 rows takes longer than a frame: it runs after each step on the executor.
    ViewTask<std::vector<MerchantGroup>> grouping_;
    QLineEdit* raw_ = nullptr;
    QLineEdit* clean_ = nullptr;
    QPushButton* save_ = nullptr;
    QListView* list_ = nullptr;
    MerchantGroupsModel* model_ = nullptr;
    MerchantCardDelegate* delegate_ = nullptr;
    QPointer<QWidget> bulk_;
};

}  // namespace wexlet
