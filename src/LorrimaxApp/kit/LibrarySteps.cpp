/*
 * Ties widgets to the Store's running step by asking the Store again whenever busyChanged arrives,
 * so no widget keeps its own copy of that state. A step begins by handing a callback to a Store
 * call; controls that follow the Store are then held disabled, and the bar and line are shown
 * until a later signal finds no step running. Row counts are read by a timer while the bar is
 * shown.
 */
#include "kit/LibrarySteps.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <memory>
#include <optional>

namespace wexlet {

namespace LibrarySteps {

bool running(const Store& store) { return store.stepRunning(); }

bool start(QObject* owner, const std::function<bool(Store::Done)>& call, std::function<void(bool accepted)> after) {
    // Shared with the callback, which may run long after this function has returned. If it runs
    // before the call returns, its outcome wins: a call that returns true but has already reported
    // false gives false.
    auto outcome = std::make_shared<std::optional<bool>>();
    // A null owner counts as gone, so after is not called for it.
    const QPointer<QObject> alive(owner);
    const bool started = call([outcome, alive, after = std::move(after)](bool accepted) {
        *outcome = accepted;
        if (alive && after) after(accepted);
    });
    return outcome->value_or(started);
}

namespace {

// Holds a control disabled while a step runs. The control's own Qt::WA_ForceDisabled stays
// what its screen last asked for (setEnabled writes it), so it says what to return to.
class Follower final : public QObject {
public:
    Follower(QWidget* control, StoreSignals& storeSignals) : QObject(control), control_(control), store_(storeSignals.store()) {
        control->installEventFilter(this);
        connect(&storeSignals, &StoreSignals::busyChanged, this, &Follower::apply);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The screen (or an enabled parent) enabled it while the step runs.
        if (watched == control_ && event->type() == QEvent::EnabledChange && !applying_ && control_->isEnabled() &&
            running(store_))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        if (!control_) return;
        // Read before setEnabled(false) overwrites the attribute, and put back after it. A control
        // its screen wants enabled is thus disabled with the attribute clear, which the apply
        // after the step reads as enabled.
        const bool wanted = !control_->testAttribute(Qt::WA_ForceDisabled);
        applying_ = true;
        if (running(store_)) {
            control_->setEnabled(false);
            control_->setAttribute(Qt::WA_ForceDisabled, !wanted);
        } else {
            control_->setEnabled(wanted);
        }
        applying_ = false;
    }

    QPointer<QWidget> control_;
    Store& store_;
    bool applying_ = false;
};

}  // namespace

void follow(QWidget* control, StoreSignals& storeSignals) {
    if (control) new Follower(control, storeSignals);
}

}  // namespace LibrarySteps

StepProgressBar::StepProgressBar(StoreSignals& storeSignals, QWidget* parent) : QProgressBar(parent), signals_(storeSignals) {
    setTextVisible(false);
    setRange(0, 0);
    setAccessibleName(QStringLiteral("Working"));
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &StepProgressBar::poll);
    connect(&signals_, &StoreSignals::busyChanged, this, &StepProgressBar::follow);
    follow();
}

void StepProgressBar::setShowsBusy(bool on) {
    showsBusy_ = on;
    follow();
}

void StepProgressBar::follow() {
    const Store& store = signals_.store();
    const bool shown = LibrarySteps::running(store) || (showsBusy_ && store.busy());
    setVisible(shown);
    if (shown) {
        poll();
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
        setRange(0, 0);
    }
}

void StepProgressBar::poll() {
    // Rows counted: a bar that fills (in thousandths, whatever the count); else a busy bar.
    const Store::StepProgress progress = signals_.store().stepProgress();
    if (progress.total == 0) {
        setRange(0, 0);
        return;
    }
    setRange(0, 1000);
    // Capping done at the total keeps the bar within its range: 250 of 1200 rows gives 250000 /
    // 1200 = 208. A zero total has returned above, so it never reaches the division.
    setValue(int(std::min<std::size_t>(progress.done, progress.total) * 1000 / progress.total));
}

StepLine::StepLine(StoreSignals& storeSignals, QWidget* parent) : QWidget(parent), signals_(storeSignals) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    bar_ = new StepProgressBar(storeSignals, this);
    bar_->setFixedSize(120, 8);
    label_ = new QLabel(this);
    label_->setWordWrap(false);
    row->addWidget(bar_);
    row->addWidget(label_, 1);
    connect(&signals_, &StoreSignals::busyChanged, this, &StepLine::follow);
    hide();
}

// Call this once the step is running; otherwise follow clears the flag at once and the line stays
// hidden.
void StepLine::start(const QString& text) {
    label_->setText(text);
    started_ = true;
    follow();
}

// isHidden asks about this line's own state, so the text is still given while a parent is not on
// screen.
QString StepLine::text() const { return isHidden() ? QString() : label_->text(); }

void StepLine::follow() {
    // Clearing the flag keeps the line hidden when a later step is started elsewhere.
    if (started_ && !LibrarySteps::running(signals_.store())) started_ = false;
    setVisible(started_);
}

}  // namespace wexlet
