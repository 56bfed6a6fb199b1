#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace wexlet {

// One running application per user. The first launch holds an advisory lock on a file in the
// user's private runtime folder and listens on a local socket beside it; a later launch finds
// the lock taken, hands its arguments over the socket and ends, and the running one brings
// its window forward. The lock, not the socket, decides who runs: the kernel drops it with a
// program that dies, so a crash leaves only a socket file, which the next first launch replaces.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        running,     // this launch is the application
        handedOver,  // the running application took the arguments; this launch ends
        unreachable  // another launch holds the lock but did not answer in time
    };

    // The longest a request may be; a longer one is dropped unread.
    static constexpr qsizetype requestLimit = 64 * 1024;

    // `folder` holds the socket and the lock (see userFolder()).
    explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's owner-only runtime folder: $XDG_RUNTIME_DIR when it is one, else the folder
    // "wexlet-<uid>" in the temporary folder, made owner-only when missing. Nothing when neither
    // is a folder of this user that only this user can enter.
    static std::optional<std::filesystem::path> userFolder();
    // "wexlet-<uid>": the socket's name in the folder, and with ".lock" the lock file's.
    static std::string name();

    // Becomes the running application, or hands `arguments` to it. While the lock is taken,
    // tries to reach the running one for at most `patience` (it may still be starting, or
    // quitting, in which case this launch becomes the running one).
    Role start(const std::vector<std::string>& arguments, std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The socket's path; listening() tells whether the running one accepts later launches.
    std::filesystem::path socketPath() const { return folder_ / name(); }
    bool listening() const;

signals:
    // A later launch with its arguments (without the program), on the running application.
    void launched(const std::vector<std::string>& arguments);

private:
    enum class Handover { notReached, answered, silent };

    // Takes the lock, or finds it held; true also when no lock file can be had at all.
    bool takeLock();
    void listen();
    void accept();
    void read(QLocalSocket* socket);
    // Sends the arguments and waits until `deadline` for the answer.
    Handover handOver(const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point deadline) const;

    std::filesystem::path folder_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace wexlet
