// dictionary_open [ROOT]: for the JMdict, Kaikki and Kanjidic2 folders under ROOT (default
// $LEXIWAND_TESTDATA/dictionaries-json, made by scripts/data/dictionaries_json.sh) measures, each in
// a child process of its own so that peak memory is per phase: the first open (cache removed, so
// the source is scanned and the cache written), a reopen (cache read) and the first lookup after
// it. Then times jq reading every "word" of the Kaikki file, the scan it is compared with. Last, the
// large Yomitan dictionary of scripts/data/dictionaries_yomitan.sh the same way, next to the peer
// reader yomichan-dict-reader loading its zip (which keeps no cache, so every open is a first one).

#include "Core/Dictionaries/Engine/DictionaryEngine.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Lexiwand::Core::Dictionaries::Engine;

namespace {
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs `work` in a child process; its wall time and the child's peak resident memory.
// `work` may send one number back through `out`.
template <typename Work>
Measure InChild(Work&& work, double* out = nullptr) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        try {
            const double value = work();
            if (write(fds[1], &value, sizeof value) != sizeof value) _exit(3);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    double value = 0;
    if (read(fds[0], &value, sizeof value) == sizeof value && out) *out = value;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "a measured child failed\n");
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

void MeasureYomitan(const QString& root) {
    const QDir folder(QDir(root).filePath(QStringLiteral("edict")));
    if (!folder.exists()) {
        std::printf("yomitan: no test dictionary in %s (run scripts/setup)\n", qPrintable(root));
        return;
    }
    QFile::remove(folder.filePath(QStringLiteral("yomitan.zxidx")));
    const Measure first = InChild([&] {
        DictionaryEngine(root).Open(QStringLiteral("edict"));
        return 0.0;
    });
    double lookup = 0;
    const Measure again = InChild(
        [&] {
            DictionaryEngine engine(root);
            const auto reader = engine.Open(QStringLiteral("edict"));
            const auto start = std::chrono::steady_clock::now();
            if (!reader->GetArticle(QStringLiteral("食べる"))) _exit(2);
            return Seconds(start);
        },
        &lookup);
    const double reopen = again.seconds - lookup;
    std::printf("%-10s %10.2f s %10.1f %10.3f s %10.1f %12.2f ms\n", "yomitan", first.seconds, first.peakKiB / 1024.0, reopen,
                again.peakKiB / 1024.0, lookup * 1000);
    // The peer: node loading the zip with yomichan-dict-reader, then answering one lookup.
    const std::string script =
        "const Y=require('yomichan-dict-reader');const y=new Y();console.log=()=>{};"
        "y.readDictionary(process.argv[1]).then(()=>{if(!y.getDefinitionsForTerm('\u98df\u3079\u308b').length)process.exit(2);})";
    const std::string command = "NODE_PATH='" + QDir(root).filePath(QStringLiteral("node_modules")).toStdString() + "' node -e \"" + script +
                                "\" '" + QDir(root).filePath(QStringLiteral("edict-yomitan.zip")).toStdString() + "'";
    const Measure peer = InChild([&] {
        if (std::system(command.c_str()) != 0) throw 1;
        return 0.0;
    });
    std::printf("peer: yomichan-dict-reader opening the zip %.2f s, peak %.1f MB\n", peer.seconds, peer.peakKiB / 1024.0);
    std::printf("yomitan: first open %.1fx faster than the peer (goal 15x), reopen %.0fx faster (goal 50x), first-open peak %.1f MB (goal < 100 MB)\n",
                peer.seconds / first.seconds, peer.seconds / reopen, first.peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* data = std::getenv("LEXIWAND_TESTDATA");
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(QString::fromLocal8Bit(data ? data : "/var/cache/lexiwand/testdata")).filePath(QStringLiteral("dictionaries-json"));
    const struct {
        const char* key;
        const char* word;
    } formats[] = {{"jmdict", "食べる"}, {"kaikki", "食べる"}, {"kanjidic2", "亜"}};
    std::printf("%-10s %12s %10s %12s %10s %14s\n", "folder", "first open", "peak MB", "reopen", "peak MB", "first lookup");
    for (const auto& f : formats) {
        const QString key = QString::fromUtf8(f.key);
        const QDir folder(QDir(root).filePath(key));
        for (const QString& cache : folder.entryList({QStringLiteral("*.zxidx")}, QDir::Files)) QFile::remove(folder.filePath(cache));
        const Measure first = InChild([&] {
            DictionaryEngine(root).Open(key);
            return 0.0;
        });
        double lookup = 0;
        const Measure again = InChild(
            [&] {
                DictionaryEngine engine(root);
                const auto reader = engine.Open(key);
                const auto start = std::chrono::steady_clock::now();
                if (!reader->GetArticle(QString::fromUtf8(f.word))) _exit(2);
                return Seconds(start);
            },
            &lookup);
        std::printf("%-10s %10.2f s %10.1f %10.3f s %10.1f %12.2f ms\n", f.key, first.seconds, first.peakKiB / 1024.0,
                    again.seconds - lookup, again.peakKiB / 1024.0, lookup * 1000);
    }
    MeasureYomitan(QDir(QString::fromLocal8Bit(data ? data : "/var/cache/lexiwand/testdata")).filePath(QStringLiteral("dictionaries-yomitan")));
    const QString kaikki = QDir(root).filePath(QStringLiteral("kaikki/kaikki-edict.jsonl"));
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(("jq -c .word '" + kaikki.toStdString() + "' >/dev/null").c_str());
    std::printf("peer: jq -c .word on the Kaikki file %.2f s (exit %d)\n", Seconds(start), rc);
    return 0;
}
