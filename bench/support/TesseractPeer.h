#pragma once
// tesseract as the OCR benchmarks' peer: one run on a PNG, with the reason when it gave no text, so a
// report can tell a missing language pack from a run that timed out or failed.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TesseractRun {
    double Milliseconds = -1;  // negative when the run gave no text
    QString Text;
    QString Failure;  // why there is no text: "not installed", "timed out after 120 s", "exit code N: …"
};

// `options` go before the language (e.g. {"--psm", "7"} for one line of text).
inline TesseractRun RunTesseract(const QString& png, const QString& languages, const QStringList& options = {}) {
    TesseractRun run;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("4"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("tesseract"),
                  QStringList{png, QStringLiteral("stdout")} + options + QStringList{QStringLiteral("-l"), languages});
    if (!process.waitForStarted(10000)) {
        run.Failure = QStringLiteral("not installed (tesseract-ocr)");
        return run;
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        run.Failure = QStringLiteral("timed out after 120 s");
        return run;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString error = QString::fromUtf8(process.readAllStandardError()).simplified().left(120);
        run.Failure = process.exitStatus() != QProcess::NormalExit
                          ? QStringLiteral("crashed")
                          : QStringLiteral("exit code %1: %2").arg(process.exitCode()).arg(error);
        return run;
    }
    run.Milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    run.Text = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}
