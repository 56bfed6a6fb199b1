#include "platform/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace wexlet {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The running application's answer once it has brought its window forward.
constexpr char answer[] = "raised\n";

// A folder of this user that nobody else may enter, itself and not a link to one.
bool isPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

QByteArray request(const std::vector<std::string>& arguments) {
    QJsonArray list;
    for (const std::string& argument : arguments) list.append(QString::fromStdString(argument));
    return QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n';
}

// The arguments of a request line; nothing for anything but an array of texts.
std::optional<std::vector<std::string>> argumentsOf(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isArray()) return std::nullopt;
    std::vector<std::string> arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) return std::nullopt;
        arguments.push_back(value.toString().toStdString());
    }
    return arguments;
}

}  // namespace

SingleInstance::SingleInstance(fs::path folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // The socket goes first, so a launch that finds the lock free finds no server either.
    delete server_;
    if (lock_ >= 0) ::close(lock_);
}

std::optional<fs::path> SingleInstance::userFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && isPrivateFolder(runtime)) return fs::path(runtime);
    const fs::path fallback = fs::path(QDir::tempPath().toStdString()) / name();
    ::mkdir(fallback.c_str(), 0700);  // an existing one is checked like any other
    if (isPrivateFolder(fallback)) return fallback;
    return std::nullopt;
}

std::string SingleInstance::name() { return "wexlet-" + std::to_string(::getuid()); }

bool SingleInstance::listening() const { return server_ && server_->isListening(); }

bool SingleInstance::takeLock() {
    if (lock_ < 0) {
        const fs::path file = folder_ / (name() + ".lock");
        lock_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (lock_ < 0) {
            // Launches cannot be told apart; each library's own lock still keeps it to one program.
            qWarning("wexlet: the launch lock %s cannot be opened; running without it", file.c_str());
            return true;
        }
    }
    int result;
    do {
        result = ::flock(lock_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void SingleInstance::listen() {
    if (lock_ < 0) return;
    const QString path = QString::fromStdString(socketPath().string());
    // Holding the lock, any socket file there was left by a program that died.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (!server_->listen(path))
        qWarning("wexlet: later launches cannot reach this one: %s", qPrintable(server_->errorString()));
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A launch that never finishes its request is let go.
        QTimer::singleShot(std::chrono::seconds(10), socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    QByteArray buffered = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = buffered.indexOf('\n');
    if (end < 0) {
        if (buffered.size() > requestLimit) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setProperty("request", buffered);
        return;
    }
    socket->setProperty("request", QByteArray());
    const std::optional<std::vector<std::string>> arguments = argumentsOf(buffered.left(end));
    if (!arguments) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    emit launched(*arguments);
    socket->write(answer);
    socket->disconnectFromServer();
}

SingleInstance::Handover SingleInstance::handOver(const std::vector<std::string>& arguments,
                                                 Clock::time_point deadline) const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath().string()));
    if (!socket.waitForConnected(millisecondsUntil(deadline))) return Handover::notReached;
    socket.write(request(arguments));
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < 64) {
        if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(millisecondsUntil(deadline));
        if (!socket.waitForReadyRead(millisecondsUntil(deadline))) break;
        reply += socket.readAll();
    }
    return reply == answer ? Handover::answered : Handover::silent;
}

SingleInstance::Role SingleInstance::start(const std::vector<std::string>& arguments, std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        if (takeLock()) {
            listen();
            return Role::running;
        }
        switch (handOver(arguments, deadline)) {
            case Handover::answered: return Role::handedOver;
            // Reached but stuck: sending again could open its window twice once it recovers.
            case Handover::silent: return Role::unreachable;
            case Handover::notReached: break;
        }
        if (Clock::now() >= deadline) return Role::unreachable;
        // The running one may not be listening yet, or may be quitting and about to let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace wexlet
