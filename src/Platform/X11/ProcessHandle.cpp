/*
 * Closes the descriptor and resets both fields, so closing twice is harmless.
 */
#include "Platform/X11/ProcessHandle.h"

#include <unistd.h>

namespace Lexiwand::Platform::X11 {

void ProcessHandle::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pid = 0;
}

}  // namespace Lexiwand::Platform::X11
