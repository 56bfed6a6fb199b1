#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QSpinBox>
#include <QPushButton>
#include <QPointer>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include "AppTestSupport.hpp"
#include "kit/BarChart.hpp"
#include "shell/ContentModel.hpp"
#include "kit/DayPicker.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "kit/SectionStepGuide.hpp"
#include "kit/Sheet.hpp"
#include "kit/WrappingLabel.hpp"
#include "LongNames.hpp"
#include "platform/SymbolIcons.hpp"
#include "kit/ViewTask.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using Library = testing::ScratchLibrary;

TEST(CalendarDays, AStoredDayIsTheSameCalendarDayInEveryTimeZone) {
    // The tests run at UTC+13:45, where midnight UTC is already the afternoon.
    struct Case {
        int year, month, day;
    };
    for (const Case c : {Case{2024, 7, 1}, Case{2024, 2, 29}, Case{1999, 12, 31}, Case{2030, 1, 1}}) {
        const QDate picked(c.year, c.month, c.day);
        SCOPED_TRACE(picked.toString(Qt::ISODate).toStdString());
        const auto stored = CalendarDays::stored(picked);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, Calendar::date(c.year, c.month, c.day));
        EXPECT_EQ(CalendarDays::shown(*stored), picked);
    }
    // A stored instant late in a UTC day is still that day.
    EXPECT_EQ(CalendarDays::shown(Calendar::date(2024, 6, 30, 23, 59, 59)), QDate(2024, 6, 30));
    EXPECT_FALSE(CalendarDays::stored(QDate()).has_value());
    EXPECT_EQ(CalendarDays::stored(CalendarDays::today()), ContentModel::localToday());
}

TEST(DayPicker, OnlyAPickReturnOrLeavingTheFieldCommitsADay) {
    QWidget window;
    auto* picker = new DayPicker(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    QSignalSpy changes(picker, &QDateEdit::dateChanged);
    std::vector<Date> commits;
    QObject::connect(picker, &DayPicker::dayCommitted, [&](Date day) { commits.push_back(day); });

    // QDateEdit itself reports a day set from code; the picker does not.
    QDateEdit plain;
    QSignalSpy plainChanges(&plain, &QDateEdit::dateChanged);
    plain.setDate(QDate(2024, 3, 1));
    EXPECT_EQ(plainChanges.count(), 1);
    picker->setDay(Calendar::date(2024, 8, 15));
    EXPECT_EQ(picker->date(), QDate(2024, 8, 15));
    EXPECT_EQ(picker->day(), Calendar::date(2024, 8, 15));
    EXPECT_TRUE(commits.empty());

    // Typing the day segment changes the field at once but commits nothing until Return.
    picker->setFocus();
    picker->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(picker, "20");
    EXPECT_GT(changes.count(), 0);
    EXPECT_TRUE(commits.empty());
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_EQ(commits, (std::vector<Date>{Calendar::date(2024, 8, 20)}));
    commits.clear();
    // Leaving the field with nothing new commits nothing more.
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(commits.empty());

    // A pick in the calendar commits at once.
    emit picker->calendarWidget()->clicked(QDate(2024, 9, 2));
    EXPECT_EQ(commits, (std::vector<Date>{Calendar::date(2024, 9, 2)}));
    commits.clear();
    emit picker->calendarWidget()->activated(QDate(2024, 9, 2));
    EXPECT_TRUE(commits.empty());
}

TEST(BarChartLayout, RowsBarsAndLabelsOfPositiveAndNegativeFigures) {
    EXPECT_EQ(BarChartLayout::preferredHeight(0), 100);
    EXPECT_EQ(BarChartLayout::preferredHeight(3), 100);
    EXPECT_EQ(BarChartLayout::preferredHeight(10), 280);

    // 400 wide: labels 100 + gap 10, value room 96 on the right, so the plot is 194 wide.
    const BarChartGeometry g = BarChartLayout::layout({300, 150, -100}, 100, QSizeF(400, 100));
    EXPECT_EQ(g.plot, QRectF(110, 0, 194, 100));
    ASSERT_EQ(g.bars.size(), 3u);
    const double unit = 194.0 / 400;  // the span runs from -100 to 300
    EXPECT_DOUBLE_EQ(g.zero, 110 + 100 * unit);
    EXPECT_DOUBLE_EQ(g.bars[0].left(), g.zero);
    EXPECT_DOUBLE_EQ(g.bars[0].right(), g.plot.right());
    EXPECT_DOUBLE_EQ(g.bars[1].width(), 150 * unit);
    EXPECT_DOUBLE_EQ(g.bars[2].left(), g.plot.left());
    EXPECT_DOUBLE_EQ(g.bars[2].right(), g.zero);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.rows[i], QRectF(0, 28.0 * double(i), 400, 28));
        EXPECT_EQ(g.labels[i], QRectF(0, 28.0 * double(i), 100, 28));
        EXPECT_DOUBLE_EQ(g.bars[i].center().y(), g.rows[i].center().y());
    }
    EXPECT_EQ(g.barAt({5, 30}), std::optional<std::size_t>(1));
    EXPECT_EQ(g.barAt({390, 83}), std::optional<std::size_t>(2));
    EXPECT_EQ(g.barAt({200, 95}), std::nullopt);

    // Figures that are all zero draw no bar length; a crowded chart shares its height.
    const BarChartGeometry zeros = BarChartLayout::layout({0, 0}, 50, QSizeF(300, 100));
    EXPECT_DOUBLE_EQ(zeros.bars[0].width(), 0);
    const BarChartGeometry crowded = BarChartLayout::layout(std::vector<double>(10, 5), 50, QSizeF(300, 140));
    EXPECT_DOUBLE_EQ(crowded.rows.back().bottom(), 140);
}

TEST(BarChart, AClickOrAnArrowKeySelectsABar) {
    BarChart chart;
    chart.setBars({{"Travel", 120000, "$1,200.00"}, {"Software", 45000, "$450.00"}, {"Phone", 9000, "$90.00"}});
    chart.resize(480, chart.sizeHint().height());
    chart.show();
    EXPECT_EQ(chart.sizeHint().height(), 100);
    QSignalSpy selected(&chart, &BarChart::barSelected);
    const BarChartGeometry g = chart.geometryNow();
    QTest::mouseClick(&chart, Qt::LeftButton, {}, g.rows[1].center().toPoint());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(chart.selected(), std::optional<std::size_t>(1));
    // Below the last row nothing is selected anew.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(200, 95));
    EXPECT_EQ(selected.count(), 0);
    QTest::keyClick(&chart, Qt::Key_Down);
    QTest::keyClick(&chart, Qt::Key_Down);
    EXPECT_EQ(chart.selected(), std::optional<std::size_t>(2));
    EXPECT_EQ(selected.count(), 2);
    // A selection set from code, or lost with its bar, sends nothing.
    chart.setSelected(0);
    chart.setBars({{"Travel", 1, "$0.01"}});
    EXPECT_EQ(chart.selected(), std::optional<std::size_t>(0));
    chart.setBars({});
    EXPECT_EQ(chart.selected(), std::nullopt);
    EXPECT_EQ(selected.count(), 2);
}

TEST(SymbolIcons, EverySymbolOfTheScreensHasAnIconOfItsOwn) {
    // The tests' standard paths hide the system's data folders, where the icon themes are.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(searchPaths + QStringList{QStringLiteral("/usr/share/icons")});
    SymbolIcons::installThemeFallback();
    const char* symbols[] = {
        "tray", "info.circle", "doc.text.magnifyingglass", "circle.dashed", "link", "exclamationmark.circle",
        "square.and.pencil", "checkmark.circle", "house", "car", "laptopcomputer", "iphone", "graduationcap",
        "wrench.and.screwdriver", "airplane", "tshirt", "person.text.rectangle", "heart", "briefcase", "pin.fill",
        "rectangle.on.rectangle", "arrow.right", "checkmark.circle.fill", "plus.circle", "doc.on.doc", "paperclip",
        "tablecells", "list.bullet.clipboard", "cart", "star", "lock.shield", "iphone.and.arrow.forward",
        "chevron.right", "tag", "return", "chevron.down", "sidebar.right", "xmark", "line.3.horizontal.decrease",
        "building.2.crop.circle.fill", "building.2.crop.circle", "minus.circle", "doc",
        // and the shell's own
        "tray.and.arrow.down", "list.bullet.rectangle", "doc.text.image", "folder", "calendar", "gearshape",
        "checklist", "building.columns", "chart.bar.xaxis", "questionmark.circle", "questionmark.circle.fill",
        "internaldrive", "sidebar.left"};
    const QImage unknown = SymbolIcons::pixmap("no.such.symbol", 24, Qt::black).toImage();
    for (const char* symbol : symbols) {
        SCOPED_TRACE(symbol);
        const auto theme = SymbolIcons::themeName(symbol);
        EXPECT_TRUE(theme.has_value() != SymbolIcons::hasOwnDrawing(symbol));
        if (theme) {
            EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromStdString(*theme))) << *theme;
        }
        const QImage drawn = SymbolIcons::pixmap(symbol, 24, Qt::black).toImage();
        EXPECT_NE(drawn, unknown);
        // Something is drawn, in the caller's colour.
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x) inked = qAlpha(drawn.pixel(x, y)) > 128;
        EXPECT_TRUE(inked);
    }
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST(SectionStepGuide, ACompletionSetLaterReplacesTheLibrarysOwn) {
    Library library;
    SectionStepGuide guide(library.host.environment, "Workspaces");
    const std::set<int> own = guide.completed();
    guide.setCompletion(std::set<int>{0, 2});
    EXPECT_EQ(guide.completed(), (std::set<int>{0, 2}));
    // The drawn steps follow it.
    std::vector<QString> described;
    for (QAbstractButton* button : guide.stepButtons()) described.push_back(button->accessibleDescription());
    EXPECT_EQ(described, (std::vector<QString>{"Verified complete. Current step", "", "Verified complete. ", ""}));
    guide.setCompletion(std::nullopt);
    EXPECT_EQ(guide.completed(), own);
}

// A guide its host hides (the window's own guide on a hub with a guide of its own) stays
// hidden when the library or a guide position changes, and follows numbered steps otherwise.
TEST(SectionStepGuide, AGuideItsHostHidesStaysHidden) {
    Library library;
    QWidget host;
    auto* hidden = new SectionStepGuide(library.host.environment, "Tax & BAS", std::nullopt, &host);
    auto* shown = new SectionStepGuide(library.host.environment, "Tax & BAS", std::nullopt, &host);
    hidden->setVisible(false);
    library.host.guide.setPosition("Tax & BAS", 2);
    ASSERT_TRUE(library.store->perform("Test setup", [](AppData& d) { d.profile.role = "Nurse"; }));
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(shown->isHidden());
    library.host.environment.preferences.setFlag("showNumberedSteps", false);
    EXPECT_TRUE(shown->isHidden());
    library.host.environment.preferences.setFlag("showNumberedSteps", true);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(hidden->isHidden());
}

TEST(ViewTask, OnlyTheNewestRunReachesALiveViewAndErrorsComeBackAsSentences) {
    Library library;
    auto held = std::make_shared<testing::HeldExecutor>();
    library.store->setExecutor(held);
    auto view = std::make_unique<QObject>();
    ViewTask<std::size_t> task(view.get(), *library.store);
    std::vector<std::size_t> applied;
    std::vector<std::string> failures;
    const auto apply = [&](std::size_t& count) { applied.push_back(count); };
    const auto fail = [&](const std::string& sentence) { failures.push_back(sentence); };
    const auto count = [](const AppData& data) { return data.transactions.size(); };

    // The work reads the library as it was when the run started.
    task.start(count, apply, fail);
    ASSERT_TRUE(library.store->perform("Add", [](AppData& d) { d.transactions.push_back(Transaction{}); }));
    const std::uint64_t newest = task.start(count, apply, fail);
    EXPECT_EQ(newest, 2u);
    EXPECT_TRUE(task.running());
    held->finish();  // the older run: dropped
    EXPECT_TRUE(applied.empty());
    held->finish();
    EXPECT_EQ(applied, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(task.running());

    task.start([](const AppData&) -> std::size_t { throw AppError::message("These amounts are too large to total exactly."); },
               apply, fail);
    task.start([](const AppData&) -> std::size_t { throw std::runtime_error("The file could not be read."); }, apply,
               fail);
    held->work();  // the first throws on the executor; its completion is dropped
    held->finish();
    held->finish();
    EXPECT_EQ(failures, (std::vector<std::string>{"The file could not be read."}));
    task.start([](const AppData&) -> std::size_t { throw AppError::message("These amounts are too large to total exactly."); },
               apply, fail);
    held->finish();
    EXPECT_EQ(failures.back(), "These amounts are too large to total exactly.");

    // A cancelled run, a view that is gone, a Store that closed: nothing arrives.
    task.start(count, apply, fail);
    task.cancel();
    held->finish();
    task.start(count, apply, fail);
    view.reset();
    held->finish();
    {
        auto second = std::make_unique<Store>(false, library.scratch.path() / "Second", std::nullopt, library.preferences);
        second->setExecutor(held);
        QObject other;
        ViewTask<std::size_t> late(&other, *second);
        late.start(count, apply, fail);
        second.reset();
        held->finish();
    }
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(failures.size(), 2u);
}

// A strip too narrow for its segments shows arrows that step to the hidden ones; a selected
// segment scrolls into view; a wide enough strip shows no arrows.
TEST(AccentTabs, ArrowsReachSegmentsThatDoNotFit) {
    AccentTabs tabs("Section", AccentTabs::titled({"Profile", "Display", "People & sources", "Tags", "Mappings",
                                                   "Rules", "Storage", "Recovery", "iPhone", "Help", "Reset"}));
    tabs.resize(1400, tabs.height());
    tabs.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tabs.backButton()->isVisible());
    EXPECT_FALSE(tabs.forwardButton()->isVisible());
    for (QAbstractButton* segment : tabs.buttons()) EXPECT_TRUE(tabs.shows(segment)) << segment->text().toStdString();

    tabs.resize(300, tabs.height());
    ASSERT_TRUE(testing::processUntil([&] { return tabs.forwardButton()->isVisible() && tabs.forwardButton()->width() > 0; }));
    EXPECT_TRUE(tabs.backButton()->isVisible());
    EXPECT_FALSE(tabs.backButton()->isEnabled());
    EXPECT_TRUE(tabs.forwardButton()->isEnabled());
    QAbstractButton* last = tabs.buttons().back();
    EXPECT_FALSE(tabs.shows(last));
    int steps = 0;
    while (!tabs.shows(last) && steps < 20) {
        QTest::mouseClick(tabs.forwardButton(), Qt::LeftButton);
        ++steps;
    }
    EXPECT_TRUE(tabs.shows(last));
    EXPECT_GT(steps, 1);  // one segment at a time
    EXPECT_FALSE(tabs.forwardButton()->isEnabled());
    EXPECT_TRUE(tabs.backButton()->isEnabled());

    tabs.setSelection("Display");
    EXPECT_TRUE(tabs.shows(tabs.buttons()[1]));
    QTest::mouseClick(tabs.backButton(), Qt::LeftButton);
    EXPECT_TRUE(tabs.shows(tabs.buttons()[0]));
    EXPECT_FALSE(tabs.backButton()->isEnabled());
}

// A user's name wraps at word boundaries and inside a word longer than a line; with a line
// limit it is cut only at the end of its last line, with "…", the whole text its tooltip.
TEST(WrappingLabel, LongNamesWrapAndAreCutOnlyAtTheEndOfTheirLastLine) {
    struct Case {
        const char* what;
        std::string text;
        int maxLines;
        bool cut;
    };
    const Case cases[] = {
        {"short", "Fuel", 0, false},
        {"words, no limit", testing::longName("Conference travel", true), 0, false},
        {"one word, no limit", testing::longName("Equipment", false), 0, false},
        {"words, two lines", testing::longName("Conference travel", true), 2, true},
        {"one word, one line", testing::longName("Equipment", false), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WrappingLabel label(QString::fromStdString(c.text));
        label.setMaxLines(c.maxLines);
        label.resize(220, label.heightForWidth(220));
        const QStringList lines = label.lines(label.width());
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 220);
        EXPECT_EQ(label.cut(), c.cut);
        if (c.maxLines > 0) {
            EXPECT_LE(lines.size(), c.maxLines);
        }
        if (c.cut) {
            EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
            // Every line before the last is whole: the text is not cut through a line.
            QString before;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) before += lines[i];
            EXPECT_TRUE(QString::fromStdString(c.text).remove(u' ').startsWith(before.remove(u' ')));
        } else {
            EXPECT_EQ(lines.join(QString()).remove(u' '), QString::fromStdString(c.text).remove(u' '));
        }
        EXPECT_LE(label.minimumSizeHint().width(), 80);
        EXPECT_EQ(label.heightForWidth(220),
                  (lines.size() - 1) * label.fontMetrics().lineSpacing() + label.fontMetrics().height());
    }
}

// A kit label's short title takes one line where its row has room (a wrapping label would
// ask for a quarter of its width and break it), and still wraps where the row is narrow.
TEST(StyledLabel, AShortTitleWrapsOnlyWhereItHasToo) {
    for (const char* text : {"Computers & technology", "Receipt Match Rate", "Tagging queue complete"}) {
        SCOPED_TRACE(text);
        for (const int width : {600, 90}) {
            QWidget row;
            auto* line = new QHBoxLayout(&row);
            QLabel* title = styledLabel(text, TextStyle::title2, &row, QFont::Bold);
            line->addWidget(title);
            line->addStretch(1);
            row.resize(width, 200);
            row.show();
            QCoreApplication::processEvents();
            const int lines = qRound(double(title->heightForWidth(title->width())) / title->fontMetrics().lineSpacing());
            if (width == 600) {
                EXPECT_EQ(lines, 1);
                EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
            } else {
                EXPECT_GE(lines, 2);
            }
        }
    }
}

// A sheet with a default button and one control of each kind a user may press Return in.
struct ProbeSheet {
    QPointer<Sheet> sheet = new Sheet(nullptr, QStringLiteral("probe"));
    QPushButton* save = new QPushButton(QStringLiteral("Save"), sheet);
    int saves = 0;
    ProbeSheet() {
        save->setDefault(true);
        QObject::connect(save, &QPushButton::clicked, [this] { ++saves; });
    }
    ~ProbeSheet() { delete sheet.data(); }
};

TEST(Sheet, ReturnInATextFieldStaysThereAndElsewhereTheDefaultButtonActs) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        bool reachesDefault;
    };
    const Case cases[] = {
        {"line edit", [](QWidget* p) { return new QLineEdit(p); }, false},
        {"spin box", [](QWidget* p) { return new QSpinBox(p); }, false},
        {"text edit", [](QWidget* p) { return new QPlainTextEdit(p); }, false},
        {"date picker", [](QWidget* p) { return new DayPicker(p); }, false},
        {"editable picker", [](QWidget* p) {
             auto* picker = new QComboBox(p);
             picker->setEditable(true);
             return picker;
         }, false},
        {"read-only field", [](QWidget* p) {
             auto* line = new QLineEdit(p);
             line->setReadOnly(true);
             return line;
         }, true},
        {"check box", [](QWidget* p) { return new QCheckBox(QStringLiteral("Check"), p); }, true},
        {"field passing Return", [](QWidget* p) {
             auto* line = new QLineEdit(p);
             Sheet::passReturn(line);
             return line;
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSheet probe;
        QWidget* control = c.make(probe.sheet);
        auto* column = new QVBoxLayout(probe.sheet);
        column->addWidget(control);
        column->addWidget(probe.save);
        int fieldReturns = 0;
        if (auto* line = qobject_cast<QLineEdit*>(control))
            QObject::connect(line, &QLineEdit::returnPressed, [&] { ++fieldReturns; });
        probe.sheet->show();
        QApplication::setActiveWindow(probe.sheet);
        control->setFocus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(probe.saves, c.reachesDefault ? 2 : 0);
        EXPECT_TRUE(probe.sheet->isVisible());
        // The field still hears its own Return.
        if (auto* line = qobject_cast<QLineEdit*>(control); line && !line->isReadOnly()) {
            EXPECT_EQ(fieldReturns, 2);
        }
    }
}

TEST(Sheet, EscapeTheCloseButtonAndRejectGoThroughTheCloseGuard) {
    enum class Way { escape, closeButton, reject };
    enum class Answer { keep, closeLater, closeFromInside };
    for (const Way way : {Way::escape, Way::closeButton, Way::reject}) {
        for (const Answer answer : {Answer::keep, Answer::closeLater, Answer::closeFromInside}) {
            SCOPED_TRACE(int(way) * 10 + int(answer));
            ProbeSheet probe;
            int asked = 0, rejected = 0;
            std::function<void()> pending;
            QObject::connect(probe.sheet, &QDialog::rejected, [&] { ++rejected; });
            probe.sheet->setCloseGuard([&](std::function<void()> close) {
                ++asked;
                if (answer == Answer::closeLater) pending = close;
                // An editor's own "Save and close" rejects the sheet again while it is asked.
                if (answer == Answer::closeFromInside) probe.sheet->reject();
            });
            probe.sheet->show();
            QApplication::setActiveWindow(probe.sheet);
            switch (way) {
                case Way::escape: QTest::keyClick(probe.save, Qt::Key_Escape); break;
                case Way::closeButton: probe.sheet->close(); break;
                case Way::reject: probe.sheet->reject(); break;
            }
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(probe.sheet->isVisible(), answer != Answer::closeFromInside);
            if (pending) pending();
            EXPECT_EQ(probe.sheet->isVisible(), answer == Answer::keep);
            EXPECT_EQ(rejected, answer == Answer::keep ? 0 : 1);
        }
    }
}

// A button holding a tag and its amount cuts the tag, never the amount; with room it says all.
TEST(ElidingButton, TheNameIsCutAndTheEndingAlwaysShows) {
    ElidingButton button;
    const QString name = QString::fromStdString(testing::longName("Professional subscriptions", true));
    const QString ending = QStringLiteral(" · $1,234.00");
    button.setTitle(name, ending);
    button.resize(200, button.sizeHint().height());
    button.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(button.text().endsWith(ending));
    EXPECT_TRUE(button.text().contains(QStringLiteral("…")));
    EXPECT_TRUE(button.text().startsWith(QStringLiteral("Professional")));
    EXPECT_EQ(button.toolTip(), name + ending);
    EXPECT_LE(button.minimumSizeHint().width(), 200);
    button.resize(button.sizeHint().width(), button.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(button.text(), name + ending);
    EXPECT_TRUE(button.toolTip().isEmpty());
}

// Chips of long tags wrap onto lines of their own inside the row's width, each cut at its end.
TEST(FlowLayout, ChipsWrapInsideTheirRowAndLongOnesAreCut) {
    QWidget row;
    auto* flow = new FlowLayout(&row);
    std::vector<Chip*> chips;
    for (const std::string& tag : {std::string("Tax"), std::string("Travel"), testing::longName("Conference travel", true),
                                   testing::longName("Equipment", false)})
        chips.push_back(new Chip(tag, BrandTheme::accent(), &row));
    for (Chip* chip : chips) flow->addWidget(chip);
    row.resize(300, flow->heightForWidth(300));
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(chips[0]->y(), chips[1]->y());  // short ones share a line
    EXPECT_GT(chips[2]->y(), chips[1]->y());
    EXPECT_GT(chips[3]->y(), chips[2]->y());
    for (Chip* chip : chips) {
        EXPECT_LE(chip->geometry().right(), 299);
        EXPECT_EQ(chip->toolTip(), chip->text());
    }
    EXPECT_FALSE((chips[0]->width() < chips[0]->sizeHint().width()));
    EXPECT_TRUE((chips[2]->width() < chips[2]->sizeHint().width()));
    EXPECT_TRUE((chips[3]->width() < chips[3]->sizeHint().width()));
    EXPECT_LE(row.minimumSizeHint().width(), 100);
    EXPECT_GE(row.height(), chips[3]->geometry().bottom());
}

// A sheet asked for more room than its window has opens at the window's size, a size fixed by
// its screen as well; a small one keeps its own.
TEST(Sheet, NeverOpensLargerThanItsWindow) {
    QWidget window;
    window.resize(960, 650);
    window.show();
    struct Case {
        QSize asked;
        bool fixed;
    };
    for (const Case& c : {Case{QSize(1200, 900), false}, Case{QSize(440, 780), false}, Case{QSize(500, 400), false},
                          Case{QSize(480, 760), true}, Case{QSize(1000, 730), true}, Case{QSize(500, 400), true}}) {
        const QSize asked = c.asked;
        SCOPED_TRACE(std::to_string(asked.width()) + (c.fixed ? " fixed" : ""));
        auto* sheet = new Sheet(&window, QStringLiteral("probeSized"));
        sheet->setWindowModality(Qt::NonModal);
        if (c.fixed)
            sheet->setFixedSize(asked);
        else
            sheet->resize(asked);
        sheet->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->size(), asked.boundedTo(window.size()));
        sheet->close();
    }
    // A sheet over a narrower sheet keeps to the window under both.
    auto* under = new Sheet(&window, QStringLiteral("probeUnder"));
    under->setWindowModality(Qt::NonModal);
    under->setFixedSize(480, 760);
    under->show();
    auto* over = new Sheet(under, QStringLiteral("probeOver"));
    over->setWindowModality(Qt::NonModal);
    over->setFixedSize(700, 500);
    over->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(under->size(), QSize(480, 650));
    EXPECT_EQ(over->size(), QSize(700, 500));
    over->close();
    under->close();
}

}  // namespace
}  // namespace wexlet
