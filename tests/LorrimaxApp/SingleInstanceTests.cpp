// One running application per user: later launches hand their arguments to it, a stuck or
// starting one is waited for within bounds, and what a dead one left behind is replaced.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include <future>
#include <thread>

#include "AppTestSupport.hpp"
#include "platform/SingleInstance.hpp"

namespace wexlet {
namespace {

using namespace std::chrono_literals;
using testing::processUntil;
using testing::Scratch;

// Uses lstat, so a symbolic link is judged by its own mode and not by its target's. Only the
// permission bits are kept, to compare with values such as 0600. A path lstat cannot read gives 0,
// because info starts zeroed.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// A later launch, on a thread of its own so that the running one's events go on meanwhile.
SingleInstance::Role launch(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds patience = 5s) {
    // The lambda borrows folder, arguments and patience by reference. That holds because
    // later.get() returns only once the thread has finished with them.
    auto later = std::async(std::launch::async, [&] { return SingleInstance(folder).start(arguments, patience); });
    // wait_for(0ms) polls without blocking, which leaves this thread free to serve the running
    // instance between polls. If the limit passes first, get() still waits for start to return.
    processUntil([&] { return later.wait_for(0ms) == std::future_status::ready; }, 20000);
    return later.get();
}

TEST(SingleInstance, LaterLaunchesHandTheirArgumentsToTheRunningOne) {
    Scratch scratch;
    SingleInstance running(scratch.path());
    std::vector<std::vector<std::string>> heard;
    QObject::connect(&running, &SingleInstance::launched, [&](const std::vector<std::string>& a) { heard.push_back(a); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::running);
    ASSERT_TRUE(running.listening());

    EXPECT_EQ(launch(scratch.path(), {"--demo"}), SingleInstance::Role::handedOver);
    EXPECT_EQ(launch(scratch.path(), {}), SingleInstance::Role::handedOver);
    EXPECT_EQ(launch(scratch.path(), {"--screen", "Tax Hub ✓"}), SingleInstance::Role::handedOver);
    // Each launch ends before the next begins, so the order is fixed. The empty list in the middle
    // must be heard too: a launch without arguments still counts as one. The last entry checks
    // that a space and a non-ASCII character survive the hand-over.
    const std::vector<std::vector<std::string>> expected = {{"--demo"}, {}, {"--screen", "Tax Hub ✓"}};
    EXPECT_EQ(heard, expected);

    // Only this user may reach the socket or the lock.
    EXPECT_EQ(modeOf(running.socketPath()) & 077, 0u);
    EXPECT_EQ(modeOf(scratch.path() / (SingleInstance::name() + ".lock")), 0600u);
    EXPECT_EQ(SingleInstance::name(), "wexlet-" + std::to_string(::getuid()));
}

TEST(SingleInstance, ARequestThatIsNotAListOfTextsIsDropped) {
    Scratch scratch;
    SingleInstance running(scratch.path());
    int heard = 0;
    QObject::connect(&running, &SingleInstance::launched, [&](const std::vector<std::string>&) { ++heard; });
    ASSERT_EQ(running.start({}), SingleInstance::Role::running);
    // The first three are complete lines with the wrong content: an object, a list of numbers, and
    // no JSON at all. The last has no line end and is 10 bytes over requestLimit, so it can never
    // become a complete line within the limit.
    const QByteArray requests[] = {"{\"a\":1}\n", "[1,2]\n", "not JSON\n",
                                   QByteArray(SingleInstance::requestLimit + 10, '[')};
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.left(20).toStdString());
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(running.socketPath().string()));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        socket.flush();
        // Both ends of the connection live on this thread, so the client waits just 1 ms at a time
        // and processUntil gives the server its turns. The server closing the connection is the
        // sign that the request was dropped.
        EXPECT_TRUE(processUntil([&] {
            socket.waitForReadyRead(1);
            return socket.state() == QLocalSocket::UnconnectedState;
        }));
        EXPECT_TRUE(socket.readAll().isEmpty());
    }
    EXPECT_EQ(heard, 0);
    // Still serving.
    EXPECT_EQ(launch(scratch.path(), {}), SingleInstance::Role::handedOver);
    EXPECT_EQ(heard, 1);
}

TEST(SingleInstance, ALaunchThatCannotReachTheRunningOneSaysSo) {
    Scratch scratch;
    const std::filesystem::path lockFile = scratch.path() / (SingleInstance::name() + ".lock");
    // Another program holds the lock, listening nowhere, or listening and never answering.
    const int held = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file and not to the process, so this descriptor can play
    // the other program from inside the test process.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(launch(scratch.path(), {}, 300ms), SingleInstance::Role::unreachable);

    QLocalServer silent;
    // This server accepts connections but nothing here reads or answers them, so connecting
    // succeeds and the launch has to give up waiting for a reply.
    ASSERT_TRUE(silent.listen(QString::fromStdString((scratch.path() / SingleInstance::name()).string())));
    EXPECT_EQ(launch(scratch.path(), {}, 500ms), SingleInstance::Role::unreachable);
    silent.close();

    // Once that program ends, the next launch is the running one, whatever socket it left.
    const std::string socketPath = (scratch.path() / SingleInstance::name()).string();
    // bind fails on a path that already exists, so the name is cleared first. Removing a file that
    // is not there is no error.
    std::filesystem::remove(socketPath);
    // A plain socket is used because closing it leaves its file on disk, as a program that died
    // would.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminating zero. The zeroed address and the length of one less than the array
    // supply it.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(std::filesystem::exists(socketPath));
    ::close(held);
    SingleInstance next(scratch.path());
    EXPECT_EQ(next.start({}, 300ms), SingleInstance::Role::running);
    EXPECT_TRUE(next.listening());
    EXPECT_EQ(launch(scratch.path(), {}), SingleInstance::Role::handedOver);
}

TEST(SingleInstance, TheUserFolderIsPrivate) {
    Scratch scratch;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR"), savedTemporary = qgetenv("TMPDIR");
    // The fallback folder is looked for under TMPDIR, so pointing it at the scratch folder keeps
    // the test out of the real temporary folder.
    qputenv("TMPDIR", QByteArray::fromStdString(scratch.path().string()));
    const std::filesystem::path runtime = scratch.path() / "runtime";
    std::filesystem::create_directory(runtime);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(SingleInstance::userFolder(), runtime);
    // A runtime folder others may enter is not used; the private fallback is.
    ::chmod(runtime.c_str(), 0755);
    const auto fallback = SingleInstance::userFolder();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->parent_path(), scratch.path());
    EXPECT_EQ(fallback->filename(), SingleInstance::name());
    EXPECT_EQ(modeOf(*fallback), 0700u);
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is unset again instead of being given an empty value.
    for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", saved}, std::pair{"TMPDIR", savedTemporary}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

}  // namespace
}  // namespace wexlet
