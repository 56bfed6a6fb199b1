#pragma once
#include <QAbstractListModel>
#include <QFrame>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

class QLabel;
class QListView;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QBoxLayout;

namespace wexlet {

class InspectorSheet;

// The figures, texts and preparation queue of the accountant handoff, as plain functions of
// a scope's rows and their checks.
namespace Handoff {

inline constexpr const char* queueExplanation =
    "Records with blocking checks appear first. The $300 enhanced check is an app quality threshold for Australian "
    "records.";
inline constexpr const char* caution =
    "The pack is for professional review. BAS uses its own business tag and quarter. File creation is separate from "
    "tax approval or lodgement.";
inline constexpr const char* progressLabel = "Records with preparation checks complete";

struct Figures {
    std::size_t blocking = 0;
    std::size_t warnings = 0;
    std::size_t complete = 0;
    std::size_t total = 0;
    double fraction() const { return total == 0 ? 0.0 : double(complete) / double(total); }
    friend bool operator==(const Figures&, const Figures&) = default;
};
Figures figures(const WorkflowProgress& progress);
// "B blocking checks · W warnings".
std::string figureLine(const Figures& figures);
// "C of T records have no outstanding preparation checks."
std::string completeLine(const Figures& figures);
// "C of T" (the progress bar's accessible value).
std::string progressValue(const Figures& figures);

// One entry of the queue: a transaction with the indices of its issues, in issue order.
struct QueueEntry {
    RecordList<Transaction>::Pointer transaction;
    std::vector<std::size_t> issues;
    bool blocking = false;
};
// Every row with at least one issue: rows with a blocking issue first, then the later source
// date first; equal ones keep library order.
std::vector<QueueEntry> queue(const WorkflowProgress& progress);
// The indices of the issues that name no transaction, in issue order.
std::vector<std::size_t> scopeIssues(const WorkflowProgress& progress);
// The entry's second line: the day, " · " and the amount in the row's own currency.
std::string detailLine(const Transaction& transaction);

}  // namespace Handoff

// The panel that lists what an accountant pack holds.
class AccountantPackContents : public QFrame {
    Q_OBJECT
public:
    explicit AccountantPackContents(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The preparation queue as a list model: one row per queued transaction, painted by its
// delegate; only the rows on screen are formatted.
class HandoffQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int merchantRole = Qt::UserRole + 1;
    static constexpr int detailRole = Qt::UserRole + 2;
    static constexpr int issuesRole = Qt::UserRole + 3;    // QStringList of messages
    static constexpr int blockingRole = Qt::UserRole + 4;  // QVariantList of bool, per issue

    explicit HandoffQueueModel(QObject* parent = nullptr);
    void setQueue(std::shared_ptr<const WorkflowProgress> progress, std::vector<Handoff::QueueEntry> queue);
    const std::vector<Handoff::QueueEntry>& queue() const { return queue_; }
    const WorkflowProgress* progress() const { return progress_.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const WorkflowProgress> progress_;
    std::vector<Handoff::QueueEntry> queue_;
};

// Paints one queue entry with its "Review transaction" button; a click on the button emits
// review(row).
class HandoffQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The height of an entry with `issues` issue lines of one line each.
    static int entryHeight(int issues);
    // The height of an entry whose issue messages wrap in a list `width` wide.
    static int entryHeight(const QStringList& messages, int width);
    // The height of one issue message wrapped to the room it has in a list `width` wide.
    static int issueHeight(const QString& message, int width);
    // Where the button of an entry drawn in `rect` sits.
    static QRect buttonRect(const QRect& rect, const QFont& font);

signals:
    void review(int row);
};

// The accountant-handoff step of one workspace scope: its figures, the two exports and the
// preparation queue, whose "Review transaction" opens the single-transaction editor.
class AccountantExportView : public QWidget {
    Q_OBJECT
public:
    AccountantExportView(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent = nullptr);

    void setScope(const WorkspaceDefinition& scope);
    const WorkspaceDefinition& scope() const { return scope_; }
    const Handoff::Figures& figures() const { return figures_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* figureLabel() const { return figureLine_; }
    QLabel* completeLabel() const { return completeLine_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* exportButton() const { return exportPack_; }
    QPushButton* draftButton() const { return exportDraft_; }
    QWidget* queueSection() const { return queueSection_; }
    QListView* queueList() const { return queueList_; }
    HandoffQueueModel* queueModel() const { return queueModel_; }
    // The labels of issues that name no transaction.
    std::vector<QLabel*> scopeIssueLabels() const { return scopeLabels_; }
    InspectorSheet* editorSheet() const;

    // "Review transaction" of a queue row.
    void review(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int detailsWidth = 315;
    static constexpr int contentsWidth = 214;

    void refresh();
    void fitQueue();
    void arrange(int width);

    LibraryEnvironment& environment_;
    WorkspaceDefinition scope_;
    std::int64_t shownRevision_ = -1;
    Handoff::Figures figures_;
    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* contents_ = nullptr;
    QBoxLayout* cardLayout_ = nullptr;
    QBoxLayout* buttons_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* figureLine_ = nullptr;
    QLabel* completeLine_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* exportPack_ = nullptr;
    QPushButton* exportDraft_ = nullptr;
    QWidget* queueSection_ = nullptr;
    QWidget* scopeIssues_ = nullptr;
    std::vector<QLabel*> scopeLabels_;
    QListView* queueList_ = nullptr;
    HandoffQueueModel* queueModel_ = nullptr;
    QPointer<InspectorSheet> editor_;
};

}  // namespace wexlet
