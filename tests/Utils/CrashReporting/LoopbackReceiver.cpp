/*
 * Receives crash reports over plain HTTP and keeps them for the tests to read. The constructor
 * starts a thread and creates the server on it, then waits until the port is known. Each
 * connection's bytes are gathered until a whole request is there; it is recorded, and then the
 * next status is sent or, in silent mode, nothing. The request list, the queued statuses and the
 * silent flag are shared between that thread and the test, so they are read and written under one
 * mutex.
 */
#include "LoopbackReceiver.h"

#include "support/HttpRequestHead.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>

namespace Lexiwand::Testing {

// The body is read as lines of JSON: envelope header, item header, event. A missing or malformed
// line gives an empty object, because value() returns an empty array when the index is out of
// range.
QJsonObject ReceivedRequest::EnvelopeHeader() const { return QJsonDocument::fromJson(Body.split('\n').value(0)).object(); }
QJsonObject ReceivedRequest::ItemHeader() const { return QJsonDocument::fromJson(Body.split('\n').value(1)).object(); }
QJsonObject ReceivedRequest::Event() const { return QJsonDocument::fromJson(Body.split('\n').value(2)).object(); }

// Lives on the receiver's thread.
class ReceiverServer : public QTcpServer {
public:
    explicit ReceiverServer(LoopbackReceiver& owner) : m_owner(owner) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { OnData(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void OnData(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const Lexiwand::Testing::HttpRequestHead head = Lexiwand::Testing::HttpRequestHead::Parse(buffer.left(end));
        ReceivedRequest request;
        request.Method = head.Method;
        request.Path = head.Path;
        for (auto it = head.Headers.cbegin(); it != head.Headers.cend(); ++it) request.Headers.insert(it.key(), it.value());
        const qsizetype length = request.Headers.value("content-length").toLongLong();
        // A request may arrive in several pieces. With the blank line found at 200 and a content
        // length of 50, nothing happens until 200 + 4 + 50 = 254 bytes are there; without the
        // header the length counts as 0.
        if (buffer.size() < end + 4 + length) return;
        request.Body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        // Recorded before the answer is written, so a client that has its answer can rely on the
        // request being counted already.
        m_owner.Record(request);
        const int status = m_owner.NextStatus();
        if (status == 0) return;  // silent: the client waits until it gives up
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    LoopbackReceiver& m_owner;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

LoopbackReceiver::LoopbackReceiver() {
    m_thread.start();
    std::promise<quint16> port;
    auto* context = new QObject;
    context->moveToThread(&m_thread);
    // The call is queued to the new thread because context was moved there. The server must be
    // created on that thread to have its sockets served by its event loop. Capturing the local
    // promise by reference works because the constructor waits for it below.
    QMetaObject::invokeMethod(context, [this, &port, context] {
        auto* server = new ReceiverServer(*this);
        server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
        QObject::connect(&m_thread, &QThread::finished, context, &QObject::deleteLater);
        port.set_value(server->serverPort());
    });
    m_port = port.get_future().get();
}

LoopbackReceiver::~LoopbackReceiver() {
    m_thread.quit();
    m_thread.wait();
}

QString LoopbackReceiver::Dsn(const QString& key, int project) const {
    return QStringLiteral("http://%1@127.0.0.1:%2/%3").arg(key).arg(m_port).arg(project);
}

void LoopbackReceiver::QueueStatuses(std::initializer_list<int> statuses) {
    std::lock_guard lock(m_mutex);
    m_statuses.insert(m_statuses.end(), statuses);
}

void LoopbackReceiver::SetSilent(bool silent) {
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

std::vector<ReceivedRequest> LoopbackReceiver::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t LoopbackReceiver::Count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

int LoopbackReceiver::NextStatus() {
    std::lock_guard lock(m_mutex);
    // Silence comes before the queue, so statuses queued earlier are kept, not used up, while the
    // receiver is silent.
    if (m_silent) return 0;
    if (m_statuses.empty()) return 200;
    const int status = m_statuses.front();
    m_statuses.pop_front();
    return status;
}

void LoopbackReceiver::Record(ReceivedRequest request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

}  // namespace Lexiwand::Testing
