#pragma once
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "platform/StoreSignals.hpp"
#include "LorrimaxStore/Store.hpp"

class QLabel;

namespace wexlet {

// The window side of a long library step: while the Store runs one, the controls that would
// change the library are disabled (the Store would refuse them anyway), and a progress bar
// shows it; reading, scrolling and searching go on.
namespace LibrarySteps {

// True while a step runs and no other step may start.
bool running(const Store& store);

// Starts a long step: `call` is the Store operation, given the step's `done`. `after` is told
// the outcome on the user-interface thread, unless `owner` has gone by then (a sheet closed
// meanwhile: the step goes on, the status bar shows it). Returns the outcome when it is known
// before the call returns (a refusal, or an executor that works at once), else true: started.
bool start(QObject* owner, const std::function<bool(Store::Done)>& call, std::function<void(bool accepted)> after = nullptr);

// `control` changes the library: it is disabled while a step runs and, when the step is
// over, takes again the enabled state its screen last gave it. The screen goes on calling
// setEnabled as before; a call made meanwhile is kept for afterwards.
void follow(QWidget* control, StoreSignals& storeSignals);

}  // namespace LibrarySteps

// A small progress bar of the running step: shown from the step's start, determinate while
// the step counts rows (polled from the Store, which updates the count from its worker),
// else a busy bar; hidden when no step runs.
class StepProgressBar : public QProgressBar {
    Q_OBJECT
public:
    StepProgressBar(StoreSignals& storeSignals, QWidget* parent = nullptr);
    // Follows the Store's busy state as well (any long operation, not only steps).
    void setShowsBusy(bool on);
    // Reads the Store now (tests; the bar polls by itself while shown).
    void poll();

private:
    void follow();

    StoreSignals& signals_;
    QTimer timer_;
    bool showsBusy_ = false;
};

// The line of a step that a sheet or panel started: the step's progress bar beside a text
// ("Applying tags…"), shown from start() until the step is over.
class StepLine : public QWidget {
    Q_OBJECT
public:
    StepLine(StoreSignals& storeSignals, QWidget* parent = nullptr);
    void start(const QString& text);
    QString text() const;
    StepProgressBar* bar() const { return bar_; }

private:
    void follow();

    StoreSignals& signals_;
    StepProgressBar* bar_ = nullptr;
    QLabel* label_ = nullptr;
    bool started_ = false;
};

}  // namespace wexlet
