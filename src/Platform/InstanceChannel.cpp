/*
 * Passes an activation number from a newly started process to the one already listening, over a
 * Unix socket. The caller's Redirect connects, checks the server's user id, sends one line and
 * blocks for the answer. On the other side, Listen opens the socket, OnNewConnection drops peers
 * whose user id is not listed, and OnReadyRead parses the line, answers and then runs the handler.
 * Both sides share the prefix and answer constants, so these must match between the two processes.
 */
#include "Platform/InstanceChannel.h"

#include "Platform/Exceptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Platform {

namespace {
constexpr auto kRequestWindow = std::chrono::milliseconds(2000);
const QByteArray kRequestPrefix = "activate ";
const QByteArray kAnswer = "ok\n";

// PeerUid's -1 must be ruled out first: cast to uid_t it would become the highest id and could
// match an entry.
bool Contains(const std::vector<uid_t>& uids, long uid) {
    return uid >= 0 && std::find(uids.begin(), uids.end(), static_cast<uid_t>(uid)) != uids.end();
}

// "activate <kind>" → kind; -1 for anything else.
int ParseRequest(const QByteArray& line) {
    if (!line.startsWith(kRequestPrefix)) return -1;
    bool ok = false;
    // "activate 3" leaves "3" after the prefix and gives 3; "activate -2", "activate x" and a
    // number beyond int all give -1.
    const int kind = line.mid(kRequestPrefix.size()).trimmed().toInt(&ok);
    return ok && kind >= 0 ? kind : -1;
}
}  // namespace

InstanceChannel::InstanceChannel(QString folder, std::vector<uid_t> allowedPeers, ActivationHandler onActivated,
                                 QObject* parent)
    : QObject(parent),
      m_folder(std::move(folder)),
      m_allowedPeers(std::move(allowedPeers)),
      m_onActivated(std::move(onActivated)),
      m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::OnNewConnection);
}

InstanceChannel::~InstanceChannel() {
    m_server->close();
}

QString InstanceChannel::SocketPath() const {
    return m_folder + QLatin1Char('/') + QLatin1String(kName);
}

void InstanceChannel::Listen() {
    const QString path = SocketPath();
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        throw IoError(QStringLiteral("Cannot listen on %1: %2").arg(path, m_server->errorString()));
    // The first allowed peer is taken as the folder's owner; gid -1 leaves the group unchanged.
    const QByteArray native = QFile::encodeName(path);
    ::chmod(native.constData(), 0600);
    // Root serving another user's folder: that user's later starts must reach it.
    if (::geteuid() == 0 && !m_allowedPeers.empty() && m_allowedPeers.front() != 0 &&
        ::chown(native.constData(), m_allowedPeers.front(), static_cast<gid_t>(-1)) != 0)
        throw IoError(QStringLiteral("Cannot hand %1 to user %2.").arg(path).arg(m_allowedPeers.front()));
}

void InstanceChannel::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!Contains(m_allowedPeers, PeerUid(socket->socketDescriptor()))) {
            socket->abort();
            // disconnected is not wired to deleteLater yet, so the rejected socket must be
            // scheduled for deletion here.
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // A peer that never finishes its line must not keep a socket open for ever.
        QTimer::singleShot(kRequestWindow, socket, [socket] { socket->abort(); });
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are handled now.
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void InstanceChannel::OnReadyRead(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // An unfinished line stays buffered for the next readyRead, unless 64 bytes have come
        // without a newline.
        if (socket->bytesAvailable() >= kMaxLine) socket->abort();
        return;
    }
    const int kind = ParseRequest(socket->readLine(kMaxLine));
    if (kind < 0) {
        socket->abort();
        return;
    }
    // The answer goes out before the handler runs, so a slow handler does not use up the caller's
    // reply window.
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    if (m_onActivated) m_onActivated(kind);
}

InstanceChannel::RedirectOutcome InstanceChannel::Redirect(const QString& folder, int kind,
                                                           const RedirectOptions& options, QString* failure) {
    const auto fail = [failure](const QString& why) {
        if (failure) *failure = why;
        return RedirectOutcome::Failed;
    };
    const QString path = folder + QLatin1Char('/') + QLatin1String(kName);
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // With nobody listening an attempt fails at once, so the loop pauses 50 ms and retries
        // until connectWindow is over. Even a zero window gets one attempt.
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(options.connectWindow.count()))) break;
        socket.abort();
        if (clock.elapsed() >= options.connectWindow.count()) {
            if (failure) *failure = QStringLiteral("Nobody listens on %1.").arg(path);
            return RedirectOutcome::NoInstance;
        }
        QThread::msleep(50);
    }
    std::vector<uid_t> trusted = options.trustedServers;
    if (trusted.empty()) trusted = {::geteuid(), 0};
    // The check comes before the write, so a foreign server never receives the request. An
    // unreadable id is -1 and counts as untrusted.
    const long serverUid = PeerUid(socket.socketDescriptor());
    if (!Contains(trusted, serverUid))
        return fail(QStringLiteral("%1 belongs to user %2, not to this user.").arg(path).arg(serverUid));

    socket.write(kRequestPrefix + QByteArray::number(kind) + '\n');
    const int replyMs = static_cast<int>(options.replyWindow.count());
    if (!socket.waitForBytesWritten(replyMs)) return fail(QStringLiteral("The running instance took no request."));
    QElapsedTimer replyClock;
    replyClock.start();
    while (!socket.canReadLine() && socket.bytesAvailable() < kMaxLine) {
        // Partial replies share one deadline: with 5000 ms and a first fragment after 3000 ms, the
        // next wait lasts at most 2000 ms.
        const qint64 left = replyMs - replyClock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left)))
            return fail(QStringLiteral("The running instance did not answer within %1 ms.").arg(replyMs));
    }
    if (socket.readLine(kMaxLine) != kAnswer) return fail(QStringLiteral("The running instance refused the activation."));
    return RedirectOutcome::Delivered;
}

long InstanceChannel::PeerUid(qintptr socketDescriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 ||
        ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

}  // namespace Lexiwand::Platform
