#pragma once
// One pooled HTTP client bound to one gateway route: a network access manager on the process's
// "gateway" thread, with its proxy choice, default headers and connection limits. Requests are sent from any thread
// and the awaiting coroutine continues in its own context (ResumeContext). A client lives until
// its last request or open answer stream has ended, so retiring it never cuts a running request.
// TLS peers are always verified; extra authorities are trusted only through the options.

#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/Tasks.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace Lexiwand::Utils::Gateway {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// Where requests go: a gateway's base address, through the system proxy or directly.
struct GatewayRoute {
    QUrl BaseAddress;
    bool UseProxy = true;
    bool operator==(const GatewayRoute&) const = default;
};

struct GatewayHttpRequest {
    QByteArray Method = "GET";
    QString Path;  // appended to the route's base address ("/quota")
    HeaderList Headers;
    QByteArray Body;
};

// When an answer is handed over: after its whole body, or as soon as its headers arrived (the
// body then follows through Stream).
enum class AnswerCompletion { WholeBody, Headers };

// The body of an answer handed over at its headers. Dropping it closes the connection.
class AnswerStream {
public:
    struct State;
    explicit AnswerStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~AnswerStream();
    AnswerStream(const AnswerStream&) = delete;
    AnswerStream& operator=(const AnswerStream&) = delete;

    // The next piece of the body as it arrived, or nothing at its end. Throws the transfer's
    // failure, or OperationCanceled when `token` is cancelled while waiting.
    Platform::Task<std::optional<QByteArray>> ReadAsync(Platform::CancellationToken token);

private:
    std::shared_ptr<State> m_state;
};

struct GatewayHttpAnswer {
    int Status = 0;
    HeaderList Headers;  // names in lower case
    QByteArray Body;     // WholeBody answers
    std::shared_ptr<AnswerStream> Stream;  // Headers answers

    bool IsSuccess() const { return Status >= 200 && Status <= 299; }
    // The first value of a header (name in any case).
    std::optional<QByteArray> Header(QByteArrayView name) const;
};

struct GatewayHttpOptions {
    QList<QSslCertificate> ExtraCaCertificates;  // tests trust their loopback server here
    Platform::Duration RequestLimit = std::chrono::seconds(15);  // zero: none
    // A streamed answer that sends nothing for this long has stalled: it ends with a time-out.
    Platform::Duration StreamIdleLimit = std::chrono::seconds(15);  // zero: none
    int64_t MaxBodyBytes = 8 * 1024 * 1024;  // a whole answer, and everything one stream sends
    // Opening a new connection, TLS handshake included: past this the request fails with a
    // time-out (TaskCanceled). Zero: none.
    Platform::Duration ConnectLimit = std::chrono::seconds(5);
    // A pooled connection nothing has used for this long is closed (whole seconds, on Qt's own
    // timer). Zero: Qt's default.
    Platform::Duration PooledIdleLimit = std::chrono::minutes(6);
    // Connections are not reused past this age: later requests open new ones, and the old ones
    // close as soon as their requests have ended. Zero: no limit.
    Platform::Duration PooledLifetime = std::chrono::minutes(10);
};

class GatewayHttpClient : public std::enable_shared_from_this<GatewayHttpClient> {
public:
    // No network I/O happens here.
    static std::shared_ptr<GatewayHttpClient> Create(GatewayRoute route, HeaderList defaultHeaders,
                                                     GatewayHttpOptions options, Platform::IClock& clock);
    ~GatewayHttpClient();

    const GatewayRoute& Route() const { return m_route; }

    // Sends one request. An answer with any status is returned; a failure to get one (no
    // connection, TLS, a broken transfer) throws HttpRequestException; the whole-request limit
    // (until the headers for Headers answers) and the connect limit throw TaskCanceled; `token` throws
    // OperationCanceled. Bodies above `maxBodyBytes` (0: the options' cap) fail as InvalidData.
    Platform::Task<GatewayHttpAnswer> SendAsync(GatewayHttpRequest request, AnswerCompletion completion,
                                                Platform::CancellationToken token, int64_t maxBodyBytes = 0);

    // Whether a plain TCP connection to the route's first hop is refused by this machine
    // (EACCES/EPERM: a local firewall or policy), as opposed to failing elsewhere.
    Platform::Task<bool> IsConnectBlockedAsync();

    // Open requests and streams (for tests).
    int OpenExchanges() const;

    struct Impl;

private:
    GatewayHttpClient() = default;
    GatewayRoute m_route;
    std::shared_ptr<Impl> m_impl;
};

// The thread the gateway's network objects live on, started on first use.
QObject* GatewayThreadObject();

}  // namespace Lexiwand::Utils::Gateway
