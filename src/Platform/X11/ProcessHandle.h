#pragma once
// An open process: a pidfd, which keeps naming the same process after it exits and its id is
// reused, so a signal sent through it never reaches a stranger. Move-only; closes on destruction.

#include <cstdint>
#include <utility>

namespace Lexiwand::Platform::X11 {

// Access a caller asks for when it opens a process; the values are those the rest of the program
// knows (query limited information, suspend and resume).
enum ProcessAccess : uint32_t {
    QueryLimitedInformation = 0x1000,
    SuspendResume = 0x0800,
};

class ProcessHandle {
public:
    ProcessHandle() = default;
    ProcessHandle(int fd, uint32_t pid) : m_fd(fd), m_pid(pid) {}
    ~ProcessHandle() { Close(); }
    ProcessHandle(ProcessHandle&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_pid(std::exchange(other.m_pid, 0)) {}
    ProcessHandle& operator=(ProcessHandle&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
            m_pid = std::exchange(other.m_pid, 0);
        }
        return *this;
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The id the process had when it was opened; 0 for an invalid handle.
    uint32_t Pid() const { return m_pid; }
    void Close();

private:
    int m_fd = -1;
    uint32_t m_pid = 0;
};

}  // namespace Lexiwand::Platform::X11
