#pragma once
// The per-user folder of the single-instance protocol and the advisory locks in it. A process that
// holds "active.lock" is the running instance; one running as root also holds "elevated.lock".
// The kernel drops a lock when its holder dies, so a crashed instance never blocks the next start.
//
// Folder: $XDG_RUNTIME_DIR/lexiwand; for root started through sudo or pkexec the invoking user's
// runtime folder (so the user's later start finds this instance); without a runtime folder
// /tmp/lexiwand-<uid>. The folder must be a real directory (no symbolic link), owned by that user
// and closed to everyone else, or it is refused: another user could otherwise plant a socket that
// receives our activations. Thread-safe; every failure is an exception naming the path.

#include <QString>
#include <memory>
#include <sys/types.h>

namespace Lexiwand::Platform {

class InstanceLock {
public:
    static constexpr const char* kActiveName = "active.lock";
    static constexpr const char* kElevatedName = "elevated.lock";

    // The user the instance belongs to: the invoking user under sudo/pkexec, else the effective one.
    static uid_t InstanceUser();
    // Creates (mode 0700) and checks the folder; throws AccessDenied when it is not private to
    // InstanceUser(), IoError when it cannot be created.
    static QString InstanceFolder();

    // Takes the lock `name` in `folder` without waiting; null when another process holds it.
    static std::unique_ptr<InstanceLock> TryAcquire(const QString& folder, const QString& name);
    // True when some process holds the lock (asked by taking it and letting go at once).
    static bool IsHeld(const QString& folder, const QString& name);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

}  // namespace Lexiwand::Platform
