#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/ContentModel.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "shell/ScreenFactory.hpp"

class QAbstractButton;
class QComboBox;
class QDialog;
class QLabel;

class QToolButton;
class QVBoxLayout;

namespace wexlet {

class TransactionReviewWindow;

class SectionBrisko;
class StepProgressBar;
class SectionStepGuide;
class SidebarEntryButton;

// The content of a library window: the sidebar, the section header of the current page, the
// page's step guide, the hosted page, the status bar, and the window's sheets and its one
// error alert. It owns the window's guide navigation. Its state and texts come from
// ContentModel; this widget renders them and forwards the user's actions.
class ContentView : public QWidget {
    Q_OBJECT
public:
    // `arguments` are the process's launch arguments (for "--screen").
    ContentView(Store& store, AppPreferences& preferences, DesktopServices& desktop, const ApplicationInfo& info,
                std::vector<std::string> arguments, const std::string& page = "Dashboard", QWidget* parent = nullptr);
    ~ContentView() override;

    const ContentState& state() const { return state_; }
    LibraryEnvironment& environment() { return environment_; }
    GuideNavigation& guide() { return guide_; }
    Store& store() const { return store_; }
    // The rows of the current page, from the window's one row cache.
    const RecordList<Transaction>& rows();

    // Changes the window state as one user action, then redraws what depends on it.
    void change(const std::function<void(ContentState&)>& action);
    // The sidebar entry of a page was chosen.
    void choose(const std::string& page);

    // What is drawn now (for tests and accessibility checks).
    QString headerTitle() const;
    QString headerDetail() const;
    QWidget* hostedPage() const { return page_; }
    bool stepGuideShown() const;
    std::vector<QAbstractButton*> sidebarEntries() const;
    QAbstractButton* sidebarToggle() const;
    QAbstractButton* guideToggle() const;
    QComboBox* yearPicker() const { return yearPicker_; }
    QWidget* transactionActions() const { return transactionActions_; }
    QString statusNotice() const;
    QString statusCount() const;
    QString statusBuild() const;
    bool busyShown() const;
    QString libraryLine() const;
    bool sidebarShown() const;
    // The open window-level sheet of a state flag, if any.
    QDialog* sheet(const QString& name) const;
    QMessageBox* errorAlert() const { return errorAlert_; }
    // The window's one transaction review window, kept for the content's whole life.
    TransactionReviewWindow* reviewWindow() const { return review_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildHeader();
    QWidget* buildStatusBar();
    QWidget* makePage();
    WindowBinding binding();
    void render();
    void renderHeader();
    void renderStatus();
    void renderSidebar();
    void presentSheets();
    void presentSheet(bool ContentState::* flag, const QString& name, const std::function<QDialog*()>& make,
                      const std::function<void()>& closed = {});
    void presentDeleteConfirmation();
    void showError();
    void storeChanged();
    void runStartChecks();

    Store& store_;
    StoreSignals signals_;
    GuideNavigation guide_;
    LibraryEnvironment environment_;
    // The window's screen maker; the environment hands it to every screen.
    ScreenFactory screens_;
    std::vector<std::string> arguments_;
    ContentState state_;
    RowCache rowCache_;
    std::string shownPage_;
    std::string setupCurrency_;

    QWidget* sidebar_ = nullptr;
    std::vector<SidebarEntryButton*> entries_;
    QLabel* libraryLine_ = nullptr;
    QToolButton* sidebarToggle_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    SectionBrisko* brisko_ = nullptr;
    QWidget* transactionActions_ = nullptr;
    QComboBox* yearPicker_ = nullptr;
    QToolButton* guideToggle_ = nullptr;
    SectionStepGuide* stepGuide_ = nullptr;
    QWidget* stepGuideDivider_ = nullptr;
    QVBoxLayout* mainColumn_ = nullptr;
    QWidget* page_ = nullptr;
    StepProgressBar* busy_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* build_ = nullptr;

    std::map<QString, QPointer<QDialog>> sheets_;
    QPointer<QMessageBox> deleteConfirmation_;
    QPointer<QMessageBox> errorAlert_;
    TransactionReviewWindow* review_ = nullptr;
};

}  // namespace wexlet
