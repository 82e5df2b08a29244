/*
 * Implements the process interface for Linux. Names are looked up by pid on each call, with pid 0
 * giving an empty result, while signals go through a handle that Open returned earlier.
 */
#pragma once
// Processes through /proc, pidfd_open and pidfd_send_signal. Stateless and thread-safe.

#include "Platform/X11/IProcessSystem.h"

namespace Lexiwand::Platform::X11 {

class LinuxProcessSystem : public IProcessSystem {
public:
    QString ExecutablePath(uint32_t pid) override;
    QString ProcessTableName(uint32_t pid) override;
    QString FirstArgument(uint32_t pid) override;
    ProcessHandle Open(uint32_t pid) override;
    int Signal(const ProcessHandle& process, int signal) override;
    int Priority() override;
    bool SetPriority(int nice) override;
    bool IsElevated() override;
};

}  // namespace Lexiwand::Platform::X11
