#pragma once
// The three low-level process calls the freeze helper and the overlay make: stopping and
// continuing every thread of a process, and asking which process serves the other end of a
// local socket. They report the system's answer and never throw.

#include "Platform/X11/DesktopPlatform.h"

#include <cstdint>

namespace Lexiwand::Helpers::System {

class NativeMethods {
public:
    using ProcessHandle = Platform::X11::ProcessHandle;
    using IProcessSystem = Platform::X11::IProcessSystem;

    // Stops the process (SIGSTOP through its handle). 0 on success, otherwise the errno (ESRCH
    // when it has exited, even if its id now names another process). Callers log a non-zero
    // status in hexadecimal and carry on.
    static int32_t NtSuspendProcess(const ProcessHandle& process,
                                    IProcessSystem& processes = Platform::X11::DesktopPlatform::Default().Processes);
    // Continues the process (SIGCONT); as NtSuspendProcess.
    static int32_t NtResumeProcess(const ProcessHandle& process,
                                   IProcessSystem& processes = Platform::X11::DesktopPlatform::Default().Processes);
    // The id of the process at the other end of a connected local socket. False (and id 0) when
    // the call fails; errno is cleared before the call and left for the caller after it.
    static bool GetNamedPipeServerProcessId(int socket, uint32_t& serverProcessId);
    // The status a failed call reports: the errno as the matching system status (0 stays 0;
    // ESRCH is "the process is terminating", EPERM access denied).
    static uint32_t StatusOf(int error);
};

}  // namespace Lexiwand::Helpers::System
