// The gateway client against a loopback HTTPS gateway that checks both kinds of signature: every
// endpoint, registration and its repairs, back-off, status mapping, quota reports and streams.

#include "Platform/Tasks.h"
#include "Utils/Gateway/ApiJsonSerializerContext.h"
#include "Utils/Gateway/Client/GatewayClient.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "support/LoopbackFileServer.h"
#include "support/LoopbackGateway.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;
using namespace std::chrono_literals;
using Testing::LoopbackFileServer;
using Testing::kAppKeyHex;
using Testing::kDeviceId;
using Testing::kDeviceToken;
using Gateway = Testing::LoopbackGateway;
using Testing::RecordedRequest;
using Testing::ScriptedAnswer;

namespace {

// What Debian's openssl computes for an HMAC-SHA-256 (the known answer our signer must give).
QByteArray OpensslHmac(const QByteArray& hexKey, const QByteArray& message) {
    // The key goes in as hexadecimal text and openssl decodes it, so callers pass the same hex
    // string whose decoded bytes the signer uses.
    QProcess process;
    process.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-mac"),
                                              QStringLiteral("HMAC"), QStringLiteral("-macopt"),
                                              QStringLiteral("hexkey:") + QString::fromLatin1(hexKey)});
    process.write(message);
    // openssl reads its input to the end, so without closing the channel it would keep waiting for
    // more of the message.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // openssl prints a label before the digest, and the last word is the digest whatever the
    // label. With no output at all, split gives one empty element, so the comparison fails instead
    // of last() running on an empty list.
    return process.readAllStandardOutput().trimmed().split(' ').last();
}

// The body becomes a single piece. The stream tests fill Pieces themselves when they need breaks
// or pauses.
ScriptedAnswer Json(int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    return ScriptedAnswer{status, std::move(headers), {std::move(body)}};
}

// Drives a ManualClock until the task is done; returns how far the clock moved. The client must
// have no request or connect limit, so that a pending call on the clock is a back-off wait.
template <typename T>
Platform::Duration AdvanceUntilDone(Platform::ManualClock& clock, const Platform::SharedTask<T>& task) {
    Platform::Duration moved{};
    // Each round pumps Qt events and sleeps 1 ms of real time, which lets the loopback traffic
    // proceed. The bound of 5000 rounds ends a stuck call, and the caller then sees an unfinished
    // task.
    for (int i = 0; i < 5000 && !task.IsCompleted(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
        // Clock time passes just while something waits on it. Advancing during network traffic as
        // well would add to the result and make it useless as a measure of the back-off.
        if (!task.IsCompleted() && clock.PendingCount() > 0) {
            clock.Advance(100ms);
            moved += 100ms;
        }
    }
    return moved;
}

// RunSync is given a Task, so this wraps a SharedTask in one. Taking it by value keeps the shared
// state alive in the coroutine while it is suspended.
template <typename T>
Platform::Task<T> Await(Platform::SharedTask<T> task) {
    co_return co_await task;
}

}  // namespace

TEST(GatewaySigning, KnownAnswersAndFreshNonces) {
    const QByteArray body = "{}";
    // The application signature covers the body alone, with the decoded key bytes. Path, time and
    // device do not enter into it.
    EXPECT_EQ(GatewaySigner::AppSignature(SecretBytes(QByteArray::fromHex(kAppKeyHex)), body), OpensslHmac(kAppKeyHex, body));
    // The device message joins method, path, device id, time, nonce and a 64-digit hexadecimal
    // digest with line feeds. Order and separators are part of the contract: a change on one side
    // makes the signatures differ.
    const QByteArray message = GatewaySigner::DeviceMessage(QStringLiteral("/quota"), kDeviceId, 1700000120,
                                                            "0123456789abcdef01234567", body);
    EXPECT_EQ(message, "POST\n/quota\n" + kDeviceId.toUtf8() +
                           "\n1700000120\n0123456789abcdef01234567\n"
                           "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
    const QByteArray signature = GatewaySigner::DeviceSignature(SecretBytes(kDeviceToken), QStringLiteral("/quota"), kDeviceId,
                                                                1700000120, "0123456789abcdef01234567", body);
    // The header value is four fields split by colons: version, time, nonce, HMAC. Handlers
    // further down pick the time as field 1 and the nonce as field 2.
    EXPECT_EQ(signature, "v2:1700000120:0123456789abcdef01234567:" + OpensslHmac(kDeviceToken, message));
    EXPECT_NE(GatewaySigner::NewNonce(), GatewaySigner::NewNonce());
    EXPECT_EQ(GatewaySigner::NewNonce().size(), 24);
    // A token that cannot be decoded raises an error, so no request goes out signed with a damaged
    // or empty key.
    EXPECT_THROW(GatewaySigner::DeviceSignature(SecretBytes("not hex"), QStringLiteral("/quota"), kDeviceId, 1, "00", body),
                 Platform::FormatError);
}

TEST(GatewayClientEndpoints, EveryEndpointWithBothSignatures) {
    Gateway gateway;
    // The spaces around the 4 are deliberate: the value must still read as the number 4 in the
    // quotas compared below.
    const QList<std::pair<QByteArray, QByteArray>> quotaHeaders{
        {"X-Quota-Used", " 4 "}, {"X-Quota-Limit", "20"}, {"X-Quota-Reset-In-Seconds", "600"}};
    gateway.server.Route("/check_version/v2", [](const RecordedRequest&) { return Json(200, R"({"status":"Required","latest":"3.1.0.0"})"); });
    gateway.server.Route("/dictionary_catalog", [](const RecordedRequest&) {
        return Json(200, R"({"dictionaries":[{"identifier":"jmdict","download_url":"/d/jmdict.zip"}]})");
    });
    // A JSON null is a successful answer without a value, which the caller gets as an empty
    // optional and not as an exception.
    gateway.server.Route("/game_defaults", [](const RecordedRequest&) { return Json(200, "null"); });
    gateway.server.Route("/feedback", [](const RecordedRequest&) { return Json(200, ""); });
    gateway.server.Route("/generate_audio", [](const RecordedRequest& request) {
        // The HMAC is computed over the received bytes, so the client has to sign the body exactly
        // as it sends it. Serializing it a second time with other spacing would end in 401.
        if (request.Headers.value("x-signature") != GatewaySigner::HmacSha256Hex(QByteArray::fromHex(kAppKeyHex), request.Body))
            return Json(401, "");
        // The explicit length of 6 is needed because the literal holds a zero byte. Without it the
        // array would end after "ID3" and the check for binary content would prove little.
        return Json(200, QByteArray("ID3\x00\x01\xFF", 6));
    });
    gateway.DeviceRoute("/quota", [](const RecordedRequest&) { return Json(200, R"({"popup":{"used":4,"limit":20,"resetInSeconds":600}})"); });
    gateway.DeviceRoute("/lexinook/v2", [&](const RecordedRequest&) {
        return Json(200, R"({"headword":"猫","display_form":"猫","lang_tag":"ja","definition":"cat","translation":"кот"})", quotaHeaders);
    });
    gateway.DeviceRoute("/translateAI/v2/word_context", [&](const RecordedRequest&) {
        return Json(200, R"({"translation_html":"<b>cat</b>"})", quotaHeaders);
    });
    gateway.DeviceRoute("/translateAI/v2/paragraph", [&](const RecordedRequest&) { return Json(200, R"({"translation":"p"})", quotaHeaders); });
    auto client = gateway.Client();
    // Reports are collected in the order of the calls: the headword lookup at 0, the word context
    // at 1, the two paragraph calls at 2 and 3.
    QList<std::pair<QuotaBucket, SessionQuota>> reports;
    auto subscription = client->QuotaReceived.Subscribe([&](const QuotaBucket& b, const SessionQuota& q) { reports.append({b, q}); });

    EXPECT_EQ(Platform::RunSync(client->CheckVersion({}))->Status, UpdateStatus::Required);
    EXPECT_EQ(Platform::RunSync(client->GetDictionaryCatalog({}))->Dictionaries.at(0).Identifier, QStringLiteral("jmdict"));
    EXPECT_FALSE(Platform::RunSync(client->GetGameDefaults({})));
    // This quota comes from the answer's body. The route sends no quota headers and the call adds
    // nothing to reports, which is why four are expected and not five.
    EXPECT_EQ(Platform::RunSync(client->GetQuota({}))->Popup, (SessionQuota{4, 20, 600}));
    // The 32-digit argument is the lookup id, which must arrive unchanged as the x-lookup-id
    // header.
    EXPECT_EQ(Platform::RunSync(client->Lexinook(QStringLiteral("猫"), QStringLiteral("c"), QStringLiteral("en"), QStringLiteral("ru"),
                                                 QStringLiteral("0123456789abcdef0123456789abcdef"), QString(), QString(),
                                                 QStringLiteral("ja"), {}))
                  .Translation,
              QStringLiteral("кот"));
    EXPECT_EQ(Platform::RunSync(client->TranslateWordContext(QStringLiteral("c"), QStringLiteral("en"), QString(), QString(), QString(),
                                                             QString(), {}))
                  .TranslationHtml,
              QStringLiteral("<b>cat</b>"));
    ParagraphTranslateRequest paragraph;
    paragraph.Text = QStringLiteral("x");
    paragraph.TargetLanguage = QStringLiteral("en");
    EXPECT_EQ(Platform::RunSync(client->TranslateParagraph(paragraph, QString(), {})).second, (SessionQuota{4, 20, 600}));
    // Going through the base reference selects the overload that takes separate strings in place
    // of a request object. Both end at the same route and must return the same quota.
    API& api = *client;
    const auto answer = Platform::RunSync(api.TranslateParagraph(QStringLiteral("x"), QStringLiteral("en"), QString(), QString(),
                                                                 QString(), QString(), {}));
    EXPECT_EQ(answer.first.Translation, QStringLiteral("p"));
    EXPECT_EQ(answer.second, (SessionQuota{4, 20, 600}));
    EXPECT_EQ(Platform::RunSync(client->TTS(QStringLiteral("猫"), QStringLiteral("ja"), {})), QByteArray("ID3\x00\x01\xFF", 6));
    // The blank third argument and the missing fourth must leave no trace in the JSON, so the body
    // checked below has just kind and message.
    Platform::RunSync(client->SendFeedback(QStringLiteral("review"), QStringLiteral("fine"), QStringLiteral("   "), std::nullopt));

    // Several device-signed calls share the one token. A second registration would mean that the
    // token was not kept between them.
    EXPECT_EQ(gateway.registrations.load(), 1);
    EXPECT_EQ(reports.size(), 4);  // both paragraph calls report the screen bucket
    EXPECT_EQ(reports.at(2).first, QuotaBucket::Screen);
    EXPECT_EQ(reports.at(3).first, QuotaBucket::Screen);
    const RecordedRequest lexinook = gateway.RequestsTo("/lexinook/v2").at(0);
    EXPECT_EQ(lexinook.Headers.value("x-lookup-id"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(lexinook.Headers.value("content-type"), "application/json");
    EXPECT_EQ(lexinook.Headers.value("platform"), "Linux");
    EXPECT_EQ(lexinook.Headers.value("hwid"), kDeviceId.toUtf8());
    EXPECT_EQ(lexinook.Headers.value("user-agent"), "Lexiwand/2.4.1.0 (Linux; Standalone)");
    // All the optional strings of that call were empty, and an empty lookup id is left out instead
    // of being sent as an empty header.
    EXPECT_FALSE(gateway.RequestsTo("/translateAI/v2/word_context").at(0).Headers.contains("x-lookup-id"));
    EXPECT_EQ(gateway.RequestsTo("/feedback").at(0).Body, R"({"kind":"review","message":"fine"})");
    // The whole conversation went over one pooled connection (the probe has its own).
    EXPECT_EQ(gateway.server.ConnectionCount(), 2);
}

TEST(GatewayClientEndpoints, StatusesMapPerEndpoint) {
    Gateway gateway;
    std::atomic<int> status{402};
    // Status apart, the answers are identical on all three routes, so a different outcome can come
    // just from the status and the endpoint that was called.
    const auto scripted = [&](const RecordedRequest&) {
        return Json(status, "{}", {{"X-Quota-Used", "20"}, {"X-Quota-Limit", "20"}, {"X-Quota-Reset-In-Seconds", "60"}});
    };
    gateway.DeviceRoute("/translateAI/v2/paragraph", scripted);
    gateway.DeviceRoute("/quota", scripted);
    gateway.server.Route("/generate_audio", scripted);
    auto client = gateway.Client();
    std::optional<SessionQuota> reported;
    auto subscription = client->QuotaReceived.Subscribe([&](const QuotaBucket&, const SessionQuota& q) { reported = q; });
    ParagraphTranslateRequest paragraph;
    // Gives -1 for an exception that is not an HTTP failure. No case expects -1, so a wrong
    // exception type shows up as a mismatch.
    const auto statusOf = [](const std::exception_ptr& error) {
        int found = -1;
        Platform::VisitException(error, [&](const std::exception& e) {
            if (auto* http = dynamic_cast<const Platform::HttpRequestException*>(&e)) found = http->StatusCode();
        });
        return found;
    };
    // Each call runs with the server set to its status, and the check then gets the captured
    // exception. Metered calls turn 402 and 451 into their own exception types; the others keep
    // the plain status.
    const struct {
        const char* name;
        int status;
        std::function<void()> call;
        std::function<void(const std::exception_ptr&)> check;
    } cases[] = {
        {"402 to a metered call is the quota refusal with the answer's quota", 402,
         [&] { Platform::RunSync(client->TranslateParagraph(paragraph, QString(), {})); },
         [&](const std::exception_ptr& e) {
             try {
                 // An exception_ptr can be examined by type just by rethrowing it. The catch-all
                 // below turns any other type into a failure.
                 std::rethrow_exception(e);
             } catch (const QuotaReachedException& quota) {
                 EXPECT_EQ(quota.Detail(), QStringLiteral("Translator Pro AI magic ended."));
                 EXPECT_EQ(quota.Quota(), (SessionQuota{20, 20, 60}));
                 // The refusal also has to reach the subscribers of QuotaReceived, so that a
                 // listener sees the used-up quota (20 of 20) and not just the caller that caught
                 // the exception.
                 EXPECT_EQ(reported, quota.Quota());
             } catch (...) {
                 ADD_FAILURE();
             }
         }},
        {"451 to a metered call is blocked content", 451, [&] { Platform::RunSync(client->TranslateParagraph(paragraph, QString(), {})); },
         [&](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), ContentBlockedException); }},
        {"451 to speech is a status failure", 451, [&] { Platform::RunSync(client->TTS(QStringLiteral("a"), QStringLiteral("en"), {})); },
         [&](const std::exception_ptr& e) { EXPECT_EQ(statusOf(e), 451); }},
        {"402 to the quota itself is a status failure", 402, [&] { Platform::RunSync(client->GetQuota({})); },
         [&](const std::exception_ptr& e) { EXPECT_EQ(statusOf(e), 402); }},
        {"401 to an app-signed call comes back as it is", 401,
         [&] { Platform::RunSync(client->TTS(QStringLiteral("a"), QStringLiteral("en"), {})); },
         [&](const std::exception_ptr& e) { EXPECT_EQ(statusOf(e), 401); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the call, because the handler reads it when the request arrives.
        status = c.status;
        std::exception_ptr error;
        try {
            c.call();
        } catch (...) {
            error = std::current_exception();
        }
        // Stops a call that unexpectedly succeeded: rethrowing a null exception_ptr in the check
        // would be undefined behaviour.
        ASSERT_TRUE(error);
        c.check(error);
    }
    // One request comes from the 451 case and one from the 401 case. A repair attempt after the
    // 401 would make three.
    EXPECT_EQ(gateway.RequestsTo("/generate_audio").size(), 2);  // no repair of an app signature
}

TEST(GatewayClientSigning, RepairsRegistrationAndSkewOnce) {
    Gateway gateway;
    std::atomic<int> quotaCalls{0};
    std::atomic<int64_t> serverSkew{0};
    gateway.DeviceRoute("/quota", [&](const RecordedRequest& request) {
        ++quotaCalls;
        // Field 1 of the signature is the time at which the client believes it signed, already
        // corrected by the skew it knows of.
        const int64_t signedAt = request.Headers.value("x-signature").split(':').value(1).toLongLong();
        const int64_t now = QDateTime::currentSecsSinceEpoch() + serverSkew;
        // The server tolerates 5 s. Beyond that it names the reason and sends its own time, from
        // which the client can work out the correction. This check stands before the registration
        // check, so a wrong time is reported first.
        if (std::llabs(signedAt - now) > 5) return Json(401, "", {{"X-Signature-Error", "skew"}, {"X-Server-Time", QByteArray::number(now)}});
        // Just the very first request is answered as unregistered, so one new registration and one
        // repeat must be enough.
        if (quotaCalls == 1) return Json(401, "", {{"X-Signature-Error", "unregistered"}});
        return Json(200, R"({"screen":{"used":1,"limit":2,"resetInSeconds":3}})");
    });
    auto client = gateway.Client();
    EXPECT_TRUE(Platform::RunSync(client->GetQuota({})));
    EXPECT_EQ(gateway.registrations.load(), 2);  // the first token, then once more after "unregistered"
    EXPECT_EQ(quotaCalls.load(), 2);

    // The next request is signed 120 s behind the server and gets the skew answer. The client
    // learns the difference and its repeat falls within the 5 s, so the caller notices nothing.
    serverSkew = 120;
    EXPECT_TRUE(Platform::RunSync(client->GetQuota({})));
    // The 2 s allow for whole-second times and for the time that passes between signing and
    // answering.
    EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::seconds>(client->ClockSkew()).count()), 120.0, 2.0);
    const QList<RecordedRequest> quotas = gateway.RequestsTo("/quota");
    // The last two requests are the attempt refused for its time and its repeat. Sending the first
    // signature again would show the same nonce twice.
    const QByteArray lastNonce = quotas.last().Headers.value("x-signature").split(':').value(2);
    const QByteArray before = quotas.at(quotas.size() - 2).Headers.value("x-signature").split(':').value(2);
    EXPECT_NE(lastNonce, before);  // every attempt signs afresh

    // A skew answer whose time does not read is handed back, and the skew stays.
    gateway.DeviceRoute("/quota", [](const RecordedRequest&) { return Json(401, "", {{"X-Signature-Error", "skew"}, {"X-Server-Time", "soon"}}); });
    // With no readable time there is nothing to correct, so the 401 reaches the caller. The 120 s
    // learned before must survive, or a single bad answer would spoil the signatures that follow.
    EXPECT_THROW(Platform::RunSync(client->GetQuota({})), Platform::HttpRequestException);
    EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::seconds>(client->ClockSkew()).count()), 120.0, 2.0);
}

TEST(GatewayClientSigning, ATokenThatIsNotHexadecimalIsRefusedAndRegisteredAgain) {
    Gateway gateway;
    std::atomic<bool> broken{true};
    gateway.server.Route("/register_device", [&](const RecordedRequest&) {
        // This route takes the place of the gateway's own registration, so it has to do the
        // counting itself.
        ++gateway.registrations;
        // exchange returns the old value and clears the flag in one step: the first registration
        // gets the unusable token and later ones the good one.
        return broken.exchange(false) ? Json(200, R"({"device_token":"not-hex!"})")
                                      : Json(200, R"({"device_token":")" + kDeviceToken + "\"}");
    });
    gateway.DeviceRoute("/quota", [](const RecordedRequest&) { return Json(200, "{}"); });
    auto client = gateway.Client();
    // The failure goes to the caller of this request and is not repaired within the same call; the
    // next call starts over with a new registration.
    EXPECT_THROW(Platform::RunSync(client->GetQuota({})), Platform::InvalidData);
    EXPECT_TRUE(Platform::RunSync(client->GetQuota({}))) << "the bad token was not kept";
    EXPECT_EQ(gateway.registrations.load(), 2);
}

TEST(GatewayClientSigning, TenConcurrentRequestsRegisterOnce) {
    Gateway gateway;
    gateway.DeviceRoute("/quota", [](const RecordedRequest&) { return Json(200, "{}"); });
    auto client = gateway.Client();
    std::vector<Platform::Task<std::optional<QuotaResponse>>> tasks;
    // All ten calls are created before the result of any is awaited, so they compete for a token
    // that does not exist yet. They have to share one registration, or later tokens could replace
    // those already used for signing.
    for (int i = 0; i < 10; ++i) tasks.push_back(client->GetQuota({}));
    EXPECT_EQ(Platform::RunSync(Platform::WhenAll(std::move(tasks))).size(), 10u);
    EXPECT_EQ(gateway.registrations.load(), 1);
}

TEST(GatewayClientSending, BacksOffOn502And504) {
    Gateway gateway;
    std::atomic<int> calls{0};
    gateway.server.Route("/check_version/v2", [&](const RecordedRequest&) {
        // The first three answers are 502 and the fourth succeeds, so exactly three back-off waits
        // are needed to get there.
        return ++calls <= 3 ? Json(502, "") : Json(200, R"({"latest":"1.0"})");
    });
    Platform::ManualClock clock;
    // The zero limit and the cleared ConnectLimit meet the condition of AdvanceUntilDone. A timer
    // left on the clock would look like a back-off wait and lengthen the measured time.
    auto client = gateway.Client(clock, Platform::Duration::zero(), [](GatewayHttpOptions& http) { http.ConnectLimit = {}; });
    Platform::RunSync(client->EnsureClientAsync(false, {}));  // the race's probe is not part of the wait
    // A SharedTask can be polled for completion while the clock is driven and still be awaited
    // afterwards for its result.
    Platform::SharedTask<std::optional<CheckVersionResponse>> recovered(client->CheckVersion({}));
    const Platform::Duration waited = AdvanceUntilDone(clock, recovered);
    EXPECT_TRUE(Platform::RunSync(Await(recovered)));
    // The three waits together. The comparison can be exact because the clock moves in 100 ms
    // steps and just while a wait is pending.
    EXPECT_EQ(waited, 7s);

    // Counting restarts so that the total below covers the second half alone.
    calls = 0;
    gateway.server.Route("/check_version/v2", [&](const RecordedRequest&) {
        ++calls;
        return Json(504, "");
    });
    Platform::SharedTask<std::optional<CheckVersionResponse>> failed(client->CheckVersion({}));
    AdvanceUntilDone(clock, failed);
    EXPECT_THROW(Platform::RunSync(Await(failed)), Platform::HttpRequestException);
    // The first attempt and three repeats. After the last the 504 goes to the caller, so a gateway
    // that stays down does not keep a call waiting for ever.
    EXPECT_EQ(calls.load(), 4);
}

TEST(GatewayClientStreams, ExplanationPiecesAndScreenItems) {
    Gateway gateway;
    // Pieces hold at most 512 UTF-16 units, so a text of 1300 that arrives at once comes out as
    // 512 + 512 + 276.
    QByteArray text(1300, 'a');
    std::atomic<bool> packets{false};
    // The handler holds text and packets by reference, so changing them between two calls changes
    // the next answer without a new route.
    gateway.DeviceRoute("/lexinook/v2/explain", [&](const RecordedRequest&) {
        ScriptedAnswer answer{200, {}, {text}};
        answer.Chunked = true;
        if (packets) {
            // The same 1300 characters in parts of 100, 700 and 500. The pause keeps them apart on
            // the way, so the reader has data to hand out before the whole text is there.
            answer.Pieces = {text.left(100), text.mid(100, 700), text.mid(800)};
            answer.PauseMs = 30;
        }
        return answer;
    });
    gateway.DeviceRoute("/translateAI/v2/screen", [](const RecordedRequest&) {
        // One body with the awkward forms a line reader must cope with: an object split across two
        // parts, a CRLF ending, empty and blank lines, a line that is no JSON, an object without
        // "t", and a last line without an ending. Three items remain, in the order of arrival and
        // not of "i".
        ScriptedAnswer answer{200, {}, {"{\"i\":1,\"t\":\"one\"}\n\n{\"i\":0,", "\"t\":\"zero\"}\r\nnot json\n{\"i\":2}\n   \n{\"i\":2,\"t\":\"two\"}"}};
        answer.Chunked = true;
        answer.PauseMs = 20;
        return answer;
    });
    auto client = gateway.Client();
    // Both begin() and the increment are awaited because either may have to wait for the network
    // before the next piece is known.
    const auto explain = [&]() -> Platform::Task<QStringList> {
        QStringList pieces;
        auto stream = client->LexinookExplain(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("en"), QString(), QString(),
                                              QString(), {});
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            pieces.append(*it);
            co_await ++it;
        }
        co_return pieces;
    };
    const QStringList atOnce = Platform::RunSync(explain());
    std::vector<qsizetype> sizes;
    for (const QString& piece : atOnce) sizes.push_back(piece.size());
    EXPECT_EQ(sizes, (std::vector<qsizetype>{512, 512, 276}));
    packets = true;
    const QStringList split = Platform::RunSync(explain());
    // If the parts arrive apart, 100 stays whole, 700 becomes 512 + 188 and 500 stays whole, which
    // makes four. Just a lower bound is checked, since the timing decides the exact cuts; the
    // joined text must match in any case.
    EXPECT_GT(split.size(), 3);
    EXPECT_EQ(split.join(QString()), QString::fromLatin1(text));
    // A piece never ends between the halves of a surrogate pair.
    packets = false;
    // The emoji takes two UTF-16 units at positions 511 and 512, so a cut at 512 would separate
    // them. The first piece therefore stops at 511, and the second carries the pair and the "b".
    const QString emoji = QString(511, QLatin1Char('a')) + QStringLiteral("\U0001F600b");
    text = emoji.toUtf8();
    const QStringList pairs = Platform::RunSync(explain());
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs.at(0).size(), 511);
    EXPECT_EQ(pairs.join(QString()), emoji);

    ScreenTranslateRequest request;
    request.Paragraphs = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // NextAsync gives an empty optional at the end of the stream, which ends the loop.
    const auto screen = [&]() -> Platform::Task<std::vector<ScreenTranslateItem>> {
        auto items = co_await client->TranslateScreen(request, QString(), {});
        std::vector<ScreenTranslateItem> read;
        while (auto item = co_await items->NextAsync({})) read.push_back(*item);
        co_return read;
    };
    EXPECT_EQ(Platform::RunSync(screen()), (std::vector<ScreenTranslateItem>{{1, QStringLiteral("one")},
                                                                             {0, QStringLiteral("zero")},
                                                                             {2, QStringLiteral("two")}}));
    // The same stream through the contract translation mode uses.
    const auto contract = [&]() -> Platform::Task<std::vector<ScreenTranslateItem>> {
        API& api = *client;
        auto stream = api.TranslateScreen({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("en"),
                                          QString(), QString(), QString(), QString(), {});
        std::vector<ScreenTranslateItem> read;
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            read.push_back(*it);
            co_await ++it;
        }
        co_return read;
    };
    // Three again: the skipped lines must not surface as empty items or errors on this path
    // either.
    EXPECT_EQ(Platform::RunSync(contract()).size(), 3u);
}

TEST(GatewayClientStreams, AbandonedStreamClosesItsConnection) {
    Gateway gateway;
    gateway.DeviceRoute("/translateAI/v2/screen", [](const RecordedRequest&) {
        ScriptedAnswer answer{200, {}, {"{\"i\":0,\"t\":\"first\"}\n"}};
        // The answer stays open after its first line, so the reader could wait for more. The
        // connection can thus not end merely because the server is done.
        answer.Unfinished = true;
        return answer;
    });
    auto client = gateway.Client();
    const auto firstOnly = [&]() -> Platform::Task<std::optional<ScreenTranslateItem>> {
        auto items = co_await client->TranslateScreen(ScreenTranslateRequest{}, QString(), {});
        // Returning after one item destroys the stream object while the answer is still running,
        // and that destruction has to close the connection.
        co_return co_await items->NextAsync({});
    };
    EXPECT_EQ(Platform::RunSync(firstOnly())->Translation, QStringLiteral("first"));
    // The probe's connection and the stream's both end.
    EXPECT_TRUE(Testing::WaitUntil([&] { return gateway.server.OpenConnections() == 0; }));
}

// Reads every item of a screen translation stream.
Platform::Task<std::vector<ScreenTranslateItem>> ReadScreen(std::shared_ptr<GatewayClient> client) {
    // The client parameter is held by value in the coroutine, so a client created right in the
    // call expression lives until the stream has been read.
    auto items = co_await client->TranslateScreen(ScreenTranslateRequest{}, QString(), {});
    std::vector<ScreenTranslateItem> read;
    while (auto item = co_await items->NextAsync({})) read.push_back(*item);
    co_return read;
}

TEST(GatewayClientStreams, APacedStreamEndsAtTheSizeCapAndAStalledOneAtTheIdleLimit) {
    // 400 ms is far above the 1 ms pause of the paced stream and short enough to wait out for the
    // stalled one. Each half can thus run into its own limit, and the two exception types tell
    // them apart.
    const auto limits = [](GatewayHttpOptions& http) { http.StreamIdleLimit = 400ms; };
    // 10 MB of items paced so that the reader keeps up: the unread backlog stays small, but the
    // stream as a whole passes the 8 MiB cap (unchecked, a paced stream was read without end).
    Gateway gateway;
    gateway.DeviceRoute("/translateAI/v2/screen", [](const RecordedRequest&) {
        ScriptedAnswer answer{200, {}, {}};
        // A line is a little over 64 KiB, so 160 of them come to about 10 MiB and the 8 MiB cap is
        // passed within the 128th.
        const QByteArray item = "{\"i\":0,\"t\":\"" + QByteArray(64 * 1024, 'x') + "\"}\n";
        for (int i = 0; i < 160; ++i) answer.Pieces.append(item);
        answer.Chunked = true;
        answer.PauseMs = 1;
        return answer;
    });
    // The system clock is used here because the pauses of the server are real time.
    EXPECT_THROW(Platform::RunSync(ReadScreen(gateway.Client(Platform::IClock::System(), 15s, limits))), Platform::InvalidData);

    // One item, then nothing while the connection stays open: the stream ends at its idle limit
    // with a time-out, not only when the overlay closes.
    Gateway stalled;
    stalled.DeviceRoute("/translateAI/v2/screen", [](const RecordedRequest&) {
        ScriptedAnswer answer{200, {}, {"{\"i\":0,\"t\":\"first\"}\n"}};
        answer.Unfinished = true;
        return answer;
    });
    // The item that was read before the stall does not turn this into a normal end: the reader
    // must learn that the stream broke off.
    EXPECT_THROW(Platform::RunSync(ReadScreen(stalled.Client(Platform::IClock::System(), 15s, limits))), Platform::TaskCanceled);
}

TEST(GatewayClientThreads, CallsCompleteFromPoolAndPlainThreads) {
    Gateway gateway;
    // Just "limit" is given, so a bucket with absent numbers must still be read as present.
    gateway.DeviceRoute("/quota", [](const RecordedRequest&) { return Json(200, R"({"popup":{"limit":1}})"); });
    auto client = gateway.Client();
    // The inner RunSync blocks a pool thread while the outer one waits on the test's thread. The
    // call must therefore finish without needing the thread that started it.
    std::optional<QuotaResponse> fromPool = Platform::RunSync(Platform::RunOnPool([client] { return Platform::RunSync(client->GetQuota({})); }));
    std::optional<QuotaResponse> fromThread;
    // A plain std::thread has no running Qt event loop, so the client cannot rely on one in the
    // calling thread.
    std::thread plain([&] { fromThread = Platform::RunSync(client->GetQuota({})); });
    // join blocks this thread without handling events, so a call that needed its event loop would
    // hang here. It also makes fromThread safe to read afterwards.
    plain.join();
    EXPECT_TRUE(fromPool && fromPool->Popup);
    EXPECT_TRUE(fromThread && fromThread->Popup);
}

TEST(GatewayClientTls, UntrustedCertificateFails) {
    Gateway gateway;
    GatewayClient::Options options;
    // The options are filled by hand because the gateway's own helper would make the client trust
    // the test authority.
    options.Config.PrimaryGateways = {gateway.server.BaseUrl()};
    options.WatchNetwork = false;
    auto client = GatewayClient::Create(options);  // no test authority: the system's only
    EXPECT_THROW(Platform::RunSync(client->CheckVersion({})), Platform::HttpRequestException);
    // The handshake has to fail before the request is sent, so the server must not have seen a
    // path, a header or a body.
    EXPECT_EQ(gateway.RequestsTo("/check_version/v2").size(), 0);
}

TEST(GatewayClientSending, AnswersAreCapped) {
    Gateway gateway;
    gateway.server.Route("/dictionary_catalog", [](const RecordedRequest&) {
        // Spaces inside the array keep the JSON valid, so size is the one reason left for the
        // refusal.
        return Json(200, "{\"dictionaries\":[" + QByteArray(9 * 1024 * 1024, ' ') + "]}");
    });
    auto client = gateway.Client();
    EXPECT_THROW(Platform::RunSync(client->GetDictionaryCatalog({})), Platform::InvalidData);

    // Deep nesting within the size cap fails as the answer is read.
    gateway.server.Route("/dictionary_catalog", [](const RecordedRequest&) { return Json(200, QByteArray(2 * 1024 * 1024, '[')); });
    // A different exception from the one above shows that the 2 MiB answer passed the size cap and
    // failed in the parser. Over two million open brackets must end as an error and not exhaust
    // the stack.
    EXPECT_THROW(Platform::RunSync(client->GetDictionaryCatalog({})), GatewayJsonException);
}

TEST(GatewayConfiguration, EnvironmentBeforeFileAndHttpsOnly) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("gateway.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"PrimaryGateways":["https://one.example","http://plain.example","https://two.example/"],)"
              R"("ChinaGateway":"https://cn.example"})");
    // Closing writes the buffered text out; otherwise Load could find an empty file.
    out.close();
    // An explicit empty environment keeps the settings of the machine that runs the tests out of
    // the file case.
    QProcessEnvironment none;
    QProcessEnvironment set;
    // Entries are separated by white space, with some extra at both ends that must not yield empty
    // entries. The file: address is dropped by the same rule as plain http.
    set.insert(QStringLiteral("LEXIWAND_GATEWAYS"), QStringLiteral(" https://env.example  file:///etc/passwd "));
    const struct {
        const char* name;
        QProcessEnvironment environment;
        std::vector<QUrl> primaries;
        std::optional<QUrl> china;
    } cases[] = {
        {"from the file, plain http dropped", none,
         {QUrl(QStringLiteral("https://one.example")), QUrl(QStringLiteral("https://two.example/"))},
         QUrl(QStringLiteral("https://cn.example"))},
        {"the environment wins", set, {QUrl(QStringLiteral("https://env.example"))}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GatewayConfig config = GatewayConfig::Load(file, c.environment);
        EXPECT_EQ(config.PrimaryGateways, c.primaries);
        // With the variable set, the China gateway of the file is not taken over either: the
        // environment replaces the file as a whole and is not merged with it.
        EXPECT_EQ(config.ChinaGateway, c.china);
    }
    // A missing file is no error; it gives a configuration that reports itself as not configured.
    EXPECT_FALSE(GatewayConfig::Load(folder.filePath(QStringLiteral("missing.json")), none).IsConfigured());
}

TEST(GatewayClientRoutes, SystemProxyRouteWinsAndCarriesTheRequests) {
    Gateway gateway;
    // An empty list is still a value, so the result is a filled optional, unlike the null answer
    // in the endpoint test.
    gateway.server.Route("/game_defaults", [](const RecordedRequest&) { return Json(200, R"({"games":[]})"); });
    Testing::ConnectProxy proxy;
    // The variable belongs to the whole process, so the old value is kept and put back for the
    // tests that run later.
    const QByteArray saved = qgetenv("https_proxy");
    // Set before the client exists, so that the race already sees the proxy when it chooses the
    // route.
    qputenv("https_proxy", proxy.Url().toString().toUtf8());
    auto client = gateway.Client();
    EXPECT_TRUE(Platform::RunSync(client->GetGameDefaults({})));
    // qgetenv gives an empty array for an unset variable and for an empty one, so both are
    // restored as unset.
    if (saved.isEmpty())
        qunsetenv("https_proxy");
    else
        qputenv("https_proxy", saved);
    EXPECT_TRUE(client->Route().UseProxy);
    EXPECT_GE(proxy.Tunnels(), 2);  // the proxied probe and the main client
}

TEST(GatewayService, NotConfiguredWithoutAClient) {
    // With no client installed, EnsureAPI has to ask the factory, and a factory that returns null
    // is the sign for a missing configuration.
    GatewayAPIService::Install(nullptr);
    GatewayAPIService::SetFactory([]() -> std::shared_ptr<API> { return nullptr; });
    EXPECT_THROW(GatewayAPIService::EnsureAPI(), GatewayNotConfigured);
    // The service is static state, so it is cleared here and does not carry the null factory into
    // the next test.
    GatewayAPIService::Dispose();
}

namespace {
// Moves a ManualClock in small steps, letting posted continuations run in between.
void AdvanceBy(Platform::ManualClock& clock, Platform::Duration by) {
    // Small steps matter because a wait begun by a continuation counts from the clock at that
    // moment. After one jump of 20 s, a wait of 2 s followed by one of 18 s would start its second
    // part at 20 s and end at 38 s.
    for (Platform::Duration moved{}; moved < by; moved += 100ms) {
        QCoreApplication::processEvents();
        clock.Advance(100ms);
        QCoreApplication::processEvents();
    }
}
}  // namespace

TEST(GatewayClientLifecycle, ReRaceWindowNetworkChangesAndRetirement) {
    Platform::ManualClock clock;
    std::atomic<int> probes{0};
    std::atomic<bool> answering{true};
    // Both the fingerprint and the answering flag are captured by reference, so the test can
    // change the network under a living client.
    QString fingerprint = QStringLiteral("eth0|10.0.0.2");
    GatewayClient::Options options;
    options.Config.PrimaryGateways = {QUrl(QStringLiteral("https://a.invalid")), QUrl(QStringLiteral("https://b.invalid"))};
    options.Clock = &clock;
    options.WatchNetwork = false;
    options.HasProxy = [](const QUrl&) { return false; };
    options.Fingerprint = [&] { return fingerprint; };
    // Stands in for the real probe, so nothing is sent to the two hosts. Each race costs two
    // probes, which lets the counts below tell how many races have run.
    options.Probe = [&](QUrl address, bool useProxy, Platform::CancellationToken) -> Platform::Task<std::optional<GatewayRoute>> {
        ++probes;
        if (!answering || address.host() != QStringLiteral("b.invalid")) co_return std::nullopt;
        co_return GatewayRoute{address, useProxy};
    };
    auto client = GatewayClient::Create(options);
    const auto ensure = [&](bool force) { return Platform::RunSync(client->EnsureClientAsync(force, {})); };

    // At 0 s the first race runs: a gives no route and b wins.
    const auto first = ensure(false);
    EXPECT_EQ(probes.load(), 2);
    EXPECT_EQ(client->Route().BaseAddress.host(), QStringLiteral("b.invalid"));
    clock.Advance(5s);
    EXPECT_EQ(ensure(true), first) << "a forced re-race within 10 s keeps the client";
    EXPECT_EQ(probes.load(), 2);
    // 11 s have now passed since the race, beyond the 10 s window, so forcing runs a new one and
    // yields a new client.
    clock.Advance(6s);
    EXPECT_NE(ensure(true), first);
    EXPECT_EQ(probes.load(), 4);
    // The third race, at 22 s, finds no gateway. Keeping the old route matters, since the client
    // would otherwise be left without an address after a short outage.
    answering = false;
    clock.Advance(11s);
    const auto unchanged = ensure(true);
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(client->Route().BaseAddress.host(), QStringLiteral("b.invalid")) << "all probes failing keeps the route";
    answering = true;

    // The same interfaces listed again change nothing.
    client->OnNetworkAddressChanged();
    // Still six probes in total: neither the notification nor the unforced call starts a race.
    EXPECT_EQ(ensure(false), unchanged);
    EXPECT_EQ(probes.load(), 6);

    // A change 10 s after the last race rebuilds 2 s + 18 s later.
    AdvanceBy(clock, 10s);
    // The clock stands at 32 s and the last race was at 22 s. The rebuild is due at 52 s, which is
    // 30 s after that race.
    fingerprint = QStringLiteral("wlan0|192.168.1.5");
    client->OnNetworkAddressChanged();
    // Half a second before the rebuild is due; the next step of 1 s crosses that moment.
    AdvanceBy(clock, 19500ms);
    EXPECT_EQ(probes.load(), 6);
    AdvanceBy(clock, 1s);
    EXPECT_EQ(probes.load(), 8);

    // Two changes 1 s apart: only the second rebuilds.
    AdvanceBy(clock, 40s);
    fingerprint = QStringLiteral("p");
    client->OnNetworkAddressChanged();
    AdvanceBy(clock, 1s);
    fingerprint = QStringLiteral("q");
    client->OnNetworkAddressChanged();
    AdvanceBy(clock, 40s);
    // One race more, from 8 to 10 probes. Had the first change kept its own wait, there would be
    // 12.
    EXPECT_EQ(probes.load(), 10);

    // Disposing during the wait leaves the rebuild undone.
    fingerprint = QStringLiteral("r");
    client->OnNetworkAddressChanged();
    // Dispose comes while the wait is pending. The clock then runs well past its end to show that
    // no continuation still starts a race on the disposed client.
    client->Dispose();
    AdvanceBy(clock, 40s);
    EXPECT_EQ(probes.load(), 10);
}

TEST(GatewayClientLifecycle, RetiredClientFinishesItsRequest) {
    Gateway gateway;
    gateway.server.Route("/game_defaults", [](const RecordedRequest&) {
        ScriptedAnswer answer{200, {}, {R"({"games":[)", R"({"executable_name":"game.exe"}]})"}};
        // The pause between the two halves of the body keeps the request running while the client
        // it uses is being retired.
        answer.PauseMs = 300;
        return answer;
    });
    Platform::ManualClock clock;
    QString fingerprint = QStringLiteral("a");
    GatewayClient::Options options;
    // Built by hand because this test needs its own clock and fingerprint along with the test
    // authority.
    options.Config.PrimaryGateways = {gateway.server.BaseUrl()};
    options.Http.ExtraCaCertificates = {Testing::TestCertificates::Get().Authority};
    options.Http.RequestLimit = 60s;  // the request outlives the retirement, not its own limit
    options.Clock = &clock;
    options.WatchNetwork = false;
    options.Fingerprint = [&] { return fingerprint; };
    auto client = GatewayClient::Create(options);
    // The race is finished first, so the request below starts on a client that is already in
    // place.
    Platform::RunSync(client->EnsureClientAsync(false, {}));
    Platform::SharedTask<std::optional<GameDefaultsResponse>> running(client->GetGameDefaults({}));
    // The change must not come before the request is on its way, or it would simply use the new
    // client and prove nothing.
    ASSERT_TRUE(Testing::WaitUntil([&] { return gateway.RequestsTo("/game_defaults").size() == 1; }));
    fingerprint = QStringLiteral("b");
    client->OnNetworkAddressChanged();
    // 31 s stay below the 60 s limit of the request, so a cancellation could come just from the
    // retirement. On the manual clock the jump takes no real time.
    clock.Advance(31s);  // past the retirement of the client the request runs on
    const auto run = [](Platform::SharedTask<std::optional<GameDefaultsResponse>> task) -> Platform::Task<std::optional<GameDefaultsResponse>> {
        co_return co_await task;
    };
    const auto games = Platform::RunSync(run(running));
    ASSERT_TRUE(games);
    // The name is in the second half of the body, so it shows that the answer was read to its end.
    EXPECT_EQ(games->Games.at(0).ExecutableName, QStringLiteral("game.exe"));
    EXPECT_EQ(gateway.RequestsTo("/game_defaults").size(), 1);  // not a second round on a new client
}

// Run by the "gateway_tests_connect_refused" entry, whose process cannot open TCP connections.
TEST(GatewayClientBlocked, LocallyRefusedConnectionIsReportedAsBlocked) {
    // The ordinary run skips this test: where connections can be opened, the failure would be of
    // another kind.
    if (qEnvironmentVariableIsEmpty("LEXIWAND_CONNECT_REFUSED")) GTEST_SKIP() << "needs the connect-refusing shim";
    GatewayClient::Options options;
    options.Config.PrimaryGateways = {QUrl(QStringLiteral("https://127.0.0.1:9"))};
    options.WatchNetwork = false;
    // Keeps a proxy set on the machine from taking the connection elsewhere.
    options.HasProxy = [](const QUrl&) { return false; };
    auto client = GatewayClient::Create(options);
    try {
        Platform::RunSync(client->CheckVersion({}));
        ADD_FAILURE() << "the request went through";
    } catch (const Platform::ConnectionBlockedException& blocked) {
        // The original socket failure must stay attached, so that the cause is still available for
        // diagnosis.
        EXPECT_TRUE(blocked.InnerException());
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not reported as blocked: " << other.what();
    }
}
