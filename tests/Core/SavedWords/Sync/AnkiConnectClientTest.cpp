/*
 * Runs AnkiConnectClient against FakeAnkiConnect, a local HTTP server that records each request
 * and answers through a hook or, without one, with its own defaults. The tests check the exact
 * JSON sent, how results are read, and which exception or status each kind of failure becomes.
 * Ordinary calls throw on failure, whereas ProbeAsync turns an unreachable or refusing server into
 * a status. The calls are asynchronous, so RunSync blocks until each one has finished. A hook
 * stays in place until the next SetHook, so its position among the calls matters.
 */
#include "Core/SavedWords/Sync/AnkiConnectClient.h"

#include "FakeAnkiConnect.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords::Sync;
using Lexiwand::Testing::FakeAnkiConnect;
using Lexiwand::Testing::FakeAnkiReply;
using Lexiwand::Testing::FakeAnkiRequest;
using Platform::CancellationToken;
using Platform::RunSync;

namespace {

// Answers every request with `body` (status 200).
void AnswerAll(FakeAnkiConnect& fake, QByteArray body, int status = 200) {
    // Body and status are captured by value because the hook runs long after this function has
    // returned.
    fake.SetHook([body, status](const FakeAnkiRequest&) { return FakeAnkiReply{status, body}; });
}

// Gives a port on which nobody listens, so a connection to it is refused. Port 0 lets the system
// choose a free one.
int UnusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Has to be read before closing, as a closed server reports port 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Runs the function and returns a copy of the exception, so a test can look at its status and
// message. Classes derived from the named one are accepted too, but the copy keeps just the named
// part. Any other standard exception is recorded as a failure and thrown on, which ends the test.
template <typename Exception>
Exception Catch(const std::function<void()>& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other failure: " << Platform::MessageOf(e).toStdString();
        throw;
    }
    ADD_FAILURE() << "no failure";
    // There is nothing to return when no exception came, so the test is ended this way.
    throw std::logic_error("no failure");
}

}  // namespace

TEST(AnkiConnectClientTest, EachActionSendsItsEnvelopeAndOnlyItsParameters) {
    FakeAnkiConnect fake;
    AnkiConnectClient client(fake.Port());
    // A null result is acceptable to every call in the table below; importPackage is tested apart
    // from them because it insists on true.
    AnswerAll(fake, R"({"result":null,"error":null})");
    struct Case {
        const char* name;
        std::function<void()> call;
        QByteArray body;
    };
    const CancellationToken none;
    // The bodies are compared byte for byte, so the order of the keys counts, and calls without
    // parameters must leave out "params" altogether. The note id 1700000000123 does not fit into
    // 32 bits and has to arrive unchanged. The data "YWI=" is "ab" in Base64.
    const std::vector<Case> cases = {
        {"deckNames", [&] { RunSync(client.GetDeckNamesAsync(none)); }, R"({"action":"deckNames","version":6})"},
        {"sync", [&] { RunSync(client.SyncToAnkiWebAsync(none)); }, R"({"action":"sync","version":6})"},
        {"findNotes", [&] { RunSync(client.FindNotesAsync(QStringLiteral("note:\"Lexiwand Flash v2.0\""), none)); },
         R"({"action":"findNotes","version":6,"params":{"query":"note:\"Lexiwand Flash v2.0\""}})"},
        {"guiBrowse", [&] { RunSync(client.BrowseAsync(QStringLiteral("tag:lexiwand::removed"), none)); },
         R"({"action":"guiBrowse","version":6,"params":{"query":"tag:lexiwand::removed"}})"},
        {"notesInfo", [&] { RunSync(client.GetNotesInfoAsync({1700000000123, 2}, none)); },
         R"({"action":"notesInfo","version":6,"params":{"notes":[1700000000123,2]}})"},
        {"addTags", [&] { RunSync(client.AddTagsAsync({5}, QStringLiteral("lexiwand::removed"), none)); },
         R"({"action":"addTags","version":6,"params":{"notes":[5],"tags":"lexiwand::removed"}})"},
        {"removeTags", [&] { RunSync(client.RemoveTagsAsync({5, 6}, QStringLiteral("a b"), none)); },
         R"({"action":"removeTags","version":6,"params":{"notes":[5,6],"tags":"a b"}})"},
        {"updateModelTemplates",
         [&] {
             // Each card name is paired with its two sides, sent as "Front" and "Back". The é
             // travels as plain UTF-8 and not as an escape.
             RunSync(client.UpdateModelTemplatesAsync(
                 QStringLiteral("Lexiwand Flash v2.0"),
                 {{QStringLiteral("Card 1"), {QStringLiteral("{{Word}}"), QStringLiteral("{{Définition}}")}}}, none));
         },
         R"({"action":"updateModelTemplates","version":6,"params":{"model":{"name":"Lexiwand Flash v2.0","templates":{"Card 1":{"Front":"{{Word}}","Back":"{{Définition}}"}}}}})"},
        {"retrieveMediaFile", [&] { RunSync(client.RetrieveMediaFileAsync(QStringLiteral("_a.css"), none)); },
         R"({"action":"retrieveMediaFile","version":6,"params":{"filename":"_a.css"}})"},
        {"storeMediaFile", [&] { RunSync(client.StoreMediaFileAsync(QStringLiteral("_a.css"), "ab", none)); },
         R"({"action":"storeMediaFile","version":6,"params":{"filename":"_a.css","data":"YWI="}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before each call, so that a repeated or additional request would show up.
        const qsizetype before = fake.Requests().size();
        c.call();
        const QList<FakeAnkiRequest> requests = fake.Requests();
        // Must hold before last() is used, which needs a list that is not empty.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.last().Body, c.body);
        EXPECT_EQ(requests.last().Path, "/");
        EXPECT_EQ(requests.last().Headers.value("content-type"), "application/json");
    }
    // The one parameter of importPackage is the path; a null result is not success.
    const auto rejected = Catch<AnkiConnectException>([&] { RunSync(client.ImportPackageAsync(QStringLiteral("/tmp/x.apkg"), none)); });
    EXPECT_EQ(fake.Requests().last().Body, R"({"action":"importPackage","version":6,"params":{"path":"/tmp/x.apkg"}})");
    EXPECT_EQ(rejected.Status(), AnkiConnectStatus::Rejected);
    // The reply carried no error text, so the client has to word this message itself.
    EXPECT_EQ(rejected.Message(), QStringLiteral("importPackage returned false"));
}

TEST(AnkiConnectClientTest, ResultsAreReadAndNullResultsAreEmpty) {
    FakeAnkiConnect fake;
    AnkiConnectClient client(fake.Port());
    const CancellationToken none;

    AnswerAll(fake, R"({"result":null,"error":null})");
    EXPECT_TRUE(RunSync(client.GetDeckNamesAsync(none)).isEmpty());
    EXPECT_TRUE(RunSync(client.FindNotesAsync(QStringLiteral("x"), none)).empty());
    EXPECT_TRUE(RunSync(client.GetNotesInfoAsync({1}, none)).empty());

    AnswerAll(fake, R"({"result":["Default","Lexiwand::Japanese"],"error":null})");
    EXPECT_EQ(RunSync(client.GetDeckNamesAsync(none)), (QStringList{"Default", "Lexiwand::Japanese"}));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; reading ids as floating point
    // would turn it into 9007199254740992.
    AnswerAll(fake, R"({"result":[1700000000123,9007199254740993],"error":null})");
    EXPECT_EQ(RunSync(client.FindNotesAsync(QStringLiteral("x"), none)), (std::vector<int64_t>{1700000000123, 9007199254740993}));
    // The error comes before the result here, so reading must not rely on the order of keys. Of
    // each field just the value is kept, and the model name and order numbers are passed over.
    AnswerAll(fake, R"({"error":null,"result":[{"noteId":7,"tags":["a","lexiwand::removed"],"modelName":"m",)"
                    R"("fields":{"LexiwandId":{"value":"0f","order":31},"Word":{"value":"猫","order":0}}}]})");
    const std::vector<AnkiNoteInfo> infos = RunSync(client.GetNotesInfoAsync({7}, none));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], (AnkiNoteInfo{7, {"a", "lexiwand::removed"}, {{"LexiwandId", "0f"}, {"Word", QStringLiteral("猫")}}}));

    // For this action false means there is no such file, which is reported as nullopt and so
    // differs from an empty file.
    AnswerAll(fake, R"({"result":false,"error":null})");
    EXPECT_EQ(RunSync(client.RetrieveMediaFileAsync(QStringLiteral("a.css"), none)), std::nullopt);
    AnswerAll(fake, R"({"result":"AAEC/w==","error":null})");
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(RunSync(client.RetrieveMediaFileAsync(QStringLiteral("a.css"), none)), QByteArray("\x00\x01\x02\xff", 4));
    AnswerAll(fake, R"({"result":"not base64!","error":null})");
    // Bad Base64 is an error and not a shortened file.
    Catch<Platform::FormatError>([&] { RunSync(client.RetrieveMediaFileAsync(QStringLiteral("a.css"), none)); });

    AnswerAll(fake, R"({"result":true,"error":null})");
    // Passes by not throwing: true is the answer that counts as success.
    RunSync(client.ImportPackageAsync(QStringLiteral("/tmp/x.apkg"), none));
}

TEST(AnkiConnectClientTest, FailuresCarryTheirKind) {
    FakeAnkiConnect fake;
    AnkiConnectClient client(fake.Port());
    const CancellationToken none;
    auto deckNames = [&] { RunSync(client.GetDeckNamesAsync(none)); };

    struct Case {
        const char* name;
        QByteArray body;
        QString message;
    };
    // Both replies arrive with status 200, so the failure is recognised from the body alone.
    for (const Case& c : std::vector<Case>{
             {"error reply", R"({"result":null,"error":"collection is not available"})", "collection is not available"},
             {"JSON null body", "null", "empty response"},
         }) {
        SCOPED_TRACE(c.name);
        AnswerAll(fake, c.body);
        const auto e = Catch<AnkiConnectException>(deckNames);
        EXPECT_EQ(e.Status(), AnkiConnectStatus::Rejected);
        EXPECT_EQ(e.Message(), c.message);
    }
    // The first body is not JSON at all. The other two are valid JSON of the wrong shape: a string
    // in place of the list, and a list with a number among the names.
    for (const QByteArray& body : {QByteArray("<html>"), QByteArray(R"({"result":"Default","error":null})"),
                                  QByteArray(R"({"result":[1,"x"],"error":null})")}) {
        SCOPED_TRACE(body.toStdString());
        AnswerAll(fake, body);
        Catch<AnkiConnectJsonException>(deckNames);
    }
    // The body would be a valid empty answer, so it is the status that has to cause the failure. A
    // redirect is reported as 302 and not followed.
    for (const int status : {500, 302, 403}) {
        SCOPED_TRACE(status);
        AnswerAll(fake, R"({"result":[],"error":null})", status);
        EXPECT_EQ(Catch<Platform::HttpRequestException>(deckNames).StatusCode(), status);
    }
    // A connection dropped after the request and one refused from the start give the same status.
    fake.SetHook([](const FakeAnkiRequest&) { return FakeAnkiReply{.Drop = true}; });
    EXPECT_EQ(Catch<AnkiConnectException>(deckNames).Status(), AnkiConnectStatus::ConnectionLost);
    AnkiConnectClient closed(UnusedPort());
    const auto refused = Catch<AnkiConnectException>([&] { RunSync(closed.GetDeckNamesAsync(none)); });
    EXPECT_EQ(refused.Status(), AnkiConnectStatus::ConnectionLost);
    EXPECT_FALSE(refused.Message().isEmpty());

    // The client stays usable after every failure.
    fake.SetHook({});
    EXPECT_EQ(RunSync(client.GetDeckNamesAsync(none)), QStringList{"Default"});
}

TEST(AnkiConnectClientTest, ProbeTurnsTheAnswerIntoAStatus) {
    FakeAnkiConnect fake;
    AnkiConnectClient client(fake.Port());
    const CancellationToken none;
    EXPECT_EQ(RunSync(client.ProbeAsync(none)), AnkiConnectStatus::Ready);
    EXPECT_EQ(fake.Requests().last().Body, R"({"action":"requestPermission","version":6})");
    fake.Permission = QStringLiteral("denied");
    EXPECT_EQ(RunSync(client.ProbeAsync(none)), AnkiConnectStatus::PermissionDenied);
    // The permission is compared exactly, so "Granted" with a capital does not count. A null
    // result, tested next, is treated as a refusal too.
    AnswerAll(fake, R"({"result":{"permission":"Granted"},"error":null})");
    EXPECT_EQ(RunSync(client.ProbeAsync(none)), AnkiConnectStatus::PermissionDenied);
    AnswerAll(fake, R"({"result":null,"error":null})");
    EXPECT_EQ(RunSync(client.ProbeAsync(none)), AnkiConnectStatus::PermissionDenied);
    // An HTTP error, which other calls throw as HttpRequestException, becomes a status here.
    AnswerAll(fake, R"({"result":[],"error":null})", 500);
    EXPECT_EQ(RunSync(client.ProbeAsync(none)), AnkiConnectStatus::NotReachable);
    AnkiConnectClient closed(UnusedPort());
    EXPECT_EQ(RunSync(closed.ProbeAsync(none)), AnkiConnectStatus::NotReachable);

    // An error reply and unreadable JSON reach the caller.
    AnswerAll(fake, R"({"result":null,"error":"boom"})");
    EXPECT_EQ(Catch<AnkiConnectException>([&] { RunSync(client.ProbeAsync(none)); }).Status(), AnkiConnectStatus::Rejected);
    AnswerAll(fake, "{");
    Catch<AnkiConnectJsonException>([&] { RunSync(client.ProbeAsync(none)); });
}

TEST(AnkiConnectClientTest, ProbeGivesUpAfterFiveSecondsButPassesOnTheCallersCancellation) {
    FakeAnkiConnect fake;
    // The request is accepted but left unanswered, so only the time limit or a cancellation can
    // end the probe.
    fake.SetHook([](const FakeAnkiRequest&) { return FakeAnkiReply{.Stall = true}; });
    // Stands still until Advance is called, so the test does not really take five seconds.
    Platform::ManualClock clock;
    AnkiConnectClient client(fake.Port(), clock);

    auto probe = client.ProbeAsync({});
    // The request must have reached the server before the clock is moved, or the time would pass
    // before the probe is under way.
    ASSERT_TRUE(Testing::WaitUntil([&] { return fake.Requests().size() == 1; }));
    clock.Advance(std::chrono::milliseconds(4999));
    // 4999 + 1 makes the full 5000 milliseconds.
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(RunSync(std::move(probe)), AnkiConnectStatus::NotReachable);

    // The clock is not moved in this half, so the time limit plays no part. The caller's own
    // cancellation must come out as an exception and not as NotReachable.
    Platform::CancellationTokenSource caller;
    auto cancelled = client.ProbeAsync(caller.Token());
    // Two, because the first probe's request is still in the list.
    ASSERT_TRUE(Testing::WaitUntil([&] { return fake.Requests().size() == 2; }));
    caller.Cancel();
    Catch<Platform::OperationCanceled>([&] { RunSync(std::move(cancelled)); });
}

TEST(AnkiConnectClientTest, CallsWorkFromPoolAndPlainThreads) {
    FakeAnkiConnect fake;
    AnkiConnectClient client(fake.Port());
    // Blocks the thread it runs on until the reply is there, so the client must not need that same
    // thread to finish its work.
    auto onPool = [&] { return RunSync(client.GetDeckNamesAsync({})); };
    EXPECT_EQ(RunSync(Platform::RunOnPool(onPool)), QStringList{"Default"});
    QStringList fromThread;
    std::thread plain([&] { fromThread = RunSync(client.GetDeckNamesAsync({})); });
    // Joining also makes the list written by the other thread visible here, so it may be read
    // without a lock.
    plain.join();
    EXPECT_EQ(fromThread, QStringList{"Default"});
}

TEST(AnkiConnectClientTest, RefusesBadPortsAndMediaNamesThatAreNotOneFileName) {
    // The nearest values outside the 16-bit range of port numbers. The constructor itself refuses
    // them.
    for (const int port : {-1, 65536}) {
        SCOPED_TRACE(port);
        Catch<Platform::ArgumentError>([&] { AnkiConnectClient client(port); });
    }
    FakeAnkiConnect fake;
    AnkiConnectClient client(fake.Port());
    // Covers an empty name, the parent folder, both kinds of slash and a control character.
    // Storing and retrieving have to apply the same rule.
    for (const QString& name : {QString(), QStringLiteral(".."), QStringLiteral("../x.css"), QStringLiteral("a/b.css"),
                               QStringLiteral("a\\b.css"), QStringLiteral("a\nb.css")}) {
        SCOPED_TRACE(name.toStdString());
        Catch<Platform::ArgumentError>([&] { RunSync(client.StoreMediaFileAsync(name, "x", {})); });
        Catch<Platform::ArgumentError>([&] { RunSync(client.RetrieveMediaFileAsync(name, {})); });
    }
    // The names are checked before anything is sent, so the server has seen no request at all.
    EXPECT_TRUE(fake.Requests().isEmpty());
    // Without a text of its own the exception uses the name of its status as the message.
    EXPECT_EQ(AnkiConnectException(AnkiConnectStatus::PermissionDenied).Message(), QStringLiteral("PermissionDenied"));
}
