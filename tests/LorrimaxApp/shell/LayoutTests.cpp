// The library window at its smallest size (960 × 650) on the demo library: every tab of each
// hub can be reached, and no text on any of them is cut. Run under a virtual X server by
// screenshots.sh, which also keeps a screenshot of every tab (WEXLET_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolButton>

#include <cctype>
#include <map>
#include <set>

#include "AppTestSupport.hpp"
#include "LongNames.hpp"
#include "SheetCases.hpp"
#include "platform/SymbolStandIns.hpp"
#include "shell/ContentModel.hpp"
#include "workspaces/AccountantExportView.hpp"
#include "shell/Application.hpp"
#include "shell/ContentView.hpp"
#include "tax/GuidedTaxWorkspace.hpp"
#include "kit/Kit.hpp"
#include "settings/SetupView.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "workspaces/WorkspaceModel.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::RecordingDesktop;
using testing::Scratch;

QString describe(const QWidget* widget, const QString& text) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), text.left(48));
}

bool isViewport(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// The width a push button's title and icon need: its size hint without the least width the
// style gives every titled button for its look (80 px), which a short title such as "25%" in a
// narrower button does not need.
int titleWidth(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle* style = button->style();
    int width = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&'));
    if (!button->icon().isNull()) width += button->iconSize().width() + 4;
    if (button->menu()) width += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    width += style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
             2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    if (button->autoDefault() || button->isDefault())
        width += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, button);
    return std::min(width, button->sizeHint().width());
}

// What is wrong with one shown text: a label or button smaller than its text, a menu arrow
// drawn over a button's title, or a text cut off by a widget around it (scrolled content is
// judged by its scroll area, which must not scroll sideways).
std::optional<QString> textFault(const QWidget* widget, const QWidget* window) {
    QString text;
    std::optional<QString> fault;
    const QSize size = widget->size();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
        if (text.isEmpty()) return std::nullopt;
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(size.width());
            if (needed > size.height())
                fault = QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(size.height());
            else if (label->minimumSizeHint().width() > size.width())
                fault = QStringLiteral("needs %1 px of width, has %2").arg(label->minimumSizeHint().width()).arg(size.width());
        } else if (const QSize hint = label->sizeHint(); hint.width() > size.width() || hint.height() > size.height()) {
            fault = QStringLiteral("needs %1 × %2 px, has %3 × %4")
                        .arg(hint.width()).arg(hint.height()).arg(size.width()).arg(size.height());
        }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
        if (text.isEmpty()) return std::nullopt;
        // A button that cuts a name at its end by design ("elidesText") needs only its least room.
        QSize hint = button->property("elidesText").toBool() ? button->minimumSizeHint() : button->sizeHint();
        if (const auto* push = qobject_cast<const QPushButton*>(button); push && !push->property("elidesText").toBool())
            hint.setWidth(titleWidth(push));
        if (hint.width() > size.width() || hint.height() > size.height())
            fault = QStringLiteral("needs %1 × %2 px, has %3 × %4")
                        .arg(hint.width()).arg(hint.height()).arg(size.width()).arg(size.height());
        const auto* tool = qobject_cast<const QToolButton*>(button);
        if (!fault && tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup) {
            // The style draws this arrow in the button's corner, over the title's room.
            QStyleOptionToolButton option;
            option.initFrom(tool);
            const int arrow = tool->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, tool);
            if (button->fontMetrics().horizontalAdvance(text) + 2 * arrow > size.width())
                fault = QStringLiteral("its menu arrow is drawn over its title");
        }
    } else if (const auto* picker = qobject_cast<const QComboBox*>(widget); picker && !picker->isEditable()) {
        text = picker->currentText();
        if (text.isEmpty()) return std::nullopt;
        // The style clips a closed picker's text anywhere in a letter; one that cuts it at its
        // end with "…" by design says so.
        QStyleOptionComboBox option;
        option.initFrom(picker);
        option.frame = picker->hasFrame();
        option.subControls = QStyle::SC_All;
        const QRect field = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
        int needed = picker->fontMetrics().horizontalAdvance(text) + 2;
        if (!picker->itemIcon(picker->currentIndex()).isNull()) needed += picker->iconSize().width() + 4;
        if (!picker->property("elidesText").toBool() && needed > field.width())
            fault = QStringLiteral("cuts its text through: needs %1 px, has %2").arg(needed).arg(field.width());
    } else {
        return std::nullopt;
    }
    if (!fault) {
        for (const QWidget* around = widget->parentWidget(); around && around != window->parentWidget();
             around = around->parentWidget()) {
            if (isViewport(around)) break;
            const QRect inside(widget->mapTo(around, QPoint(0, 0)), size);
            if (!around->rect().contains(inside)) {
                fault = QStringLiteral("is cut off by %1").arg(QString::fromLatin1(around->metaObject()->className()));
                break;
            }
        }
    }
    if (!fault) return std::nullopt;
    return describe(widget, text) + QStringLiteral(" ") + *fault;
}

std::vector<std::string> layoutFaults(const QWidget* window, const QString& where) {
    std::vector<std::string> faults;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) continue;
        if (const auto fault = textFault(widget, window)) faults.push_back((where + QStringLiteral(": ") + *fault).toStdString());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
        if (!area) continue;
        // A strip made to scroll sideways says so; any other area would hide a part of a page.
        if (area->horizontalScrollBar()->isVisibleTo(window) && !area->property("scrollsSideways").toBool())
            faults.push_back((where + QStringLiteral(": a scroll area scrolls sideways (") +
                              describe(area, area->accessibleName()) + QStringLiteral(")"))
                                 .toStdString());
        // A strip without a scroll bar hides what does not fit, unless it is a tab strip with
        // its arrows (whose tabs are each reached in turn).
        else if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && area->horizontalScrollBar()->maximum() > 0 &&
                 !qobject_cast<const AccentTabs*>(area->parentWidget()))
            faults.push_back((where + QStringLiteral(": a strip hides ") +
                              QString::number(area->horizontalScrollBar()->maximum()) + QStringLiteral(" px of its content"))
                                 .toStdString());
    }
    return faults;
}

// One scroll bar per visible area: a part that scrolls up and down inside a page that scrolls
// as well gives the user two bars for one place.
std::vector<std::string> nestedScrollFaults(const QWidget* window, const QString& where) {
    std::vector<std::string> faults;
    for (const auto* area : window->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(window) || !area->verticalScrollBar()->isVisibleTo(window)) continue;
        for (const QWidget* around = area->parentWidget(); around && around != window; around = around->parentWidget())
            if (const auto* outer = qobject_cast<const QAbstractScrollArea*>(around);
                outer && outer->verticalScrollBar()->isVisibleTo(window)) {
                faults.push_back((where + QStringLiteral(": ") + describe(area, area->accessibleName()) +
                                  QStringLiteral(" scrolls up and down inside ") + describe(outer, outer->accessibleName()))
                                     .toStdString());
                break;
            }
    }
    return faults;
}

bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
}

// A control the user cannot bring into view: outside its window, or cut off by a widget around
// it that does not scroll (a scroll area reaches what lies inside its content in the direction
// its bar scrolls). A tab strip's segments are reached with its arrows, checked on their own.
std::vector<std::string> unreachableFaults(const QWidget* window, const QString& where) {
    std::vector<std::string> faults;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!isControl(widget) || !widget->isVisibleTo(window) || widget->size().isEmpty()) continue;
        if (qobject_cast<const QScrollBar*>(widget)) continue;
        bool inStrip = false;
        for (const QWidget* around = widget->parentWidget(); around && around != window; around = around->parentWidget())
            if (qobject_cast<const AccentTabs*>(around) || qobject_cast<const QAbstractSpinBox*>(around) ||
                qobject_cast<const QComboBox*>(around))
                inStrip = true;
        if (inStrip) continue;
        QRect rect(QPoint(0, 0), widget->size());
        const QWidget* at = widget;
        std::optional<QString> fault;
        for (const QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
            rect.translate(at->pos());
            at = around;
            if (isViewport(around)) {
                const auto* area = qobject_cast<const QAbstractScrollArea*>(around->parentWidget());
                // Inside the content, in the directions the area scrolls, counts as reachable.
                const bool vertical = area->verticalScrollBar()->isVisibleTo(window);
                const bool sideways = area->horizontalScrollBar()->isVisibleTo(window);
                const QRect view = around->rect();
                const bool fitsDown = vertical || (rect.top() >= view.top() && rect.bottom() <= view.bottom());
                const bool fitsAcross = sideways || (rect.left() >= view.left() && rect.right() <= view.right());
                if (!fitsDown || !fitsAcross) {
                    fault = QStringLiteral("lies outside the view of a scroll area that does not scroll there");
                    break;
                }
                // Seen from above, the control stands where the view shows it once scrolled to.
                rect = QRect(QPoint(0, 0), around->size());
                continue;
            }
            if (!around->rect().contains(rect)) {
                fault = QStringLiteral("is cut off by %1").arg(QString::fromLatin1(around->metaObject()->className()));
                break;
            }
            if (around == window) break;
        }
        if (fault) faults.push_back((where + QStringLiteral(": ") + describe(widget, widget->accessibleName()) +
                                     QStringLiteral(" ") + *fault)
                                        .toStdString());
    }
    return faults;
}

// Widgets laid out side by side that overlap: a layout squeezed below what its widgets need.
void collectLaidOut(QLayout* layout, std::vector<QWidget*>& widgets) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) widgets.push_back(widget);
        else if (QLayout* inner = item->layout()) collectLaidOut(inner, widgets);
    }
}

std::vector<std::string> overlapFaults(const QWidget* window, const QString& where) {
    std::vector<std::string> faults;
    std::vector<const QWidget*> parents{window};
    for (const QWidget* widget : window->findChildren<QWidget*>()) parents.push_back(widget);
    for (const QWidget* parent : parents) {
        if (!parent->layout() || !parent->isVisibleTo(window)) continue;
        std::vector<QWidget*> laidOut;
        collectLaidOut(parent->layout(), laidOut);
        for (std::size_t i = 0; i < laidOut.size(); ++i) {
            if (!laidOut[i]->isVisibleTo(window) || laidOut[i]->size().isEmpty()) continue;
            for (std::size_t j = i + 1; j < laidOut.size(); ++j) {
                if (!laidOut[j]->isVisibleTo(window) || laidOut[j]->size().isEmpty()) continue;
                if (laidOut[i]->geometry().intersects(laidOut[j]->geometry()))
                    faults.push_back((where + QStringLiteral(": ") + describe(laidOut[i], laidOut[i]->accessibleName()) +
                                      QStringLiteral(" overlaps ") + describe(laidOut[j], laidOut[j]->accessibleName()))
                                         .toStdString());
            }
        }
    }
    return faults;
}

// Every check of one shown place.
std::vector<std::string> everyFault(const QWidget* window, const QString& where) {
    std::vector<std::string> faults;
    for (const auto& found : {layoutFaults(window, where), nestedScrollFaults(window, where),
                              unreachableFaults(window, where), overlapFaults(window, where)})
        faults.insert(faults.end(), found.begin(), found.end());
    return faults;
}

AccentTabs* shownTabs(const QWidget* page, const QString& name) {
    for (AccentTabs* tabs : page->findChildren<AccentTabs*>())
        if (tabs->accessibleName() == name && tabs->isVisibleTo(page->window())) return tabs;
    return nullptr;
}

// Scrolls the strip with its own arrow buttons until `index` is wholly in view.
bool reach(AccentTabs& tabs, std::size_t index) {
    for (int steps = 0; steps < 20; ++steps) {
        QAbstractButton* button = tabs.buttons().at(index);
        if (tabs.shows(button)) return true;
        const QRect visible = tabs.rect();
        const bool later = button->mapTo(&tabs, QPoint(0, 0)).x() > visible.center().x();
        QAbstractButton* arrow = later ? tabs.forwardButton() : tabs.backButton();
        if (!arrow->isVisibleTo(tabs.window()) || !arrow->isEnabled()) return false;
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    return false;
}

// Lets a shown place finish what it started: the work it gave the executor (a loaded machine
// may take far longer than the first pause), then the layout of what that work delivered.
void settleShown() { testing::settleExecutor(); }

// Keeps a picture of `shown` in WEXLET_SCREENSHOT_DIR, when it is set.
void keepScreenshot(QWidget& shown, const QString& name) {
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QString file = name;
    file.replace(QStringLiteral(" ▸ "), QStringLiteral("-")).replace(u' ', u'-');
    file.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    shown.grab().save(folder + QStringLiteral("/") + file + QStringLiteral(".png"));
}

// The window of a demo library at its smallest size, on one page.
struct SmallestWindow {
    Scratch scratch;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::unique_ptr<LorrimaxApp> app;
    LibraryWindow* window = nullptr;
    ContentView* content = nullptr;
    // Whether a scroll area scrolling up and down inside another counts as a fault.
    bool oneScrollBar = false;
    // Whether every check runs on each tab (unreachable controls and overlaps too).
    bool everyCheck = false;

    SmallestWindow() {
        app = std::make_unique<LorrimaxApp>(std::vector<std::string>{"--demo"}, scratch.preferences(), desktop,
                                            scratch.path() / "Lorrimax-Demo");
        window = app->openWindow("main");
        window->resize(window->minimumSize());
        const bool shown = processUntil(
            [&] { return app->startupView()->contentHost() && app->startupView()->contentHost()->content(); }, 60000);
        if (shown) content = app->startupView()->contentHost()->content();
    }

    void settle() { settleShown(); }

    void screenshot(const QString& name) { keepScreenshot(*window, name); }

    // Visits every tab of the strip `name` on the page, and every strip inside each of them:
    // each is reached with the arrows, clicked, checked and photographed.
    void visit(const QString& name, const QString& where, std::set<QString> open, std::vector<std::string>& faults) {
        open.insert(name);
        AccentTabs* tabs = shownTabs(content->hostedPage(), name);
        if (!tabs) {
            faults.push_back((where + QStringLiteral(": no tab strip \"") + name + QStringLiteral("\"")).toStdString());
            return;
        }
        const std::size_t count = tabs->options().size();
        for (std::size_t i = 0; i < count; ++i) {
            tabs = shownTabs(content->hostedPage(), name);
            const AccentTabs::Option option = tabs->options().at(i);
            const QString here = where + QStringLiteral(" ▸ ") + qs(option.title);
            if (!reach(*tabs, i)) {
                faults.push_back((here + QStringLiteral(": the tab cannot be reached")).toStdString());
                continue;
            }
            QTest::mouseClick(tabs->buttons().at(i), Qt::LeftButton);
            settle();
            tabs = shownTabs(content->hostedPage(), name);
            if (tabs->selection() != option.value) faults.push_back((here + QStringLiteral(": not selected")).toStdString());
            const std::vector<std::string> found = everyCheck ? everyFault(window, here) : layoutFaults(window, here);
            faults.insert(faults.end(), found.begin(), found.end());
            if (oneScrollBar && !everyCheck) {
                const std::vector<std::string> nested = nestedScrollFaults(window, here);
                faults.insert(faults.end(), nested.begin(), nested.end());
            }
            screenshot(here);
            for (AccentTabs* inner : content->hostedPage()->findChildren<AccentTabs*>())
                if (inner->isVisibleTo(window) && !open.contains(inner->accessibleName())) {
                    visit(inner->accessibleName(), here, open, faults);
                    break;
                }
        }
    }

    std::vector<std::string> visitHub(const std::string& page, const QString& strip) {
        content->choose(page);
        settle();
        std::vector<std::string> faults;
        visit(strip, qs(page), {}, faults);
        return faults;
    }
};

// The shell itself: the status bar keeps its count and the header its actions.
TEST(SmallestWindow, ShellKeepsItsStatusBarAndHeaderActions) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    EXPECT_EQ(shown.window->size(), QSize(960, 650));
    shown.settle();
    EXPECT_EQ(layoutFaults(shown.window, QStringLiteral("Overview")), std::vector<std::string>{});
    shown.content->choose("Transactions");
    shown.settle();
    EXPECT_EQ(layoutFaults(shown.window, QStringLiteral("Transactions")), std::vector<std::string>{});
    shown.screenshot(QStringLiteral("Transactions"));
}

TEST(SmallestWindow, EverySettingsTabIsReachableWithNoTextCut) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    EXPECT_EQ(shown.visitHub("Settings", QStringLiteral("Settings section")), std::vector<std::string>{});
}

TEST(SmallestWindow, EveryTaxTabIsReachableWithNoTextCut) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    shown.oneScrollBar = true;
    EXPECT_EQ(shown.visitHub("Tax & BAS", QStringLiteral("Preparation")), std::vector<std::string>{});
}

TEST(SmallestWindow, EveryReportsTabIsReachableWithNoTextCut) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    EXPECT_EQ(shown.visitHub("Reports", QStringLiteral("Report")), std::vector<std::string>{});
}

// The pages whose list of records fills the page or grows inside it scroll once, at the
// smallest window, the default one and a large one: no list scrolls up and down inside a
// scrolling page.
TEST(SmallestWindow, ListPagesScrollOnceAtEverySize) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    struct Place {
        const char* page;
        const char* strip;
        const char* tab;
    };
    const Place places[] = {
        {"Transactions", nullptr, nullptr},
        {"Settings", "Settings section", "Mappings"},
        {"Reports", "Report", "Evidence to check"},
        {"Workspaces", "Workspace section", "Tags"},
    };
    std::vector<std::string> faults;
    for (const QSize size : {QSize(960, 650), QSize(1280, 820), QSize(1600, 1000)}) {
        shown.window->resize(size);
        for (const Place& place : places) {
            shown.content->choose(place.page);
            shown.settle();
            QString where = QStringLiteral("%1 × %2 %3").arg(size.width()).arg(size.height()).arg(QString::fromUtf8(place.page));
            if (place.strip) {
                AccentTabs* tabs = shownTabs(shown.content->hostedPage(), QString::fromUtf8(place.strip));
                ASSERT_NE(tabs, nullptr) << place.strip;
                const auto& options = tabs->options();
                const auto found = std::find_if(options.begin(), options.end(),
                                                [&](const AccentTabs::Option& o) { return o.title == place.tab; });
                ASSERT_NE(found, options.end()) << place.tab;
                const auto index = static_cast<std::size_t>(found - options.begin());
                ASSERT_TRUE(reach(*tabs, index)) << place.tab;
                QTest::mouseClick(tabs->buttons().at(index), Qt::LeftButton);
                shown.settle();
                where += QStringLiteral(" ▸ ") + QString::fromUtf8(place.tab);
            }
            for (const auto& found : {layoutFaults(shown.window, where), nestedScrollFaults(shown.window, where)})
                faults.insert(faults.end(), found.begin(), found.end());
            shown.screenshot(where);
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// The dashboard and every section of the demo's tax workspace: no text cut, nothing pressed
// over another, nothing scrolling sideways, each kept as a screenshot.
TEST(SmallestWindow, DashboardAndWorkspaceSectionsHaveNoTextCut) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    shown.content->choose("Dashboard");
    shown.settle();
    EXPECT_EQ(layoutFaults(shown.window, QStringLiteral("Dashboard")), std::vector<std::string>{});
    shown.screenshot(QStringLiteral("Dashboard"));
    shown.content->choose("Workspaces");
    shown.settle();
    auto* flow = qobject_cast<WorkspaceFlow*>(shown.content->hostedPage());
    ASSERT_NE(flow, nullptr);
    std::vector<std::string> faults;
    for (const std::string& section : WorkspaceTabs::sections(true)) {
        flow->setTab(section);
        shown.settle();
        const QString where = QStringLiteral("Workspaces ▸ ") + qs(section);
        const std::vector<std::string> found = layoutFaults(shown.window, where);
        faults.insert(faults.end(), found.begin(), found.end());
        shown.screenshot(where);
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// The last step of Personal Tax is the accountant handoff of the workspace as a tax scope, with
// its preparation queue, which fits the step and grows to its full height: the frame around
// the step is the one part that scrolls.
TEST(SmallestWindow, PersonalTaxReviewStepIsTheHandoffWithItsQueue) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    shown.content->choose("Tax & BAS");
    shown.settle();
    auto* guided = shown.content->hostedPage()->findChild<GuidedTaxWorkspace*>();
    ASSERT_NE(guided, nullptr);
    guided->chooseStep("Review & export");
    shown.settle();
    auto* handoff = qobject_cast<AccountantExportView*>(guided->stepContent());
    ASSERT_NE(handoff, nullptr);
    EXPECT_EQ(handoff->scope().kind, "Personal Tax");
    EXPECT_TRUE(handoff->queueSection()->isVisibleTo(shown.window));
    EXPECT_GT(handoff->queueModel()->rowCount(), 0);
    // The queue is as tall as its entries, and the step scrolls to its last one.
    QListView* queue = handoff->queueList();
    EXPECT_EQ(queue->verticalScrollBar()->maximum(), 0);
    const QModelIndex last = handoff->queueModel()->index(handoff->queueModel()->rowCount() - 1);
    EXPECT_GE(queue->height(), queue->visualRect(last).bottom());
    EXPECT_EQ(layoutFaults(shown.window, QStringLiteral("Personal Tax ▸ Review & export")), std::vector<std::string>{});
    EXPECT_EQ(nestedScrollFaults(shown.window, QStringLiteral("Personal Tax ▸ Review & export")), std::vector<std::string>{});
}

// The personal-tax pages that are no hub tab: no text cut, each kept as a screenshot.
TEST(SmallestWindow, PersonalTaxPagesHaveNoTextCut) {
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    for (const char* page : {"Deduction Guide", "My Details", "Working From Home", "Tax Summary"}) {
        shown.content->choose(page);
        shown.settle();
        EXPECT_EQ(layoutFaults(shown.window, QString::fromUtf8(page)), std::vector<std::string>{});
        shown.screenshot(QString::fromUtf8(page));
    }
}

// A first start of one's own library in the smallest window opens the setup wizard; each of
// its steps fits the sheet (the first one is kept as a screenshot).
TEST(SmallestWindow, SetupWizardStepsFitTheirSheet) {
    Scratch scratch;
    auto desktop = std::make_shared<RecordingDesktop>();
    LorrimaxApp app({}, scratch.preferences(), desktop, scratch.path() / "Lorrimax");
    LibraryWindow* window = app.openWindow("main");
    window->resize(window->minimumSize());
    ASSERT_TRUE(processUntil([] { return qobject_cast<SetupView*>(QApplication::activeModalWidget()) != nullptr; }, 60000));
    auto* wizard = qobject_cast<SetupView*>(QApplication::activeModalWidget());
    std::vector<std::string> faults;
    for (int step = 2; step >= 0; --step) {
        wizard->setStep(step);
        processUntil([] { return false; }, 50);
        const QString where = QStringLiteral("Setup step ") + QString::number(step);
        const std::vector<std::string> found = layoutFaults(wizard, where);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        wizard->grab().save(folder + QStringLiteral("/Setup-Country.png"));
    }
    wizard->reject();
}

// The pages and sheets that still show faults with long names, each with what is left to mend:
// their cases are skipped until it is.
const std::map<std::string, std::string>& knownFaulty() {
    // None at present.
    static const std::map<std::string, std::string> cases{};
    return cases;
}

// Why the case of `name` is skipped, when it is.
std::optional<std::string> stillFaulty(const std::string& name) {
    const auto found = knownFaulty().find(name);
    if (found == knownFaulty().end()) return std::nullopt;
    return name + " still has faults with long names: " + found->second;
}

const QSize layoutSizes[] = {QSize(960, 650), QSize(1600, 1000)};

// The faults found, with the symbols first drawn as the stand-in since `standInsBefore`.
std::string listed(std::vector<std::string> faults, const std::set<std::string>& standInsBefore) {
    for (const std::string& symbol : SymbolIcons::standInsDrawn())
        if (!standInsBefore.contains(symbol)) faults.push_back("the symbol \"" + symbol + "\" is drawn as the stand-in");
    std::string text;
    for (const std::string& fault : faults) text += fault + "\n";
    return text;
}

// A name usable as a case's name: letters and digits only.
std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (const char c : info.param)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

// Every name a user types, 120 characters long (with and without spaces), on each page and
// its tabs at the smallest window and at a large one: no control that no scrolling reaches, no
// text cut, no scroll bar inside another, nothing laid over something else, and no symbol
// drawn as the stand-in. One screenshot of each place at each size.
class LongNamesPage : public ::testing::TestWithParam<std::string> {};

TEST_P(LongNamesPage, FitsAtBothSizes) {
    const std::string& page = GetParam();
    if (const auto reason = stillFaulty(page)) GTEST_SKIP() << *reason;
    SmallestWindow shown;
    ASSERT_NE(shown.content, nullptr);
    shown.everyCheck = true;
    ASSERT_TRUE(testing::lengthenNames(shown.content->store()));
    const std::set<std::string> standInsBefore = SymbolIcons::standInsDrawn();
    std::vector<std::string> faults;
    for (const QSize size : layoutSizes) {
        shown.window->resize(size);
        shown.content->choose(page);
        shown.settle();
        const QString where = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height()) + qs(page);
        const std::vector<std::string> found = everyFault(shown.window, where);
        faults.insert(faults.end(), found.begin(), found.end());
        shown.screenshot(where);
        for (AccentTabs* tabs : shown.content->hostedPage()->findChildren<AccentTabs*>())
            if (tabs->isVisibleTo(shown.window)) {
                shown.visit(tabs->accessibleName(), where, {}, faults);
                break;
            }
    }
    const std::string text = listed(faults, standInsBefore);
    EXPECT_TRUE(text.empty()) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, LongNamesPage, ::testing::ValuesIn(ContentModel::pageNames()), caseName);

// Each sheet the application opens, over the long-named library in the window at both sizes:
// never larger than its window, and the same checks as a page.
class LongNamesSheet : public ::testing::TestWithParam<std::string> {};

TEST_P(LongNamesSheet, FitsItsWindowAtBothSizes) {
    const std::string& name = GetParam();
    if (const auto reason = stillFaulty(name)) GTEST_SKIP() << *reason;
    sheets::DemoApp d;
    ASSERT_NE(d.content, nullptr);
    ASSERT_TRUE(testing::lengthenNames(d.store()));
    const std::set<std::string> standInsBefore = SymbolIcons::standInsDrawn();
    std::vector<std::string> faults;
    for (const QSize size : layoutSizes) {
        d.main->resize(size);
        settleShown();
        const QString where = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height()) + qs(name);
        Sheet* sheet = d.shown(sheets::caseNamed(name).open(d));
        if (!sheet) {
            faults.push_back((where + QStringLiteral(": the sheet did not open")).toStdString());
            continue;
        }
        settleShown();
        if (sheet->width() > d.main->width() || sheet->height() > d.main->height())
            faults.push_back((where + QStringLiteral(": the sheet is %1 × %2 px, larger than its window")
                                          .arg(sheet->width()).arg(sheet->height()))
                                 .toStdString());
        const std::vector<std::string> found = everyFault(sheet, where);
        faults.insert(faults.end(), found.begin(), found.end());
        keepScreenshot(*sheet, where);
        sheets::DemoApp::closeAll();
        settleShown();
    }
    const std::string text = listed(faults, standInsBefore);
    EXPECT_TRUE(text.empty()) << text;
}

INSTANTIATE_TEST_SUITE_P(EverySheet, LongNamesSheet, ::testing::ValuesIn(ScreenFactory::sheetNames()), caseName);

}  // namespace
}  // namespace wexlet
