#include "Utils/CrashReporting/FatalSignalHandler.h"

#include "Platform/PackageInfo.h"
#include "Utils/CrashReporting/CrashReporter.h"

#include <QDir>
#include <QFile>
#include <array>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace Lexiwand::Utils::CrashReporting {

namespace {
constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepared before any crash: the handler may not allocate or format.
char g_recordPath[PATH_MAX];
char g_releaseLine[128];
size_t g_releaseLineLength = 0;
alignas(16) char g_alternateStack[64 * 1024];

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteNumber(int fd, long long value) {
    char digits[24];
    size_t at = sizeof digits;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = '-';
    WriteAll(fd, digits + at, sizeof digits - at);
}

void OnFatalSignal(int signal) {
    const int fd = ::open(g_recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        WriteAll(fd, "signal ", 7);
        WriteNumber(fd, signal);
        WriteAll(fd, "\ntime ", 6);
        WriteNumber(fd, static_cast<long long>(now.tv_sec));
        WriteAll(fd, "\n", 1);
        WriteAll(fd, g_releaseLine, g_releaseLineLength);
        ::close(fd);
    }
    // The handler was reset to the default on entry: raising again ends the process (and dumps
    // core) exactly as without us.
    ::raise(signal);
}

struct Record {
    int signal = 0;
    qint64 time = 0;
    QString release;
};

Record ParseRecord(const QByteArray& text) {
    Record record;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0) continue;
        const QByteArray key = line.left(space), value = line.mid(space + 1).trimmed();
        if (key == "signal") record.signal = value.toInt();
        else if (key == "time") record.time = value.toLongLong();
        else if (key == "release") record.release = QString::fromUtf8(value);
    }
    return record;
}

CrashEvent EventFor(const Record& record) {
    const char* abbreviation = ::sigabbrev_np(record.signal);
    const char* description = ::sigdescr_np(record.signal);
    CrashEvent event;
    event.Level = Platform::ReportLevel::Fatal;
    event.Exceptions.push_back(
        {abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QStringLiteral("Signal"), QString(),
         QStringLiteral("Fatal signal %1 (%2)")
             .arg(record.signal)
             .arg(description ? QString::fromLatin1(description) : QStringLiteral("unknown"))});
    event.Mechanism = Mechanism{QStringLiteral("signalhandler"), false, {}};
    event.Tags.insert(QStringLiteral("Fatal"), QStringLiteral("True"));
    if (record.time > 0) event.Timestamp = QDateTime::fromSecsSinceEpoch(record.time, Qt::UTC);
    event.Release = record.release;
    return event;
}
}  // namespace

void FatalSignalHandler::Install(const QString& folder, const QString& release) {
    Platform::PackageInfo::EnsureFolder(folder, true);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/signal-%1.crash").arg(::getpid()));
    if (path.size() >= static_cast<qsizetype>(sizeof g_recordPath)) return;
    std::memcpy(g_recordPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    const QByteArray line = "release " + release.toUtf8().left(100) + '\n';
    std::memcpy(g_releaseLine, line.constData(), static_cast<size_t>(line.size()));
    g_releaseLineLength = static_cast<size_t>(line.size());

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

int FatalSignalHandler::ImportRecords(const QString& folder, CrashReporter& reporter) {
    QDir dir(folder);
    int imported = 0;
    for (const QString& name : dir.entryList({QStringLiteral("signal-*.crash")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const Record record = ParseRecord(file.read(4096));
        file.close();
        if (record.signal > 0) {
            // A record that could not be stored now is tried again on the next run.
            if (reporter.CaptureEvent(EventFor(record)).isEmpty()) continue;
            ++imported;
        }
        QFile::remove(path);
    }
    return imported;
}

}  // namespace Lexiwand::Utils::CrashReporting
