#pragma once
// A file server on loopback HTTPS for download tests, run on a thread of its own: byte ranges with
// If-Range, 206/200/416, and misbehaviour on request (ignore the range, start at a wrong offset, stall,
// trickle, cut the connection at byte N, no length, chunked), and scripted routes with request bodies
// and kept-alive connections (the gateway tests' stand-in for the vendor's gateway). Also a CONNECT proxy that counts its
// tunnels, and a test certificate authority made with Debian's openssl.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace Lexiwand::Testing {

// A CA and a leaf for "localhost"/127.0.0.1 signed by it, made once per process.
struct TestCertificates {
    QSslCertificate Authority;
    QSslCertificate Leaf;
    QSslKey LeafKey;
    QString AuthorityFile;  // PEM, for curl --cacert
    static const TestCertificates& Get();
};

struct ServedFile {
    QByteArray Data;          // the body, or
    QString LocalPath;        // a file on disk (large files)
    QByteArray ETag;          // sent as is (include the quotes; "W/…" for a weak tag); empty: none
    QByteArray LastModified;  // sent as is; empty: none

    // Misbehaviour.
    bool IgnoreRange = false;       // answer 200 with the whole file
    bool IgnoreIfRange = false;     // answer a range with 206 whatever If-Range names
    int64_t StartShift = 0;         // a 206 whose range starts this far from the asked offset
    int64_t CutAt = -1;             // close the connection once a transfer that began before this offset reaches it
    int64_t CutAfterBytes = 0;      // close every connection after it sent this many body bytes
    int64_t StallAt = -1;           // stop sending (connection kept open) at this file offset
    int64_t TrickleBytesPerSecond = 0;
    bool NoLength = false;          // no Content-Length: the body ends when the connection closes
    bool Chunked = false;           // chunked transfer coding
    int ForceStatus = 0;            // answer this status with an empty body (416 gets bytes */ForceLength)
    int64_t ForceLength = -1;

    int64_t Size() const;
};

struct RecordedRequest {
    QByteArray Method;
    QByteArray Path;
    QHash<QByteArray, QByteArray> Headers;  // lower-case names
    QByteArray Body;                        // as Content-Length announced it
};

// A scripted answer of a route: the connection stays open for the next request unless asked.
struct ScriptedAnswer {
    int Status = 200;
    QList<std::pair<QByteArray, QByteArray>> Headers;
    QList<QByteArray> Pieces;  // the body, each piece written separately
    int PauseMs = 0;           // between pieces
    bool Chunked = false;      // chunked transfer coding instead of Content-Length
    bool Close = false;        // close the connection after the answer
    bool Stall = false;        // send nothing at all (the connection stays open)
    bool Unfinished = false;   // send the head and the pieces, then keep the body open
};
using RouteHandler = std::function<ScriptedAnswer(const RecordedRequest&)>;

class LoopbackFileServer {
public:
    LoopbackFileServer();
    ~LoopbackFileServer();

    // https://localhost:<port>
    QUrl BaseUrl() const;
    void Serve(const QByteArray& path, ServedFile file);
    // Answers requests of `path` (without query) through `handler`, on the server's thread.
    void Route(const QByteArray& path, RouteHandler handler);
    // TLS connections accepted so far, and those still open.
    int ConnectionCount() const;
    int OpenConnections() const;
    QList<RecordedRequest> Requests() const;
    int RequestCount() const;
    // Body bytes written to all connections so far.
    int64_t BodyBytesSent() const;

    struct Worker;

private:
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
};

// An HTTP proxy that only tunnels (CONNECT) and counts the tunnels it opened.
class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    QUrl Url() const;  // http://127.0.0.1:<port>
    int Tunnels() const;

    struct Worker;

private:
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
};

}  // namespace Lexiwand::Testing
