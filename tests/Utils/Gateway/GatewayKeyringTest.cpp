// The application key in the real desktop secret store (gnome-keyring in a private D-Bus session,
// see with-keyring.sh), and an application-signed request made with it.

#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/AppKeyStore.h"
#include "Utils/Gateway/Client/GatewayClient.h"
#include "support/LoopbackFileServer.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;
using Testing::RecordedRequest;
using Testing::ScriptedAnswer;

TEST(GatewaySecretStore, KeyRoundTripAndSignedRequest) {
    // Without a session bus there is no secret store to talk to, so the test is skipped and not
    // failed.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a D-Bus session (with-keyring.sh)";
    // Text that is not hexadecimal is refused on writing, so a mistyped key is reported at once
    // and not at the first signed request.
    EXPECT_THROW(Platform::RunSync(AppKeyStore::WriteAsync(SecretBytes("not a key"))), Platform::ArgumentError);
    Platform::RunSync(AppKeyStore::WriteAsync(SecretBytes("00112233AABBCCDD")));
    const std::optional<SecretBytes> key = Platform::RunSync(AppKeyStore::ReadAsync());
    ASSERT_TRUE(key);
    // The key is written as hexadecimal text but read back as the bytes it stands for, so the case
    // of its letters makes no difference.
    EXPECT_EQ(key->Bytes(), QByteArray::fromHex("00112233aabbccdd"));

    Testing::LoopbackFileServer server;
    server.Route("/check", [](const RecordedRequest&) { return ScriptedAnswer{200, {}, {"LEXIWAND-GATEWAY-CHECK-OK"}}; });
    // The server computes the signature itself over the exact body it received and answers 401 if
    // it differs. The audio therefore comes back only when the client signed with the stored key.
    server.Route("/generate_audio", [](const RecordedRequest& request) {
        const bool signedWithStoredKey =
            request.Headers.value("x-signature") == GatewaySigner::HmacSha256Hex(QByteArray::fromHex("00112233aabbccdd"), request.Body);
        return ScriptedAnswer{signedWithStoredKey ? 200 : 401, {}, {"audio"}};
    });
    GatewayClient::Options options;  // the key comes from the secret store
    options.Config.PrimaryGateways = {server.BaseUrl()};
    options.Http.ExtraCaCertificates = {Testing::TestCertificates::Get().Authority};
    options.WatchNetwork = false;
    auto client = GatewayClient::Create(options);
    EXPECT_EQ(Platform::RunSync(client->TTS(QStringLiteral("hi"), QStringLiteral("en"), {})), QByteArray("audio"));
}
