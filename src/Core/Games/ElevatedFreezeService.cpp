/*
 * Raises a privileged helper process and sends it stop and continue commands over a Unix socket.
 * EnsureAsync lets one caller at a time into RaiseAsync, which listens on a freshly named socket,
 * launches the helper, polls for its connection and stores it. Command uses that stored connection
 * and fails when there is none; it doesn't raise a helper itself. The descriptor and its
 * LineSocket are set and dropped together under m_commandLock, while m_ensureLock keeps two
 * callers from launching helpers at the same time. A refusal is remembered in m_declined, which
 * ends later attempts before they launch anything.
 */
#include "Core/Games/ElevatedFreezeService.h"

#include "Core/Games/ElevatedFreezeHelper.h"
#include "Core/Games/FreezeProtocol.h"
#include "Platform/CrashReporting.h"
#include "Platform/InstanceLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Lexiwand::Core::Games {

namespace {

// Set by Instance() and cleared when that object is destroyed, so InstanceIfCreated can answer
// without creating the service.
ElevatedFreezeService* s_instance = nullptr;

// Returns a listening descriptor that the caller must close, and leaves a socket file that the
// caller must remove; -1 on failure.
int Listen(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking, so that accept4 in RaiseAsync returns at once when nobody has connected and
    // the loop can wait with a co_await instead of holding up the UI thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Fails when the name exists: a socket of that name is never shared.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    ::chmod(name.constData(), 0600);
    return fd;
}

// Only the helper may talk to us: root (pkexec) or this user.
bool IsAcceptedPeer(int fd) {
    // The credentials come from the kernel and not from the client. If they can't be read, the
    // client is turned away.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == 0 || peer.uid == ::geteuid();
}

bool LaunchWithPkexec(const QStringList& arguments, std::unique_ptr<QProcess>& launcher) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) return false;
    auto process = std::make_unique<QProcess>();
    process->setProgram(pkexec);
    process->setArguments(QStringList{QCoreApplication::applicationFilePath()} + arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(5000)) return false;
    // The process object is handed over only once it has started; on the failure paths the
    // caller's pointer stays as it was.
    launcher = std::move(process);
    return true;
}

// A helper still running is left to end by itself when its socket closes: killing it would leave
// the processes it stopped stopped. Its small process object is given up with it.
void Abandon(std::unique_ptr<QProcess>& launcher) {
    if (launcher && launcher->state() != QProcess::NotRunning) (void)launcher.release();
    launcher.reset();
}

}  // namespace

ElevatedFreezeService::ElevatedFreezeService() : ElevatedFreezeService(Options{}) {}

ElevatedFreezeService::ElevatedFreezeService(Options options) : m_options(std::move(options)) {
    // An empty launcher is replaced here, so RaiseAsync can call Launch without testing it.
    if (!m_options.Launch) m_options.Launch = LaunchWithPkexec;
}

ElevatedFreezeService::~ElevatedFreezeService() {
    Disconnect();
    Abandon(m_launcher);
    if (s_instance == this) s_instance = nullptr;
}

ElevatedFreezeService& ElevatedFreezeService::Instance() {
    // The object is allocated once and not deleted at program exit, so its destructor doesn't run
    // among the other static destructors.
    static ElevatedFreezeService* instance = [] {
        s_instance = new ElevatedFreezeService();
        return s_instance;
    }();
    return *instance;
}

ElevatedFreezeService* ElevatedFreezeService::InstanceIfCreated() {
    return s_instance;
}

bool ElevatedFreezeService::IsConnected() const {
    std::lock_guard guard(m_commandLock);
    return m_socket != nullptr;
}

// The caller must hold m_commandLock. LineSocket doesn't close its descriptor, so that is done
// here; setting m_fd to -1 keeps a second call from closing a number that may since belong to
// another file.
void ElevatedFreezeService::DropConnection() {
    m_socket.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void ElevatedFreezeService::Disconnect() {
    std::lock_guard guard(m_commandLock);
    DropConnection();
}

// The first two checks answer without waiting for the semaphore. Cancellation while waiting gives
// false, not an exception.
Platform::Task<bool> ElevatedFreezeService::EnsureAsync(Platform::CancellationToken token) {
    if (IsConnected()) co_return true;
    if (m_declined) co_return false;
    try {
        co_await m_ensureLock.WaitAsync(token);
    } catch (const Platform::OperationCanceled&) {
        co_return false;
    }
    Platform::SemaphoreLock held(m_ensureLock);
    // Both conditions are tested again because another caller may have connected, or been refused,
    // while this one waited. Without this, a second caller would drop the new connection and show
    // a second prompt.
    if (IsConnected()) co_return true;
    if (m_declined) co_return false;
    const bool raised = co_await RaiseAsync(token);
    co_return raised;
}

Platform::Task<bool> ElevatedFreezeService::RaiseAsync(Platform::CancellationToken token) {
    // An older connection is closed first, which makes its helper continue what it had stopped and
    // exit. Disconnect takes m_commandLock itself, so it must not be held here.
    Disconnect();
    const QString identifier = FreezeProtocol::NewIdentifier();
    QString path;
    int listener = -1;
    try {
        const QString folder = m_options.Folder.isEmpty() ? Platform::InstanceLock::InstanceFolder() : m_options.Folder;
        path = FreezeProtocol::SocketPath(folder, identifier);
        listener = Listen(path);
        if (listener < 0)
            throw Platform::IoError(QStringLiteral("Cannot listen on %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("ElevatedFreezeService.Raise"));
        co_return false;
    }
    // Every exit from here on must call this once, or the descriptor and the socket file stay
    // behind.
    const auto closeListener = [&] {
        ::close(listener);
        QFile::remove(path);
    };
    // The previous launcher has to go before the new launch: the loop below reads m_launcher's
    // exit code and would otherwise take an old refusal for a new one.
    Abandon(m_launcher);
    if (!m_options.Launch({QLatin1String(ElevatedFreezeHelper::kSwitch), identifier}, m_launcher)) {
        // No way to raise rights here: the same as a refusal, said once.
        closeListener();
        m_declined = true;
        Platform::CrashReporting::CaptureMessage(QStringLiteral("Elevated freeze helper cannot start: pkexec is missing"),
                                                 Platform::ReportLevel::Warning);
        co_return false;
    }
    QElapsedTimer clock;
    clock.start();
    int client = -1;
    while (client < 0) {
        client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A client running as some other user is closed and the loop goes on waiting, so it can't
        // end the attempt.
        if (client >= 0 && !IsAcceptedPeer(client)) {
            ::close(client);
            client = -1;
        }
        if (client >= 0) break;
        // A launcher that returned no process object is skipped here. An exit with a code other
        // than these two isn't a refusal, so the wait goes on until the timeout.
        if (m_launcher && m_launcher->state() == QProcess::NotRunning) {
            const int code = m_launcher->exitCode();
            if (m_launcher->exitStatus() == QProcess::NormalExit && (code == kPkexecDismissed || code == kPkexecRefused)) {
                m_declined = true;
                closeListener();
                co_return false;
            }
        }
        // A timeout leaves m_declined unset, so the next EnsureAsync may prompt again.
        if (clock.elapsed() >= m_options.ConnectTimeout.count()) {
            Platform::CrashReporting::CaptureMessage(QStringLiteral("Elevated freeze helper never arrived"),
                                                     Platform::ReportLevel::Warning);
            closeListener();
            co_return false;
        }
        try {
            co_await Platform::Delay(std::chrono::milliseconds(50), token);
        } catch (const Platform::OperationCanceled&) {
            closeListener();
            co_return false;
        }
    }
    // Closing the listener and removing its name doesn't affect the accepted connection; it only
    // stops further clients.
    closeListener();
    // Taken only after the last co_await, since a std::mutex must be released by the thread that
    // locked it.
    std::lock_guard guard(m_commandLock);
    m_fd = client;
    m_socket = std::make_unique<LineSocket>(client);
    co_return true;
}

// The lock is held from the write to the reply, so each reply belongs to the command just sent. A
// caller on another thread may therefore wait out someone else's ReplyTimeout first.
int ElevatedFreezeService::Command(const QString& verb, uint32_t processId) {
    std::lock_guard guard(m_commandLock);
    if (!m_socket) return kFailed;
    if (!m_socket->WriteLine(verb + QLatin1Char(' ') + QString::number(processId))) {
        DropConnection();
        return kFailed;
    }
    const std::optional<QString> reply = m_socket->ReadLine(m_options.ReplyTimeout);
    if (reply == QLatin1String("OK")) return kDone;
    if (reply == QLatin1String("STRIPPED")) return kStripped;
    // After a timeout the connection can't be kept: a late "OK" would be read as the answer to the
    // next command.
    if (!reply && m_socket->TimedOut()) {
        Platform::CrashReporting::CaptureMessage(QStringLiteral("Elevated freeze helper stopped answering: ") + verb,
                                                 Platform::ReportLevel::Warning);
        DropConnection();
        return kFailed;
    }
    Platform::CrashReporting::CaptureMessage(QStringLiteral("Elevated freeze refused: ") + verb + QStringLiteral(" -> ")
                                                 + (reply ? *reply : QStringLiteral("no reply")),
                                             Platform::ReportLevel::Warning);
    // An "ERR" reply is a complete answer and leaves the connection usable; an ended stream
    // doesn't.
    if (!reply) DropConnection();
    return kFailed;
}

}  // namespace Lexiwand::Core::Games
