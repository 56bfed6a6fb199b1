#pragma once
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tax/GuideCandidateView.hpp"
#include "kit/EditorClosing.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/exports/GuideAreas.hpp"
#include "LorrimaxCore/model/TaxRecords.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wexlet {

class Panel;

// The plain part of the tax profile.
namespace TaxProfileModel {

// The states and territories offered, in order.
const std::vector<std::string>& states();
// The guide areas for a profile: all with `showAll`; otherwise, in table order, those without
// keywords and those with a keyword inside the lower-cased role, industry and arrangement.
std::vector<GuideArea> relevantAreas(const TaxProfile& profile, bool showAll);
// "Guidance for " + role (or "your role") + " · " + industry + ". Eligibility …".
std::string guideSubtitle(const TaxProfile& profile);
// The scope a candidate list searches: the host's, else the active workspace, else an unsaved
// "Tax" scope over the financial year (of the user's country) that holds `today`.
WorkspaceDefinition candidateScope(const std::optional<WorkspaceDefinition>& host,
                                   const std::optional<WorkspaceDefinition>& active, Country country, Date today);

inline constexpr const char* leaveQuestion = "Save your details?";
inline constexpr const char* leaveDetail = "Your tax profile has changes that are not saved.";

// The profile being edited against the stored one it started from. An outside change of the
// stored profile moves every field the user has not touched; touched fields keep the edit.
struct ProfileDraft {
    TaxProfile base;
    TaxProfile edited;

    explicit ProfileDraft(const TaxProfile& stored = {}) : base(stored), edited(stored) {}
    bool dirty() const { return !(base == edited); }
    void rebase(const TaxProfile& stored);
    // After an accepted save: the edit is what is stored now.
    void saved() { base = edited; }
};

}  // namespace TaxProfileModel

// One card of the deduction guide: the area's symbol, name, guidance and chip.
class GuideAreaCard : public QAbstractButton {
    Q_OBJECT
public:
    GuideAreaCard(const GuideArea& area, QWidget* parent = nullptr);
    const GuideArea& area() const { return area_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GuideArea area_;
};

// Cards in as many columns of at least 210 points as fit, 12 points apart.
class GuideAreaGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumn = 210;
    static constexpr int spacing = 12;
    explicit GuideAreaGrid(QWidget* parent = nullptr);
    void setAreas(const std::vector<GuideArea>& areas);
    const std::vector<GuideAreaCard*>& cards() const { return cards_; }
    int columns() const { return columns_; }
    static int columnsFor(int width);

signals:
    void chosen(const wexlet::GuideArea& area);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QGridLayout* grid_ = nullptr;
    std::vector<GuideAreaCard*> cards_;
    int columns_ = 0;
};

// The tax profile: the "Your Details" form (guideOnly false) or the deduction guide with its
// area cards (guideOnly true), whose cards open the candidate list of an area.
class TaxProfileView : public QWidget, public EditorClosing {
    Q_OBJECT
public:
    TaxProfileView(LibraryEnvironment& environment, int year, bool guideOnly,
                   std::optional<WorkspaceDefinition> scope, QWidget* parent = nullptr);

    const TaxProfileModel::ProfileDraft& draft() const { return draft_; }
    bool showAll() const { return showAll_; }
    // Saves the form ("Update tax profile"); true when the step was accepted.
    bool save();
    // Opens the candidate list of an area.
    void openArea(const GuideArea& area);
    GuideCandidateView* candidateSheet() const { return sheet_; }
    // Asked, when the form is left with unsaved edits, whether to save them (tests replace it).
    void setLeaveQuestion(std::function<bool()> askSave) { askSave_ = std::move(askSave); }
    // Before the page is left (another page, quitting): with unsaved details, asks "Save
    // details", "Discard" or "Keep editing"; `close` runs unless the user keeps editing.
    void requestClose(std::function<void()> close) override;

    QComboBox* stateBox() const { return state_; }
    QLineEdit* roleField() const { return role_; }
    QLineEdit* industryField() const { return industry_; }
    QLineEdit* employmentField() const { return employment_; }
    QLineEdit* arrangementField() const { return arrangement_; }
    QPushButton* saveButton() const { return save_; }
    QCheckBox* showAllToggle() const { return showAllBox_; }
    GuideAreaGrid* grid() const { return grid_; }
    Panel* guidePanel() const { return guidePanel_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void showDraft();
    void showAreas();
    void edited();

    LibraryEnvironment& environment_;
    int year_;
    bool guideOnly_;
    std::optional<WorkspaceDefinition> scope_;
    TaxProfileModel::ProfileDraft draft_;
    bool showAll_ = false;
    std::function<bool()> askSave_;
    QPointer<GuideCandidateView> sheet_;

    QComboBox* state_ = nullptr;
    QLineEdit* role_ = nullptr;
    QLineEdit* industry_ = nullptr;
    QLineEdit* employment_ = nullptr;
    QLineEdit* arrangement_ = nullptr;
    QPushButton* save_ = nullptr;
    QCheckBox* showAllBox_ = nullptr;
    GuideAreaGrid* grid_ = nullptr;
    Panel* guidePanel_ = nullptr;
};

}  // namespace wexlet
