// The rules around the reporter: which paths are scrubbed, which addresses are usable, where the
// configuration comes from, the distribution channel, the event filter and the crash records that
// fatal signals leave for the next run.
#include "ChildProcess.h"
#include "LoopbackReceiver.h"
#include "support/TestSupport.h"

#include "Platform/AlternateSignalStack.h"
#include "Utils/CrashReporting/CrashEvent.h"
#include "Utils/CrashReporting/CrashReporter.h"
#include "Utils/CrashReporting/CrashReportingConfig.h"
#include "Utils/CrashReporting/FatalSignalHandler.h"
#include "Utils/CrashReporting/SentryDsn.h"
#include "Utils/CrashReporting/SentryInitializer.h"
#include "Utils/CrashReporting/SentryPathScrubber.h"
#include "Utils/CrashReporting/SignalCrashRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Utils::CrashReporting;

namespace {

TEST(SentryPathScrubber, ReplacesProfilePathsOnly) {
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    const QString home = QStringLiteral("/var/lib/alice");
    const std::vector<Case> cases{
        {"windows profile", R"(Cannot open C:\Users\user1\Documents\a.txt)", R"(Cannot open %USERPROFILE%\Documents\a.txt)"},
        {"lower case, forward slashes", "c:/users/bob/x", "%USERPROFILE%/x"},
        {"doubled separators", R"(C:\\Users\\bob\\x)", R"(%USERPROFILE%\\x)"},
        {"other drive", R"(D:\Users\eve\x.txt)", R"(%USERPROFILE%\x.txt)"},
        {"public profile", R"(C:\Users\Public\x)", R"(C:\Users\Public\x)"},
        {"default profile", R"(C:\Users\Default\x)", R"(C:\Users\Default\x)"},
        {"all users", R"(C:\Users\All Users\x)", R"(C:\Users\All Users\x)"},
        {"name beginning with Public", R"(C:\Users\Publicity\x)", R"(C:\Users\Publicity\x)"},
        // "Publis..." does not begin with "Public": an ordinary profile.
        {"Publisher", R"(C:\Users\Publisher\x)", R"(%USERPROFILE%\x)"},
        {"name beginning with default, lower case", R"(C:\Users\defaultuser0\x)", R"(C:\Users\defaultuser0\x)"},
        {"two paths", R"(C:\Users\a\x and C:\Users\b\y)", R"(%USERPROFILE%\x and %USERPROFILE%\y)"},
        {"linux home", "/home/bob/notes.txt failed", "~/notes.txt failed"},
        {"linux home alone", "in /home/bob", "in ~"},
        {"file url", "file:///home/bob/x", "file://~/x"},
        {"home deeper in a path", "/srv/home/bob/x", "/srv/home/bob/x"},
        {"real home", "/var/lib/alice/.config/x", "~/.config/x"},
        {"longer name beside the real home", "/var/lib/alicex/y", "/var/lib/alicex/y"},
        {"nothing to scrub", "plain text", "plain text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SentryPathScrubber::ScrubText(c.input, home), c.expected);
    }
}

TEST(SentryPathScrubber, ScrubsExceptionAndEventMessagesNotTags) {
    CrashEvent event = CrashEvent::ForException(
        std::make_exception_ptr(std::runtime_error(R"(C:\Users\bob\a.txt)")), Mechanism{});
    event.Message = QStringLiteral("/home/bob/b");
    event.Tags.insert(QStringLiteral("path"), QStringLiteral("/home/bob/c"));
    SentryPathScrubber::Scrub(event);
    EXPECT_EQ(event.Exceptions.back().Value, QStringLiteral(R"(%USERPROFILE%\a.txt)"));
    EXPECT_EQ(event.Message, QStringLiteral("~/b"));
    EXPECT_EQ(event.Tags.value(QStringLiteral("path")), QStringLiteral("/home/bob/c"));
}

TEST(SentryDsn, ParsesUsableAddressesOnly) {
    struct Case {
        const char* name;
        QString dsn;
        QString envelopeUrl;  // empty: rejected
    };
    const std::vector<Case> cases{
        {"hosted", "https://abc123@o1.ingest.example.io/4507", "https://o1.ingest.example.io/api/4507/envelope/"},
        {"port and path", "http://key@127.0.0.1:9000/sub/7", "http://127.0.0.1:9000/sub/api/7/envelope/"},
        {"legacy secret", "https://pub:secret@host.example/3", "https://host.example/api/3/envelope/"},
        {"no key", "https://host.example/3", ""},
        {"no project", "https://key@host.example/", ""},
        {"project not a number", "https://key@host.example/abc", ""},
        {"other scheme", "ftp://key@host.example/3", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dsn = SentryDsn::Parse(c.dsn);
        ASSERT_EQ(dsn.has_value(), !c.envelopeUrl.isEmpty());
        if (dsn) {
            EXPECT_EQ(dsn->EnvelopeUrl().toString(), c.envelopeUrl);
        }
    }
}

TEST(CrashReportingConfig, EnvironmentWinsOverTheFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crash-reporting.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"Dsn": "https://filekey@host/1", "SupportAddress": "help@example.org", "StorePublisher": "CN=Store"})");
    file.close();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LEXIWAND_CRASH_DSN"), QStringLiteral("https://envkey@host/2"));
    const CrashReportingConfig config = CrashReportingConfig::Load(path, environment);
    EXPECT_EQ(config.Dsn, QStringLiteral("https://envkey@host/2"));
    EXPECT_EQ(config.SupportAddress, QStringLiteral("help@example.org"));
    EXPECT_EQ(config.StorePublisher, QStringLiteral("CN=Store"));
    EXPECT_TRUE(config.SigningSubject.isEmpty());
    EXPECT_TRUE(CrashReportingConfig::Load(folder.filePath(QStringLiteral("missing.json")), {}).Dsn.isEmpty());
}

TEST(SentryInitializer, DistributionFollowsThePublisher) {
    struct Case {
        const char* name;
        QString publisher, store, signing, expected;
    };
    const QString store = QStringLiteral("CN=6A1C9B2E-0000-4D1A-9C4B-2B1F5E3D7A10");
    const QString signing = QStringLiteral("CN=Lexiwand Vendor");
    const std::vector<Case> cases{
        {"store", store, store, signing, "msstore"},
        {"store identity inside a longer name is not the store", store + ", O=x", store, signing, "unknown"},
        {"own certificate", "CN=Lexiwand Vendor, O=Lexiwand, C=DE", store, signing, "standalone"},
        {"developer build", "CN=Local Developer", store, signing, "local"},
        {"someone else", "CN=Repackager", store, signing, "unknown"},
        {"nothing configured", "CN=Repackager", "", "", "unknown"},
        {"nothing configured, developer build", "CN=Local Developer", "", "", "local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SentryInitializer::DistributionFor(c.publisher, c.store, c.signing), c.expected);
    }
}

TEST(SentryInitializer, FilterAddsCommitChargeInMebibytes) {
    CrashEvent event = CrashEvent::ForMessage(QStringLiteral("x"), Platform::ReportLevel::Info);
    ASSERT_TRUE(SentryInitializer::BeforeSend(event, Helpers::CommitCharge{32ULL << 30, (5ULL << 30) + 12345}));
    EXPECT_EQ(event.Extras[QStringLiteral("commit_limit_mb")].toInteger(), 32768);
    EXPECT_EQ(event.Extras[QStringLiteral("commit_available_mb")].toInteger(), 5120);

    // A native crash's record brings the figures of its moment: they stay.
    CrashEvent crash = SignalCrashRecord::Parse("signal 11\nCommitLimit: 2097152 kB\nCommitted_AS: 1048576 kB\n").ToEvent();
    ASSERT_TRUE(SentryInitializer::BeforeSend(crash, Helpers::CommitCharge{32ULL << 30, 5ULL << 30}));
    EXPECT_EQ(crash.Extras[QStringLiteral("commit_limit_mb")].toInteger(), 2048);
    EXPECT_EQ(crash.Extras[QStringLiteral("commit_available_mb")].toInteger(), 1024);
}

// What every crashing child does first: no core file, the handler installed.
void PrepareToCrash() {
    Testing::AnnounceChildHome();
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    FatalSignalHandler::Install(qEnvironmentVariable("LEXIWAND_CHILD_FOLDER"), QStringLiteral("9.8.7.6"));
}

// The process the child's last words continue (LEXIWAND_CONTINUE_PID), as a stopped game.
pid_t g_stoppedProcess = 0;

void ContinueStoppedProcess() {
    if (g_stoppedProcess > 0) ::kill(g_stoppedProcess, SIGCONT);
}

// Child: installs the handler and dies of the signal named by LEXIWAND_SIGNAL_CHILD.
TEST(SignalChild, Run) {
    const QByteArray signalNumber = qgetenv("LEXIWAND_SIGNAL_CHILD");
    if (signalNumber.isEmpty()) GTEST_SKIP() << "runs only as a child process";
    PrepareToCrash();
    g_stoppedProcess = qEnvironmentVariableIntValue("LEXIWAND_CONTINUE_PID");
    if (g_stoppedProcess > 0) FatalSignalHandler::SetLastWords(&ContinueStoppedProcess);
    ::raise(signalNumber.toInt());
}

// Child: installs the handler and faults in a function of its own, on the main thread or (for a
// stack overflow) on a thread we start.
volatile uintptr_t g_badAddress = 0x10;

[[gnu::noinline]] void WriteThroughABadPointer() {
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

volatile int g_depthLimit = 1 << 30;  // never reached: the stack runs out long before

[[gnu::noinline]] int RecurseWithoutEnd(int depth) {
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    if (depth >= g_depthLimit) return frame[0];
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

TEST(NativeCrashChild, Run) {
    const QByteArray mode = qgetenv("LEXIWAND_NATIVE_CRASH_CHILD");
    if (mode.isEmpty()) GTEST_SKIP() << "runs only as a child process";
    PrepareToCrash();
    if (mode == "overflow") {
        std::thread([] {
            Platform::AlternateSignalStack::EnsureForCurrentThread();
            RecurseWithoutEnd(0);
        }).join();
    }
    WriteThroughABadPointer();
}

// Runs the crashing child and sends what it left behind to a local receiver.
QJsonObject CrashAndReport(const QString& mode) {
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("CrashReports"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LEXIWAND_NATIVE_CRASH_CHILD"), mode);
    environment.insert(QStringLiteral("LEXIWAND_CHILD_FOLDER"), folder);
    const auto child = Testing::RunChildTest(QStringLiteral("NativeCrashChild.Run"), environment);
    EXPECT_TRUE(child.Finished);
    EXPECT_EQ(child.Status, QProcess::CrashExit);
    Testing::LoopbackReceiver receiver;
    CrashReporterOptions options;
    options.Dsn = receiver.Dsn();
    options.CacheFolder = folder;
    CrashReporter reporter(options);
    if (FatalSignalHandler::ImportRecords(folder, reporter) != 1 || !reporter.Flush(std::chrono::seconds(10)) ||
        receiver.Count() != 1)
        return {};
    return receiver.Requests()[0].Event();
}

// What addr2line says of `address` in the image that holds it, or an empty text.
QString Symbolise(const QJsonObject& event, quint64 address) {
    for (const QJsonValue& value : event[QStringLiteral("debug_meta")][QStringLiteral("images")].toArray()) {
        const QJsonObject image = value.toObject();
        const quint64 start = image[QStringLiteral("image_addr")].toString().mid(2).toULongLong(nullptr, 16);
        const quint64 size = static_cast<quint64>(image[QStringLiteral("image_size")].toInteger());
        if (address < start || address >= start + size) continue;
        const QString file = image[QStringLiteral("code_file")].toString();
        // A position-independent file is looked up by offset, a fixed-address one by address.
        QFile elf(file);
        if (!elf.open(QIODevice::ReadOnly)) return {};
        const QByteArray header = elf.read(18);
        const bool positionIndependent = header.size() == 18 && header[16] == 3;  // ET_DYN
        QProcess addr2line;
        addr2line.start(QStringLiteral("addr2line"),
                        {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), file,
                         QStringLiteral("0x") + QString::number(positionIndependent ? address - start : address, 16)});
        if (!addr2line.waitForFinished(30000)) return {};
        return QString::fromUtf8(addr2line.readAllStandardOutput()).section(u'\n', 0, 0);
    }
    return {};
}

TEST(FatalSignalHandler, ASegfaultReportNamesTheFaultingFunctionOnceSymbolised) {
    const QJsonObject event = CrashAndReport(QStringLiteral("segv"));
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(event[QStringLiteral("platform")].toString(), QStringLiteral("native"));
    const QJsonObject exception = event[QStringLiteral("exception")][QStringLiteral("values")].toArray().last().toObject();
    EXPECT_EQ(exception[QStringLiteral("type")].toString(), QStringLiteral("SIGSEGV"));
    EXPECT_TRUE(exception[QStringLiteral("value")].toString().endsWith(QStringLiteral("at address 0x10")))
        << exception[QStringLiteral("value")].toString().toStdString();
    const QJsonObject signal = exception[QStringLiteral("mechanism")][QStringLiteral("meta")][QStringLiteral("signal")].toObject();
    EXPECT_EQ(signal[QStringLiteral("number")].toInt(), SIGSEGV);
    EXPECT_EQ(signal[QStringLiteral("code")].toInt(), SEGV_MAPERR);

    const QJsonArray frames = exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    ASSERT_GE(frames.size(), 3);
    const quint64 top = frames.last()[QStringLiteral("instruction_addr")].toString().mid(2).toULongLong(nullptr, 16);
    EXPECT_THAT(Symbolise(event, top).toStdString(), ::testing::HasSubstr("WriteThroughABadPointer"));
    // Its caller is the test body, one frame further out.
    const quint64 caller = frames[frames.size() - 2][QStringLiteral("instruction_addr")].toString().mid(2).toULongLong(nullptr, 16);
    EXPECT_THAT(Symbolise(event, caller - 1).toStdString(), ::testing::HasSubstr("NativeCrashChild"));

    // The program's own image carries its build id, and the figures of the crash are there.
    const QJsonArray images = event[QStringLiteral("debug_meta")][QStringLiteral("images")].toArray();
    ASSERT_FALSE(images.isEmpty());
    EXPECT_TRUE(images[0][QStringLiteral("code_file")].toString().endsWith(QStringLiteral("/crashreporting_tests")));
    EXPECT_GE(images[0][QStringLiteral("code_id")].toString().size(), 16);
    EXPECT_EQ(images[0][QStringLiteral("debug_id")].toString().size(), 36);
    EXPECT_GT(event[QStringLiteral("extra")][QStringLiteral("commit_limit_mb")].toInteger(), 0);
}

TEST(FatalSignalHandler, AStackOverflowOnOurThreadIsRecordedToo) {
    const QJsonObject event = CrashAndReport(QStringLiteral("overflow"));
    ASSERT_FALSE(event.isEmpty()) << "no record of the overflow";
    const QJsonObject exception = event[QStringLiteral("exception")][QStringLiteral("values")].toArray().last().toObject();
    EXPECT_EQ(exception[QStringLiteral("type")].toString(), QStringLiteral("SIGSEGV"));
    const QJsonArray frames = exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    ASSERT_FALSE(frames.isEmpty());
    const quint64 top = frames.last()[QStringLiteral("instruction_addr")].toString().mid(2).toULongLong(nullptr, 16);
    EXPECT_THAT(Symbolise(event, top).toStdString(), ::testing::HasSubstr("RecurseWithoutEnd"));
}

TEST(FatalSignalHandler, RecordOfACrashBecomesAFatalEventOnTheNextRun) {
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("CrashReports"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LEXIWAND_SIGNAL_CHILD"), QString::number(SIGSEGV));
    environment.insert(QStringLiteral("LEXIWAND_CHILD_FOLDER"), folder);
    const auto child = Testing::RunChildTest(QStringLiteral("SignalChild.Run"), environment);
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.Status, QProcess::CrashExit);
    ASSERT_EQ(QDir(folder).entryList({QStringLiteral("signal-*.crash")}).size(), 1);

    Testing::LoopbackReceiver receiver;
    CrashReporterOptions options;
    options.Dsn = receiver.Dsn();
    options.CacheFolder = folder;
    options.Release = QStringLiteral("9.9.9.9");
    CrashReporter reporter(options);
    EXPECT_EQ(FatalSignalHandler::ImportRecords(folder, reporter), 1);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("signal-*.crash")}).isEmpty());
    ASSERT_TRUE(reporter.Flush(std::chrono::seconds(10)));
    ASSERT_EQ(receiver.Count(), 1u);
    const QJsonObject event = receiver.Requests()[0].Event();
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("fatal"));
    EXPECT_EQ(event[QStringLiteral("release")].toString(), QStringLiteral("9.8.7.6"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("Fatal")].toString(), QStringLiteral("True"));
    const QJsonObject exception =
        event[QStringLiteral("exception")][QStringLiteral("values")].toArray().last().toObject();
    EXPECT_EQ(exception[QStringLiteral("type")].toString(), QStringLiteral("SIGSEGV"));
    EXPECT_FALSE(exception[QStringLiteral("mechanism")][QStringLiteral("handled")].toBool());
}

TEST(FatalSignalHandler, LastWordsRunBeforeTheProcessDies) {
    QTemporaryDir cache;
    QProcess stopped;
    stopped.start(QStringLiteral("/usr/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(stopped.waitForStarted(5000));
    const auto state = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(stopped.processId()));
        stat.open(QIODevice::ReadOnly);
        const QByteArray text = stat.readAll();
        return text.size() > text.lastIndexOf(')') + 2 ? text.at(text.lastIndexOf(')') + 2) : '?';
    };
    ::kill(pid_t(stopped.processId()), SIGSTOP);
    ASSERT_TRUE(Testing::WaitUntil([&] { return state() == 'T'; }));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LEXIWAND_SIGNAL_CHILD"), QString::number(SIGSEGV));
    environment.insert(QStringLiteral("LEXIWAND_CHILD_FOLDER"), cache.filePath(QStringLiteral("CrashReports")));
    environment.insert(QStringLiteral("LEXIWAND_CONTINUE_PID"), QString::number(stopped.processId()));
    const auto child = Testing::RunChildTest(QStringLiteral("SignalChild.Run"), environment);
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.Status, QProcess::CrashExit);
    EXPECT_TRUE(Testing::WaitUntil([&] { return state() != 'T'; })) << "the crash continued the stopped process";
    stopped.kill();
    stopped.waitForFinished(5000);
}

}  // namespace
