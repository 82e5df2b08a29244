#include "Platform/InstanceLock.h"

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Platform {

namespace {
// The uid named by a variable that sudo or pkexec sets, or -1.
long UidFromVariable(const char* name) {
    bool ok = false;
    const long uid = qEnvironmentVariable(name).toLong(&ok);
    return ok && uid > 0 ? uid : -1;
}

bool IsPrivateFolderOf(const QString& path, uid_t owner) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == owner;
}

// Opens the lock file; root working for another user hands the file to that user, whose own
// instance must be able to open it later.
int OpenLockFile(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) ThrowForErrno(errno, path);
    const uid_t user = InstanceLock::InstanceUser();
    if (::geteuid() == 0 && user != 0 && ::fchown(fd, user, static_cast<gid_t>(-1)) != 0) {
        // Still usable by root; the user's own start then cannot take it and says so.
    }
    return fd;
}
}  // namespace

uid_t InstanceLock::InstanceUser() {
    if (::geteuid() != 0) return ::geteuid();
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"})
        if (const long uid = UidFromVariable(name); uid > 0) return static_cast<uid_t>(uid);
    return 0;
}

QString InstanceLock::InstanceFolder() {
    const uid_t user = InstanceUser();
    QString base;
    if (user != ::geteuid()) {
        // sudo and pkexec clear XDG_RUNTIME_DIR; the user's own one is where their instance looks.
        const QString userRuntime = QStringLiteral("/run/user/%1").arg(user);
        if (IsPrivateFolderOf(userRuntime, user)) base = userRuntime;
    } else {
        base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    }
    const QString folder = base.isEmpty() ? QStringLiteral("/tmp/lexiwand-%1").arg(user) : base + QStringLiteral("/lexiwand");
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) == 0) {
        if (::geteuid() == 0 && user != 0 && ::chown(native.constData(), user, static_cast<gid_t>(-1)) != 0)
            ThrowForErrno(errno, folder);
    } else if (errno != EEXIST) {
        ThrowForErrno(errno, folder);
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) ThrowForErrno(errno, folder);
    if (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & 077) != 0)
        throw AccessDenied(QStringLiteral("The instance folder %1 is not a private folder of user %2.").arg(folder).arg(user));
    return folder;
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const QString& folder, const QString& name) {
    const int fd = OpenLockFile(folder, name);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return nullptr;
        ThrowForErrno(error, folder + QLatin1Char('/') + name);
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

bool InstanceLock::IsHeld(const QString& folder, const QString& name) {
    return TryAcquire(folder, name) == nullptr;
}

InstanceLock::~InstanceLock() {
    ::close(m_fd);
}

}  // namespace Lexiwand::Platform
