#pragma once
#include <functional>

class QSocketNotifier;

namespace wexlet {

// Logout, shutdown and Ctrl+C in a terminal (SIGTERM, SIGHUP, SIGINT) end the program the way
// Quit does, so that pending edits are saved and the library is closed cleanly. The signal
// handler only writes a byte to a pipe; the event loop reads it and calls `quit`. One object
// at a time; its destruction gives the three signals back their default action.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> quit);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace wexlet
