/*
 * Sends stop and continue signals through the given process system, and asks the kernel for a
 * socket's peer.
 */
#include "Helpers/System/NativeMethods.h"

#include <cerrno>
#include <csignal>
#include <sys/socket.h>

namespace Lexiwand::Helpers::System {

int32_t NativeMethods::NtSuspendProcess(const ProcessHandle& process, IProcessSystem& processes) {
    return processes.Signal(process, SIGSTOP);
}

int32_t NativeMethods::NtResumeProcess(const ProcessHandle& process, IProcessSystem& processes) {
    return processes.Signal(process, SIGCONT);
}

// Takes the errno that the two signal calls return; an errno without its own case becomes the
// general failure.
uint32_t NativeMethods::StatusOf(int error) {
    switch (error) {
        case 0: return 0;
        case ESRCH: return 0xC000010A;  // the process is terminating
        case EPERM: return 0xC0000022;  // access denied
        case EBADF: return 0xC0000008;  // invalid handle
        default: return 0xC0000001;     // unsuccessful
    }
}

bool NativeMethods::GetNamedPipeServerProcessId(int socket, uint32_t& serverProcessId) {
    serverProcessId = 0;
    errno = 0;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The call can succeed with pid 0, for example when the peer is outside this process's PID
    // namespace, so that counts as failure too.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0) return false;
    serverProcessId = uint32_t(credentials.pid);
    return true;
}

}  // namespace Lexiwand::Helpers::System
