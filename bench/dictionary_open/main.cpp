// dictionary_open [ROOT]: for the JMdict, Kaikki and Kanjidic2 folders under ROOT (default
// $LEXIWAND_TESTDATA/dictionaries-json, made by scripts/data/dictionaries_json.sh) and WordNet 3.0
// in WN-LMF ($LEXIWAND_TESTDATA/wordnet/wn30, scripts/data/wordnet.sh) measures, each in a child
// process of its own so that peak memory is per phase: the first open (cache removed, so the source
// is scanned and the cache written), a reopen (cache read), the first lookup after it and the
// median of 200 more. Then the peers: jq reading every "word" of the Kaikki file, and lxml's
// iterparse reading the WordNet file into a lemma map (Debian python3-lxml). The large Yomitan
// dictionary ($LEXIWAND_TESTDATA/dictionaries-yomitan/edict, scripts/data/dictionaries_yomitan.sh) is
// measured the same way, next to the peer reader yomichan-dict-reader loading its zip (it keeps no
// cache, so each of its opens is a first one).

#include "Core/Dictionaries/Engine/DictionaryEngine.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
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

// node loading the zip with yomichan-dict-reader and answering one lookup, against our first open and
// reopen of the unpacked folder.
void CompareWithYomitanPeer(const QString& root, const Measure& first, double reopen) {
    const std::string script =
        "const Y=require('yomichan-dict-reader');const y=new Y();console.log=()=>{};"
        "y.readDictionary(process.argv[1]).then(()=>{if(!y.getDefinitionsForTerm('\\u98df\\u3079\\u308b').length)process.exit(2);})";
    const std::string command = "NODE_PATH='" + QDir(root).filePath(QStringLiteral("node_modules")).toStdString() + "' node -e \"" +
                                script + "\" '" + QDir(root).filePath(QStringLiteral("edict-yomitan.zip")).toStdString() + "'";
    const Measure peer = InChild([&] {
        if (std::system(command.c_str()) != 0) throw 1;
        return 0.0;
    });
    std::printf("peer: yomichan-dict-reader opening the zip %.2f s, peak %.1f MB\n", peer.seconds, peer.peakKiB / 1024.0);
    std::printf("yomitan: first open %.1fx faster than the peer (goal 15x), reopen %.0fx faster (goal 50x), first-open peak %.1f MB "
                "(goal under 100 MB)\n",
                peer.seconds / first.seconds, peer.seconds / reopen, first.peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* data = std::getenv("LEXIWAND_TESTDATA");
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(QString::fromLocal8Bit(data ? data : "/var/cache/lexiwand/testdata")).filePath(QStringLiteral("dictionaries-json"));
    const QString testData = QString::fromLocal8Bit(data ? data : "/var/cache/lexiwand/testdata");
    const QString wordnet = QDir(testData).filePath(QStringLiteral("wordnet"));
    const QString yomitan = QDir(testData).filePath(QStringLiteral("dictionaries-yomitan"));
    const struct {
        QString root;
        const char* key;
        const char* word;
    } formats[] = {{root, "jmdict", "食べる"}, {root, "kaikki", "食べる"}, {root, "kanjidic2", "亜"}, {wordnet, "wn30", "dog"},
                   {yomitan, "edict", "食べる"}};
    Measure yomitanFirst;
    double yomitanReopen = 0;
    std::printf("%-10s %12s %10s %12s %10s %14s %14s\n", "folder", "first open", "peak MB", "reopen", "peak MB",
                "first lookup", "then median");
    for (const auto& f : formats) {
        const QString key = QString::fromUtf8(f.key);
        const QDir folder(QDir(f.root).filePath(key));
        if (!folder.exists()) {
            std::printf("%-10s missing: run scripts/setup\n", f.key);
            continue;
        }
        for (const QString& cache : folder.entryList({QStringLiteral("*.zxidx")}, QDir::Files)) QFile::remove(folder.filePath(cache));
        const Measure first = InChild([&] {
            DictionaryEngine(f.root).Open(key);
            return 0.0;
        });
        double times[2] = {0, 0};  // the first lookup, the median of the next 200
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        const Measure again = InChild([&] {
            DictionaryEngine engine(f.root);
            const auto reader = engine.Open(key);
            auto start = std::chrono::steady_clock::now();
            if (!reader->GetArticle(QString::fromUtf8(f.word))) _exit(2);
            std::vector<double> later;
            const double firstLookup = Seconds(start);
            for (int i = 0; i < 200; ++i) {
                start = std::chrono::steady_clock::now();
                reader->GetArticle(QString::fromUtf8(f.word));
                later.push_back(Seconds(start));
            }
            std::nth_element(later.begin(), later.begin() + 100, later.end());
            const double both[2] = {firstLookup, later[100]};
            if (write(fds[1], both, sizeof both) != sizeof both) _exit(3);
            return 0.0;
        });
        close(fds[1]);
        if (read(fds[0], times, sizeof times) != sizeof times) std::fprintf(stderr, "no lookup times from %s\n", f.key);
        close(fds[0]);
        const double reopen = again.seconds - times[0] - 200 * times[1];
        std::printf("%-10s %10.2f s %10.1f %10.3f s %10.1f %12.2f ms %12.3f ms\n", f.key, first.seconds,
                    first.peakKiB / 1024.0, reopen, again.peakKiB / 1024.0, times[0] * 1000, times[1] * 1000);
        if (f.root == yomitan) {
            yomitanFirst = first;
            yomitanReopen = reopen;
        }
    }
    if (yomitanReopen > 0) CompareWithYomitanPeer(yomitan, yomitanFirst, yomitanReopen);
    const QString kaikki = QDir(root).filePath(QStringLiteral("kaikki/kaikki-edict.jsonl"));
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(("jq -c .word '" + kaikki.toStdString() + "' >/dev/null").c_str());
    std::printf("peer: jq -c .word on the Kaikki file %.2f s (exit %d)\n", Seconds(start), rc);

    // lxml reads the whole WordNet file into a map from lemma to its entries' identifiers, freeing
    // each element once read, in the same run; it reports its own time and peak memory.
    const QString wn30 = QDir(wordnet).filePath(QStringLiteral("wn30/wn30.xml"));
    const std::string lxml = R"(/usr/bin/python3 -c '
import resource, sys, time
from lxml import etree
start = time.monotonic()
lemmas = {}
for _, element in etree.iterparse(sys.argv[1], tag=("LexicalEntry", "Synset")):
    if element.tag == "LexicalEntry":
        lemmas.setdefault(element.find("Lemma").get("writtenForm"), []).append(element.get("id"))
    element.clear()
    while element.getprevious() is not None:
        del element.getparent()[0]
print("peer: lxml iterparse into a lemma map %.2f s, peak %.1f MB, %d lemmas" % (time.monotonic() - start,
      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, len(lemmas)))
' ')" + wn30.toStdString() + "'";
    std::fflush(stdout);
    if (std::system(lxml.c_str()) != 0) std::printf("peer: lxml failed (python3-lxml missing?)\n");
    return 0;
}
