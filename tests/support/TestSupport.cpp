/*
 * Gives test executables a throwaway home, paths to their data, an event-pumping wait and a way to
 * make messages with random folder names comparable. The paths come from environment variables
 * read anew on each call.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace Lexiwand::Testing {

// Must run before anything reads these variables. The static directory lasts until the process
// exits and is then removed; later calls reuse it.
void UsePrivateHome() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lexiwand-test-XXXXXX"));
    const QString root = home.path();
    for (const char* sub : {"data", "cache", "config", "runtime"}) QDir(root).mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime directory open to its owner only, and Qt checks this.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
}

QString TestDataDir() { return qEnvironmentVariable("LEXIWAND_TESTDATA"); }

QString SourcePath(const QString& relative) {
    return qEnvironmentVariable("LEXIWAND_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString SharedTestDataPath(const QString& relative) {
    // scripts/setup copies the shared files into the data cache; a checkout beside them works too.
    const QString cached = TestDataDir() + QStringLiteral("/shared/") + relative;
    if (QFileInfo::exists(cached)) return cached;
    // Returned without an existence check, so a missing file shows only when the caller opens it.
    return qEnvironmentVariable("LEXIWAND_SOURCE_DIR") + QStringLiteral("/../shared/testdata/") + relative;
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // One last look, in case the condition came true just before the deadline.
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Turns "/x/.abc.unpacking-0f3a/f" into "/x/abc/f", at every match.
QString WithPackFolder(QString message) {
    static const QRegularExpression staging(QStringLiteral(R"(/\.([a-z]+)\.unpacking-[0-9a-f]+/)"));
    return message.replace(staging, QStringLiteral("/\\1/"));
}

}  // namespace Lexiwand::Testing
