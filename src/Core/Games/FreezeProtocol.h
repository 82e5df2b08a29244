#pragma once
// The line protocol between the program and its privileged freeze helper, over a Unix socket in
// the program's private runtime folder ("Lexiwand.Freeze.<32 hex digits>"). UTF-8 lines ending in
// CR LF; a reader also accepts LF or CR alone and skips a byte-order mark at the start.
//   request: "S <pid>" (stop) or "R <pid>" (continue), the pid in decimal digits only
//   reply:   "OK", "STRIPPED" (S only: signals cannot reach the process) or "ERR <number>"
// Error numbers: 87 for a malformed request, 5 when the system refuses, 87 when the process is
// gone, else the failed signal's status as a signed 32-bit number.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace Lexiwand::Core::Games {

class FreezeProtocol {
public:
    static constexpr const char* kSocketPrefix = "Lexiwand.Freeze.";
    static constexpr int kInvalidParameter = 87;
    static constexpr int kAccessDenied = 5;

    // 32 upper-case hexadecimal digits from the system's secure random source.
    static QString NewIdentifier();
    static bool IsIdentifier(const QString& identifier);
    static QString SocketPath(const QString& folder, const QString& identifier);
};

// Reads lines from a socket; one per connection side. Not thread-safe.
class LineSocket {
public:
    explicit LineSocket(int fd) : m_fd(fd) {}
    // The next line without its end; nothing at the end of the stream, on an error or when
    // `timeout` passes first (TimedOut() tells which).
    std::optional<QString> ReadLine(std::chrono::milliseconds timeout);
    // Writes the line and CR LF; false when the peer is gone.
    bool WriteLine(const QString& line);
    bool TimedOut() const { return m_timedOut; }
    int Fd() const { return m_fd; }

private:
    int m_fd;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_timedOut = false;
};

}  // namespace Lexiwand::Core::Games
