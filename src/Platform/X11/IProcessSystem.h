#pragma once
// The operating system's processes as the window and process helpers need them: names from /proc,
// pidfd handles and signals, the scheduling priority and the effective user. Tests wrap the Linux
// version to make one call fail or answer otherwise.

#include "Platform/X11/ProcessHandle.h"

#include <QString>
#include <cstdint>

namespace Lexiwand::Platform::X11 {

class IProcessSystem {
public:
    virtual ~IProcessSystem() = default;
    // The full path of the process's executable (/proc/<pid>/exe); empty when it cannot be read
    // (another user's process, a process that is gone).
    virtual QString ExecutablePath(uint32_t pid) = 0;
    // The short name the process table lists for the process (at most 15 bytes, readable for every
    // process); empty when there is no such process.
    virtual QString ProcessTableName(uint32_t pid) = 0;
    // The process's first command-line argument; empty when it has none or cannot be read.
    virtual QString FirstArgument(uint32_t pid) = 0;
    // Opens the process; an invalid handle when there is no such process. Opening needs no right.
    virtual ProcessHandle Open(uint32_t pid) = 0;
    // Sends a signal through the handle (0 only probes): 0 on success, otherwise the errno
    // (EPERM refused, ESRCH exited, EBADF invalid handle).
    virtual int Signal(const ProcessHandle& process, int signal) = 0;
    // The nice value of the calling thread.
    virtual int Priority() = 0;
    // Sets the nice value of every thread of this process; false when the system refused (raising
    // the priority needs a right most users lack).
    virtual bool SetPriority(int nice) = 0;
    // True when the process runs with the effective user id 0.
    virtual bool IsElevated() = 0;
};

// Forwards every call to another process system.
class ProcessSystemWrapper : public IProcessSystem {
public:
    explicit ProcessSystemWrapper(IProcessSystem& target) : m_target(target) {}
    QString ExecutablePath(uint32_t pid) override { return m_target.ExecutablePath(pid); }
    QString ProcessTableName(uint32_t pid) override { return m_target.ProcessTableName(pid); }
    QString FirstArgument(uint32_t pid) override { return m_target.FirstArgument(pid); }
    ProcessHandle Open(uint32_t pid) override { return m_target.Open(pid); }
    int Signal(const ProcessHandle& process, int signal) override { return m_target.Signal(process, signal); }
    int Priority() override { return m_target.Priority(); }
    bool SetPriority(int nice) override { return m_target.SetPriority(nice); }
    bool IsElevated() override { return m_target.IsElevated(); }

private:
    IProcessSystem& m_target;
};

}  // namespace Lexiwand::Platform::X11
