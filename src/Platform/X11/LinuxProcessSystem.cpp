#include "Platform/X11/LinuxProcessSystem.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage guards.
extern "C" {
#include <sys/pidfd.h>
}

namespace Lexiwand::Platform::X11 {

namespace {

QByteArray ProcPath(uint32_t pid, const char* entry) {
    return QByteArray("/proc/") + QByteArray::number(pid) + '/' + entry;
}

// Reads at most `limit` bytes of a /proc file (their sizes are not known ahead); empty on failure.
QByteArray ReadProcFile(const QByteArray& path, qsizetype limit) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray data;
    char buffer[4096];
    while (data.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data.left(limit);
}

}  // namespace

QString LinuxProcessSystem::ExecutablePath(uint32_t pid) {
    if (!pid) return {};
    const QByteArray link = ProcPath(pid, "exe");
    QByteArray target(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
        if (n < 0) return {};
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);
    }
    // An executable replaced on disk while running keeps its old path with this mark.
    static const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QString::fromLocal8Bit(target);
}

QString LinuxProcessSystem::ProcessTableName(uint32_t pid) {
    if (!pid) return {};
    // "<pid> (<name>) <state> ...": the name may itself hold parentheses, so take the last ')'.
    const QByteArray stat = ReadProcFile(ProcPath(pid, "stat"), 1024);
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close <= open) return {};
    return QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1));
}

QString LinuxProcessSystem::FirstArgument(uint32_t pid) {
    if (!pid) return {};
    const QByteArray commandLine = ReadProcFile(ProcPath(pid, "cmdline"), 1 << 16);
    const qsizetype end = commandLine.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? commandLine : commandLine.left(end));
}

ProcessHandle LinuxProcessSystem::Open(uint32_t pid) {
    if (!pid) return {};
    const int fd = pidfd_open(pid_t(pid), 0);
    if (fd < 0) return {};  // pidfds are close-on-exec already
    return ProcessHandle(fd, pid);
}

int LinuxProcessSystem::Signal(const ProcessHandle& process, int signal) {
    if (!process.IsValid()) return EBADF;
    return pidfd_send_signal(process.Fd(), signal, nullptr, 0) == 0 ? 0 : errno;
}

int LinuxProcessSystem::Priority() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno ? 0 : nice;
}

bool LinuxProcessSystem::SetPriority(int nice) {
    // Linux keeps a nice value per thread, so every thread of the process is set.
    bool ok = true;
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads)
        if (::setpriority(PRIO_PROCESS, id_t(thread.toUInt()), nice) != 0 && errno != ESRCH) ok = false;
    return ok && !threads.isEmpty();
}

bool LinuxProcessSystem::IsElevated() { return ::geteuid() == 0; }

}  // namespace Lexiwand::Platform::X11
