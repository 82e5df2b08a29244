// The single-instance locks and the activation socket, with real files, locks and sockets.
#include "Platform/Exceptions.h"
#include "Platform/InstanceChannel.h"
#include "Platform/InstanceLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <future>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <thread>

using namespace Lexiwand::Platform;
using Lexiwand::Testing::WaitUntil;
using namespace std::chrono_literals;

namespace {
// Runs a blocking redirect on a plain thread while this (UI) thread serves the socket.
InstanceChannel::RedirectOutcome RedirectWhileServing(const QString& folder, int kind,
                                                      InstanceChannel::RedirectOptions options = {},
                                                      QString* failure = nullptr) {
    // The lambda copies the pointer, not the string, so the caller's string has to outlive the
    // redirect; get() below ensures it has ended. The async policy matters: a deferred task would
    // never report ready.
    auto result = std::async(std::launch::async, [=] { return InstanceChannel::Redirect(folder, kind, options, failure); });
    // Polling with a zero wait keeps this thread free to serve the socket; calling get() straight
    // away would block the very thread that has to answer.
    EXPECT_TRUE(WaitUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }, 15000));
    return result.get();
}
}  // namespace

TEST(InstanceLock, FolderIsPrivateAndRefusedOtherwise) {
    // The folder under this directory is deleted and replaced further down, so anything kept in it
    // is lost.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = InstanceLock::InstanceFolder();
    EXPECT_EQ(folder, runtime + QStringLiteral("/lexiwand"));
    struct stat info {};
    // lstat does not follow a symbolic link, so the mode read belongs to the entry itself.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the nine permission
    // bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Opened up to others: refused, not silently used.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_THROW(InstanceLock::InstanceFolder(), AccessDenied);
    // A symbolic link in its place (even to a private folder of ours): refused.
    QDir(folder).removeRecursively();
    QTemporaryDir elsewhere;
    ::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700);
    // The target has mode 0700 and the same owner, so its permissions give no ground for refusal;
    // being a link does.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_THROW(InstanceLock::InstanceFolder(), AccessDenied);
    // Removes the link, not its target. With the name free again, InstanceFolder makes a new
    // private folder, which the following tests can use.
    QFile::remove(folder);
    EXPECT_EQ(InstanceLock::InstanceFolder(), folder);
}

TEST(InstanceLock, OneHolderAtATimeAndReleasedWithItsOwner) {
    const QString folder = InstanceLock::InstanceFolder();
    const QString name = QString::fromLatin1(InstanceLock::kActiveName);
    auto first = InstanceLock::TryAcquire(folder, name);
    ASSERT_NE(first, nullptr);
    // Null means the lock is taken. Being in the same process as the holder does not help a second
    // attempt.
    EXPECT_EQ(InstanceLock::TryAcquire(folder, name), nullptr);
    EXPECT_TRUE(InstanceLock::IsHeld(folder, name));
    // The two names lock independently: holding one leaves the other free.
    EXPECT_FALSE(InstanceLock::IsHeld(folder, QString::fromLatin1(InstanceLock::kElevatedName)));
    // Asking did not take it.
    EXPECT_FALSE(InstanceLock::IsHeld(folder, QString::fromLatin1(InstanceLock::kElevatedName)));
    first.reset();
    // The lock acquired here is a temporary, so it is released again at the end of the statement.
    EXPECT_NE(InstanceLock::TryAcquire(folder, name), nullptr);
}

// Gives each test the instance folder and the socket path in it. The path is put together here
// rather than asked of the channel, so tests that bind or connect to it directly rely on the
// channel using the same file name.
class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = InstanceLock::InstanceFolder(); }
    QString SocketPath() const { return m_folder + QStringLiteral("/LexiwandInstance"); }
    QString m_folder;
};

TEST_F(InstanceChannelTest, DeliversTheActivationKindAndAnswersOk) {
    std::vector<int> kinds;
    InstanceChannel channel(m_folder, {::geteuid()}, [&](int kind) { kinds.push_back(kind); });
    channel.Listen();
    EXPECT_EQ(RedirectWhileServing(m_folder, 1020), InstanceChannel::RedirectOutcome::Delivered);
    // Kind 0 is a request like any other: it is delivered and recorded, not taken for a missing
    // value.
    EXPECT_EQ(RedirectWhileServing(m_folder, 0), InstanceChannel::RedirectOutcome::Delivered);
    EXPECT_EQ(kinds, (std::vector<int>{1020, 0}));
}

TEST_F(InstanceChannelTest, ReplacesAStaleSocketAndIgnoresGarbage) {
    // A dead instance left its socket file behind: nobody listens there.
    {
        // bind creates the socket file and close does not remove it, which leaves a file with no
        // listener behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(SocketPath());
        // The structure was zeroed, so the path ends in a null byte although none is copied. The
        // path has to be shorter than sun_path.
        std::memcpy(address.sun_path, path.constData(), path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFile::exists(SocketPath()));
    }
    int activations = 0;
    InstanceChannel channel(m_folder, {::geteuid()}, [&](int) { ++activations; });
    channel.Listen();

    // Three kinds of bad request: an unknown command, a negative kind, and 100 bytes without the
    // newline that would end a request.
    for (const QByteArray& garbage : {QByteArray("hello\n"), QByteArray("activate -3\n"), QByteArray(100, 'a')}) {
        SCOPED_TRACE(garbage.left(12).toStdString());
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(garbage);
        socket.flush();
        // Cut off without an answer.
        ASSERT_TRUE(WaitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_FALSE(socket.readAll().contains("ok"));
    }
    EXPECT_EQ(activations, 0);
    // A bad client costs only its own connection; the same channel still serves a proper request
    // afterwards.
    EXPECT_EQ(RedirectWhileServing(m_folder, 0), InstanceChannel::RedirectOutcome::Delivered);
}

TEST_F(InstanceChannelTest, NobodyListeningAndHungOrUntrustedInstances) {
    InstanceChannel::RedirectOptions quick;
    quick.connectWindow = 300ms;
    quick.replyWindow = 400ms;

    // No socket at all: no instance, after retrying for the connect window.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RedirectWhileServing(m_folder, 0, quick), InstanceChannel::RedirectOutcome::NoInstance);
    EXPECT_GE(clock.elapsed(), 300);

    // A listener that never answers: given up after the reply window, not waited for for ever.
    QLocalServer hung;
    // Connecting works here but nothing reads the request, so the redirect gets past the connect
    // window and runs into the reply window.
    ASSERT_TRUE(hung.listen(SocketPath()));
    QString failure;
    clock.restart();
    EXPECT_EQ(RedirectWhileServing(m_folder, 0, quick, &failure), InstanceChannel::RedirectOutcome::Failed);
    // Far above the 400 ms reply window, so a slow machine passes; the point is that the wait
    // ends.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(failure.contains(QStringLiteral("did not answer"))) << failure.toStdString();

    // A listener of a user we do not trust gets no request.
    quick.trustedServers = {::geteuid() + 4242};
    EXPECT_EQ(RedirectWhileServing(m_folder, 0, quick, &failure), InstanceChannel::RedirectOutcome::Failed);
    EXPECT_TRUE(failure.contains(QStringLiteral("not to this user"))) << failure.toStdString();
}

TEST_F(InstanceChannelTest, RefusesPeersOfOtherUsers) {
    int activations = 0;
    // Only a foreign user id is accepted, which makes the test's own process the unwelcome peer.
    InstanceChannel channel(m_folder, {::geteuid() + 4242}, [&](int) { ++activations; });
    channel.Listen();
    InstanceChannel::RedirectOptions quick;
    quick.replyWindow = 1000ms;
    EXPECT_EQ(RedirectWhileServing(m_folder, 0, quick), InstanceChannel::RedirectOutcome::Failed);
    EXPECT_EQ(activations, 0);
}
