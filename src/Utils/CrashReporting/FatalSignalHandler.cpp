/*
 * Turns a fatal signal into a small text record on disk, which ImportRecords later converts into
 * an event for the reporter. Install does the work that needs allocation, formatting the path,
 * release and image lines into static buffers, and only then registers the handler. The handler
 * writes those buffers and a few numbers with plain system calls, then raises the signal again.
 * Importing removes a record once its event is stored, so it is reported once.
 */
#include "Utils/CrashReporting/FatalSignalHandler.h"

#include "Platform/AlternateSignalStack.h"
#include "Platform/PackageInfo.h"
#include "Utils/CrashReporting/CrashReporter.h"
#include "Utils/CrashReporting/LoadedImages.h"
#include "Utils/CrashReporting/SignalCrashRecord.h"

#include <QDir>
#include <QFile>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace Lexiwand::Utils::CrashReporting {

namespace {
constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 128;

// Prepared before any crash: the handler may not allocate or format.
char g_recordPath[PATH_MAX];
char g_releaseLine[128];
size_t g_releaseLineLength = 0;
char g_imageLines[64 * 1024];
size_t g_imageLinesLength = 0;
void* g_frames[kMaxFrames];
// Static rather than local, to spare the limited alternate stack the handler runs on.
char g_meminfo[8192];
std::atomic<void (*)()> g_lastWords{nullptr};

// A write may accept only part of the text, so the rest is sent again. On an error it gives up and
// the record stays shorter.
void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

void WriteNumber(int fd, long long value) {
    char digits[24];
    size_t at = sizeof digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long long from overflowing. The digits
    // are filled from the end, and the do loop makes 0 come out as "0".
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = '-';
    WriteAll(fd, digits + at, sizeof digits - at);
}

// Writes lower-case digits without leading zeros: 255 becomes "0xff" and 0 becomes "0x0".
void WriteHex(int fd, uintptr_t value) {
    char digits[2 + 2 * sizeof value];
    size_t at = sizeof digits;
    do {
        digits[--at] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    digits[--at] = 'x';
    digits[--at] = '0';
    WriteAll(fd, digits + at, sizeof digits - at);
}

void WriteField(int fd, const char* key, long long value) {
    WriteText(fd, key);
    WriteNumber(fd, value);
    WriteAll(fd, "\n", 1);
}

void WriteHexField(int fd, const char* key, uintptr_t value) {
    WriteText(fd, key);
    WriteHex(fd, value);
    WriteAll(fd, "\n", 1);
}

// The instruction the signal interrupted, taken from the saved registers; 0 when there is no
// context or the architecture is not covered.
uintptr_t InterruptedProgramCounter(void* context) {
    if (!context) return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

// Copies the CommitLimit and Committed_AS lines of /proc/meminfo into the record as they are.
void WriteCommitCharge(int fd) {
    const int meminfo = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (meminfo < 0) return;
    ssize_t total = 0, n = 0;
    // The kernel may hand the file over in pieces, so reading goes on until its end or until the
    // buffer is full.
    while (total < static_cast<ssize_t>(sizeof g_meminfo) &&
           (n = ::read(meminfo, g_meminfo + total, sizeof g_meminfo - static_cast<size_t>(total))) > 0)
        total += n;
    ::close(meminfo);
    const char* end = g_meminfo + total;
    for (const char* line = g_meminfo; line < end;) {
        const char* next = line;
        while (next < end && *next != '\n') ++next;
        const size_t length = static_cast<size_t>(next - line);
        // The length test comes first so that the comparison stays inside the line.
        if ((length > 12 && std::memcmp(line, "CommitLimit:", 12) == 0) ||
            (length > 13 && std::memcmp(line, "Committed_AS:", 13) == 0)) {
            WriteAll(fd, line, length);
            WriteAll(fd, "\n", 1);
        }
        line = next + 1;
    }
}

// The signal's own data goes out before the stack is walked. Should that later step fault, the
// lines already written remain in the file.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    if (auto* lastWords = g_lastWords.load()) lastWords();
    // Truncates, since a process id can come round again and an older record may have the same
    // name.
    const int fd = ::open(g_recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        WriteField(fd, "signal ", signal);
        WriteField(fd, "code ", info ? info->si_code : 0);
        WriteHexField(fd, "address ", info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
        WriteHexField(fd, "pc ", InterruptedProgramCounter(context));
        WriteField(fd, "time ", static_cast<long long>(now.tv_sec));
        WriteAll(fd, g_releaseLine, g_releaseLineLength);
        // The unwinder was loaded and initialised at installation; it finds unwind tables through
        // _dl_find_object, which takes no lock.
        const int frames = ::backtrace(g_frames, kMaxFrames);
        for (int i = 0; i < frames; ++i) WriteHexField(fd, "frame ", reinterpret_cast<uintptr_t>(g_frames[i]));
        WriteAll(fd, g_imageLines, g_imageLinesLength);
        WriteCommitCharge(fd);
        ::close(fd);
    }
    errno = saved;
    // The handler was reset to the default on entry: raising again ends the process (and dumps
    // core) exactly as without us.
    ::raise(signal);
}

// "image 0x<addr> 0x<size> <build id> <path>" lines for the record, written ahead of a crash.
QByteArray ImageLines() {
    QByteArray lines;
    for (const DebugImage& image : LoadedImages::List()) {
        const QByteArray path = image.CodeFile.toUtf8();
        // A line break in a path would split its record line in two, so such an image is left out.
        if (path.contains('\n')) continue;
        QByteArray line = "image 0x" + QByteArray::number(image.ImageAddr, 16) + " 0x" +
                          QByteArray::number(image.ImageSize, 16) + ' ' +
                          (image.BuildId.isEmpty() ? QByteArray("-") : image.BuildId.toHex()) + ' ' + path + '\n';
        // Stops at a whole line, so the text fits the static buffer that Install copies it into.
        if (lines.size() + line.size() > static_cast<qsizetype>(sizeof g_imageLines)) break;
        lines += line;
    }
    return lines;
}
}  // namespace

// Call it on a thread that needs the alternate stack, as that setup covers the calling thread
// only.
void FatalSignalHandler::Install(const QString& folder, const QString& release) {
    Platform::PackageInfo::EnsureFolder(folder, true);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/signal-%1.crash").arg(::getpid()));
    // A path that does not fit leaves the handlers unregistered and the signals' existing
    // behaviour in place.
    if (path.size() >= static_cast<qsizetype>(sizeof g_recordPath)) return;
    std::memcpy(g_recordPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    // At most 8 + 100 + 1 = 109 bytes, which fits the 128-byte buffer. The cut is made on UTF-8
    // bytes, and line breaks become spaces to keep the record at one field per line.
    const QByteArray line = "release " + release.toUtf8().left(100).replace('\n', ' ') + '\n';
    std::memcpy(g_releaseLine, line.constData(), static_cast<size_t>(line.size()));
    g_releaseLineLength = static_cast<size_t>(line.size());
    const QByteArray images = ImageLines();
    std::memcpy(g_imageLines, images.constData(), static_cast<size_t>(images.size()));
    g_imageLinesLength = static_cast<size_t>(images.size());
    // backtrace loads the unwinder on its first call; that must not happen inside the handler.
    ::backtrace(g_frames, kMaxFrames);

    Platform::AlternateSignalStack::EnsureForCurrentThread();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK lets the handler run even when the thread's normal stack is exhausted.
    // SA_RESETHAND restores the default action, so the final raise does not enter the handler
    // again.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

void FatalSignalHandler::SetLastWords(void (*lastWords)()) {
    // The function runs inside the signal handler, before the record is opened, so it must keep to
    // what a handler may do. Null turns it off.
    g_lastWords.store(lastWords);
}

// Returns how many records became stored events. A file that cannot be opened is left in place and
// not counted.
int FatalSignalHandler::ImportRecords(const QString& folder, CrashReporter& reporter) {
    QDir dir(folder);
    int imported = 0;
    for (const QString& name : dir.entryList({QStringLiteral("signal-*.crash")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const SignalCrashRecord record = SignalCrashRecord::Parse(file.read(1 << 20));
        file.close();
        // Content that yields no positive signal number can never become an event; it skips the
        // capture and is deleted below without being counted.
        if (record.Signal > 0) {
            // A record that could not be stored now is tried again on the next run.
            if (reporter.CaptureEvent(record.ToEvent()).isEmpty()) continue;
            ++imported;
        }
        QFile::remove(path);
    }
    return imported;
}

}  // namespace Lexiwand::Utils::CrashReporting
