/*
 * Runs the privileged side of the freeze protocol: it connects to a waiting socket, checks who is
 * listening, then answers one request line at a time until the connection ends. TryRun recognises
 * the command line and hands over to Run, which owns the socket and the loop, while Execute turns
 * each line into a stop or continue signal and a reply. The set of stopped process ids ties the
 * requests together. Run ends by calling ResumeAll, so that set must hold exactly the processes
 * that were stopped here and not yet continued.
 */
#include "Core/Games/ElevatedFreezeHelper.h"

#include "Core/Games/FreezeProtocol.h"
#include "Helpers/System/NativeMethods.h"
#include "Helpers/System/WindowProcessHelper.h"
#include "Platform/InstanceLock.h"
#include "Platform/X11/DesktopPlatform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Lexiwand::Core::Games {

using Helpers::System::NativeMethods;
using Platform::X11::DesktopPlatform;

namespace {

// Retries every 50 ms until the timeout, since the listener may not be there yet, and returns a
// descriptor the caller must close, or -1. Each attempt uses a new socket because the state of one
// whose connect failed is unspecified.
int ConnectTo(const QString& path, std::chrono::milliseconds timeout) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // With >=, at least one byte of the zeroed array stays free after the name as its terminator.
    if (size_t(name.size()) >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        if (clock.elapsed() >= timeout.count()) return -1;
        QThread::msleep(50);
    }
}

// "ERR <n>" for an errno of opening or signalling, in the numbers the program reads.
QString ErrorReply(int error) {
    // Only EPERM becomes 5; any other errno, ESRCH for a vanished process included, becomes 87.
    return QStringLiteral("ERR %1").arg(error == EPERM ? FreezeProtocol::kAccessDenied : FreezeProtocol::kInvalidParameter);
}

}  // namespace

bool ElevatedFreezeHelper::TryRun(const QStringList& arguments, int& exitCode) {
    // For any other argument list exitCode is left untouched and the caller goes on with its
    // normal start.
    if (arguments.size() != 2 || arguments[0] != QLatin1String(kSwitch)) return false;
    exitCode = Run(arguments[1]);
    return true;
}

// The kernel supplies the peer's process id and user, so nothing the peer sends is relied on. An
// unreadable path gives an empty string and counts as a mismatch; otherwise two unreadable paths
// would compare equal.
bool ElevatedFreezeHelper::ServerRunsOurBinary(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0) return false;
    if (peer.uid != Platform::InstanceLock::InstanceUser()) return false;
    const QString server = DesktopPlatform::Default().Processes.ExecutablePath(uint32_t(peer.pid));
    const QString own = DesktopPlatform::Default().Processes.ExecutablePath(uint32_t(::getpid()));
    return !server.isEmpty() && server == own;
}

int ElevatedFreezeHelper::Run(const QString& identifier, const QString& folder, std::chrono::milliseconds connectTimeout) {
    if (!FreezeProtocol::IsIdentifier(identifier)) {
        std::fputs("Lexiwand: the freeze helper needs the 32-digit identifier of its socket.\n", stderr);
        return 1;
    }
    ElevatedFreezeHelper helper;
    int fd = -1;
    try {
        const QString where = folder.isEmpty() ? Platform::InstanceLock::InstanceFolder() : folder;
        fd = ConnectTo(FreezeProtocol::SocketPath(where, identifier), connectTimeout);
    } catch (...) {
        fd = -1;
    }
    if (fd < 0) return 1;
    if (!ServerRunsOurBinary(fd)) {
        ::close(fd);
        return 1;
    }
    LineSocket socket(fd);
    for (;;) {
        // The year-long wait stands in for no timeout. When it does pass, the loop simply waits
        // again; an ended stream or a read error leaves the loop and leads to ResumeAll.
        const std::optional<QString> request = socket.ReadLine(std::chrono::hours(24 * 365));
        if (!request) {
            if (socket.TimedOut()) continue;
            break;
        }
        if (!socket.WriteLine(helper.Execute(*request))) break;
    }
    ::close(fd);
    helper.ResumeAll();
    return 0;
}

QString ElevatedFreezeHelper::Execute(const QString& request) {
    const QStringList parts = request.split(QLatin1Char(' '));
    const QString invalid = QStringLiteral("ERR %1").arg(FreezeProtocol::kInvalidParameter);
    if (parts.size() != 2 || (parts[0] != QLatin1String("S") && parts[0] != QLatin1String("R"))) return invalid;
    const QString& digits = parts[1];
    if (digits.isEmpty() || digits.size() > 10) return invalid;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return invalid;
    // Ten digits at most always fit in 64 bits, so the range check sees the true value: "S
    // 2147483648" is one above INT32_MAX and gets ERR 87 instead of wrapping to a negative id,
    // which kill would take as a process group.
    const qint64 value = digits.toLongLong();
    if (value > INT32_MAX) return invalid;
    const auto pid = int32_t(value);
    const bool suspend = parts[0] == QLatin1String("S");
    // A repeated stop is answered from the set, without opening or signalling the process again.
    if (suspend && m_suspended.contains(pid)) return QStringLiteral("OK");
    // Never this helper itself, nor the whole system (pid 0 names our own process group).
    if (pid <= 1 || pid == ::getpid()) return invalid;

    auto& processes = DesktopPlatform::Default().Processes;
    Platform::X11::ProcessHandle handle = processes.Open(uint32_t(pid));
    // When opening failed without setting errno, the process is treated as gone, which gives ERR
    // 87.
    if (!handle.IsValid()) return ErrorReply(errno ? errno : ESRCH);
    if (suspend && !Helpers::System::WindowProcessHelper::CarriesSuspendRight(handle)) return QStringLiteral("STRIPPED");
    const int error = suspend ? NativeMethods::NtSuspendProcess(handle, processes) : NativeMethods::NtResumeProcess(handle, processes);
    if (error != 0) return QStringLiteral("ERR %1").arg(int32_t(NativeMethods::StatusOf(error)));
    // The set changes only after the signal succeeded, so a failed continue keeps the process
    // listed.
    if (suspend) m_suspended.insert(pid);
    else m_suspended.remove(pid);
    return QStringLiteral("OK");
}

void ElevatedFreezeHelper::ResumeAll() {
    // Execute removes ids from m_suspended while this loop runs, so it walks a copy. The replies
    // are ignored: one failure must not keep the rest from being continued.
    const QSet<int32_t> snapshot = m_suspended;
    for (int32_t pid : snapshot) Execute(QStringLiteral("R %1").arg(pid));
}

}  // namespace Lexiwand::Core::Games
