// The crash reporter end to end: events captured in-process reach a loopback stand-in for the
// crash-report service in its envelope format, or wait on disk until they can.
#include "LoopbackReceiver.h"
#include "support/TestSupport.h"

#include "Platform/Clock.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/CrashReporting/SentryInitializer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace Lexiwand;
using namespace Lexiwand::Utils::CrashReporting;
using Lexiwand::Testing::LoopbackReceiver;
using Lexiwand::Testing::WaitUntil;

namespace {

class CrashReporterTest : public ::testing::Test {
protected:
    void TearDown() override { CrashReports::Install(nullptr); }

    std::shared_ptr<CrashReporter> Install(const QString& dsn, Platform::IClock* clock = nullptr) {
        CrashReporterOptions options;
        options.Dsn = dsn;
        options.Release = QStringLiteral("2.4.1.0");
        options.CacheFolder = Folder();
        options.BeforeSend = [](CrashEvent& event) { return SentryInitializer::BeforeSend(event); };
        options.Clock = clock;
        auto reporter = std::make_shared<CrashReporter>(options);
        CrashReports::Install(reporter);
        return reporter;
    }

    QString Folder() const { return m_cache.path() + QStringLiteral("/CrashReports"); }
    qsizetype StoredEvents() const {
        return QDir(Folder()).entryList({QStringLiteral("*.json")}, QDir::Files).size();
    }

    QTemporaryDir m_cache;
    LoopbackReceiver m_receiver;
};

QJsonObject LastException(const QJsonObject& event) {
    const QJsonArray values = event[QStringLiteral("exception")][QStringLiteral("values")].toArray();
    return values.last().toObject();
}

TEST_F(CrashReporterTest, SendsEnvelopeWithTagsMemoryExtrasUserAndScrubbedPaths) {
    Install(m_receiver.Dsn());
    CrashReports::ConfigureScope([](CrashScope& scope) {
        scope.SetTag(QStringLiteral("distribution"), QStringLiteral("local"));
        scope.SetUser(QStringLiteral("UD-1234"));
    });
    const QString home = QDir::homePath();
    const auto inner = std::make_exception_ptr(Platform::FileNotFound(QStringLiteral("No file ") + home + "/a.txt"));
    const auto error = std::make_exception_ptr(Platform::IoError(
        QStringLiteral(R"(Cannot copy C:\Users\alice\Documents\a.txt to /home/bob/b.txt)"), inner));
    const QString id = CrashReports::CaptureWithMechanism(error, QStringLiteral("MainWindow.CreateFailed"), false);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));

    ASSERT_EQ(m_receiver.Count(), 1u);
    const auto request = m_receiver.Requests().front();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/api/42/envelope/");
    EXPECT_EQ(request.Headers.value("content-type"), "application/x-sentry-envelope");
    EXPECT_TRUE(request.Headers.value("x-sentry-auth").contains("sentry_key=publickey"));
    EXPECT_EQ(request.EnvelopeHeader()[QStringLiteral("event_id")].toString(), id);
    EXPECT_EQ(request.ItemHeader()[QStringLiteral("type")].toString(), QStringLiteral("event"));

    const QJsonObject event = request.Event();
    EXPECT_EQ(event[QStringLiteral("event_id")].toString(), id);
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("error"));
    EXPECT_EQ(event[QStringLiteral("release")].toString(), QStringLiteral("2.4.1.0"));
    EXPECT_EQ(event[QStringLiteral("user")][QStringLiteral("id")].toString(), QStringLiteral("UD-1234"));
    const QJsonObject tags = event[QStringLiteral("tags")].toObject();
    EXPECT_EQ(tags[QStringLiteral("Mechanism")].toString(), QStringLiteral("MainWindow.CreateFailed"));
    EXPECT_EQ(tags[QStringLiteral("Fatal")].toString(), QStringLiteral("False"));
    EXPECT_EQ(tags[QStringLiteral("distribution")].toString(), QStringLiteral("local"));
    const QJsonObject extras = event[QStringLiteral("extra")].toObject();
    EXPECT_TRUE(extras[QStringLiteral("commit_limit_mb")].isDouble());
    EXPECT_GT(extras[QStringLiteral("commit_limit_mb")].toInteger(), 0);
    EXPECT_TRUE(extras[QStringLiteral("commit_available_mb")].isDouble());

    const QJsonArray chain = event[QStringLiteral("exception")][QStringLiteral("values")].toArray();
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[0][QStringLiteral("type")].toString(), QStringLiteral("FileNotFound"));
    EXPECT_EQ(chain[0][QStringLiteral("value")].toString(), QStringLiteral("No file ~/a.txt"));
    const QJsonObject caught = chain[1].toObject();
    EXPECT_EQ(caught[QStringLiteral("type")].toString(), QStringLiteral("IoError"));
    EXPECT_EQ(caught[QStringLiteral("module")].toString(), QStringLiteral("Lexiwand::Platform"));
    EXPECT_EQ(caught[QStringLiteral("value")].toString(),
              QStringLiteral(R"(Cannot copy %USERPROFILE%\Documents\a.txt to ~/b.txt)"));
    EXPECT_TRUE(caught[QStringLiteral("mechanism")][QStringLiteral("handled")].toBool());
    EXPECT_EQ(StoredEvents(), 0);
}

TEST_F(CrashReporterTest, FatalCaptureIsUnhandledWithSourceAndFlushed) {
    Install(m_receiver.Dsn());
    CrashReports::CaptureWithMechanism(std::make_exception_ptr(std::runtime_error("boom")),
                                       QStringLiteral("Application.UnhandledException"), true, QStringLiteral("AppDomain"));
    // The fatal capture itself waited for the send.
    ASSERT_EQ(m_receiver.Count(), 1u);
    const QJsonObject event = m_receiver.Requests().front().Event();
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("fatal"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("Fatal")].toString(), QStringLiteral("True"));
    const QJsonObject mechanism = LastException(event)[QStringLiteral("mechanism")].toObject();
    EXPECT_EQ(mechanism[QStringLiteral("type")].toString(), QStringLiteral("Application.UnhandledException"));
    EXPECT_FALSE(mechanism[QStringLiteral("handled")].toBool());
    EXPECT_EQ(mechanism[QStringLiteral("data")][QStringLiteral("source")].toString(), QStringLiteral("AppDomain"));
    EXPECT_EQ(LastException(event)[QStringLiteral("type")].toString(), QStringLiteral("runtime_error"));
}

TEST_F(CrashReporterTest, PlatformFacadeAndScopeCallbacksReachTheReporter) {
    Install(m_receiver.Dsn());
    Platform::CrashReporting::CaptureMessage(QStringLiteral("Replaced 'words.db' on attempt 2."),
                                             Platform::ReportLevel::Info);
    Platform::CrashReporting::CaptureException(std::make_exception_ptr(Platform::InvalidData(QStringLiteral("bad"))),
                                               QStringLiteral("Debouncer"));
    CrashReports::CaptureException(std::make_exception_ptr(Platform::InvalidData(QStringLiteral("x"))),
                                   [](CrashScope& scope) {
                                       scope.SetTag(QStringLiteral("component"), QStringLiteral("JapaneseSegmenter"));
                                       scope.SetExtra(QStringLiteral("text_length"), 12);
                                       scope.SetLevel(Platform::ReportLevel::Info);
                                   });
    ASSERT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));
    const auto requests = m_receiver.Requests();
    ASSERT_EQ(requests.size(), 3u);

    const QJsonObject message = requests[0].Event();
    EXPECT_EQ(message[QStringLiteral("level")].toString(), QStringLiteral("info"));
    EXPECT_EQ(message[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("Replaced 'words.db' on attempt 2."));
    EXPECT_EQ(LastException(requests[1].Event())[QStringLiteral("mechanism")][QStringLiteral("data")]
                                                 [QStringLiteral("source")].toString(),
              QStringLiteral("Debouncer"));
    const QJsonObject scoped = requests[2].Event();
    EXPECT_EQ(scoped[QStringLiteral("tags")][QStringLiteral("component")].toString(),
              QStringLiteral("JapaneseSegmenter"));
    EXPECT_EQ(scoped[QStringLiteral("extra")][QStringLiteral("text_length")].toInt(), 12);
    EXPECT_EQ(scoped[QStringLiteral("level")].toString(), QStringLiteral("info"));
    // A capture's scope callback does not leak into later events.
    CrashReports::CaptureMessage(QStringLiteral("later"));
    ASSERT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));
    EXPECT_FALSE(m_receiver.Requests()[3].Event()[QStringLiteral("tags")].toObject().contains(QStringLiteral("component")));
}

TEST_F(CrashReporterTest, DropsCancelledTasksButSendsOtherCancellations) {
    Install(m_receiver.Dsn());
    EXPECT_TRUE(CrashReports::CaptureException(
                    std::make_exception_ptr(Platform::TaskCanceled(QStringLiteral("A task was canceled."))))
                    .isEmpty());
    EXPECT_FALSE(CrashReports::CaptureException(
                     std::make_exception_ptr(Platform::OperationCanceled(QStringLiteral("The operation was canceled."))))
                     .isEmpty());
    ASSERT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));
    ASSERT_EQ(m_receiver.Count(), 1u);
    EXPECT_EQ(LastException(m_receiver.Requests()[0].Event())[QStringLiteral("type")].toString(),
              QStringLiteral("OperationCanceled"));
}

TEST_F(CrashReporterTest, KeepsEventsOnDiskWithoutAddressAndSendsThemOnceOneIsConfigured) {
    {
        auto offline = Install(QString());
        EXPECT_FALSE(offline->IsSending());
        CrashReports::CaptureMessage(QStringLiteral("first"), Platform::ReportLevel::Warning);
        CrashReports::CaptureMessage(QStringLiteral("second"), Platform::ReportLevel::Warning);
        EXPECT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));
        CrashReports::Install(nullptr);
    }
    EXPECT_EQ(StoredEvents(), 2);
    EXPECT_EQ(m_receiver.Count(), 0u);
    const QFileInfo folder(Folder());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    Install(m_receiver.Dsn());
    ASSERT_TRUE(WaitUntil([&] { return m_receiver.Count() == 2; }, 10000));
    const auto requests = m_receiver.Requests();
    EXPECT_EQ(requests[0].Event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("first"));
    EXPECT_EQ(requests[1].Event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("second"));
    EXPECT_TRUE(WaitUntil([&] { return StoredEvents() == 0; }));
}

TEST_F(CrashReporterTest, RetriesAfterServerFailuresAndDropsRefusedEvents) {
    Platform::ManualClock clock;
    m_receiver.QueueStatuses({503, 200, 400});
    Install(m_receiver.Dsn(), &clock);
    CrashReports::CaptureMessage(QStringLiteral("retried"));
    ASSERT_TRUE(WaitUntil([&] { return m_receiver.Count() == 1 && clock.PendingCount() == 1; }));
    EXPECT_EQ(StoredEvents(), 1);

    clock.Advance(std::chrono::seconds(30));
    ASSERT_TRUE(WaitUntil([&] { return m_receiver.Count() == 2 && StoredEvents() == 0; }));

    CrashReports::CaptureMessage(QStringLiteral("refused"));
    ASSERT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));
    EXPECT_EQ(m_receiver.Count(), 3u);
    EXPECT_EQ(StoredEvents(), 0);
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST_F(CrashReporterTest, FlushGivesUpAtItsLimitAndKeepsTheEvent) {
    m_receiver.SetSilent(true);
    Install(m_receiver.Dsn());
    CrashReports::CaptureMessage(QStringLiteral("unanswered"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(CrashReports::Flush(std::chrono::milliseconds(300)));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(StoredEvents(), 1);
}

TEST_F(CrashReporterTest, FlushReturnsAtOnceWhenTheServiceIsUnreachable) {
    // A port nobody listens on: the attempt fails at once and waiting longer would not help.
    const quint16 closedPort = [] {
        LoopbackReceiver probe;
        return probe.Port();
    }();
    Install(QStringLiteral("http://key@127.0.0.1:%1/1").arg(closedPort));
    CrashReports::CaptureMessage(QStringLiteral("offline"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(CrashReports::Flush(std::chrono::seconds(20)));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(StoredEvents(), 1);
}

}  // namespace
