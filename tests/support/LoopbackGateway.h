#pragma once
// The tests' stand-in for the vendor's gateway: a loopback HTTPS server that registers devices with
// the application key and checks device signatures with the same keys, and a real gateway client
// pointed at it.

#include "Utils/Gateway/Client/GatewayClient.h"
#include "Utils/Gateway/Client/GatewaySigner.h"
#include "support/LoopbackFileServer.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace Lexiwand::Testing {

inline const QByteArray kAppKeyHex = "0123456789abcdef";
inline const QByteArray kDeviceToken = "00112233445566778899aabbccddeeff";
inline const QString kDeviceId = QStringLiteral("BD-TESTDEVICE");

// The stand-in for the vendor's gateway: it verifies signatures with the same keys.
struct LoopbackGateway {
    LoopbackFileServer server;
    std::atomic<int> registrations{0};

    LoopbackGateway() {
        server.Route("/check", [](const RecordedRequest&) { return ScriptedAnswer{200, {}, {"ok LEXIWAND-GATEWAY-CHECK-OK"}}; });
        server.Route("/register_device", [this](const RecordedRequest& request) {
            if (request.Headers.value("x-signature") != Utils::Gateway::GatewaySigner::HmacSha256Hex(QByteArray::fromHex(kAppKeyHex), request.Body))
                return ScriptedAnswer{401, {}, {}};
            ++registrations;
            return ScriptedAnswer{200, {}, {R"({"device_token":")" + kDeviceToken + "\"}"}};
        });
    }

    // True when the request carries a valid device signature for `path`.
    static bool DeviceSigned(const RecordedRequest& request) {
        const QList<QByteArray> parts = request.Headers.value("x-signature").split(':');
        if (parts.size() != 4 || parts[0] != "v2") return false;
        const QByteArray message = Utils::Gateway::GatewaySigner::DeviceMessage(QString::fromLatin1(request.Path), kDeviceId,
                                                                parts[1].toLongLong(), parts[2], request.Body);
        return parts[3] == Utils::Gateway::GatewaySigner::HmacSha256Hex(QByteArray::fromHex(kDeviceToken), message);
    }

    // A device-signed route answering `answer` (401 "invalid" when the signature is wrong).
    void DeviceRoute(const QByteArray& path, std::function<ScriptedAnswer(const RecordedRequest&)> answer) {
        server.Route(path, [answer](const RecordedRequest& request) {
            if (!DeviceSigned(request)) return ScriptedAnswer{401, {{"X-Signature-Error", "invalid"}}, {}};
            return answer(request);
        });
    }

    QList<RecordedRequest> RequestsTo(const QByteArray& path) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : server.Requests())
            if (request.Path == path) found.append(request);
        return found;
    }

    std::shared_ptr<Utils::Gateway::GatewayClient> Client(Platform::IClock& clock = Platform::IClock::System(),
                                          Platform::Duration requestLimit = std::chrono::seconds(15),
                                          const std::function<void(Utils::Gateway::GatewayHttpOptions&)>& adjust = {}) {
        Utils::Gateway::GatewayClient::Options options;
        options.Http.RequestLimit = requestLimit;
        if (adjust) adjust(options.Http);
        options.Config.PrimaryGateways = {server.BaseUrl()};
        options.DeviceId = kDeviceId;
        options.AppVersion = QStringLiteral("2.4.1.0");
        options.UserAgent = QStringLiteral("Lexiwand/2.4.1.0 (Linux; Standalone)");
        options.Http.ExtraCaCertificates = {Testing::TestCertificates::Get().Authority};
        options.Clock = &clock;
        options.WatchNetwork = false;
        options.AppKey = []() -> Platform::Task<std::optional<Utils::Gateway::SecretBytes>> { co_return Utils::Gateway::SecretBytes(QByteArray::fromHex(kAppKeyHex)); };
        return Utils::Gateway::GatewayClient::Create(std::move(options));
    }
};

}  // namespace Lexiwand::Testing
