/*
 * Writes timestamped lookup stages and notes to standard error when LEXIWAND_TRACE lists the word
 * lookup. Stamp and StampOnce record stage names in one mutex-guarded set, which Stamped and
 * StampAfterPaint consult; the stage "hotkey" empties it and so begins a new lookup.
 */
#include "Platform/LookupTrace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace Lexiwand::Platform::LookupTrace {
namespace {

bool ReadEnabled() {
    const QList<QByteArray> words = qgetenv("LEXIWAND_TRACE").split(',');
    for (const QByteArray& word : words)
        if (word.trimmed() == "lookup") return true;
    return false;
}

std::mutex g_mutex;
std::set<std::string> g_stamped;  // the stages of the current lookup

void Write(const char* stage) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "lexiwand-trace lookup %s %lld\n", stage,
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // One write per line: lines from several threads never interleave.
    if (length > 0 && ::write(STDERR_FILENO, line, static_cast<size_t>(length)) < 0) return;
}

}  // namespace

bool Enabled() {
    // The variable is read once, on the first call; later changes to it have no effect.
    static const bool enabled = ReadEnabled();
    return enabled;
}

void Stamp(const char* stage) {
    if (!Enabled()) return;
    Write(stage);
    std::lock_guard lock(g_mutex);
    if (std::strcmp(stage, "hotkey") == 0) g_stamped.clear();
    g_stamped.insert(stage);
}

void Note(const char* key, const QString& text) {
    if (!Enabled()) return;
    // Percent-encoding escapes line breaks and spaces in the text, so a note stays on one line.
    const QByteArray line = QByteArrayLiteral("lexiwand-trace note ") + key + ' ' + QUrl::toPercentEncoding(text) + '\n';
    if (::write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size())) < 0) return;
}

void StampOnce(const char* stage) {
    if (!Enabled()) return;
    {
        std::lock_guard lock(g_mutex);
        // Test and insertion share one lock, so of two threads stamping the same stage only one
        // writes.
        if (!g_stamped.insert(stage).second) return;
    }
    Write(stage);
}

bool Stamped(const char* stage) {
    if (!Enabled()) return false;
    std::lock_guard lock(g_mutex);
    return g_stamped.count(stage) > 0;
}

void StampAfterPaint() {
    if (!Enabled()) return;
    // Both stages are sampled before queueing, so one reached in the meantime is not credited to
    // this paint. The timer needs the calling thread's event loop.
    const bool shown = Stamped("shown");
    const bool lookups = Stamped("lookups");
    if (!shown && !lookups) return;
    QTimer::singleShot(0, [shown, lookups] {
        if (shown) StampOnce("frame");
        if (lookups) StampOnce("painted");
    });
}

}  // namespace Lexiwand::Platform::LookupTrace
