// 512 MiB over loopback HTTPS: our downloader against `curl --cacert` on the same address in the
// same run (target: at least 0.7x curl's throughput), then a transfer cut at 50 % and resumed
// (target: the server sends at most 1.02x the file). Run: build/bench/download_bench [MiB]

#include "Platform/Exceptions.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "support/LoopbackFileServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Downloads;
using Lexiwand::Testing::LoopbackFileServer;
using Lexiwand::Testing::ServedFile;
using Lexiwand::Testing::TestCertificates;

namespace {
// A time of 0 ms gives 0 instead of a division by zero, and the ratio printed at the end tests for
// that 0. Example: 536870912 bytes in 2000 ms is 512 MiB / 2 s = 256.0.
double MiBPerSecond(int64_t bytes, qint64 ms) { return ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0; }
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 512) * 1048576;
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.bin"));
    {
        // The inner scope closes the file, which flushes its buffer, before the server is asked to
        // serve it.
        QFile out(source);
        out.open(QIODevice::WriteOnly);
        QByteArray block(4 * 1048576, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run.
        QRandomGenerator generator(1);
        // The last block is cut to what is left, so 10 MiB is written as 4, 4 and 2 MiB. fillRange
        // counts 32-bit words, hence the size divided by 4.
        for (int64_t written = 0; written < size; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block.constData(), std::min<int64_t>(block.size(), size - written));
        }
    }
    LoopbackFileServer server;
    ServedFile file;
    file.LocalPath = source;
    file.ETag = "\"bench\"";
    server.Serve("/bench/file.bin", file);
    const QString url = server.BaseUrl().toString() + QStringLiteral("/bench/file.bin");

    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--http1.1"), QStringLiteral("--cacert"),
                                         TestCertificates::Get().AuthorityFile, QStringLiteral("-o"),
                                         folder.filePath(QStringLiteral("curl.bin")), url});
    // -1 lifts the default 30 s limit, which a large file could exceed. The measured time includes
    // starting the curl process.
    curl.waitForFinished(-1);
    const qint64 curlMs = timer.elapsed();
    // The size is compared too, because without --fail curl exits with 0 even when the server
    // answers with an HTTP error page.
    if ((curl.exitCode() != 0 || QFileInfo(folder.filePath(QStringLiteral("curl.bin"))).size() != size)) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return 1;
    }

    DownloadOptions options;
    options.ExtraCaCertificates = {TestCertificates::Get().Authority};
    const auto noProxy = [](const QUrl&) -> std::optional<QUrl> { return std::nullopt; };
    LexiwandServerDownload downloader(FileServers{{server.BaseUrl()}}, options, noProxy);
    // Restarted only here, so building the downloader is not timed.
    timer.restart();
    try {
        downloader.Download(QStringLiteral("/bench/file.bin"), folder.path(), QStringLiteral("ours.bin"), std::nullopt, {}, {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
    const qint64 oursMs = timer.elapsed();

    // The same path and ETag are served again, now with the cut at half the size.
    file.CutAt = size / 2;
    server.Serve("/bench/file.bin", file);
    // The counter already holds the earlier transfers, so only the difference from here on counts.
    const int64_t before = server.BodyBytesSent();
    try {
        downloader.Download(QStringLiteral("/bench/file.bin"), folder.path(), QStringLiteral("cut.bin"), std::nullopt, {}, {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resumed download failed: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
    // A resume that sends just the missing half gives 0.5 + 0.5 = 1.0x the file; starting again
    // from byte 0 would give 1.5x.
    const int64_t moved = server.BodyBytesSent() - before;

    const double curlRate = MiBPerSecond(size, curlMs);
    const double oursRate = MiBPerSecond(size, oursMs);
    std::printf("file: %lld MiB over loopback HTTPS\n", static_cast<long long>(size / 1048576));
    std::printf("curl:  %6lld ms  %8.1f MiB/s\n", static_cast<long long>(curlMs), curlRate);
    std::printf("ours:  %6lld ms  %8.1f MiB/s  (%.2fx curl; target >= 0.70)\n", static_cast<long long>(oursMs), oursRate,
                curlRate > 0 ? oursRate / curlRate : 0);
    std::printf("cut at 50%% and resumed: server sent %.4fx the file (target <= 1.02)\n", double(moved) / double(size));
    // Targets are only printed: a missed one still exits with 0, and 1 means that a transfer
    // failed.
    return 0;
}
