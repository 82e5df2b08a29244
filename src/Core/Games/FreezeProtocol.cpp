/*
 * Builds and checks the names of the freeze sockets and carries text lines over a connected
 * socket. ReadLine collects bytes in m_buffer across calls, so whatever follows a line end is kept
 * for the next call. WriteLine adds CR LF and sends until all bytes are out. LineSocket borrows
 * its descriptor and leaves closing it to the owner.
 */
#include "Core/Games/FreezeProtocol.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Lexiwand::Core::Games {

QString FreezeProtocol::NewIdentifier() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString text;
    // Padding to eight digits keeps the length fixed: the word 0x1F becomes "0000001f", and four
    // words give the 32 digits IsIdentifier demands.
    for (quint32 word : words) text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return text.toUpper();
}

// Lower-case digits are refused, matching the upper-case output of NewIdentifier.
bool FreezeProtocol::IsIdentifier(const QString& identifier) {
    if (identifier.size() != 32) return false;
    for (QChar c : identifier)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

QString FreezeProtocol::SocketPath(const QString& folder, const QString& identifier) {
    return folder + QLatin1Char('/') + QLatin1String(kSocketPrefix) + identifier;
}

std::optional<QString> LineSocket::ReadLine(std::chrono::milliseconds timeout) {
    m_timedOut = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The mark is looked for once, when three bytes are there. A shorter first line sets
        // m_started below, so later data isn't searched for it.
        if (!m_started && m_buffer.size() >= 3) {
            if (m_buffer.startsWith("\xEF\xBB\xBF")) m_buffer.remove(0, 3);
            m_started = true;
        }
        const qsizetype end = [&] {
            for (qsizetype i = 0; i < m_buffer.size(); ++i)
                if (m_buffer[i] == '\n' || m_buffer[i] == '\r') return i;
            return qsizetype(-1);
        }();
        // A CR at the very end may be followed by its LF: wait for one more byte unless none comes.
        if (end >= 0 && !(m_buffer[end] == '\r' && end + 1 == m_buffer.size())) {
            QString line = QString::fromUtf8(m_buffer.left(end));
            // "S 12\r\nR 7" yields "S 12" and leaves "R 7" in the buffer; skipping the LF keeps it
            // from being read as an empty line.
            qsizetype skip = end + 1;
            if (m_buffer[end] == '\r' && skip < m_buffer.size() && m_buffer[skip] == '\n') ++skip;
            m_buffer.remove(0, skip);
            m_started = true;
            return line;
        }
        // TimedOut() stays false here, so callers treat an overlong line like a lost connection.
        if (m_buffer.size() > 64 * 1024) return std::nullopt;  // no request is that long
        const qint64 left = timeout.count() - clock.elapsed();
        if (left <= 0) {
            m_timedOut = true;
            return std::nullopt;
        }
        pollfd waiting{m_fd, POLLIN, 0};
        // Waiting in slices of at most a second keeps the value within int: a year is
        // 31,536,000,000 ms. The loop then works out the time left again.
        const int ready = ::poll(&waiting, 1, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready <= 0) continue;
        char chunk[512];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The stream ended: a last line without its end still counts, a lone CR ends one.
            if (end >= 0 || (!m_buffer.isEmpty())) {
                const qsizetype cut = end >= 0 ? end : m_buffer.size();
                QString line = QString::fromUtf8(m_buffer.left(cut));
                m_buffer.clear();
                return line;
            }
            return std::nullopt;
        }
        m_buffer.append(chunk, n);
    }
}

bool LineSocket::WriteLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    qsizetype at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A partial send continues from `at`.
        const ssize_t n = ::send(m_fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

}  // namespace Lexiwand::Core::Games
