/*
 * Runs a local dicod process and asks it how many definitions it holds for a list of words. The
 * constructor picks a port, writes a configuration into the temporary folder, starts the process
 * and polls until the port accepts a connection; m_port is set only then. Giving up earlier leaves
 * m_port at 0, so callers check IsRunning() before DefinitionCounts(). That method sends its whole
 * batch on one new connection and matches answers to words purely by their order.
 */
#include "support/DicoPeer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace Lexiwand::Testing {

// The marker file decides, not the folder: a folder without it counts as absent.
QString DicoPeer::Root() {
    const QString root = QDir(TestDataDir()).filePath(QStringLiteral("dico"));
    return QFile::exists(root + QStringLiteral("/.done")) ? root : QString();
}

DicoPeer::DicoPeer() {
    const QString root = Root();
    if (root.isEmpty()) return;
    quint16 port = 0;
    {
        QTcpServer probe;  // a free port, released just before dicod takes it
        if (!probe.listen(QHostAddress::LocalHost, 0)) return;
        port = probe.serverPort();
    }
    const QString libs = root + QStringLiteral("/root/usr/lib/x86_64-linux-gnu");
    QFile config(m_folder.filePath(QStringLiteral("dicod.conf")));
    config.open(QIODevice::WriteOnly);
    // arg(port) fills %1; the two-argument arg() then fills %2 and %3 in one pass, so a percent
    // sign inside a path is not taken for a marker.
    config.write(QStringLiteral("listen 127.0.0.1:%1;\nmodule-load-path (\"%2/dico\");\nload-module gcide {\n  command \"gcide\";\n}\n"
                                "database {\n  name \"gcide\";\n  handler \"gcide dbdir=%3/gcide\";\n}\n")
                     .arg(port)
                     .arg(libs, root)
                     .toUtf8());
    // Closing flushes the text to disk before dicod reads it.
    config.close();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);
    m_process->setProcessEnvironment(environment);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(root + QStringLiteral("/root/usr/bin/dicod"),
                     {QStringLiteral("--no-preprocessor"), QStringLiteral("--foreground"), QStringLiteral("--single-process"),
                      QStringLiteral("--stderr"), QStringLiteral("--config=") + config.fileName()});
    if (!m_process->waitForStarted(5000)) return;
    // A started process may not be listening yet. At most 50 rounds of 200 ms waiting and 100 ms
    // pause give it about 15 seconds.
    for (int i = 0; i < 50; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200)) {
            m_port = port;
            return;
        }
        QThread::msleep(100);
    }
}

DicoPeer::~DicoPeer() {
    if (m_process) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) m_process->kill();
    }
}

// Slots start at -1 and are overwritten as answers arrive, so a failed connection or 10 seconds of
// silence leaves the unanswered tail at -1: {2, -1, -1} when just the first of three words was
// answered.
std::vector<int> DicoPeer::DefinitionCounts(const QStringList& words) const {
    std::vector<int> counts(static_cast<size_t>(words.size()), -1);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(3000)) return counts;
    QByteArray request;
    for (const QString& word : words) {
        QString quoted = word;
        // Backslashes go first; in the other order the backslash added before a quote would itself
        // be doubled.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        request += "DEFINE gcide \"" + quoted.toUtf8() + "\"\r\n";
    }
    request += "QUIT\r\n";
    socket.write(request);
    // Answers come in order: "150 n definitions…" … "250", or "552 No match"; the banner first.
    size_t next = 0;
    bool banner = true;
    bool inText = false;  // inside a definition's text, which ends with a line of one "."
    while (next < counts.size()) {
        // Lines already buffered raise no new readyRead, so they are checked for before waiting.
        if (!socket.canReadLine() && !socket.waitForReadyRead(10000)) break;
        while (socket.canReadLine() && next < counts.size()) {
            const QByteArray line = socket.readLine();
            if (banner) {
                banner = false;
                continue;
            }
            // Text is skipped before codes are examined, so a definition line that begins with
            // "150 " is not counted as an answer.
            if (inText) {
                inText = line != ".\r\n" && line != ".\n";
                continue;
            }
            if (line.startsWith("151 ")) {
                inText = true;
            } else if (line.startsWith("150 ")) {
                // In "150 12 definitions" the space after the number is at 6, so mid(4, 2) yields
                // 12.
                counts[next++] = line.mid(4, line.indexOf(' ', 4) - 4).toInt();
            } else if (line.startsWith("552")) {
                counts[next++] = 0;
            }
        }
    }
    return counts;
}

}  // namespace Lexiwand::Testing
