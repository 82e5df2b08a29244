#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>

namespace Lexiwand::Testing {

namespace {
const char kHomeMarker[] = "child home: ";

void RemoveChildHome(const QString& output) {
    static const QRegularExpression line(QStringLiteral("^child home: (.+)$"), QRegularExpression::MultilineOption);
    const QString home = line.match(output).captured(1);
    if (home.startsWith(QDir::tempPath() + QStringLiteral("/lexiwand-test-"))) QDir(home).removeRecursively();
}
}  // namespace

void AnnounceChildHome() {
    std::fprintf(stderr, "%s%s\n", kHomeMarker, qgetenv("HOME").constData());
    std::fflush(stderr);
}

ChildResult RunChildTest(const QString& testName, const QProcessEnvironment& extra, int timeoutMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=") + testName});
    QElapsedTimer timer;
    timer.start();
    child.start();
    ChildResult result;
    if (!child.waitForStarted(10000)) return result;
    result.Finished = child.waitForFinished(timeoutMs);
    if (!result.Finished) {
        child.kill();
        child.waitForFinished();
    }
    result.ElapsedMs = timer.elapsed();
    result.Status = child.exitStatus();
    result.ExitCode = child.exitCode();
    result.StandardError = QString::fromUtf8(child.readAllStandardError());
    RemoveChildHome(result.StandardError);
    return result;
}

}  // namespace Lexiwand::Testing
