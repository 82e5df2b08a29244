#pragma once
// A POSIX file descriptor closed when its owner goes. Close() reports the close's own failure,
// which matters after writes (the last error of a network or full file system shows up there).

#include <unistd.h>
#include <utility>

namespace Lexiwand::Helpers {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    int Get() const noexcept { return m_fd; }
    bool IsOpen() const noexcept { return m_fd >= 0; }
    // Closes now; returns close(2)'s result (0 when there was nothing to close).
    int Close() noexcept { return m_fd < 0 ? 0 : ::close(std::exchange(m_fd, -1)); }

private:
    void Reset() noexcept {
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    }
    int m_fd;
};

}  // namespace Lexiwand::Helpers
