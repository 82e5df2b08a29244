/*
 * Sends requests to the gateway and turns answers into records, streams or exceptions. POST
 * endpoints pass their JSON to PostJsonAsync, which signs it and repairs a rejected device
 * signature once; SendAsync adds a new endpoint race after a transport failure, and
 * SendWithBackoffAsync repeats on 502 and 504. m_mutex guards the shared client, route, token and
 * key for short moments, while m_clientLock and m_registrationLock are held across waits so that
 * races and registrations run one at a time. A network change retires the client, and the next
 * send or the background rebuild picks a route anew.
 */
#include "Utils/Gateway/Client/GatewayClient.h"

#include "Helpers/NetworkFailure.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Utils/Downloads/DownloadRoute.h"
#include "Utils/Gateway/ApiJsonSerializerContext.h"
#include "Utils/Gateway/Client/AppKeyStore.h"
#include "Utils/Gateway/Client/NetworkWatcher.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"

#include <QLocale>

#include <array>
#include <limits>

namespace Lexiwand::Utils::Gateway {

using Platform::CancellationToken;
using Platform::Task;
using namespace std::chrono_literals;

namespace {
// Three waits between four attempts, so a gateway that keeps answering 502 costs seven seconds of
// waiting before its answer is passed on.
constexpr std::array<std::chrono::seconds, 3> kBackoffDelays{1s, 2s, 4s};
constexpr int64_t kJsonCap = 8 * 1024 * 1024;
constexpr int64_t kAudioCap = 16 * 1024 * 1024;
constexpr int64_t kProbeCap = 64 * 1024;
constexpr int64_t kStreamCap = 8 * 1024 * 1024;
// Limits the bytes buffered while looking for the end of a streamed line; a longer line is
// dropped, not treated as a failure.
constexpr qsizetype kLineCap = 1024 * 1024;
// Counted in UTF-16 units, the unit of QString, not in bytes or visible characters.
constexpr qsizetype kPieceLength = 512;
const QByteArray kCheckMarker = QByteArrayLiteral("LEXIWAND-GATEWAY-CHECK-OK");

const QString kLexinookDetail = QStringLiteral("Lexinook Pro AI magic ended.");
const QString kTranslatorDetail = QStringLiteral("Translator Pro AI magic ended.");

QString Text(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

[[noreturn]] void ThrowStatus(const GatewayHttpAnswer& answer) {
    throw Platform::HttpRequestException(QStringLiteral("The gateway answered with status %1.").arg(answer.Status),
                                         Platform::HttpRequestError::Unknown, answer.Status);
}

void EnsureSuccess(const GatewayHttpAnswer& answer) {
    if (!answer.IsSuccess()) ThrowStatus(answer);
}

// A header number: white space and a sign allowed, read in the C locale whatever the user's.
template <typename Int>
std::optional<Int> HeaderNumber(const std::optional<QByteArray>& value) {
    if (!value) return std::nullopt;
    bool ok = false;
    // Parsed as 64 bits first and then checked against the target type, so a large number is
    // refused instead of cut off: as int32_t, " 42 " gives 42 and "3000000000" gives nothing.
    const qlonglong number = value->trimmed().toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) return std::nullopt;
    return Int(number);
}

// The contract passes "no source window" as an empty text; the body then says null.
std::optional<QString> Given(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); }

// The fields every translation request shares; empty texts are sent as none.
template <typename Request>
Request TranslateRequest(const QString& targetLanguageTag, const QString& executableName, const QString& windowTitle,
                         const QString& ocrLanguageTag) {
    Request request;
    request.TargetLanguage = targetLanguageTag;
    request.SourceExecutable = Given(executableName);
    request.WindowTitle = Given(windowTitle);
    request.OcrLanguage = Given(ocrLanguageTag);
    return request;
}

// Decides whether a new race is worth trying. The exact type is required, so exceptions derived
// from HttpRequestException do not qualify. A cancellation counts only when the caller's token did
// not ask for it, which leaves the transport's own time limits.
bool IsTransportFailure(const std::exception_ptr& error, const CancellationToken& token) {
    bool transport = false;
    Platform::VisitException(error, [&](const std::exception& e) {
        transport = Platform::IsExactly<Platform::HttpRequestException>(e) ||
                    (dynamic_cast<const Platform::OperationCanceled*>(&e) && !token.IsCancellationRequested());
    });
    return transport;
}

// The transport's mark of a connect that failed for an unknown reason (a socket failure inside).
bool IsUnknownNetworkError(const std::exception_ptr& error) {
    // Stays false unless the inner exception is exactly a SocketError; a type derived from it does
    // not match.
    bool unknown = false;
    Platform::VisitException(error, [&](const std::exception& e) {
        if (auto* http = dynamic_cast<const Platform::HttpRequestException*>(&e); http && http->InnerException())
            Platform::VisitException(http->InnerException(),
                                     [&](const std::exception& inner) { unknown = Platform::IsExactly<Platform::SocketError>(inner); });
    });
    return unknown;
}

int64_t UnixMilliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}
}  // namespace

// ---- construction and the client of the current route --------------------------------------------------

std::shared_ptr<GatewayClient> GatewayClient::Create(Options options) {
    // Two steps are needed because weak_from_this and shared_from_this work only once a shared_ptr
    // owns the object, so the watcher cannot be wired up in the constructor.
    std::shared_ptr<GatewayClient> client(new GatewayClient(std::move(options)));
    if (client->m_options.WatchNetwork) {
        std::weak_ptr<GatewayClient> weak = client;
        // The client owns the watcher, so a strong pointer in its callback would be a cycle that
        // keeps both alive.
        client->m_watcher = std::make_unique<NetworkWatcher>([weak] {
            if (auto self = weak.lock()) self->OnNetworkAddressChanged();
        });
    }
    return client;
}

GatewayClient::GatewayClient(Options options) : m_options(std::move(options)), m_clock(*m_options.Clock) {
    // Options left empty get the real implementations here; a caller can supply its own key
    // source, proxy check or fingerprint instead.
    if (!m_options.AppKey) m_options.AppKey = [] { return AppKeyStore::ReadAsync(); };
    if (!m_options.HasProxy)
        m_options.HasProxy = [](const QUrl& address) { return Downloads::SystemProxyFor(address).has_value(); };
    if (!m_options.Fingerprint) m_options.Fingerprint = [] { return NetworkWatcher::ComputeNetworkFingerprint(); };
    // A starting route for the time before any race has been won. It also stays in use when the
    // first race finds no gateway.
    if (!m_options.Config.PrimaryGateways.empty()) m_route = {m_options.Config.PrimaryGateways.front(), true};
    // The baseline for OnNetworkAddressChanged, which reacts only when a later fingerprint differs
    // from it.
    m_fingerprint = m_options.Fingerprint();
}

GatewayClient::~GatewayClient() { Dispose(); }

void GatewayClient::Dispose() {
    // The exchange lets the body run once, so an explicit Dispose followed by the destructor does
    // no harm.
    if (m_disposed.exchange(true)) return;
    // Released before the mutex is taken, because the watcher's callback takes the same mutex.
    m_watcher.reset();
    std::lock_guard lock(m_mutex);
    m_client.reset();
}

GatewayRoute GatewayClient::Route() const {
    std::lock_guard lock(m_mutex);
    return m_route;
}

// Kept apart from the Accept headers because probes send these alone.
HeaderList GatewayClient::IdentityHeaders() const {
    return {{"User-Agent", m_options.UserAgent.toUtf8()},
            {"Hwid", m_options.DeviceId.toUtf8()},
            {"AppVersion", m_options.AppVersion.toUtf8()},
            {"Platform", "Linux"}};
}

// EnsureClientAsync calls this while holding m_mutex, so it must not lock that mutex itself.
std::shared_ptr<GatewayHttpClient> GatewayClient::CreateClient(const GatewayRoute& route) const {
    HeaderList headers{{"Accept", "application/json"}, {"Accept-Language", m_options.AcceptLanguage.toUtf8()}};
    headers += IdentityHeaders();
    return GatewayHttpClient::Create(route, headers, m_options.Http, m_clock);
}

Task<std::optional<GatewayRoute>> GatewayClient::ProbeAsync(QUrl address, bool useProxy, CancellationToken token) {
    if (m_options.Probe) {
        Task<std::optional<GatewayRoute>> probe = m_options.Probe(address, useProxy, token);
        co_return co_await probe;
    }
    GatewayHttpOptions options = m_options.Http;
    // Probes get their own request limit, so an address that does not respond is given up without
    // waiting for the limit of ordinary requests.
    options.RequestLimit = kProbeLimit;
    const GatewayRoute route{address, useProxy};
    // A client of its own, so the main client's pool never fills with connections to losers.
    auto probe = GatewayHttpClient::Create(route, IdentityHeaders(), options, m_clock);
    try {
        GatewayHttpRequest request;
        request.Path = QStringLiteral("/check");
        const GatewayHttpAnswer answer = co_await probe->SendAsync(request, AnswerCompletion::WholeBody, token, kProbeCap);
        // Success alone is not enough: a hotel login page or a proxy can answer any address with
        // status 200, but its page lacks the marker.
        if (answer.IsSuccess() && answer.Body.contains(kCheckMarker)) co_return route;
    } catch (...) {
    }
    // Reached after a wrong answer and after an exception alike; the race needs to know only that
    // this address is no use.
    co_return std::nullopt;
}

// Returns the current client or races for a new one. Callers queue on m_clientLock, and those who
// waited usually find the client that the first one made. With forceRace a race younger than
// kReRaceWindow is still accepted, so ten requests that fail together cause one new race instead
// of ten.
Task<std::shared_ptr<GatewayHttpClient>> GatewayClient::EnsureClientAsync(bool forceRace, CancellationToken token) {
    auto self = shared_from_this();
    co_await m_clientLock.WaitAsync(token);
    Platform::SemaphoreLock held(m_clientLock);
    {
        std::lock_guard lock(m_mutex);
        if (m_client && !m_networkChanged) {
            if (!forceRace || (m_lastRace && m_clock.Now() - *m_lastRace < kReRaceWindow)) co_return m_client;
        }
    }
    // Cleared before the race, not after it. A network change during the race then sets the flag
    // again, and the next caller races once more instead of keeping a route chosen on the old
    // network.
    m_networkChanged = false;
    // Losing probes can outlive the race, so they hold the client weakly and end with nothing once
    // it is gone.
    EndpointRace::Probe probe = [weak = weak_from_this()](QUrl address, bool useProxy,
                                                         CancellationToken probeToken) -> Task<std::optional<GatewayRoute>> {
        auto client = weak.lock();
        if (!client) co_return std::nullopt;
        Task<std::optional<GatewayRoute>> probing = client->ProbeAsync(address, useProxy, probeToken);
        co_return co_await probing;
    };
    Task<std::optional<GatewayRoute>> race = EndpointRace::RunAsync(
        m_options.Config.PrimaryGateways, m_options.Config.ChinaGateway, probe, m_options.HasProxy, m_clock);
    const std::optional<GatewayRoute> winner = co_await race;
    std::shared_ptr<GatewayHttpClient> previous;
    std::shared_ptr<GatewayHttpClient> client;
    {
        std::lock_guard lock(m_mutex);
        m_lastRebuild = m_clock.Now();
        // Without a winner the previous route stays. A client is still built for it, so the
        // caller's own request meets the actual network error.
        if (winner) m_route = *winner;
        client = CreateClient(m_route);
        // The swap happens under the lock, while the old client is retired after the lock has been
        // released.
        previous = std::exchange(m_client, client);
        m_lastRace = m_clock.Now();
    }
    RetireClient(std::move(previous));
    co_return client;
}

void GatewayClient::RetireClient(std::shared_ptr<GatewayHttpClient> client) {
    if (!client) return;
    // Dropped after the delay; requests still running on it keep it until they end.
    m_clock.Schedule(kRetireDelay, [client = std::move(client)]() mutable { client.reset(); });
}

void GatewayClient::OnNetworkAddressChanged() {
    // Computed before locking, so that other threads do not wait on m_mutex while the network is
    // examined.
    const QString fingerprint = m_options.Fingerprint();
    std::shared_ptr<GatewayHttpClient> retired;
    {
        std::lock_guard lock(m_mutex);
        // Address notices can arrive without a real change of network; an equal fingerprint leaves
        // the client and its connections alone.
        if (fingerprint == m_fingerprint) return;
        m_fingerprint = fingerprint;
        // Makes senders ignore any client until the next race. Moving m_client out as well lets
        // the old one be retired at once.
        m_networkChanged = true;
        retired = std::move(m_client);
    }
    RetireClient(std::move(retired));
    // Numbers the pending rebuilds so that only the latest goes ahead. If three changes raise the
    // generation to 4, 5 and 6, the tasks holding 4 and 5 stop after their waits and the one
    // holding 6 races.
    const int generation = ++m_generation;
    Platform::FireAndForget(RebuildAfterNetworkSettlesAsync(generation), QStringLiteral("GatewayClient.Rebuild"));
}

Task<void> GatewayClient::RebuildAfterNetworkSettlesAsync(int generation) {
    auto self = shared_from_this();
    try {
        // Waits first for the network to calm down, then, if needed, until kSettleInterval has
        // passed since the last rebuild, so a flapping connection does not start one race after
        // another.
        co_await Platform::Delay(kSettleDelay, {}, m_clock);
        std::optional<Platform::SteadyTime> lastRebuild;
        {
            std::lock_guard lock(m_mutex);
            lastRebuild = m_lastRebuild;
        }
        if (lastRebuild) {
            const auto due = *lastRebuild + kSettleInterval;
            if (m_clock.Now() < due) co_await Platform::Delay(due - m_clock.Now(), {}, m_clock);
        }
        // Tested after both waits, since a newer change or Dispose can come during either of them.
        if (m_generation != generation || m_disposed) co_return;
        // Not forced: if a request has already raced and set a client meanwhile, this call finds
        // it and does nothing more.
        co_await EnsureClientAsync(false, {});
    } catch (...) {
        // The next request races again if it must.
    }
}

// ---- sending ----------------------------------------------------------------------------------------

Task<GatewayHttpAnswer> GatewayClient::SendWithBackoffAsync(const Builder& builder, CancellationToken token,
                                                            AnswerCompletion completion, int64_t maxBody) {
    // Attempts run from 0 to 3. After the first three, a 502 or 504 leads to a wait of 1, 2 or 4
    // seconds; the fourth answer is returned whatever its status. Exceptions are not caught here
    // but go to SendAsync.
    for (size_t attempt = 0;; ++attempt) {
        // Checked on each round, so a client disposed during a wait stops instead of building a
        // new connection.
        if (m_disposed) throw Platform::ObjectDisposed(QStringLiteral("The gateway client has been disposed."));
        std::shared_ptr<GatewayHttpClient> client;
        {
            std::lock_guard lock(m_mutex);
            if (!m_networkChanged) client = m_client;
        }
        if (!client) client = co_await EnsureClientAsync(false, token);
        // The builder runs anew for each attempt, which gives a device-signed request a fresh time
        // and nonce every time.
        GatewayHttpAnswer answer = co_await client->SendAsync(builder(), completion, token, maxBody);
        if (attempt == kBackoffDelays.size() || (answer.Status != 502 && answer.Status != 504)) co_return answer;
        // Lets go of the failed answer, and of any stream it holds, before the wait and not after
        // it.
        answer = {};
        co_await Platform::Delay(kBackoffDelays[attempt], token, m_clock);
    }
}

Task<GatewayHttpAnswer> GatewayClient::SendAsync(Builder builder, CancellationToken token, AnswerCompletion completion,
                                                 int64_t maxBody) {
    auto self = shared_from_this();
    // The failure is kept for later because C++ does not allow co_await inside a catch handler,
    // and the steps below need it.
    std::exception_ptr failure;
    try {
        co_return co_await SendWithBackoffAsync(builder, token, completion, maxBody);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!IsTransportFailure(failure, token)) std::rethrow_exception(failure);
    // Qt reports a connection the machine refused (EACCES/EPERM) as an unknown error: one bare
    // connection tells a local block from any other failure.
    if (IsUnknownNetworkError(failure)) {
        // A copy is taken under the lock and used after it, since the check suspends. The client
        // can be null after a network change; the check is then skipped.
        std::shared_ptr<GatewayHttpClient> client;
        {
            std::lock_guard lock(m_mutex);
            client = m_client;
        }
        if (client && co_await client->IsConnectBlockedAsync())
            throw Platform::ConnectionBlockedException(Text("API_Exception_BlockedByAntivirus"), failure);
    }
    // A recent race is reused, otherwise a new one is run. The second round has its own backoff
    // and its failures go to the caller, so one call sends at most two times four, that is eight,
    // requests.
    co_await EnsureClientAsync(true, token);
    co_return co_await SendWithBackoffAsync(builder, token, completion, maxBody);
}

Task<GatewayHttpAnswer> GatewayClient::GetAsync(QString path, CancellationToken token) {
    // Captures the path by value, because the builder may run again long after the first attempt.
    Builder builder = [path] {
        GatewayHttpRequest request;
        request.Path = path;
        return request;
    };
    co_return co_await SendAsync(builder, token, AnswerCompletion::WholeBody, kJsonCap);
}

namespace {
GatewayHttpRequest JsonPost(const QString& path, const QByteArray& body, const QString& lookupId) {
    GatewayHttpRequest request;
    request.Method = "POST";
    request.Path = path;
    request.Body = body;
    request.Headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    // Tests for null, not for empty: QString() leaves the header out, while an empty but non-null
    // id would still be sent.
    if (!lookupId.isNull()) request.Headers.append({QByteArray("X-Lookup-Id"), lookupId.toUtf8()});
    return request;
}
}  // namespace

// The key is read once and then served from memory. A failure is not remembered, so a key stored
// later is found by the next request without a restart. The mutex is not held during the read
// because the coroutine suspends there.
Task<SecretBytes> GatewayClient::AppKeyAsync() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_appKey.IsEmpty()) co_return m_appKey;
    }
    std::optional<SecretBytes> key;
    std::exception_ptr unreadable;
    try {
        Task<std::optional<SecretBytes>> reading = m_options.AppKey();
        key = co_await reading;
    } catch (...) {
        unreadable = std::current_exception();
    }
    // A secret store that cannot be reached leaves the service as unconfigured as a missing key.
    if (unreadable)
        throw GatewayNotConfigured(QStringLiteral("Online services are not configured: the application key cannot be read."),
                                   unreadable);
    // A store that works but holds no key ends in the same exception type as an unreadable one, so
    // callers handle a single case.
    if (!key || key->IsEmpty())
        throw GatewayNotConfigured(QStringLiteral("Online services are not configured: the application key is missing."));
    std::lock_guard lock(m_mutex);
    m_appKey = *key;
    co_return m_appKey;
}

Task<GatewayHttpAnswer> GatewayClient::PostJsonAsync(QString path, QByteArray body, SignatureMode mode,
                                                     CancellationToken token, AnswerCompletion completion,
                                                     QString lookupId, int64_t maxBody) {
    auto self = shared_from_this();
    // Zero or less means the default for the kind of answer; a caller with other needs, such as
    // TTS, passes its own limit.
    if (maxBody <= 0) maxBody = completion == AnswerCompletion::Headers ? kStreamCap : kJsonCap;
    if (mode != SignatureMode::Device) {
        QByteArray signature;
        // This signature depends only on the key and the body, so it is computed once and reused
        // for repeated attempts.
        if (mode == SignatureMode::App) signature = GatewaySigner::AppSignature(co_await AppKeyAsync(), body);
        Builder builder = [path, body, lookupId, signature] {
            GatewayHttpRequest request = JsonPost(path, body, lookupId);
            // Empty in the unsigned mode, where the header is left out altogether.
            if (!signature.isEmpty()) request.Headers.append({QByteArray("X-Signature"), signature});
            return request;
        };
        co_return co_await SendAsync(builder, token, completion, maxBody);
    }
    // At most two rounds. A 401 whose reason is understood is repaired and the request sent again;
    // a second 401 goes back to the caller, so a gateway that keeps refusing cannot cause an
    // endless loop.
    for (bool repaired = false;; repaired = true) {
        const SecretBytes deviceToken = co_await EnsureDeviceTokenAsync(token);
        // Signing happens inside the builder because the signature covers the time and a nonce. A
        // signature made once would be stale or repeated when the backoff sends the request again.
        Builder builder = [this, path, body, lookupId, deviceToken] {
            GatewayHttpRequest request = JsonPost(path, body, lookupId);
            const int64_t now = (UnixMilliseconds(m_clock.UtcNow()) + m_clockSkewMs.load()) / 1000;
            request.Headers.append({QByteArray("X-Signature"), GatewaySigner::DeviceSignature(deviceToken, path, m_options.DeviceId, now,
                                                                                  GatewaySigner::NewNonce(), body)});
            return request;
        };
        GatewayHttpAnswer answer = co_await SendAsync(builder, token, completion, maxBody);
        if (repaired || answer.Status != 401) co_return answer;
        // A missing header gives an empty reason, which matches no repair below, so the 401 is
        // returned as it is.
        const QByteArray reason = answer.Header("X-Signature-Error").value_or(QByteArray());
        if (reason == "unregistered" || reason == "invalid") {
            std::lock_guard lock(m_mutex);
            // With the token empty, the next round's EnsureDeviceTokenAsync registers the device
            // again.
            m_deviceToken.Wipe();
            continue;
        }
        if (reason == "skew") {
            const std::optional<int64_t> server = HeaderNumber<int64_t>(answer.Header("X-Server-Time"));
            // Seconds far outside any calendar would overflow the arithmetic below.
            if (server && *server > -(int64_t(1) << 40) && *server < (int64_t(1) << 40)) {
                // Stores how far the gateway's clock is ahead. With a server time of 1000 s and a
                // local clock of 940000 ms the skew is 60000 ms; a request built at 950000 ms is
                // then signed with (950000 + 60000) / 1000 = 1010.
                m_clockSkewMs = *server * 1000 - UnixMilliseconds(m_clock.UtcNow());
                continue;
            }
        }
        // Reached for an unknown reason and for a missing or unusable server time; the caller then
        // sees the 401.
        co_return answer;
    }
}

// Returns the cached token or registers the device. The token is checked twice: once quickly, and
// again after the wait for m_registrationLock, because another request may have registered in the
// meantime. Without the second check, requests that start together would each register.
Task<SecretBytes> GatewayClient::EnsureDeviceTokenAsync(CancellationToken token) {
    auto self = shared_from_this();
    {
        std::lock_guard lock(m_mutex);
        if (!m_deviceToken.IsEmpty()) co_return m_deviceToken;
    }
    co_await m_registrationLock.WaitAsync(token);
    Platform::SemaphoreLock held(m_registrationLock);
    {
        std::lock_guard lock(m_mutex);
        if (!m_deviceToken.IsEmpty()) co_return m_deviceToken;
    }
    const QByteArray body = QByteArrayLiteral("{}");
    // Registration is signed with the application key, as there is no device token yet.
    const QByteArray signature = GatewaySigner::AppSignature(co_await AppKeyAsync(), body);
    Builder builder = [body, signature] {
        GatewayHttpRequest request = JsonPost(QStringLiteral("/register_device"), body, QString());
        request.Headers.append({QByteArray("X-Signature"), signature});
        return request;
    };
    // Counted before sending, so failed registrations are included.
    ++m_registrations;
    const GatewayHttpAnswer answer = co_await SendAsync(builder, token, AnswerCompletion::WholeBody, kProbeCap);
    EnsureSuccess(answer);
    const std::optional<RegisterDeviceResponse> registered = co_await ReadAnswerAsync<RegisterDeviceResponse>(answer.Body);
    if (!registered) throw Platform::InvalidOperation(QStringLiteral("Device registration returned nothing."));
    // A token that is not hexadecimal would break every signed request until a restart: refuse it
    // here, so the next request registers again.
    const QByteArray issued = registered->DeviceToken.toUtf8();
    // Two digits make one byte, so an odd length such as "abc" is refused, as is an empty token.
    if (issued.isEmpty() || issued.size() % 2 != 0 || !GatewaySigner::IsHex(issued))
        throw Platform::InvalidData(QStringLiteral("Device registration returned a token that is not hexadecimal."));
    std::lock_guard lock(m_mutex);
    m_deviceToken = SecretBytes(registered->DeviceToken.toUtf8());
    co_return m_deviceToken;
}

// ---- quota and status mapping --------------------------------------------------------------------------

SessionQuota GatewayClient::ExtractQuota(const GatewayHttpAnswer& answer, QuotaBucket bucket) {
    // Missing or unreadable headers become 0, and a limit of 0 stands for "no quota sent". The
    // event is raised only with a positive limit, so listeners are not told of an empty quota.
    SessionQuota quota;
    quota.Used = HeaderNumber<int32_t>(answer.Header("X-Quota-Used")).value_or(0);
    quota.Limit = HeaderNumber<int32_t>(answer.Header("X-Quota-Limit")).value_or(0);
    quota.ResetInSeconds = HeaderNumber<int32_t>(answer.Header("X-Quota-Reset-In-Seconds")).value_or(0);
    if (quota.Limit > 0) QuotaReceived.Raise(bucket, quota);
    return quota;
}

// The quota is read before the status is judged, so listeners also hear of it when the answer is a
// 402. That status and 451 need their own exceptions and must be tested before EnsureSuccess,
// which would turn them into a general HTTP error.
SessionQuota GatewayClient::CheckMeteredAnswer(const GatewayHttpAnswer& answer, const QString& detail, QuotaBucket bucket) {
    const SessionQuota quota = ExtractQuota(answer, bucket);
    if (answer.Status == 402) throw QuotaReachedException(QStringLiteral("Quota reached"), detail, quota);
    if (answer.Status == 451) throw ContentBlockedException(Text("Translation_ContentBlocked"));
    EnsureSuccess(answer);
    return quota;
}

template <typename T>
Task<std::optional<T>> GatewayClient::ReadAnswerAsync(QByteArray body) {
    constexpr qsizetype kParseInPlaceBytes = 4096;
    // Small bodies are parsed on the spot because a trip to the pool would cost more than it
    // saves: 4096 bytes are read here, 4097 on the pool. A body that does not fit the record
    // throws in both cases.
    if (body.size() <= kParseInPlaceBytes) co_return ApiJsonSerializerContext::Read<T>(body);
    co_return co_await Platform::RunOnPool([body] { return ApiJsonSerializerContext::Read<T>(body); });
}

template <typename T>
Task<std::pair<T, SessionQuota>> GatewayClient::ReadTranslationAsync(GatewayHttpAnswer answer, QuotaBucket bucket) {
    // Judges the status before parsing, so an error body is not mistaken for a translation.
    const SessionQuota quota = CheckMeteredAnswer(answer, kTranslatorDetail, bucket);
    std::optional<T> record = co_await ReadAnswerAsync<T>(answer.Body);
    // An empty optional means the body was just `null`; here that is an error, because a
    // translation was asked for.
    if (!record) throw Platform::InvalidOperation(QStringLiteral("Failed to read Lexiwand TranslateAI response. Please try again."));
    co_return std::pair<T, SessionQuota>{std::move(*record), quota};
}

// ---- endpoints --------------------------------------------------------------------------------------

Task<std::optional<CheckVersionResponse>> GatewayClient::CheckVersion(CancellationToken token) {
    // A plain GET without signature or quota handling. A `null` body reaches the caller as no
    // record instead of an exception.
    const GatewayHttpAnswer answer = co_await GetAsync(QStringLiteral("/check_version/v2"), token);
    EnsureSuccess(answer);
    co_return co_await ReadAnswerAsync<CheckVersionResponse>(answer.Body);
}

Task<std::optional<DictionaryCatalogResponse>> GatewayClient::GetDictionaryCatalog(CancellationToken token) {
    // Needs neither the application key nor a registered device, so the catalogue can be fetched
    // before online services are configured.
    const GatewayHttpAnswer answer = co_await GetAsync(QStringLiteral("/dictionary_catalog"), token);
    EnsureSuccess(answer);
    co_return co_await ReadAnswerAsync<DictionaryCatalogResponse>(answer.Body);
}

Task<std::optional<GameDefaultsResponse>> GatewayClient::GetGameDefaults(CancellationToken token) {
    const GatewayHttpAnswer answer = co_await GetAsync(QStringLiteral("/game_defaults"), token);
    EnsureSuccess(answer);
    co_return co_await ReadAnswerAsync<GameDefaultsResponse>(answer.Body);
}

Task<std::optional<QuotaResponse>> GatewayClient::GetQuota(CancellationToken token) {
    // The quota comes from the body here, not from the headers, and QuotaReceived is not raised by
    // this call.
    const GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/quota"), ApiJsonSerializerContext::Write(QuotaRequest{}), SignatureMode::Device,
                               token, AnswerCompletion::WholeBody, QString());
    EnsureSuccess(answer);
    co_return co_await ReadAnswerAsync<QuotaResponse>(answer.Body);
}

Task<std::pair<LexinookResponse, SessionQuota>> GatewayClient::LexinookWithQuota(LexinookRequest request, QString lookupId,
                                                                               CancellationToken token) {
    const GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/lexinook/v2"), ApiJsonSerializerContext::Write(request), SignatureMode::Device,
                               token, AnswerCompletion::WholeBody, lookupId);
    // Counts towards the popup quota; the detail text goes into the exception when that quota is
    // used up.
    const SessionQuota quota = CheckMeteredAnswer(answer, kLexinookDetail, QuotaBucket::Popup);
    std::optional<LexinookResponse> record = co_await ReadAnswerAsync<LexinookResponse>(answer.Body);
    if (!record) throw Platform::InvalidOperation(QStringLiteral("Failed to read Lexinook response. Please try again."));
    co_return std::pair<LexinookResponse, SessionQuota>{std::move(*record), quota};
}

Task<LexinookResponse> GatewayClient::Lexinook(QString word, QString contextHtml, QString definitionLanguageTag,
                                               QString translationLanguageTag, QString lookupId, QString executableName,
                                               QString windowTitle, QString ocrLanguageTag, CancellationToken token) {
    LexinookRequest request{word,         contextHtml, definitionLanguageTag, translationLanguageTag, Given(executableName),
                            Given(windowTitle), ocrLanguageTag};
    // The quota is dropped from the result, but listeners have already received it through
    // QuotaReceived.
    auto [answer, quota] = co_await LexinookWithQuota(std::move(request), lookupId, token);
    co_return answer;
}

Task<WordContextTranslateResponse> GatewayClient::TranslateWordContext(QString contextHtml, QString targetLanguageTag,
                                                                       QString lookupId, QString executableName,
                                                                       QString windowTitle, QString ocrLanguageTag,
                                                                       CancellationToken token) {
    auto request = TranslateRequest<WordContextTranslateRequest>(targetLanguageTag, executableName, windowTitle, ocrLanguageTag);
    request.Text = contextHtml;
    GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/translateAI/v2/word_context"), ApiJsonSerializerContext::Write(request),
                               SignatureMode::Device, token, AnswerCompletion::WholeBody, lookupId);
    // Although it is a translation, a word's context is charged to the popup bucket and not to the
    // screen bucket.
    auto [record, quota] = co_await ReadTranslationAsync<WordContextTranslateResponse>(std::move(answer), QuotaBucket::Popup);
    co_return record;
}

Task<std::pair<ParagraphTranslateResponse, SessionQuota>> GatewayClient::TranslateParagraph(ParagraphTranslateRequest request,
                                                                                          QString lookupId,
                                                                                          CancellationToken token) {
    GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/translateAI/v2/paragraph"), ApiJsonSerializerContext::Write(request),
                               SignatureMode::Device, token, AnswerCompletion::WholeBody, lookupId);
    // Charged to the screen bucket, which TranslateScreen uses too.
    co_return co_await ReadTranslationAsync<ParagraphTranslateResponse>(std::move(answer), QuotaBucket::Screen);
}

Task<std::shared_ptr<ScreenTranslateItems>> GatewayClient::TranslateScreen(ScreenTranslateRequest request, QString lookupId,
                                                                           CancellationToken token) {
    GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/translateAI/v2/screen"), ApiJsonSerializerContext::Write(request),
                               SignatureMode::Device, token, AnswerCompletion::Headers, lookupId);
    // Only the headers have arrived at this point, so a refused request throws before any item is
    // handed out.
    CheckMeteredAnswer(answer, kTranslatorDetail, QuotaBucket::Screen);
    co_return std::make_shared<ScreenTranslateItems>(std::move(answer.Stream));
}

Task<std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>> GatewayClient::TranslateParagraph(
    QString text, QString targetLanguageTag, QString lookupId, QString executableName, QString windowTitle,
    QString ocrLanguageTag, CancellationToken token) {
    auto request = TranslateRequest<ParagraphTranslateRequest>(targetLanguageTag, executableName, windowTitle, ocrLanguageTag);
    request.Text = text;
    // Calls the overload that takes a request object; this one only fills that object and reshapes
    // the quota.
    Task<std::pair<ParagraphTranslateResponse, SessionQuota>> sending = TranslateParagraph(std::move(request), lookupId, token);
    auto [record, quota] = co_await sending;
    // A limit of 0 means the answer carried no quota.
    co_return std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>{
        record, quota.Limit > 0 ? std::optional<SessionQuota>(quota) : std::nullopt};
}

QCoro::AsyncGenerator<ScreenTranslateItem> GatewayClient::TranslateScreen(QStringList paragraphs, QString targetLanguageTag,
                                                                         QString lookupId, QString executableName,
                                                                         QString windowTitle, QString ocrLanguageTag,
                                                                         CancellationToken token) {
    // Keeps the client alive while the generator is suspended between items, when the consumer may
    // hold nothing but the generator.
    auto self = shared_from_this();
    auto request = TranslateRequest<ScreenTranslateRequest>(targetLanguageTag, executableName, windowTitle, ocrLanguageTag);
    request.Paragraphs = paragraphs;
    Task<std::shared_ptr<ScreenTranslateItems>> sending = TranslateScreen(std::move(request), lookupId, token);
    const std::shared_ptr<ScreenTranslateItems> items = co_await sending;
    for (;;) {
        // The next line is read when the consumer asks for another item, so a slow consumer slows
        // the reading and items do not pile up here.
        Task<std::optional<ScreenTranslateItem>> next = items->NextAsync(token);
        std::optional<ScreenTranslateItem> item = co_await next;
        if (!item) break;
        co_yield *item;
    }
}

QCoro::AsyncGenerator<QString> GatewayClient::LexinookExplain(QString headword, QString contextHtml,
                                                              QString translationLanguageTag, QString lookupId,
                                                              QString executableName, QString windowTitle,
                                                              CancellationToken token) {
    auto self = shared_from_this();
    const LexinookExplainRequest request{headword, contextHtml, translationLanguageTag, Given(executableName),
                                         Given(windowTitle)};
    Task<GatewayHttpAnswer> sending =
        PostJsonAsync(QStringLiteral("/lexinook/v2/explain"), ApiJsonSerializerContext::Write(request), SignatureMode::Device,
                      token, AnswerCompletion::Headers, lookupId);
    GatewayHttpAnswer answer = co_await sending;
    // Runs when iteration starts, not when the method is called, so quota and status exceptions
    // reach the consumer through the generator.
    CheckMeteredAnswer(answer, kLexinookDetail, QuotaBucket::Popup);
    TextPieces pieces(std::move(answer.Stream));
    for (;;) {
        Task<std::optional<QString>> next = pieces.NextAsync(token);
        std::optional<QString> piece = co_await next;
        if (!piece) break;
        co_yield *piece;
    }
}

Task<QByteArray> GatewayClient::TTS(QString text, QString languageTag, CancellationToken token) {
    // Signed with the application key, so speech works without registering the device. Audio gets
    // a larger limit than JSON.
    const GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/generate_audio"), ApiJsonSerializerContext::Write(TTSRequest{text, languageTag}),
                               SignatureMode::App, token, AnswerCompletion::WholeBody, QString(), kAudioCap);
    EnsureSuccess(answer);
    co_return answer.Body;
}

Task<void> GatewayClient::SendFeedback(QString kind, QString message, std::optional<QString> email,
                                       std::optional<int32_t> rating) {
    // The e-mail starts out absent and is filled in below only if something remains after
    // trimming, so a field holding just spaces is left out of the body.
    FeedbackRequest request{kind, message, std::nullopt, rating};
    if (email && !email->trimmed().isEmpty()) request.Email = email->trimmed();
    // Unsigned, so feedback can be sent even when the application key is missing. The empty token
    // means that the caller cannot cancel it.
    const GatewayHttpAnswer answer =
        co_await PostJsonAsync(QStringLiteral("/feedback"), ApiJsonSerializerContext::Write(request), SignatureMode::None,
                               CancellationToken(), AnswerCompletion::WholeBody, QString());
    EnsureSuccess(answer);
}

// ---- streamed bodies ----------------------------------------------------------------------------------

Task<std::optional<QString>> TextPieces::NextAsync(CancellationToken token) {
    // A chunk can decode to no text, for example when it holds only the first byte of a longer
    // character, so reading goes on until there is something to return or the stream ends.
    while (m_pending.isEmpty()) {
        Task<std::optional<QByteArray>> reading = m_stream->ReadAsync(token);
        std::optional<QByteArray> chunk = co_await reading;
        // Tested after the read, so that a stream cut short by cancellation is not taken for a
        // normal end.
        token.ThrowIfCancellationRequested();
        if (!m_decoder) {
            // A byte-order mark in the first chunk decides the encoding; without one it is UTF-8.
            // The decoder is kept for the whole stream because it remembers characters split
            // between chunks.
            const auto encoding = chunk ? QStringConverter::encodingForData(*chunk) : std::nullopt;
            m_decoder.emplace(encoding.value_or(QStringConverter::Utf8));
        }
        if (!chunk) {
            co_return std::nullopt;
        }
        m_pending += m_decoder->decode(*chunk);
    }
    // With 1300 units pending, three calls return 512, 512 and 276. If unit 511, counted from 0,
    // is the first half of a pair, the piece is 511 long and the pair opens the next one.
    qsizetype length = std::min(kPieceLength, m_pending.size());
    // Never hand out half of a surrogate pair: a consumer that stores pieces would save U+FFFD.
    if (length < m_pending.size() && m_pending.at(length - 1).isHighSurrogate()) --length;
    QString piece = m_pending.left(length);
    m_pending.remove(0, length);
    co_return piece;
}

// Returns the next readable item, one JSON value per line. Buffered lines are used up before more
// is read, and bad lines are passed over so that one of them does not end the whole translation.
Task<std::optional<ScreenTranslateItem>> ScreenTranslateItems::NextAsync(CancellationToken token) {
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            // Either character ends a line. A CR LF pair therefore yields an extra empty line,
            // which is dropped below.
            if (m_pending[i] == '\n' || m_pending[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end < 0 && !m_ended) {
            // The start of an overlong line is thrown away and m_skipping remembers it. Reading
            // goes on to the next line end, so memory stays bounded and later lines still count.
            if (m_pending.size() > kLineCap) {
                m_pending.clear();
                m_skipping = true;
            }
            Task<std::optional<QByteArray>> reading = m_stream->ReadAsync(token);
            std::optional<QByteArray> chunk = co_await reading;
            // As in TextPieces, a cancelled read must throw and not look like the end of the
            // stream.
            token.ThrowIfCancellationRequested();
            if (chunk)
                m_pending += *chunk;
            else
                m_ended = true;
            continue;
        }
        if (end < 0 && m_pending.isEmpty()) co_return std::nullopt;
        // Once the stream has ended, text without a closing line end still counts as the last
        // line.
        const QByteArray line = end < 0 ? m_pending : m_pending.left(end);
        m_pending.remove(0, end < 0 ? m_pending.size() : end + 1);
        // The first line end after an overlong line closes its remainder, which is discarded; with
        // the flag reset, the following line is read normally.
        const bool skipped = std::exchange(m_skipping, false);
        if (skipped || line.isEmpty()) continue;
        try {
            // A line that is just `null` gives no item, and the loop moves on to the next line.
            if (std::optional<ScreenTranslateItem> item = ApiJsonSerializerContext::Read<ScreenTranslateItem>(line)) co_return item;
        } catch (const GatewayJsonException&) {
            // A line that does not read is skipped.
        }
    }
}

}  // namespace Lexiwand::Utils::Gateway
