// The gateway's pooled HTTP client: how long it waits for a connection, and how long it keeps one.

#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/GatewayHttpClient.h"
#include "support/LoopbackFileServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;
using namespace std::chrono_literals;
using Testing::RecordedRequest;
using Testing::ScriptedAnswer;

namespace {

constexpr int kWaitMs = 30000;  // only ever reached when something is broken

// A loopback listener nothing accepts from: the kernel completes TCP handshakes into its queue and
// nobody answers the TLS handshake. Full: its one-place queue is taken, so the kernel drops every
// further handshake and a connect never completes.
class SilentListener {
public:
    explicit SilentListener(bool full) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is still zero when bind runs, so the kernel picks a free one. getsockname then
        // writes the chosen port back into address, which the filler connection below uses as its
        // target.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, full ? 0 : 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(address.sin_port);
        if (full) {
            // The filler stays open for the lifetime of the listener. Closing it earlier would
            // defeat the purpose of the occupied queue place.
            m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), length) != 0)
                throw std::runtime_error("the listener's queue could not be filled");
        }
    }
    ~SilentListener() {
        if (m_filler >= 0) ::close(m_filler);
        ::close(m_fd);
    }
    // The scheme has to be https: with the queue open, it is the unanswered TLS handshake that
    // keeps the connection from being ready.
    QUrl Url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }

private:
    int m_fd = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

GatewayHttpOptions Options() {
    GatewayHttpOptions options;
    // The loopback server's certificate comes from the test authority, which the client would not
    // trust by itself.
    options.ExtraCaCertificates = {Testing::TestCertificates::Get().Authority};
    options.RequestLimit = {};  // the only calls on a test clock are the connect limit's
    return options;
}

std::shared_ptr<GatewayHttpClient> ClientFor(const QUrl& address, GatewayHttpOptions options, Platform::IClock& clock) {
    return GatewayHttpClient::Create(GatewayRoute{address, false}, {}, std::move(options), clock);
}

// The client and the path are taken by value because this is a coroutine: its frame then owns
// them, even when the caller's temporaries are gone before the answer arrives.
Platform::Task<GatewayHttpAnswer> Get(std::shared_ptr<GatewayHttpClient> client, QString path,
                                      Platform::CancellationToken token = {}) {
    GatewayHttpRequest request;
    request.Path = std::move(path);
    co_return co_await client->SendAsync(request, AnswerCompletion::WholeBody, token);
}

// Turns a SharedTask, which the tests can poll with IsCompleted, back into a Task that RunSync
// accepts. The exception of the shared task comes out here as well.
Platform::Task<GatewayHttpAnswer> Await(Platform::SharedTask<GatewayHttpAnswer> task) { co_return co_await task; }

}  // namespace

TEST(GatewayHttpClientLimits, AConnectionThatIsNotOpenedInTimeFailsAsATimeOut) {
    const struct {
        const char* name;
        bool fullQueue;
    } cases[] = {
        {"the TCP handshake is never answered", true},
        {"the TLS handshake is never answered", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentListener listener(c.fullQueue);
        Platform::ManualClock clock;
        auto client = ClientFor(listener.Url(), Options(), clock);
        Platform::SharedTask<GatewayHttpAnswer> sending(Get(client, QStringLiteral("/check")));
        // The limit must be registered before the clock moves. Advancing earlier would be lost, as
        // a limit set afterwards counts from the later time.
        ASSERT_TRUE(Testing::WaitUntil([&] { return clock.PendingCount() == 1; }, kWaitMs)) << "the connect limit runs";
        // The first step stops at 4.9 s, and the second brings the total to 5.1 s, just past the
        // limit. The 100 ms wait between them is real time, giving a premature failure a chance to
        // show.
        clock.Advance(4900ms);
        EXPECT_FALSE(Testing::WaitUntil([&] { return sending.IsCompleted(); }, 100)) << "still within the 5 s";
        clock.Advance(200ms);
        ASSERT_TRUE(Testing::WaitUntil([&] { return sending.IsCompleted(); }, kWaitMs));
        try {
            Platform::RunSync(Await(sending));
            ADD_FAILURE() << "no connection, yet an answer";
        } catch (const Platform::TaskCanceled& timeout) {
            // A limit that ran out and a cancel by the caller both arrive as a cancellation. The
            // inner exception is what tells them apart.
            EXPECT_TRUE(timeout.InnerException()) << "a time-out, not a cancel";
        }
        // The failed attempt must also be cleaned up inside the client. That may happen a little
        // after the task completes, hence the wait.
        EXPECT_TRUE(Testing::WaitUntil([&] { return client->OpenExchanges() == 0; }, kWaitMs));
    }
}

TEST(GatewayHttpClientLimits, AnOpenedConnectionIsNotCutByTheConnectLimit) {
    Testing::LoopbackFileServer server;
    // The server takes the request but holds back the answer, so the connection is fully open
    // while the call is still unfinished.
    server.Route("/slow", [](const RecordedRequest&) { return ScriptedAnswer{.Stall = true}; });
    Platform::ManualClock clock;
    auto client = ClientFor(server.BaseUrl(), Options(), clock);
    Platform::CancellationTokenSource user;
    Platform::SharedTask<GatewayHttpAnswer> sending(Get(client, QStringLiteral("/slow"), user.Token()));
    // A recorded request proves that both handshakes are done, which is the moment the connect
    // limit has to be withdrawn from the clock.
    ASSERT_TRUE(Testing::WaitUntil([&] { return server.RequestCount() == 1; }, kWaitMs));
    EXPECT_TRUE(Testing::WaitUntil([&] { return clock.PendingCount() == 0; }, kWaitMs)) << "connected: the limit is off";
    // One minute is twelve times the connect limit, so a limit still running would certainly have
    // expired.
    clock.Advance(1min);
    EXPECT_FALSE(Testing::WaitUntil([&] { return sending.IsCompleted(); }, 100))
        << "a slow answer waits for its whole-request limit, not the connect limit";
    // Cancelling is the only way out here: the whole-request limit is switched off in Options, and
    // RunSync would otherwise wait for an answer that does not come.
    user.Cancel();
    EXPECT_THROW(Platform::RunSync(Await(sending)), Platform::OperationCanceled);
}

TEST(GatewayHttpClientLimits, PooledConnectionsAreReusedWithinTheirLifetimeAndIdleLimit) {
    Testing::LoopbackFileServer server;
    server.Route("/ping", [](const RecordedRequest&) { return ScriptedAnswer{200, {}, {"pong"}}; });
    Platform::ManualClock clock;
    auto client = ClientFor(server.BaseUrl(), Options(), clock);
    EXPECT_EQ(Platform::RunSync(Get(client, QStringLiteral("/ping"))).Body, "pong");
    EXPECT_EQ(Platform::RunSync(Get(client, QStringLiteral("/ping"))).Body, "pong");
    // ConnectionCount is the total opened so far, while OpenConnections, used below, drops again
    // when one closes. Reuse shows in the first and closing in the second.
    EXPECT_EQ(server.ConnectionCount(), 1) << "the second request reuses the pooled connection";

    // Ten minutes after it was opened the connection is no longer reused, and once idle it closes.
    clock.Advance(10min);
    EXPECT_EQ(Platform::RunSync(Get(client, QStringLiteral("/ping"))).Body, "pong");
    EXPECT_EQ(server.ConnectionCount(), 2);
    EXPECT_TRUE(Testing::WaitUntil([&] { return server.OpenConnections() == 1; }, kWaitMs));
    EXPECT_EQ(Platform::RunSync(Get(client, QStringLiteral("/ping"))).Body, "pong");
    EXPECT_EQ(server.ConnectionCount(), 2) << "the new connection is pooled in turn";

    // A connection left idle past its limit is closed by the client and the next request opens one.
    Testing::LoopbackFileServer idleServer;
    idleServer.Route("/ping", [](const RecordedRequest&) { return ScriptedAnswer{200, {}, {"pong"}}; });
    GatewayHttpOptions shortIdle = Options();
    // The test clock is not advanced in this part, so the idle second passes in real time, unlike
    // the ten-minute lifetime above.
    shortIdle.PooledIdleLimit = 1s;
    auto idleClient = ClientFor(idleServer.BaseUrl(), shortIdle, clock);
    EXPECT_EQ(Platform::RunSync(Get(idleClient, QStringLiteral("/ping"))).Body, "pong");
    // Without this check, the zero open connections awaited next could also mean that none had
    // been opened.
    ASSERT_EQ(idleServer.ConnectionCount(), 1);
    EXPECT_TRUE(Testing::WaitUntil([&] { return idleServer.OpenConnections() == 0; }, kWaitMs));
    EXPECT_EQ(Platform::RunSync(Get(idleClient, QStringLiteral("/ping"))).Body, "pong");
    EXPECT_EQ(idleServer.ConnectionCount(), 2);
}
