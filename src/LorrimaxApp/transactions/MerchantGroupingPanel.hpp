#pragma once
#include <QFrame>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/ViewTask.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/engines/MerchantGrouping.hpp"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

// The texts and the two library changes of the merchant grouping panel.
namespace MerchantPanelModel {

std::string headerDetail(bool searching, std::int64_t prefixLength);
std::string stepperLabel(std::int64_t prefixLength);
std::string countLine(std::size_t matching, std::size_t awaiting);
std::string note(bool searching);
std::string emptyText(bool searching);
// The search text as typed while searching; else the key's part before its first "|".
std::string cardTitle(const MerchantPrefixGroup& group, bool searching, const std::string& search);
// The distinct merchant texts, ascending, joined with `separator`.
std::string merchantNames(const MerchantPrefixGroup& group, const std::string& separator);
std::string ownerName(const MerchantPrefixGroup& group, const WorkflowData& workflow);
// The row count, " remaining · " and the rows' sum in the first row's currency.
std::string amountLine(const MerchantPrefixGroup& group);
std::string selectTitle(const MerchantPrefixGroup& group);
// The stored list and the group's ids, without repeats, by canonical UUID text.
std::vector<UUID> ignoredUnion(const std::optional<std::vector<UUID>>& stored, const std::vector<UUID>& ids);
// The cards' scroll area is at most this high, so the table below stays in view.
inline constexpr int cardsAreaMost = 150;
// Whether the panel opens itself: an import count above the one it last saw.
inline bool opensAfterImport(std::int64_t lastImportCount, std::int64_t importCount) {
    return lastImportCount < importCount;
}
bool ignore(Store& store, const MerchantPrefixGroup& group);
bool restore(Store& store);

}  // namespace MerchantPanelModel

// The panel's groups, computed once per row set (by the page's row generation), ignored
// list, mode, search and prefix length.
class MerchantGroupCache {
public:
    struct Result {
        std::vector<MerchantPrefixGroup> groups;
        std::size_t matching = 0;
        std::size_t awaiting = 0;
    };
    // What a result depends on: the rows (by generation), the ignored suggestions, the search
    // (when it holds more than spaces) or else the prefix length.
    struct Key {
        std::uint64_t rowsGeneration = 0;
        std::optional<std::vector<UUID>> ignored;
        std::string search;
        std::int64_t prefixLength = 0;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(std::uint64_t rowsGeneration, const AppData& data, const std::string& search, std::int64_t prefixLength);
    // The groups of `rows` for the key; a plain function, run on the executor by the panel.
    static Result compute(const RecordList<Transaction>& rows, const Key& key);

    const Result& groups(const RecordList<Transaction>& rows, std::uint64_t rowsGeneration, const AppData& data,
                         const std::string& search, std::int64_t prefixLength);
    // The result kept for this key, if it is the one kept.
    const Result* find(const Key& key) const { return key_ && *key_ == key ? &result_ : nullptr; }
    void store(Key key, Result result);
    std::size_t computations() const { return computations_; }

private:
    std::optional<Key> key_;
    Result result_;
    std::size_t computations_ = 0;
};

// The collapsible panel of suggested merchant groups above the transaction table. It shows
// the groups of the rows the page lists and hands a group's ids to the page's select and
// tag-group actions; it changes the library only by ignoring and restoring suggestions.
class MerchantGroupingPanel : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void(const std::set<UUID>&)>;
    MerchantGroupingPanel(LibraryEnvironment& environment, Action select, Action tagGroup, QWidget* parent = nullptr);

    // The page's rows with their generation (a new generation means a new row set), and
    // the library's import count.
    void setRows(const RecordList<Transaction>* rows, std::uint64_t generation, std::int64_t importCount);
    // The page area the panel scrolls in when its cards show in full.
    void scrollsWithin(QScrollArea* page);
    // The height of the cards' own scroll area (at most 150), or none: the cards show in full
    // and the page area scrolls them. Either way more cards are built as the scrolling part
    // nears the last one.
    void setCardsRoom(std::optional<int> height);
    // The cards' area, and the height the cards built so far take in full.
    QScrollArea* cardsArea() const { return cardsScroll_; }
    int cardsHeight() const;
    int firstCardHeight() const;
    bool cardsShown() const;

    bool searching() const;
    QLineEdit* searchField() const { return search_; }
    QString headerDetailText() const;
    QAbstractButton* showButton() const;
    QAbstractButton* toggleButton() const;
    QAbstractButton* closeButton() const;
    QAbstractButton* restoreButton() const;
    QSpinBox* prefixStepper() const { return stepper_; }
    bool listShown() const;
    // The cards built so far, in the groups' order.
    std::vector<QWidget*> cards() const;
    const std::vector<MerchantPrefixGroup>& groups() const { return groups_; }
    QString emptyText() const;
    QString countText() const;
    const MerchantGroupCache& cache() const { return cache_; }

signals:
    // What the panel shows changed height: its host may share its room again.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void rebuildCards();
    void addCards(std::size_t upTo);
    void revealCards();
    void followImports(std::int64_t importCount, bool appearing);

    LibraryEnvironment& environment_;
    Action select_;
    Action tagGroup_;
    const RecordList<Transaction>* rows_ = nullptr;
    std::uint64_t generation_ = 0;
    std::int64_t importCount_ = -1;
    bool seen_ = false;
    MerchantGroupCache cache_;
    // The groups are found on the executor; the cards shown stay until they come.
    ViewTask<MerchantGroupCache::Result> grouping_;
    std::optional<MerchantGroupCache::Key> pending_;
    std::vector<MerchantPrefixGroup> groups_;
    std::uint64_t cardsGeneration_ = 0;
    std::size_t cardsComputation_ = static_cast<std::size_t>(-1);

    QPushButton* show_ = nullptr;
    QWidget* header_ = nullptr;
    QToolButton* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* list_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* restore_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    QLabel* stepperLabel_ = nullptr;
    QLabel* note_ = nullptr;
    QScrollArea* page_ = nullptr;
    QScrollArea* cardsScroll_ = nullptr;
    std::optional<int> cardsRoom_;
    QWidget* cardsHolder_ = nullptr;
    QVBoxLayout* cardsColumn_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<QWidget*> cards_;
};

}  // namespace wexlet
