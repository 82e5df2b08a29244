/*
 * Serves files and scripted answers over TLS on a loopback port, and tunnels CONNECT requests
 * through a small local proxy. Each server has a Worker living on its own thread, started and
 * closed by blocking calls onto that thread; files, routes and recorded requests are shared under
 * a mutex, counters as atomics. After the TLS handshake a Connection collects a request, records
 * it, then plays a route's ScriptedAnswer or sends a ServedFile. File bodies go out in pieces
 * paced by the socket's queue or a timer, with cuts and stalls taken from the ServedFile.
 */
#include "support/LoopbackFileServer.h"

#include "support/HttpRequestHead.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace Lexiwand::Testing {

namespace {
// Relative file names in the arguments resolve inside `folder`. A program that cannot start, takes
// over 60 seconds or exits with a nonzero code ends in an exception carrying its error output.
void RunOpenssl(const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Runs fn on `object`'s thread and waits for it.
template <typename Fn>
void RunOn(QObject* object, Fn fn) {
    // The caller must be on another thread, since a blocking queued call to one's own thread
    // deadlocks, and the target thread's event loop must be running or the wait never ends.
    QMetaObject::invokeMethod(object, std::move(fn), Qt::BlockingQueuedConnection);
}
}  // namespace

// The first call creates an authority and a leaf certificate signed by it; later calls return the
// same object. Threads that arrive during the first call wait for it, as for any static local, and
// if it throws, the next call tries again.
const TestCertificates& TestCertificates::Get() {
    static const TestCertificates certificates = [] {
        // Static, because AuthorityFile keeps pointing into this folder after the lambda has
        // returned.
        static QTemporaryDir folder;
        const QString dir = folder.path();
        // Shared by both key requests. -nodes leaves the keys unencrypted, so QSslKey can read the
        // leaf key without a passphrase.
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // -x509 yields a self-signed certificate at once. It has to come first because its key
        // signs the leaf below.
        RunOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                   QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Lexiwand Test Authority")},
                   dir);
        // Without -x509 this makes just a key and a signing request; the x509 step below turns the
        // request into a certificate.
        RunOpenssl(QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("leaf.key"), QStringLiteral("-out"),
                                   QStringLiteral("leaf.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                   dir);
        QFile extensions(dir + QStringLiteral("/leaf.ext"));
        extensions.open(QIODevice::WriteOnly);
        extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        extensions.close();
        RunOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("leaf.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("leaf.pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("leaf.ext")},
                   dir);
        TestCertificates made;
        made.Authority = QSslCertificate(ReadAll(dir + QStringLiteral("/ca.pem")));
        made.Leaf = QSslCertificate(ReadAll(dir + QStringLiteral("/leaf.pem")));
        made.LeafKey = QSslKey(ReadAll(dir + QStringLiteral("/leaf.key")), QSsl::Ec);
        made.AuthorityFile = dir + QStringLiteral("/ca.pem");
        // The Qt constructors report unreadable PEM data as null objects rather than by throwing,
        // so it is caught here and not in a later handshake.
        if (made.Authority.isNull() || made.Leaf.isNull() || made.LeafKey.isNull())
            throw std::runtime_error("test certificates could not be loaded");
        return made;
    }();
    return certificates;
}

// LocalPath takes precedence over Data. The file's size is looked up on each call, and a missing
// file counts as 0 bytes.
int64_t ServedFile::Size() const { return LocalPath.isEmpty() ? Data.size() : QFileInfo(LocalPath).size(); }

// ---- file server -------------------------------------------------------------------------------

namespace {
// One client connection after its handshake. It owns its socket and deletes itself when the socket
// disconnects. A finished scripted answer can be followed by another request on the same
// connection, while a file answer accepts no further one. The two counters are references into the
// server's Worker, which must therefore outlive this object.
class Connection : public QObject {
public:
    using Lookup = std::function<std::optional<ServedFile>(const QByteArray&)>;
    using Record = std::function<void(RecordedRequest)>;
    using FindRoute = std::function<RouteHandler(const QByteArray&)>;

    Connection(QSslSocket* socket, Lookup lookup, Record record, std::atomic<int64_t>& sent, FindRoute routes,
               std::atomic<int>& open)
        : m_socket(socket), m_lookup(std::move(lookup)), m_record(std::move(record)), m_sent(sent),
          m_routes(std::move(routes)), m_open(open) {
        ++m_open;
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, &Connection::OnRead);
        // Queued: writing from inside the socket's own bytesWritten re-enters its TLS transmit.
        connect(socket, &QIODevice::bytesWritten, this, &Connection::Pump, Qt::QueuedConnection);
        // deleteLater, not delete: the signal comes from the socket, a child that must not be
        // destroyed while it is still emitting.
        connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
        // Request bytes may have arrived before readyRead was connected, and no further signal
        // would announce them.
        OnRead();
    }
    ~Connection() override { --m_open; }

private:
    // Gathers bytes until the headers and the announced body are complete; a partial request stays
    // in m_request until more arrives.
    void OnRead() {
        // Once a file answer, a stall or an unfinished answer has begun, further input is read and
        // dropped.
        if (m_responding) {
            m_socket->readAll();
            return;
        }
        m_request += m_socket->readAll();
        const qsizetype end = m_request.indexOf("\r\n\r\n");
        if (end < 0) return;
        const HttpRequestHead head = HttpRequestHead::Parse(m_request.left(end));
        const qsizetype length = head.Headers.value("content-length").toLongLong();
        // With the blank line found at 40 and a Content-Length of 5, 49 bytes are needed: 40 of
        // head, 4 for the line ends, 5 of body. A missing header counts as length 0.
        if (m_request.size() < end + 4 + length) return;
        RecordedRequest request{head.Method, head.Path, head.Headers, m_request.mid(end + 4, length)};
        // Removes this request alone; bytes of a following one stay in m_request for a later
        // OnRead().
        m_request.remove(0, end + 4 + length);
        // Recorded before the answer is chosen, so requests that end in a stall or a 404 show up
        // in Requests() too.
        m_record(request);
        const QByteArray path = request.Path.left(request.Path.indexOf('?') < 0 ? request.Path.size() : request.Path.indexOf('?'));
        // A route wins over a file served at the same path. The handler runs on the server's
        // thread, after the lookup has released the mutex, so it may itself call Serve() or
        // Route().
        if (RouteHandler handler = m_routes(path)) {
            Script(handler(request));
            return;
        }
        m_responding = true;
        Respond(request);
    }

    // A scripted answer; afterwards the next request on this connection is read.
    void Script(const ScriptedAnswer& answer) {
        // Nothing is written and the socket stays open, so the client waits for a status line that
        // does not come.
        if (answer.Stall) {
            m_responding = true;
            return;
        }
        QList<std::pair<QByteArray, QByteArray>> headers = answer.Headers;
        QByteArray body;
        for (const QByteArray& piece : answer.Pieces) body += piece;
        // An unfinished answer must be chunked: a Content-Length equal to the pieces' total would
        // make it look complete, whereas a missing final chunk keeps the client waiting.
        if (answer.Chunked || answer.Unfinished)
            headers.emplaceBack(QByteArray("Transfer-Encoding"), "chunked");
        else
            headers.emplaceBack(QByteArray("Content-Length"), QByteArray::number(body.size()));
        if (answer.Close) headers.emplaceBack(QByteArray("Connection"), "close");
        SendHead(QByteArray::number(answer.Status) + " Scripted", headers);
        const bool chunked = answer.Chunked || answer.Unfinished;
        // A shared copy, because the pieces are consumed across timer callbacks that run after
        // Script() has returned.
        auto pieces = std::make_shared<QList<QByteArray>>(answer.Pieces);
        auto finish = [this, answer, chunked] {
            if (chunked && !answer.Unfinished) m_socket->write("0\r\n\r\n");
            // With m_responding alone, the next Pump() would take the empty m_file, position 0 of
            // size 0, as fully sent and close the connection.
            if (answer.Unfinished) m_responding = m_holdingOpen = true;
            if (answer.Close) Close();
        };
        // The function captures the pointer that holds it, which keeps it alive while a timer
        // waits for the next piece.
        auto send = std::make_shared<std::function<void()>>();
        *send = [this, pieces, chunked, answer, finish, send] {
            while (!pieces->isEmpty()) {
                const QByteArray piece = pieces->takeFirst();
                // Chunk sizes are hexadecimal: a piece of 26 bytes is preceded by "1a".
                m_socket->write(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece);
                m_socket->flush();
                // No pause follows the last piece. The timer is bound to this object, so it does
                // not fire after the connection is gone.
                if (answer.PauseMs > 0 && !pieces->isEmpty()) {
                    QTimer::singleShot(answer.PauseMs, this, [send] { (*send)(); });
                    return;
                }
            }
            finish();
            *send = nullptr;  // ends the self-reference
            if (!answer.Unfinished && !answer.Close && !m_request.isEmpty()) OnRead();
        };
        (*send)();
    }

    // Checks in order for an unknown path, a forced status and a range past the end, each answered
    // by a head without a body and a close. Otherwise it sends the head and leaves the body to
    // Pump() or to the trickle timer.
    void Respond(const RecordedRequest& request) {
        const std::optional<ServedFile> found = m_lookup(request.Path);
        if (!found) {
            SendHead("404 Not Found", {{"Content-Length", "0"}});
            Close();
            return;
        }
        m_file = *found;
        const int64_t size = m_file.Size();
        if (m_file.ForceStatus != 0) {
            QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Length", "0"}};
            // The total reported here is ForceLength, whatever the real size, so a test can
            // present a file whose length has changed.
            if (m_file.ForceStatus == 416) headers.emplaceBack(QByteArray("Content-Range"), "bytes */" + QByteArray::number(m_file.ForceLength));
            SendHead(QByteArray::number(m_file.ForceStatus) + " Forced", headers);
            Close();
            return;
        }
        int64_t offset = 0;
        bool ranged = false;
        const QByteArray range = request.Headers.value("range");
        if (range.startsWith("bytes=") && !m_file.IgnoreRange) {
            // For "bytes=100-" the dash is at 9, so three characters are taken and the offset is
            // 100. The end of the range is not read; the answer runs to the last byte.
            offset = range.mid(6, range.indexOf('-') - 6).toLongLong();
            const QByteArray ifRange = request.Headers.value("if-range");
            // The range counts when there is no If-Range, when IgnoreIfRange is set, or when the
            // value equals the strong ETag or the Last-Modified text. A weak ETag, starting with
            // W/, does not match even itself. Otherwise the offset returns to 0 and the whole file
            // goes out with status 200.
            const bool current = ifRange.isEmpty() || m_file.IgnoreIfRange || (!m_file.ETag.isEmpty() && ifRange == m_file.ETag && !m_file.ETag.startsWith("W/")) ||
                                 (!m_file.LastModified.isEmpty() && ifRange == m_file.LastModified);
            ranged = current;
            if (!current) offset = 0;
        }
        // For a file of 100 bytes, offset 99 still yields one byte while 100 gives a 416. An empty
        // file answers any accepted range this way.
        if (ranged && offset >= size) {
            SendHead("416 Range Not Satisfiable", {{"Content-Range", "bytes */" + QByteArray::number(size)}, {"Content-Length", "0"}});
            Close();
            return;
        }
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!m_file.ETag.isEmpty()) headers.emplaceBack(QByteArray("ETag"), m_file.ETag);
        if (!m_file.LastModified.isEmpty()) headers.emplaceBack(QByteArray("Last-Modified"), m_file.LastModified);
        m_position = m_start = offset;
        if (ranged) {
            // The shift alters the header alone: with offset 100 and StartShift 5 the client is
            // told 105 but receives the bytes from 100 on.
            const int64_t start = offset + m_file.StartShift;
            headers.emplaceBack(QByteArray("Content-Range"), "bytes " + QByteArray::number(start) + "-" + QByteArray::number(size - 1) + "/" +
                                                 QByteArray::number(size));
        }
        // Chunked takes precedence over NoLength. With NoLength alone neither header is sent, and
        // the client can tell the end of the body just by the connection closing.
        if (m_file.Chunked) {
            headers.emplaceBack(QByteArray("Transfer-Encoding"), "chunked");
        } else if (!m_file.NoLength) {
            headers.emplaceBack(QByteArray("Content-Length"), QByteArray::number(size - offset));
        }
        headers.emplaceBack(QByteArray("Connection"), "close");
        SendHead(ranged ? "206 Partial Content" : "200 OK", headers);
        if (!m_file.LocalPath.isEmpty()) {
            m_source.setFileName(m_file.LocalPath);
            m_source.open(QIODevice::ReadOnly);
        }
        if (m_file.TrickleBytesPerSecond > 0) {
            auto* timer = new QTimer(this);
            // Ten ticks a second each send a tenth of the rate: 5000 gives 500 bytes every 100 ms.
            // The minimum of 1 keeps rates below 10 moving, at 10 bytes a second.
            connect(timer, &QTimer::timeout, this, [this] { SendBody(std::max<int64_t>(1, m_file.TrickleBytesPerSecond / 10)); });
            timer->start(100);
            return;
        }
        Pump();
    }

    // Adds no headers of its own, so the caller must supply the length or encoding that matches
    // the body it sends.
    void SendHead(const QByteArray& status, const QList<std::pair<QByteArray, QByteArray>>& headers) {
        QByteArray head = "HTTP/1.1 " + status + "\r\n";
        for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
        m_socket->write(head + "\r\n");
    }

    // Fills the socket's queue at the start of a file answer and again whenever bytes have been
    // written, so a large file is never queued whole.
    void Pump() {
        // A scripted answer left unfinished has no file behind it: the connection just stays open.
        if (!m_responding || m_holdingOpen || m_done || m_file.TrickleBytesPerSecond > 0) return;
        // The limit is tested before each piece, so the queue can pass 1 MiB by less than one
        // piece of 256 KiB, plus chunk framing.
        while (!m_done && m_socket->bytesToWrite() < 1024 * 1024) {
            if (!SendBody(256 * 1024)) return;
        }
    }

    // Sends up to `limit` bytes of the body; false once nothing more will be sent now.
    bool SendBody(int64_t limit) {
        if (m_done) return false;
        const int64_t size = m_file.Size();
        // The rules below can only pull the end closer. At position 200 of 1000 with a limit of
        // 500 it starts at 700, and a CutAt of 600 brings it to 600.
        int64_t end = std::min(size, m_position + limit);
        // CutAt is a position in the file and applies just to answers that began before it, so a
        // client resuming from there gets the rest. CutAfterBytes counts from m_start, so it cuts
        // resumed answers as well.
        if (m_file.CutAt >= 0 && m_start < m_file.CutAt) end = std::min(end, m_file.CutAt);
        if (m_file.CutAfterBytes > 0) end = std::min(end, m_start + m_file.CutAfterBytes);
        if (m_file.StallAt >= 0) end = std::min(end, m_file.StallAt);
        if (end > m_position) {
            QByteArray piece;
            if (m_file.LocalPath.isEmpty()) {
                piece = m_file.Data.mid(m_position, end - m_position);
            } else {
                m_source.seek(m_position);
                piece = m_source.read(end - m_position);
            }
            if (m_file.Chunked) piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            m_socket->write(piece);
            // Counts file bytes as they are queued, without chunk framing.
            m_sent += end - m_position;
            m_position = end;
        }
        // CutAfterBytes needs bytes left over: an answer that reaches the end of the file within
        // its allowance counts as complete and takes the normal ending below.
        const bool cut = (m_file.CutAt >= 0 && m_start < m_file.CutAt && m_position >= m_file.CutAt) ||
                         (m_file.CutAfterBytes > 0 && m_position < size && m_position >= m_start + m_file.CutAfterBytes);
        if (cut) {
            // A clean close: the client gets every byte sent, then an early end of the body.
            Close();
            return false;
        }
        // The socket stays open with nothing more to send, so the client sees silence rather than
        // an end.
        if (m_file.StallAt >= 0 && m_position >= m_file.StallAt) return false;
        // An empty file gets here on the first call, so its body is empty or, when chunked, the
        // final chunk alone.
        if (m_position >= size) {
            if (m_file.Chunked) m_socket->write("0\r\n\r\n");
            Close();
            return false;
        }
        return true;
    }

    // disconnectFromHost() still sends what is queued before it closes. m_done keeps Pump() and
    // the trickle timer from adding to it meanwhile.
    void Close() {
        m_done = true;
        m_socket->disconnectFromHost();
    }

    QSslSocket* m_socket;
    Lookup m_lookup;
    Record m_record;
    std::atomic<int64_t>& m_sent;
    FindRoute m_routes;
    std::atomic<int>& m_open;
    QByteArray m_request;
    // Never reset: once set, the connection reads no further request.
    bool m_responding = false;
    bool m_holdingOpen = false;
    bool m_done = false;
    ServedFile m_file;
    QFile m_source;
    // Position in the file of the next byte to send. m_start stays where this answer began, which
    // the cut rules measure from.
    int64_t m_position = 0;
    int64_t m_start = 0;
};
}  // namespace

// Accepts TCP connections and starts TLS on each itself (QSslServer's handshake timer outlives
// sockets it handed out in Qt 6.4).
class TlsServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    // Called without a check, so it must be set before the server listens, as must `tls`.
    std::function<void(QSslSocket*)> onEncrypted;
    QSslConfiguration tls;

protected:
    // The socket belongs to this server during the handshake and is passed to onEncrypted once
    // that succeeds.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(tls);
        connect(socket, &QSslSocket::encrypted, this, [this, socket] { onEncrypted(socket); });
        connect(socket, &QAbstractSocket::disconnected, socket, [socket] {
            // A socket lost before its handshake ends has no Connection to delete it, so it is
            // released here; an encrypted one goes with its Connection.
            if (!socket->isEncrypted()) socket->deleteLater();
        });
        socket->startServerEncryption();
    }
};

// The state of the server, living on its thread. The mutex guards files, routes and requests,
// which the public methods touch from other threads; the atomics are read without it.
struct LoopbackFileServer::Worker : QObject {
    // A child of the worker, so moveToThread() takes it along.
    TlsServer server{this};
    mutable std::mutex mutex;
    QHash<QByteArray, ServedFile> files;
    QHash<QByteArray, RouteHandler> routes;
    QList<RecordedRequest> requests;
    std::atomic<int64_t> bodyBytes{0};
    // Completed handshakes, a number that never falls, while `open` follows the Connection objects
    // now alive.
    std::atomic<int> connections{0};
    std::atomic<int> open{0};

    // Must run on the worker's thread, because the listening socket delivers its events to the
    // thread that opened it.
    void Start() {
        const TestCertificates& certificates = TestCertificates::Get();
        server.tls = QSslConfiguration::defaultConfiguration();
        server.tls.setLocalCertificate(certificates.Leaf);
        server.tls.setPrivateKey(certificates.LeafKey);
        // The server asks clients for no certificate; checking the server's certificate is the
        // client's part.
        server.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.onEncrypted = [this](QSslSocket* socket) {
            socket->setParent(nullptr);
            ++connections;
            new Connection(
                socket,
                [this](const QByteArray& path) -> std::optional<ServedFile> {
                    std::lock_guard lock(mutex);
                    auto it = files.find(path);
                    if (it == files.end()) return std::nullopt;
                    // Returns a copy, so a later Serve() for the same path does not change an
                    // answer already under way.
                    return *it;
                },
                [this](RecordedRequest request) {
                    std::lock_guard lock(mutex);
                    requests.append(std::move(request));
                },
                bodyBytes,
                [this](const QByteArray& path) {
                    std::lock_guard lock(mutex);
                    return routes.value(path);
                },
                open);
        };
        if (!server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("loopback server cannot listen");
    }
};

LoopbackFileServer::LoopbackFileServer() : m_thread(std::make_unique<QThread>()) {
    // Load the TLS backend here, once, before a second thread can race its lazy start.
    if (!QSslSocket::supportsSsl()) throw std::runtime_error("no TLS backend");
    m_thread->setObjectName(QStringLiteral("loopback-server"));
    // Has no parent, since Qt refuses to move an object with a parent to another thread. The
    // destructor deletes it.
    m_worker = new Worker;
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // Made on the calling thread, so that Start() finds the certificates ready and openssl does
    // not run on the server's thread.
    TestCertificates::Get();
    // Blocks until the server listens, so BaseUrl() has its port as soon as construction ends.
    RunOn(m_worker, [this] { m_worker->Start(); });
}

// The order matters: the listener closes on its own thread, then the event loop ends, and the
// worker is deleted once no thread can be running its code.
LoopbackFileServer::~LoopbackFileServer() {
    RunOn(m_worker, [this] { m_worker->server.close(); });
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

QUrl LoopbackFileServer::BaseUrl() const {
    return QUrl(QStringLiteral("https://localhost:%1").arg(m_worker->server.serverPort()));
}

// Replaces an earlier file at this path from the next request on. The path is compared with the
// query string included, so "/a?b=1" and "/a" are different files.
void LoopbackFileServer::Serve(const QByteArray& path, ServedFile file) {
    std::lock_guard lock(m_worker->mutex);
    m_worker->files.insert(path, std::move(file));
}

// Routes are looked up with the query cut off: "/a" also answers "/a?b=1", and a path registered
// with a question mark is never found.
void LoopbackFileServer::Route(const QByteArray& path, RouteHandler handler) {
    std::lock_guard lock(m_worker->mutex);
    m_worker->routes.insert(path, std::move(handler));
}

int LoopbackFileServer::ConnectionCount() const { return m_worker->connections.load(); }

int LoopbackFileServer::OpenConnections() const { return m_worker->open.load(); }

// Returns a copy taken under the lock, which later requests do not change.
QList<RecordedRequest> LoopbackFileServer::Requests() const {
    std::lock_guard lock(m_worker->mutex);
    return m_worker->requests;
}

int LoopbackFileServer::RequestCount() const { return static_cast<int>(Requests().size()); }

// Covers the bodies of served files; headers and scripted answers are not counted.
int64_t LoopbackFileServer::BodyBytesSent() const { return m_worker->bodyBytes.load(); }

// ---- CONNECT proxy -----------------------------------------------------------------------------

struct ConnectProxy::Worker : QObject {
    QTcpServer server{this};
    // Raised when the target accepts, so refused requests and failed connections are not counted.
    std::atomic<int> tunnels{0};

    void Start() {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) Accept(client);
        });
        if (!server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("proxy cannot listen");
    }

    // Wires up one client through callbacks that share a buffer and an upstream socket. The buffer
    // collects the CONNECT head; once upstream is connected, bytes are copied unchanged both ways.
    // The client owns the upstream socket as its child, and the buffer is freed when the client
    // disconnects.
    void Accept(QTcpSocket* client) {
        auto* buffer = new QByteArray;
        auto* upstream = new QTcpSocket(client);
        connect(client, &QAbstractSocket::disconnected, client, [client, buffer] {
            delete buffer;
            client->deleteLater();
        });
        connect(client, &QIODevice::readyRead, client, [this, client, upstream, buffer] {
            if (upstream->state() == QAbstractSocket::ConnectedState) {
                upstream->write(client->readAll());
                return;
            }
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // Past the unconnected state a connection attempt has already begun, and going on
            // would attach the handlers below a second time.
            if (end < 0 || upstream->state() != QAbstractSocket::UnconnectedState) return;
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            if (first.value(0) != "CONNECT") {
                client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            const QByteArray target = first.value(1);
            // In "localhost:8443" the last colon is at 9, which leaves the host before it and port
            // 8443 after it.
            const qsizetype colon = target.lastIndexOf(':');
            // Bytes behind the head already belong to the tunnel and are held until the target is
            // connected.
            const QByteArray rest = buffer->mid(end + 4);
            connect(upstream, &QAbstractSocket::connected, client, [this, client, upstream, rest] {
                ++tunnels;
                // Sent after the target has accepted, so the client does not start its TLS
                // handshake before there is a peer to answer it.
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!rest.isEmpty()) upstream->write(rest);
            });
            connect(upstream, &QIODevice::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QAbstractSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            // A target that cannot be reached shows up as a closed connection, without an HTTP
            // status.
            connect(upstream, &QAbstractSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
            connect(client, &QAbstractSocket::disconnected, upstream, [upstream] { upstream->abort(); });
            upstream->connectToHost(QString::fromLatin1(target.left(colon)), target.mid(colon + 1).toUShort());
        });
    }
};

// Same pattern as the file server: the worker listens on its own thread before the constructor
// returns, so Url() has its port.
ConnectProxy::ConnectProxy() : m_thread(std::make_unique<QThread>()) {
    m_thread->setObjectName(QStringLiteral("connect-proxy"));
    m_worker = new Worker;
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    RunOn(m_worker, [this] { m_worker->Start(); });
}

// Close on the worker's thread, end the thread, then delete, for the same reason as in the file
// server.
ConnectProxy::~ConnectProxy() {
    RunOn(m_worker, [this] { m_worker->server.close(); });
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

// The proxy itself speaks plain HTTP; the TLS of a tunnelled connection passes through it unread.
QUrl ConnectProxy::Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_worker->server.serverPort())); }

int ConnectProxy::Tunnels() const { return m_worker->tunnels.load(); }

}  // namespace Lexiwand::Testing
