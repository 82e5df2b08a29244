#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 standing in for the crash-report service. It runs on a
// thread of its own, so a test may block its main thread (Flush, a fatal report) while it answers.

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QThread>
#include <deque>
#include <mutex>
#include <vector>

namespace Lexiwand::Testing {

struct ReceivedRequest {
    QByteArray Method;
    QByteArray Path;
    QMap<QByteArray, QByteArray> Headers;  // lower-case names
    QByteArray Body;
    // The envelope's three parts.
    QJsonObject EnvelopeHeader() const;
    QJsonObject ItemHeader() const;
    QJsonObject Event() const;
};

class LoopbackReceiver {
public:
    LoopbackReceiver();
    ~LoopbackReceiver();

    quint16 Port() const { return m_port; }
    // "http://<key>@127.0.0.1:<port>/<project>".
    QString Dsn(const QString& key = QStringLiteral("publickey"), int project = 42) const;
    // Statuses for the next requests, in order; 200 once they are used up.
    void QueueStatuses(std::initializer_list<int> statuses);
    // Accept requests but never answer them.
    void SetSilent(bool silent);

    std::vector<ReceivedRequest> Requests() const;
    size_t Count() const;

private:
    friend class ReceiverServer;
    int NextStatus();
    void Record(ReceivedRequest request);

    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::deque<int> m_statuses;
    bool m_silent = false;
    QThread m_thread;
    quint16 m_port = 0;
};

}  // namespace Lexiwand::Testing
