// 200 device-signed POST /quota requests to a loopback HTTPS gateway that checks every signature:
// the gateway client (sequential awaits on its pooled connection) against one `curl` run sending
// the same 200 requests, already signed, over one reused connection. Target: at most 1.5x curl's
// time. Run: build/bench/gateway_bench [requests] [rounds]

#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/GatewayClient.h"
#include "support/LoopbackFileServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>
#include <cstdio>
#include <vector>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;
using Testing::RecordedRequest;
using Testing::ScriptedAnswer;

namespace {
// Decoded to raw bytes here, while the token below stays hex text: it travels as text in the
// registration answer and goes to the signer in that form.
const QByteArray kAppKey = QByteArray::fromHex("0123456789abcdef");
const QByteArray kToken = "00112233445566778899aabbccddeeff";
const QString kDeviceId = QStringLiteral("BD-BENCH");

// Recomputes the signature from what arrived instead of comparing stored values. The header must
// split at ':' into exactly four parts; the second is the time, the third the nonce and the fourth
// the hex digest. A time that is not a number becomes 0, which changes the message and so the
// digest.
bool DeviceSigned(const RecordedRequest& request) {
    const QList<QByteArray> parts = request.Headers.value("x-signature").split(':');
    if (parts.size() != 4) return false;
    const QByteArray message =
        GatewaySigner::DeviceMessage(QString::fromLatin1(request.Path), kDeviceId, parts[1].toLongLong(), parts[2], request.Body);
    // The key is the decoded token: 32 hex characters give 16 bytes.
    return parts[3] == GatewaySigner::HmacSha256Hex(QByteArray::fromHex(kToken), message);
}

// Awaits each call before starting the next, so at most one request is in flight. The shared
// pointer is taken by value: the coroutine frame then keeps the client alive across suspensions.
// Empty results are left out of the count and not retried here.
Platform::Task<int> Sequential(std::shared_ptr<GatewayClient> client, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        Platform::Task<std::optional<QuotaResponse>> call = client->GetQuota({});
        if (co_await call) ++answered;
    }
    co_return answered;
}

// Sorts its own copy, so the caller's round order survives. Five values give index 2, the middle
// one; four also give index 2, the upper of the two middle ones. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    // Must be at least 1, because the medians index into one entry per round.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    Testing::LoopbackFileServer server;
    std::atomic<int> rejected{0};
    server.Route("/check", [](const RecordedRequest&) { return ScriptedAnswer{200, {}, {"LEXIWAND-GATEWAY-CHECK-OK"}}; });
    // Hands out the same constant that DeviceSigned checks with and that signs the curl requests,
    // so both sides pass one check.
    server.Route("/register_device", [](const RecordedRequest&) {
        return ScriptedAnswer{200, {}, {R"({"device_token":")" + kToken + "\"}"}};
    });
    server.Route("/quota", [&](const RecordedRequest& request) {
        if (!DeviceSigned(request)) {
            ++rejected;
            return ScriptedAnswer{401, {{"X-Signature-Error", "invalid"}}, {}};
        }
        return ScriptedAnswer{200, {}, {R"({"popup":{"used":1,"limit":20,"resetInSeconds":600}})"}};
    });

    GatewayClient::Options options;
    options.Config.PrimaryGateways = {server.BaseUrl()};
    options.DeviceId = kDeviceId;
    options.AppVersion = QStringLiteral("2.4.1.0");
    options.UserAgent = QStringLiteral("Lexiwand/2.4.1.0 (Linux; Standalone)");
    // The loopback certificate comes from the test authority; curl is given the same one through
    // its cacert option.
    options.Http.ExtraCaCertificates = {Testing::TestCertificates::Get().Authority};
    options.WatchNetwork = false;
    // The lambda captures nothing, so its coroutine does not depend on the lambda object staying
    // alive.
    options.AppKey = []() -> Platform::Task<std::optional<SecretBytes>> { co_return SecretBytes(kAppKey); };
    auto client = GatewayClient::Create(options);
    Platform::RunSync(Sequential(client, 1));  // race, registration, the pooled connection

    // The same requests for curl, signed now (the loopback gateway does not refuse a repeated nonce).
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("requests.curl"));
    {
        // The block closes the file, which flushes it, before it is read back or given to curl.
        QFile out(config);
        out.open(QIODevice::WriteOnly);
        const QString url = server.BaseUrl().toString() + QStringLiteral("/quota");
        for (int i = 0; i < count; ++i) {
            // The path and the "{}" body signed here must match the url and data written below, or
            // the gateway answers 401. Signing happens before any timer starts, so curl's figures
            // do not include it.
            const QByteArray signature = GatewaySigner::DeviceSignature(SecretBytes(kToken), QStringLiteral("/quota"), kDeviceId,
                                                                        QDateTime::currentSecsSinceEpoch(), GatewaySigner::NewNonce(), "{}");
            // Options hold per operation: every one repeats them.
            out.write("url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\ndata = \"{}\"\nhttp1.1\ncacert = \"" +
                      Testing::TestCertificates::Get().AuthorityFile.toUtf8() + "\"\n"
                      "header = \"Content-Type: application/json\"\nheader = \"Accept: application/json\"\n"
                      "header = \"Hwid: " + kDeviceId.toUtf8() + "\"\nheader = \"X-Signature: " + signature + "\"\n");
            // Separates operations, so the last one gets none.
            if (i + 1 < count) out.write("next\n");
        }
    }

    // curl's own start and handshake, paid once per run: one request alone.
    const QString single = folder.filePath(QStringLiteral("single.curl"));
    {
        QFile in(config);
        in.open(QIODevice::ReadOnly);
        const QByteArray all = in.readAll();
        QFile out(single);
        out.open(QIODevice::WriteOnly);
        out.write(all.left(all.indexOf("next\n")));
    }
    // Returns milliseconds from process start to exit. The wait is cut into 10 ms slices to let
    // this thread's events run, yet a slice ends as soon as curl does, so times are not rounded to
    // 10 ms.
    const auto runCurl = [&](const QString& file) {
        QProcess curl;
        QElapsedTimer timer;
        timer.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-K"), file});
        while (!curl.waitForFinished(10)) QCoreApplication::processEvents();
        // A 401 does not fail curl with these options; refused requests show up in the rejected
        // count instead.
        if (curl.exitCode() != 0) std::fprintf(stderr, "%s\n", curl.readAllStandardError().left(300).constData());
        return timer.nsecsElapsed() / 1e6;
    };
    std::vector<double> singles;
    for (int round = 0; round < rounds; ++round) singles.push_back(runCurl(single));

    std::vector<double> ours;
    std::vector<double> fromThread;
    std::vector<double> curls;
    for (int round = 0; round < rounds; ++round) {
        const int connectionsBefore = server.ConnectionCount();
        QElapsedTimer timer;
        timer.start();
        const int answered = Platform::RunSync(Sequential(client, count));
        ours.push_back(timer.nsecsElapsed() / 1e6);
        // The same from a thread without an event loop: continuations run on the gateway thread.
        timer.restart();
        std::thread plain([&] { Platform::RunSync(Sequential(client, count)); });
        plain.join();
        fromThread.push_back(timer.nsecsElapsed() / 1e6);
        // Read after both passes, so it covers the UI thread and the plain thread together.
        const int ourConnections = server.ConnectionCount() - connectionsBefore;

        const int curlConnectionsBefore = server.ConnectionCount();
        curls.push_back(runCurl(config));
        std::printf("round %d: ours %.1f ms from the UI thread, %.1f ms from a plain thread (%d answered, %d new connections), "
                    "curl %.1f ms (%d connections)\n",
                    round + 1, ours.back(), fromThread.back(), answered, ourConnections, curls.back(),
                    server.ConnectionCount() - curlConnectionsBefore);
    }
    // With medians of 60 ms for ours, 80 for curl and 30 for one request alone, this ratio is
    // 0.75, while curl without its start is 50 ms and that ratio 1.2. The 1 ms floor keeps the
    // divisor positive when noise makes the single request as slow as the full run.
    const double ratio = Median(ours) / Median(curls);
    // Ours runs on a warm pooled connection; curl pays its start and one handshake in every run.
    const double warmCurl = std::max(1.0, Median(curls) - Median(singles));
    std::printf("median: ours %.1f ms (UI thread), %.1f ms (plain thread), curl %.1f ms (one request alone %.1f ms)\n"
                "ratio to curl %.2f (UI thread), %.2f (plain thread); to curl without its start %.2f / %.2f (target <= 1.5); "
                "rejected signatures %d\n",
                Median(ours), Median(fromThread), Median(curls), Median(singles), ratio, Median(fromThread) / Median(curls),
                Median(ours) / warmCurl, Median(fromThread) / warmCurl, rejected.load());
    // The target does not affect the exit code; the printed ratios have to be read.
    return 0;
}
