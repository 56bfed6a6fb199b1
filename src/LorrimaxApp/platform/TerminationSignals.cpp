/*
 * Turns termination signals into an ordinary call of quit on the event loop. The handler only
 * writes a byte to a pipe; the notifier then wakes the loop, empties the pipe and calls quit. The
 * pipe is shared by the whole process, so keep one live object at a time.
 */
#include "platform/TerminationSignals.hpp"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace wexlet {

namespace {

int wakeUp[2] = {-1, -1};  // read end, write end
constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int) {
    const int saved = errno;  // the interrupted code may be about to read errno
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals then keep their default action
    notifier_ = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
        char bytes[16];
        // The non-blocking read ends the loop once the pipe is empty; signals arriving close
        // together may share one quit.
        while (::read(wakeUp[0], bytes, sizeof bytes) > 0) {
        }
        if (quit_) quit_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handled) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // Default actions return first, so no handler writes to a closed pipe.
    for (const int signal : handled) std::signal(signal, SIG_DFL);
    delete notifier_;
    ::close(wakeUp[0]);
    ::close(wakeUp[1]);
    wakeUp[0] = wakeUp[1] = -1;
}

}  // namespace wexlet
