// The error reporter: built-in texts by UI language, start-up failures, dialogs only on the UI
// thread, and fatal reports that record, flush, show and end the process (run in child processes,
// with dialogs written to standard error).
#include "ChildProcess.h"
#include "LoopbackReceiver.h"
#include "support/TestSupport.h"

#include "Platform/Exceptions.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/CrashReporting/SentryInitializer.h"
#include "Utils/ErrorReporting/ErrorReporter.h"
#include "Utils/ErrorReporting/ErrorTexts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Utils::ErrorReporting;
using Lexiwand::Utils::CrashReporting::CrashReporter;
using Lexiwand::Utils::CrashReporting::CrashReporterOptions;
using Lexiwand::Utils::CrashReporting::CrashReports;
using Lexiwand::Utils::CrashReporting::SentryInitializer;

namespace {

// Checks the error reporter in three ways: text composition is called directly, non-fatal reports
// run in this process with a presenter that collects the dialogs, and fatal reports run in a child
// process because they end it. Events travel over HTTP to a loopback receiver whose address is
// given as the DSN, so the tests compare what was really sent. For a fatal run, RunFatalChild
// passes mode, DSN, folder and language through environment variables, FatalChild.Run acts on
// them, and the parent judges exit code, standard error and received requests. Reporter and
// presenter are set process-wide, so the fixture resets both after each test.
std::shared_ptr<CrashReporter> InstallReporter(const QString& dsn, const QString& folder) {
    CrashReporterOptions options;
    options.Dsn = dsn;
    options.CacheFolder = folder;
    options.BeforeSend = [](Utils::CrashReporting::CrashEvent& event) { return SentryInitializer::BeforeSend(event); };
    auto reporter = std::make_shared<CrashReporter>(options);
    CrashReports::Install(reporter);
    return reporter;
}

// Takes the last entry because the event format lists chained exceptions from the innermost to the
// one that was caught. A missing key or an empty array gives an empty object instead of a crash,
// so a test then fails on comparing an empty string.
QJsonObject LastException(const QJsonObject& event) {
    return event[QStringLiteral("exception")][QStringLiteral("values")].toArray().last().toObject();
}

TEST(ErrorTexts, LanguageFollowsTheUiLanguage) {
    struct Case {
        const char* tag;
        TextLanguage expected;
    };
    // Only the leading language part decides: region, script and encoding after "-", "_" or "."
    // change nothing, so "ru_RU.UTF-8" is Russian just as "ru" is. Ukrainian, the "C" locale and
    // an empty tag must all end at English, the fallback for a language without texts of its own.
    const std::vector<Case> cases{
        {"ru", TextLanguage::Russian},     {"ru-UA", TextLanguage::Russian},  {"ru_RU.UTF-8", TextLanguage::Russian},
        {"zh-TW", TextLanguage::Chinese},  {"zh-Hant-TW", TextLanguage::Chinese}, {"zh_CN", TextLanguage::Chinese},
        {"uk", TextLanguage::English},     {"uk-UA", TextLanguage::English},  {"en-US", TextLanguage::English},
        {"C", TextLanguage::English},      {"", TextLanguage::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(ErrorTexts::LanguageFor(QString::fromLatin1(c.tag)), c.expected);
    }
}

TEST(ErrorTexts, FatalAndStartupTextsAreComposedInOrder) {
    const DialogText fatal = ErrorTexts::Fatal(TextLanguage::Chinese, QStringLiteral("IoError"), QStringLiteral("x"),
                                               QStringLiteral("OnLaunched"));
    EXPECT_EQ(fatal.Title, QStringLiteral("Lexiwand — 致命错误"));
    EXPECT_EQ(fatal.Message, QStringLiteral("Lexiwand 遇到致命错误，必须关闭。\n\nIoError: x\n来源：OnLaunched"));
    // Without a source the line prefix stays and nothing follows it.
    EXPECT_TRUE(ErrorTexts::Fatal(TextLanguage::English, QStringLiteral("E"), QStringLiteral("m"), QString())
                    .Message.endsWith(QStringLiteral("E: m\nSource: ")));

    // The empty second argument stands for an unknown cause and brings in the sentence saying that
    // the cause is not determined. The English call below passes "IoError: x" instead, and that
    // text takes the same place between the opening and the contact sentence.
    const DialogText russian =
        ErrorTexts::StartupFailure(TextLanguage::Russian, QString(), QStringLiteral("ru@example.org"));
    EXPECT_EQ(russian.Title, QStringLiteral("Не удалось запустить Lexiwand"));
    EXPECT_EQ(russian.Message, QStringLiteral("Приложение завершилось до того, как успело открыть окно.\n\n"
                                              "Запуск оборвался, не дойдя до конца, и причина не определена.\n\n"
                                              "Если это повторяется, напишите на ru@example.org и приложите этот текст."));
    // No configured address: no sentence asking to write to nobody.
    EXPECT_EQ(ErrorTexts::StartupFailure(TextLanguage::English, QStringLiteral("IoError: x"), QString()).Message,
              QStringLiteral("The app quit before it could open a window.\n\nIoError: x"));
}

// Runs the reporter in this process against a receiver of its own. The presenter replaces real
// dialogs, so a test can go on without anyone closing a window, and it notes for each dialog
// whether it ran on the thread of the application object.
class ErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallReporter(m_receiver.Dsn(), m_cache.path());
        // The presenter captures this fixture by pointer, so it must not outlive the test;
        // TearDown removes it before the vectors are destroyed. It takes no lock, which holds only
        // as long as dialogs arrive on the UI thread, the very thing m_onUiThread lets a test
        // check.
        ErrorDialogs::SetPresenter([this](const ErrorDialog& dialog) {
            m_dialogs.push_back(dialog);
            m_onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        });
    }
    void TearDown() override {
        ErrorDialogs::SetPresenter(nullptr);
        // Uninstalls the reporter while m_receiver and m_cache still exist, since members are
        // destroyed only after TearDown. The other way round, the reporter would be left with a
        // closed port and a deleted folder.
        CrashReports::Install(nullptr);
    }

    QTemporaryDir m_cache;
    Testing::LoopbackReceiver m_receiver;
    std::vector<ErrorDialog> m_dialogs;
    std::vector<bool> m_onUiThread;
};

TEST_F(ErrorReporterTest, StartupFailureWithoutExceptionReportsInvalidOperation) {
    // The address is set for this one call only. The next test expects a message that ends with
    // the exception line, and a variable left behind would add the contact sentence to it.
    qputenv("LEXIWAND_SUPPORT_ADDRESS", "help@example.org");
    ErrorReporter::ReportStartupFailure();
    qunsetenv("LEXIWAND_SUPPORT_ADDRESS");

    // The fatal capture flushed before the dialog.
    ASSERT_EQ(m_receiver.Count(), 1u);
    const QJsonObject event = m_receiver.Requests()[0].Event();
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("Mechanism")].toString(), QStringLiteral("Startup.Failed"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("Fatal")].toString(), QStringLiteral("True"));
    // Without an exception the reporter supplies one of its own, so the event still has a type and
    // a message to be grouped by. Its text differs from the dialog's: the event names OnLaunched
    // for the maintainer, while the user reads a plain sentence.
    EXPECT_EQ(LastException(event)[QStringLiteral("type")].toString(), QStringLiteral("InvalidOperation"));
    EXPECT_EQ(LastException(event)[QStringLiteral("value")].toString(),
              QStringLiteral("Startup ended before OnLaunched completed."));

    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_TRUE(m_dialogs[0].IsError);
    EXPECT_EQ(m_dialogs[0].Title, QStringLiteral("Lexiwand failed to start"));
    EXPECT_EQ(m_dialogs[0].Message,
              QStringLiteral("The app quit before it could open a window.\n\n"
                             "Startup ended before it finished, and the cause could not be determined.\n\n"
                             "If this keeps happening, contact help@example.org and include this text."));
}

TEST_F(ErrorReporterTest, StartupFailureWithExceptionShowsItsTypeAndMessage) {
    ErrorReporter::ReportStartupFailure(std::make_exception_ptr(Platform::AccessDenied(QStringLiteral("No lock."))));
    ASSERT_EQ(m_dialogs.size(), 1u);
    // The exception's type and message, "AccessDenied: No lock.", replace the sentence about an
    // unknown cause. No contact sentence follows because no support address is set here.
    EXPECT_EQ(m_dialogs[0].Message,
              QStringLiteral("The app quit before it could open a window.\n\nAccessDenied: No lock."));
    ASSERT_EQ(m_receiver.Count(), 1u);
    EXPECT_EQ(LastException(m_receiver.Requests()[0].Event())[QStringLiteral("type")].toString(),
              QStringLiteral("AccessDenied"));
}

TEST_F(ErrorReporterTest, DialogsFromOtherThreadsAreShownOnTheUiThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ErrorReporter::ShowAlreadyRunning();
        ErrorReporter::ReportAndShow(std::make_exception_ptr(Platform::IoError(QStringLiteral("x"))),
                                     QStringLiteral("MainWindow.CreateFailed"), QStringLiteral("Window failed"),
                                     QStringLiteral("IoError: x"));
        done = true;
    });
    // The main thread has to wait here before it joins: a dialog handed over from the worker can
    // run only while the UI thread handles its events, so a bare join could leave the two threads
    // waiting for each other.
    EXPECT_TRUE(Testing::WaitUntil([&] { return done.load(); }, 15000));
    worker.join();
    ASSERT_EQ(m_dialogs.size(), 2u);
    EXPECT_EQ(m_onUiThread, (std::vector<bool>{true, true}));
    EXPECT_EQ(m_dialogs[0].Title, QStringLiteral("Another version is running"));
    EXPECT_FALSE(m_dialogs[0].IsError);
    EXPECT_EQ(m_dialogs[1].Title, QStringLiteral("Window failed"));
    EXPECT_TRUE(m_dialogs[1].IsError);
    // This report is not fatal, so the test asks for the flush itself before it counts. One
    // request for two dialogs shows that ShowAlreadyRunning informs the user without sending an
    // event.
    ASSERT_TRUE(CrashReports::Flush(std::chrono::seconds(10)));
    ASSERT_EQ(m_receiver.Count(), 1u);
    EXPECT_EQ(m_receiver.Requests()[0].Event()[QStringLiteral("tags")][QStringLiteral("Fatal")].toString(),
              QStringLiteral("False"));
}

// Child: a fatal report from the main thread ("main") or a worker ("worker"); dialogs and the
// cursor restore are written to standard error.
TEST(FatalChild, Run) {
    // An ordinary run of the test program also reaches this test. With the variable unset it is
    // skipped, since going on would end the whole test process.
    const QByteArray mode = qgetenv("LEXIWAND_FATAL_CHILD");
    if (mode.isEmpty()) GTEST_SKIP() << "runs only as a child process";
    Testing::AnnounceChildHome();
    InstallReporter(qEnvironmentVariable("LEXIWAND_CHILD_DSN"), qEnvironmentVariable("LEXIWAND_CHILD_FOLDER"));
    ErrorReporter::SetCursorRestorer([] { std::fputs("cursors restored\n", stderr); });
    ErrorDialogs::SetPresenter([](const ErrorDialog& dialog) {
        const bool ui = QThread::currentThread() == QCoreApplication::instance()->thread();
        // This line is written directly before the dialog's own text, so the parent can match both
        // as one string and tell which thread showed the dialog.
        std::fprintf(stderr, "dialog on %s thread\n", ui ? "the UI" : "another");
        ErrorDialogs::WriteToStandardError(dialog);
    });
    const auto error = std::make_exception_ptr(Platform::IoError(QStringLiteral("The disk is gone.")));
    if (mode == "worker") {
        // The thread is detached because ReportFatal is not expected to return, so there is
        // nothing to join. The exception pointer is captured by value and stays valid in the
        // worker.
        std::thread([error] { ErrorReporter::ReportFatal(error, QStringLiteral("AppDomain")); }).detach();
        // The condition never holds, so this keeps the main thread waiting for up to 25 seconds
        // while the worker's report ends the process. Returning at once would reach FAIL before
        // the report was done.
        Testing::WaitUntil([] { return false; }, 25000);
    } else {
        ErrorReporter::ReportFatal(error, QStringLiteral("OnLaunched"));
    }
    FAIL() << "the process should have ended";
}

struct FatalRun {
    Testing::ChildResult Child;
    std::vector<Testing::ReceivedRequest> Requests;
};

// Starts FatalChild.Run in a new process and gathers what it left behind. The receiver lives in
// the parent, so events that arrived remain readable after the child has ended.
FatalRun RunFatalChild(const char* mode, bool silentService, const QString& language = QStringLiteral("en")) {
    QTemporaryDir cache;
    Testing::LoopbackReceiver receiver;
    receiver.SetSilent(silentService);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LEXIWAND_FATAL_CHILD"), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("LEXIWAND_CHILD_DSN"), receiver.Dsn());
    environment.insert(QStringLiteral("LEXIWAND_CHILD_FOLDER"), cache.path());
    // The language is always set, "en" by default, so that the expected texts do not depend on the
    // locale of the machine running the tests.
    environment.insert(QStringLiteral("LANGUAGE"), language);
    FatalRun run{Testing::RunChildTest(QStringLiteral("FatalChild.Run"), environment), {}};
    // Copied only after RunChildTest has returned, when the child can send nothing more, and
    // before the local receiver is destroyed.
    run.Requests = receiver.Requests();
    return run;
}

TEST(ErrorReporterFatal, RecordsFlushesRestoresCursorsShowsAndEnds) {
    const FatalRun run = RunFatalChild("main", false);
    ASSERT_TRUE(run.Child.Finished);
    EXPECT_EQ(run.Child.Status, QProcess::NormalExit);
    EXPECT_EQ(run.Child.ExitCode, ErrorReporter::FatalExitCode);
    const QString output = run.Child.StandardError;
    EXPECT_TRUE(output.contains(QStringLiteral("dialog on the UI thread\nLexiwand - Fatal Error\n\n"
                                               "Lexiwand has encountered a fatal error and must close.\n\n"
                                               "IoError: The disk is gone.\nSource: OnLaunched")))
        << output.toStdString();
    EXPECT_LT(output.indexOf(QStringLiteral("cursors restored")), output.indexOf(QStringLiteral("dialog on")));

    // The event arrived before the process ended.
    ASSERT_EQ(run.Requests.size(), 1u);
    const QJsonObject event = run.Requests[0].Event();
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("Mechanism")].toString(),
              QStringLiteral("Application.UnhandledException"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("Fatal")].toString(), QStringLiteral("True"));
    const QJsonObject mechanism = LastException(event)[QStringLiteral("mechanism")].toObject();
    EXPECT_FALSE(mechanism[QStringLiteral("handled")].toBool());
    // The second argument of ReportFatal turns up twice: as the last line of the dialog and here
    // in the mechanism's data. The Mechanism tag above stays "Application.UnhandledException"
    // whatever the source.
    EXPECT_EQ(mechanism[QStringLiteral("data")][QStringLiteral("source")].toString(), QStringLiteral("OnLaunched"));
}

TEST(ErrorReporterFatal, FromAWorkerTheDialogRunsOnTheUiThread) {
    const FatalRun run = RunFatalChild("worker", false);
    ASSERT_TRUE(run.Child.Finished);
    EXPECT_EQ(run.Child.ExitCode, ErrorReporter::FatalExitCode);
    EXPECT_TRUE(run.Child.StandardError.contains(QStringLiteral("dialog on the UI thread\n")))
        << run.Child.StandardError.toStdString();
    EXPECT_TRUE(run.Child.StandardError.contains(QStringLiteral("Source: AppDomain")));
    EXPECT_EQ(run.Requests.size(), 1u);
}

TEST(ErrorReporterFatal, EndsWithinTheFlushLimitWhenTheServiceDoesNotAnswer) {
    // A silent receiver records the request and keeps the connection open without an answer, so
    // the flush cannot succeed. The dialog and the exit code must come all the same.
    const FatalRun run = RunFatalChild("main", true);
    ASSERT_TRUE(run.Child.Finished);
    EXPECT_EQ(run.Child.ExitCode, ErrorReporter::FatalExitCode);
    EXPECT_TRUE(run.Child.StandardError.contains(QStringLiteral("Lexiwand - Fatal Error")));
    // 3 seconds of flush plus process start-up; far below the 30 seconds a hang would take.
    EXPECT_LT(run.Child.ElapsedMs, 15000);
}

TEST(ErrorReporterFatal, ShowsTheRussianTextsForARussianUi) {
    const FatalRun run = RunFatalChild("main", false, QStringLiteral("ru"));
    ASSERT_TRUE(run.Child.Finished);
    // Only the built-in sentences and the source label are translated; the exception's type and
    // message appear as they were thrown.
    EXPECT_TRUE(run.Child.StandardError.contains(QStringLiteral("Lexiwand — критическая ошибка\n\n"
                                                                "Lexiwand столкнулся с критической ошибкой.\n\n"
                                                                "IoError: The disk is gone.\nИсточник: OnLaunched")))
        << run.Child.StandardError.toStdString();
}

}  // namespace
