#pragma once
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

class AccentTabs;
class BarChart;
class Metric;
class Sheet;
class WorkspaceScopeBar;

// One workspace tab: its name, after a pin when pinned, in the accent tab look.
class WorkspaceTabButton final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceTabButton(const WorkspaceDefinition& workspace, QWidget* parent = nullptr);
    const UUID& workspace() const { return id_; }
    bool pinned() const { return pinned_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The page marks the active tab; a click only asks for it.
    void nextCheckState() override {}

private:
    UUID id_;
    bool pinned_ = false;
};

// The "Summary" section: preparation progress, the figures, the money total and the chart
// and buttons of the largest tag totals. It keeps no state; what it chooses goes to its host.
// Until the scope's figures are prepared it shows a busy bar (preparingBar()) alone. Money is
// in the workspace's currency, else that of its first row, else the setup's.
class WorkspaceSummaryView : public QWidget {
    Q_OBJECT
public:
    WorkspaceSummaryView(LibraryEnvironment& environment, const WorkspaceDefinition& workspace, QWidget* parent = nullptr);

    QLabel* percentLabel() const { return percent_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* reviewButton() const { return review_; }
    QProgressBar* progressBar() const { return progress_; }
    std::vector<Metric*> metrics() const { return metrics_; }
    QLabel* totalLabel() const { return total_; }
    BarChart* chart() const { return chart_; }
    QLabel* chartCaption() const { return caption_; }
    std::vector<QPushButton*> tagButtons() const { return tagButtons_; }
    // Shown while the figures are prepared; none once they are drawn.
    QProgressBar* preparingBar() const { return preparing_; }

signals:
    void tabWanted(const QString& tab);
    void tagChosen(const QString& tag);
    void fastReviewWanted();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void draw();
    void layoutButtons();

    LibraryEnvironment& environment_;
    WorkspaceDefinition workspace_;
    QWidget* body_ = nullptr;
    QProgressBar* preparing_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* review_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::vector<Metric*> metrics_;
    QLabel* total_ = nullptr;
    BarChart* chart_ = nullptr;
    QLabel* caption_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    std::vector<QPushButton*> tagButtons_;
    int gridColumns_ = 0;
};

// The "Workspaces" page: the tab strip of open workspaces with its actions, the active
// workspace's section strip, its period-and-accounts bar and the chosen section.
class WorkspaceFlow : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceFlow(LibraryEnvironment& environment, QWidget* parent = nullptr);

    const std::string& tab() const { return tab_; }
    const std::optional<std::string>& chartTag() const { return chartTag_; }
    bool fastReviewShown() const { return fastReview_ != nullptr; }

    std::vector<WorkspaceTabButton*> tabButtons() const { return tabButtons_; }
    QToolButton* actionsButton() const { return actions_; }
    AccentTabs* sectionStrip() const { return sections_; }
    WorkspaceScopeBar* scopeBar() const { return bar_; }
    QWidget* placeholder() const { return placeholder_; }
    // The widget of the section shown now (none while the placeholder shows).
    QWidget* content() const { return content_; }
    // The context menu of a tab, as it would open.
    QMenu* contextMenu(const UUID& workspace);
    // The open prompt ("New workspace" or "Rename workspace"), its field and its confirm button.
    Sheet* prompt() const { return prompt_; }
    QLineEdit* promptField() const { return promptField_; }
    QPushButton* promptConfirm() const { return promptConfirm_; }

    // The tab button's action: the workspace becomes active, the chart tag goes, "Summary" shows.
    void chooseTab(const UUID& workspace);
    void setTab(const std::string& tab);
    void chooseChartTag(const std::string& tag);
    void openNewPrompt();
    void openRenamePrompt();
    void confirmDelete(const WorkspaceDefinition& workspace);
    void confirmClose(const WorkspaceDefinition& workspace);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The tab strip is as tall as its tabs, and its scroll bar below them while it scrolls.
    void fitTabStrip();
    void follow();
    void rebuildTabs();
    void rebuildSection();
    void takeRequest(bool onAppear);
    void openPrompt(bool creating);
    void buildActionsMenu();

    LibraryEnvironment& environment_;
    std::string tab_ = "Summary";
    std::optional<std::string> chartTag_;
    std::string newName_;
    std::string name_;

    QHBoxLayout* tabRow_ = nullptr;
    QWidget* tabStrip_ = nullptr;
    QScrollArea* tabScroll_ = nullptr;
    std::vector<WorkspaceTabButton*> tabButtons_;
    QToolButton* actions_ = nullptr;
    QWidget* active_ = nullptr;
    AccentTabs* sections_ = nullptr;
    WorkspaceScopeBar* bar_ = nullptr;
    QVBoxLayout* sectionArea_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QPointer<Sheet> prompt_;
    QLineEdit* promptField_ = nullptr;
    QPushButton* promptConfirm_ = nullptr;
    QPointer<Sheet> fastReview_;

    // What the tabs and the section were built from.
    std::vector<WorkspaceDefinition> shownTabs_;
    std::optional<UUID> shownActive_;
    std::string shownTab_;
    std::optional<std::string> shownChartTag_;
    std::int64_t shownRevision_ = -1;
    std::optional<WorkspaceDefinition> shownWorkspace_;
    bool appeared_ = false;
};

}  // namespace wexlet
