/*
 * Draws a row of four step buttons with an instruction line below, and keeps both in line with the
 * library, the guide positions and the preferences. Signals from those three, as well as setPage
 * and setCompletion, lead to refresh, which reads the state afresh and pushes it into the buttons.
 * A click only passes the page and step to the guide navigation; the highlight moves when refresh
 * next runs. The buttons are made once in the constructor and reused for whichever page is set, so
 * they must exist before the first refresh.
 */
#include "kit/SectionStepGuide.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kit/BrandTheme.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/workflow/GuideSteps.hpp"

namespace wexlet {

namespace {

// One step: its number on a tinted circle, its title, and a tick when the library satisfies it.
class StepButton final : public QAbstractButton {
public:
    StepButton(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a mouse click does not take the focus away from where the
        // user was working.
        setFocusPolicy(Qt::TabFocus);
    }

    // Sets what the step displays, not whether it is visible, and hides QWidget::show by name. The
    // title, the heavier current font and the tick all change the width, so the layout is told
    // through updateGeometry as well as the button being repainted.
    void show(const std::string& title, bool current, bool completed) {
        setText(qs(title));
        current_ = current;
        completed_ = completed;
        updateGeometry();
        update();
    }
    bool current() const { return current_; }
    bool completed() const { return completed_; }

    // Has to add up the same spans that paintEvent draws: 8 padding, 22 circle, 7 gap, the title
    // and 8 padding, plus a 7 gap and a 12 tick when completed. A title 60 pixels wide asks for
    // 105, or 124 with the tick. Change the numbers in both places together.
    QSize sizeHint() const override {
        const QFontMetrics metrics(titleFont());
        int width = 8 + 22 + 7 + metrics.horizontalAdvance(text()) + 8;
        if (completed_) width += 7 + 12;
        return {width, std::max(22, metrics.height()) + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = BrandTheme::accent();
        if (current_) {
            QPainterPath background;
            background.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(background, BrandTheme::withOpacity(accent, 0.1));
        }
        const QColor foreground = current_ ? accent : palette().color(QPalette::WindowText);
        const QRectF circle(8, (height() - 22) / 2.0, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BrandTheme::withOpacity(accent, 0.12));
        painter.drawEllipse(circle);
        painter.setPen(foreground);
        painter.setFont(styledFont(TextStyle::caption, QFont::Bold));
        painter.drawText(circle, Qt::AlignCenter, QString::number(index_ + 1));
        painter.setFont(titleFont());
        const QFontMetrics metrics(titleFont());
        const int titleLeft = 8 + 22 + 7;
        const int titleWidth = metrics.horizontalAdvance(text());
        painter.drawText(QRect(titleLeft, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (completed_) {
            const QPixmap tick = SymbolIcons::pixmap("checkmark", 12, foreground, devicePixelRatioF());
            painter.drawPixmap(QPoint(titleLeft + titleWidth + 7, (height() - 12) / 2), tick);
        }
    }

private:
    // Shared by sizeHint and paintEvent so the width asked for is measured in the font drawn; the
    // current step's heavier weight usually makes it wider.
    QFont titleFont() const { return styledFont(TextStyle::caption, current_ ? QFont::DemiBold : QFont::Normal); }

    int index_;
    bool current_ = false;
    bool completed_ = false;
};

}  // namespace

SectionStepGuide::SectionStepGuide(LibraryEnvironment& environment, const std::string& page,
                                   std::optional<std::set<int>> completion, QWidget* parent)
    : QWidget(parent), environment_(environment), page_(page), completion_(std::move(completion)) {
    setAccessibleName(QStringLiteral("Steps for this section"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 8, 22, 8);
    stack->setSpacing(5);

    // The steps stand in one row where they fit and go on in a second where the page is
    // narrow: each stays whole and in reach.
    auto* strip = new QWidget(this);
    auto* row = new FlowLayout(strip, 10);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        auto* button = new StepButton(i, strip);
        // The index is captured by value, but page_ is read through this at the time of the click,
        // so after setPage the same button acts on the new page.
        connect(button, &QAbstractButton::clicked, this, [this, i] { environment_.guide.go(page_, i); });
        row->addWidget(button);
        buttons_.push_back(button);
    }
    stack->addWidget(strip);

    instruction_ = styledLabel("", TextStyle::caption, this);
    makeSecondary(instruction_);
    stack->addWidget(instruction_);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &SectionStepGuide::refresh);
    connect(&environment_.guide, &GuideNavigation::positionsChanged, this, &SectionStepGuide::refresh);
    connect(&environment_.preferences, &AppPreferences::changed, this, [this](const QString& key) {
        // An empty key names no single preference, so it refreshes too; other keys are ignored.
        if (key.isEmpty() || key == QLatin1String(PreferenceKeys::showNumberedSteps.key)) refresh();
    });
    refresh();
}

void SectionStepGuide::setPage(const std::string& page) {
    page_ = page;
    refresh();
}

void SectionStepGuide::setCompletion(std::optional<std::set<int>> completion) {
    completion_ = std::move(completion);
    refresh();
}

// A given completion wins and bypasses the cache. Otherwise the page's cached set is returned
// while its revision equals the store's: stored at 7 and asked at 7 it is reused, asked at 8 it is
// worked out again and overwrites the entry, so a page holds one set at a time.
std::set<int> SectionStepGuide::completed() const {
    if (completion_) return *completion_;
    const std::int64_t revision = environment_.store.dataRevision();
    const auto known = libraryCompletion_.find(page_);
    if (known != libraryCompletion_.end() && known->second.first == revision) return known->second.second;
    auto steps = GuideSteps::completed(page_, environment_.store.data());
    libraryCompletion_[page_] = {revision, steps};
    return steps;
}

QString SectionStepGuide::instruction() const { return instruction_->text(); }

void SectionStepGuide::setVisible(bool visible) {
    // The host's wish is kept even while numbered steps are off, so refresh can bring the guide
    // back when the preference is turned on.
    shownByHost_ = visible;
    QWidget::setVisible(visible && PreferenceKeys::showNumberedSteps.read(environment_.preferences));
}

void SectionStepGuide::refresh() {
    // Calls the base class on purpose: the override would store the combined result in
    // shownByHost_, and turning the preference off once would then keep the guide hidden for good.
    QWidget::setVisible(shownByHost_ && PreferenceKeys::showNumberedSteps.read(environment_.preferences));
    const auto& titles = GuideSteps::titles(page_);
    const auto& instructions = StepGuide::instructions(page_);
    const std::set<int> done = completed();
    // Used unchecked as an index into the instructions below, so it must name an existing entry;
    // the loop likewise needs four titles and four instructions.
    const int current = StepGuide::currentStep(environment_.guide.positions(), page_);
    for (int i = 0; i < 4; ++i) {
        // The cast holds because only the constructor fills buttons_, and it adds nothing but
        // StepButton objects.
        auto* button = static_cast<StepButton*>(buttons_[static_cast<std::size_t>(i)]);
        const bool isCurrent = i == current;
        const bool isDone = done.contains(i);
        button->show(titles[static_cast<std::size_t>(i)], isCurrent, isDone);
        button->setToolTip(qs(instructions[static_cast<std::size_t>(i)]));
        button->setAccessibleName(qs(StepGuide::accessibleLabel(i, titles[static_cast<std::size_t>(i)])));
        button->setAccessibleDescription(qs(StepGuide::accessibleValue(isDone, isCurrent)));
        // Must come before setChecked, which Qt ignores on a button that is not checkable. The
        // painting uses the current flag given to show, not the checked state.
        button->setCheckable(true);
        button->setChecked(isCurrent);
    }
    instruction_->setText(qs(instructions[static_cast<std::size_t>(current)]));
}

void SectionStepGuide::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrandTheme::withOpacity(BrandTheme::accent(), 0.035));
}

}  // namespace wexlet
