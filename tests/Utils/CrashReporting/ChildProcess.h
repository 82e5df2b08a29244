#pragma once
// Runs one test of this executable in a child process (for code that ends the process). The
// child test reads its mode from an environment variable and skips itself when it is not set.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace Lexiwand::Testing {

struct ChildResult {
    bool Finished = false;
    QProcess::ExitStatus Status = QProcess::NormalExit;
    int ExitCode = 0;
    QString StandardError;
    qint64 ElapsedMs = 0;
};

// The child's private home (made by the test main) outlives a process that ends through _exit or
// a signal; the child announces it with this and the parent deletes it.
void AnnounceChildHome();

ChildResult RunChildTest(const QString& testName, const QProcessEnvironment& extra, int timeoutMs = 30000);

}  // namespace Lexiwand::Testing
