// lexiwand-download SERVER_PATH FOLDER NAME [--sha256 HEX] [--size BYTES]: downloads one file from
// the configured file servers (LEXIWAND_FILE_SERVERS or file-servers.json) into FOLDER/NAME,
// resuming a partial file left by an earlier run, and prints progress on stderr. Ctrl-C cancels
// and keeps the partial file for the next run.

#include "Platform/CancellationToken.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Platform/UnixSignals.h"
#include "Utils/Downloads/LexiwandServerDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Downloads;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: lexiwand-download SERVER_PATH FOLDER NAME [--sha256 HEX] [--size BYTES]\n");
        return 2;
    }
    std::optional<ExpectedFile> expected;
    // Options come as pairs of name and value after the three fixed arguments. Without a pair,
    // `expected` stays unset and the download is given no size or hash to expect.
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
        if (!expected) expected.emplace();
        if (args[i] == QStringLiteral("--sha256")) {
            expected->Sha256 = QByteArray::fromHex(args[i + 1].toLatin1());
            // fromHex skips characters that are not hex digits, so the decoded length is what gets
            // tested: 64 digits make 32 bytes.
            if (expected->Sha256.size() != 32) {
                std::fprintf(stderr, "lexiwand-download: --sha256 takes 64 hex digits\n");
                return 2;
            }
        } else if (args[i] == QStringLiteral("--size")) {
            expected->Size = args[i + 1].toLongLong();
        }
    }
    const FileServers servers = FileServers::Load();
    if (!servers.IsConfigured()) {
        std::fprintf(stderr, "lexiwand-download: no file server configured: set LEXIWAND_FILE_SERVERS or write %s\n",
                     qPrintable(FileServers::DefaultFile()));
        return 1;
    }
    Platform::CancellationTokenSource cancel;
    LexiwandServerDownload downloader(servers);
    QElapsedTimer clock;
    clock.start();
    int status = 1;
    // Tells the two ways out of the event loop apart: true when the download has ended, with or
    // without success, false when a signal stopped the loop.
    bool done = false;
    // The carriage return rewrites the same line, and the trailing spaces cover what is left of a
    // longer one.
    const auto progress = [](const Helpers::TransferProgress& p) {
        std::fprintf(stderr, "\r%lld / %lld bytes, %lld B/s, stage %d   ", static_cast<long long>(p.BytesReceived),
                     static_cast<long long>(p.TotalBytes), static_cast<long long>(p.BytesPerSecond), static_cast<int>(p.Stage));
    };
    // The coroutine uses its locals through the lambda's captures, so `run` is a named variable
    // that outlives the task; calling a temporary lambda would leave those captures dangling after
    // the first suspension.
    const auto run = [&]() -> Platform::Task<void> {
        try {
            const QString path = co_await downloader.DownloadFileAsync(args[0], args[1], args[2], expected, progress, cancel.Token());
            std::printf("\n%s\nelapsedMilliseconds %lld\n", qPrintable(path), static_cast<long long>(clock.elapsed()));
            if (auto route = downloader.CachedRoute()) std::printf("route %s\n", qPrintable(route->Description()));
            status = 0;
        } catch (const std::exception& e) {
            // Catching here lets a failure reach the lines that set `done` and quit the loop;
            // `status` stays 1.
            std::fprintf(stderr, "\nlexiwand-download: %s\n", qPrintable(Platform::MessageOf(e)));
            if (auto text = LexiwandServerDownload::DescribeFailure(std::current_exception()))
                std::fprintf(stderr, "%s\n", qPrintable(*text));
        }
        done = true;
        QCoreApplication::quit();
    };
    Platform::Task<void> task = run();
    // Ctrl-C ends the loop: cancel, and wait for the download to keep its partial file.
    Platform::UnixSignals::QuitOnTermination();
    // A download that ends before the loop starts has already called quit(), which has no effect
    // then. Entering exec() anyway would wait without end.
    if (!done) app.exec();
    if (!done) {
        // The task must finish before main returns, as it still refers to these locals. The result
        // is 1 after a cancel, or 0 if the download completed first.
        cancel.Cancel();
        Platform::RunSync(std::move(task));
    }
    return status;
}
