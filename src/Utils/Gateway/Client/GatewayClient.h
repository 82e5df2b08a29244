#pragma once
// The one client of the vendor gateway. It races the configured gateways on first use and after a
// network change, keeps one pooled HTTP client on the winning route, signs requests (application
// key or registered device), retries 502/504 with back-off, re-races once after a transport
// failure, reports usage quotas (QuotaReceived) and maps 402/451 to the gateway's refusals.
// Thread-safe; calls resume in the caller's context.

#include "Platform/Clock.h"
#include "Platform/Event.h"
#include "Utils/Gateway/API.h"
#include "Utils/Gateway/Client/EndpointRace.h"
#include "Utils/Gateway/Client/GatewayConfig.h"
#include "Utils/Gateway/Client/GatewayHttpClient.h"
#include "Utils/Gateway/Client/GatewaySigner.h"
#include "Utils/Gateway/SessionQuota.h"

#include <QStringDecoder>

#include <atomic>
#include <memory>
#include <mutex>

namespace Lexiwand::Utils::Gateway {

class NetworkWatcher;

enum class SignatureMode { None = 0, App = 1, Device = 2 };

// The screen translation's items as they arrive; dropping it closes the connection.
class ScreenTranslateItems {
public:
    explicit ScreenTranslateItems(std::shared_ptr<AnswerStream> stream) : m_stream(std::move(stream)) {}
    // The next readable line's item, or nothing at the end. Unreadable lines are skipped.
    Platform::Task<std::optional<ScreenTranslateItem>> NextAsync(Platform::CancellationToken token);

private:
    std::shared_ptr<AnswerStream> m_stream;
    QByteArray m_pending;
    bool m_skipping = false;  // inside a line longer than the cap
    bool m_ended = false;
};

// An answer body as text pieces of at most 512 UTF-16 units, as they arrive. A piece never ends
// between the two halves of a surrogate pair.
class TextPieces {
public:
    explicit TextPieces(std::shared_ptr<AnswerStream> stream) : m_stream(std::move(stream)) {}
    Platform::Task<std::optional<QString>> NextAsync(Platform::CancellationToken token);

private:
    std::shared_ptr<AnswerStream> m_stream;
    std::optional<QStringDecoder> m_decoder;
    QString m_pending;
};

class GatewayClient : public API, public std::enable_shared_from_this<GatewayClient> {
public:
    struct Options {
        GatewayConfig Config;
        QString DeviceId;
        QString AppVersion;
        QString UserAgent;
        QString AcceptLanguage = QStringLiteral("en");
        GatewayHttpOptions Http;
        Platform::IClock* Clock = &Platform::IClock::System();
        // Where the application key comes from (the secret store unless a test says otherwise).
        std::function<Platform::Task<std::optional<SecretBytes>>()> AppKey;
        // Seams of the race; defaults: real probes and the system proxy settings.
        EndpointRace::Probe Probe;
        EndpointRace::ProxyCheck HasProxy;
        std::function<QString()> Fingerprint;  // default: NetworkWatcher::ComputeNetworkFingerprint
        bool WatchNetwork = true;
    };

    static std::shared_ptr<GatewayClient> Create(Options options);
    ~GatewayClient() override;

    static constexpr std::chrono::seconds kReRaceWindow{10};
    static constexpr std::chrono::seconds kSettleDelay{2};
    static constexpr std::chrono::seconds kSettleInterval{30};
    static constexpr std::chrono::seconds kRetireDelay{30};
    static constexpr std::chrono::seconds kProbeLimit{5};

    Platform::Event<QuotaBucket, SessionQuota> QuotaReceived;

    // ---- the contract ----
    Platform::Task<std::optional<DictionaryCatalogResponse>> GetDictionaryCatalog(Platform::CancellationToken token) override;
    Platform::Task<WordContextTranslateResponse> TranslateWordContext(QString contextHtml, QString targetLanguageTag,
                                                                      QString lookupId, QString executableName,
                                                                      QString windowTitle, QString ocrLanguageTag,
                                                                      Platform::CancellationToken token) override;
    Platform::Task<LexinookResponse> Lexinook(QString word, QString contextHtml, QString definitionLanguageTag,
                                              QString translationLanguageTag, QString lookupId, QString executableName,
                                              QString windowTitle, QString ocrLanguageTag,
                                              Platform::CancellationToken token) override;
    QCoro::AsyncGenerator<QString> LexinookExplain(QString headword, QString contextHtml, QString translationLanguageTag,
                                                   QString lookupId, QString executableName, QString windowTitle,
                                                   Platform::CancellationToken token) override;
    Platform::Task<std::optional<QuotaResponse>> GetQuota(Platform::CancellationToken token) override;
    Platform::Task<std::optional<CheckVersionResponse>> CheckVersion(Platform::CancellationToken token) override;
    Platform::Task<std::optional<GameDefaultsResponse>> GetGameDefaults(Platform::CancellationToken token) override;
    Platform::Task<QByteArray> TTS(QString text, QString languageTag, Platform::CancellationToken token) override;
    Platform::Task<void> SendFeedback(QString kind, QString message, std::optional<QString> email,
                                      std::optional<int32_t> rating) override;
    Platform::Task<std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>> TranslateParagraph(
        QString text, QString targetLanguageTag, QString lookupId, QString executableName, QString windowTitle,
        QString ocrLanguageTag, Platform::CancellationToken token) override;
    QCoro::AsyncGenerator<ScreenTranslateItem> TranslateScreen(QStringList paragraphs, QString targetLanguageTag,
                                                              QString lookupId, QString executableName,
                                                              QString windowTitle, QString ocrLanguageTag,
                                                              Platform::CancellationToken token) override;

    // ---- further endpoints ----
    Platform::Task<std::pair<LexinookResponse, SessionQuota>> LexinookWithQuota(LexinookRequest request, QString lookupId,
                                                                                Platform::CancellationToken token);
    Platform::Task<std::pair<ParagraphTranslateResponse, SessionQuota>> TranslateParagraph(
        ParagraphTranslateRequest request, QString lookupId, Platform::CancellationToken token);
    // Sends at once; the items are read while the caller asks for them.
    Platform::Task<std::shared_ptr<ScreenTranslateItems>> TranslateScreen(ScreenTranslateRequest request, QString lookupId,
                                                                          Platform::CancellationToken token);

    // ---- the layers below the endpoints (public for tests and tools) ----
    Platform::Task<std::shared_ptr<GatewayHttpClient>> EnsureClientAsync(bool forceRace, Platform::CancellationToken token);
    Platform::Task<GatewayHttpAnswer> PostJsonAsync(QString path, QByteArray body, SignatureMode mode,
                                                    Platform::CancellationToken token, AnswerCompletion completion,
                                                    QString lookupId, int64_t maxBody = 0);
    Platform::Task<GatewayHttpAnswer> GetAsync(QString path, Platform::CancellationToken token);
    Platform::Task<SecretBytes> EnsureDeviceTokenAsync(Platform::CancellationToken token);
    // Reads the quota headers; raises QuotaReceived when the limit is above 0.
    SessionQuota ExtractQuota(const GatewayHttpAnswer& answer, QuotaBucket bucket);
    void OnNetworkAddressChanged();
    void Dispose();

    GatewayRoute Route() const;
    // Server time minus local time.
    std::chrono::milliseconds ClockSkew() const { return std::chrono::milliseconds(m_clockSkewMs.load()); }
    int Registrations() const { return m_registrations.load(); }

private:
    explicit GatewayClient(Options options);
    using Builder = std::function<GatewayHttpRequest()>;

    Platform::Task<GatewayHttpAnswer> SendAsync(Builder builder, Platform::CancellationToken token,
                                                AnswerCompletion completion, int64_t maxBody);
    Platform::Task<GatewayHttpAnswer> SendWithBackoffAsync(const Builder& builder, Platform::CancellationToken token,
                                                           AnswerCompletion completion, int64_t maxBody);
    Platform::Task<std::optional<GatewayRoute>> ProbeAsync(QUrl address, bool useProxy, Platform::CancellationToken token);
    std::shared_ptr<GatewayHttpClient> CreateClient(const GatewayRoute& route) const;
    HeaderList IdentityHeaders() const;
    void RetireClient(std::shared_ptr<GatewayHttpClient> client);
    Platform::Task<void> RebuildAfterNetworkSettlesAsync(int generation);
    Platform::Task<SecretBytes> AppKeyAsync();
    SessionQuota CheckMeteredAnswer(const GatewayHttpAnswer& answer, const QString& detail, QuotaBucket bucket);
    template <typename T>
    Platform::Task<std::pair<T, SessionQuota>> ReadTranslationAsync(GatewayHttpAnswer answer, QuotaBucket bucket);
    // Reads an answer's JSON; a body of more than a few kilobytes is parsed on the pool, so a large
    // or hostile answer never holds up the thread that asked (often the UI thread).
    template <typename T>
    static Platform::Task<std::optional<T>> ReadAnswerAsync(QByteArray body);

    Options m_options;
    Platform::IClock& m_clock;
    Platform::AsyncSemaphore m_clientLock{1};
    Platform::AsyncSemaphore m_registrationLock{1};

    mutable std::mutex m_mutex;  // guards the fields below
    std::shared_ptr<GatewayHttpClient> m_client;
    GatewayRoute m_route;
    QString m_fingerprint;
    std::optional<Platform::SteadyTime> m_lastRace;
    std::optional<Platform::SteadyTime> m_lastRebuild;
    SecretBytes m_deviceToken;
    SecretBytes m_appKey;

    std::atomic<bool> m_networkChanged{false};
    std::atomic<bool> m_disposed{false};
    std::atomic<int> m_generation{0};
    std::atomic<int64_t> m_clockSkewMs{0};
    std::atomic<int> m_registrations{0};
    std::unique_ptr<NetworkWatcher> m_watcher;
};

}  // namespace Lexiwand::Utils::Gateway
