#include "ChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace Lexiwand::Testing {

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
    return result;
}

}  // namespace Lexiwand::Testing
