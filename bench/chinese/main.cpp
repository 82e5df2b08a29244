// Chinese segmenter benchmark on the manpages-zh corpus: model load time (target: under 300 ms for
// jieba's 349k-word dictionary) and segmentation throughput next to npm @node-rs/jieba@2.0.3
// (native jieba-rs) cutting the same lines with the same dictionary (target: at least as fast).
//
// usage: chinese [PASSES]   (run scripts/setup first: model, corpus and peer come from the data cache)
#include "Core/Segmentation/Chinese/ChineseReading.h"
#include "Core/Segmentation/Chinese/ChineseSegmenter.h"
#include "Platform/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Lexiwand;
using Core::Segmentation::Chinese::ChineseReading;
using Core::Segmentation::Chinese::ChineseSegmenter;

namespace {

// The default folder is used only when LEXIWAND_TESTDATA is not set at all. `relative` is appended
// as it stands, so Data("model") gives /var/cache/lexiwand/testdata/chinese/model by default.
QString Data(const QString& relative) {
    return qEnvironmentVariable("LEXIWAND_TESTDATA", QStringLiteral("/var/cache/lexiwand/testdata")) +
           QStringLiteral("/chinese/") + relative;
}

// The text held in memory with its size in two measures. Both sizes cover just the lines kept,
// without line feeds, so the throughput figures count exactly the text handed to the segmenter.
struct Corpus {
    std::vector<QString> lines;
    qint64 utf8Bytes = 0;
    qint64 units = 0;
};

// Reads and decodes the whole file up front, so neither disk access nor UTF-8 decoding falls into
// the timed passes. A file that cannot be opened throws, which main turns into exit code 1.
Corpus ReadCorpus(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Platform::FileNotFound(path + QStringLiteral(" is missing: run scripts/setup"));
    Corpus corpus;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Splitting leaves an empty piece after the final line feed and for each blank line:
        // "ab\n\ncd\n" gives four pieces, of which two lines and 4 bytes are kept.
        if (line.isEmpty()) continue;
        corpus.lines.push_back(QString::fromUtf8(line));
        corpus.utf8Bytes += line.size();
        corpus.units += corpus.lines.back().size();
    }
    return corpus;
}

// The two fields can come from different passes: the time is the fastest one's, the token count
// the latest one's.
struct Pass {
    double seconds = 0;
    qint64 tokens = 0;
};

// The best of `passes` runs of `cut` over every line.
template <typename Cut>
Pass BestPass(const Corpus& corpus, int passes, Cut cut) {
    // The huge start value loses to the first real time. It would come back unchanged if no pass
    // ran, so `passes` must be at least 1, which main ensures.
    Pass best{1e300, 0};
    for (int pass = 0; pass < passes; ++pass) {
        QElapsedTimer timer;
        timer.start();
        qint64 tokens = 0;
        // The token counts are summed and later printed, so the cutting has a visible result and
        // cannot be optimised away.
        for (const QString& line : corpus.lines) tokens += cut(line);
        best = {std::min(best.seconds, timer.nsecsElapsed() / 1e9), tokens};
    }
    return best;
}

// Runs the peer script in its own node process, which does its own timing and reports it as a JSON
// object on standard output. Returns nothing when the native module is absent or the process
// fails; only the second case prints a message.
std::optional<QJsonObject> RunPeer(const QString& model, const QString& corpus, int passes) {
    const QString binary = Data(QStringLiteral("jieba-rs/linux-x64-gnu/package/jieba.linux-x64-gnu.node"));
    if (!QFileInfo::exists(binary)) return std::nullopt;
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(LEXIWAND_BENCH_DIR "/peer_node_rs_jieba.js"), binary,
                                        model + QStringLiteral("/dict.txt"), corpus, QString::number(passes)});
    // There is no time limit, since many passes may take long. The wait also returns false when
    // node cannot be started, so a machine without node ends up here too.
    if (!node.waitForFinished(-1) || node.exitCode() != 0) {
        std::fprintf(stderr, "peer failed: %s\n", node.readAllStandardError().constData());
        return std::nullopt;
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so BestPass has at
    // least one pass to report.
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        const QString model = Data(QStringLiteral("model"));
        const QString corpusPath = Data(QStringLiteral("corpus.txt"));

        std::vector<double> loads;
        std::unique_ptr<ChineseSegmenter> segmenter;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            // The previous segmenter is freed only once the new one has been loaded, so from the
            // second round on two models exist for a moment and the time includes releasing the
            // old one. The last one loaded serves all passes below.
            segmenter = ChineseSegmenter::Load(model);
            loads.push_back(timer.nsecsElapsed() / 1e6);
        }
        // A copy is sorted, because loads.front() must remain the first load. Loads of 310, 250,
        // 240, 260 and 245 ms report first 310 and median 250, the element at index 2.
        std::vector<double> sorted = loads;
        std::sort(sorted.begin(), sorted.end());
        std::printf("model load (%lld words, %lld readings): first %.0f ms, median of 5 %.0f ms (target: under 300 ms)\n",
                    static_cast<long long>(segmenter->Words().Count()), static_cast<long long>(segmenter->Readings().Count()),
                    loads.front(), sorted[2]);

        const Corpus corpus = ReadCorpus(corpusPath);
        std::printf("corpus: %zu lines, %.1f MB UTF-8, %lld UTF-16 units; best of %d passes\n\n", corpus.lines.size(),
                    corpus.utf8Bytes / 1048576.0, static_cast<long long>(corpus.units), passes);
        const Pass ours = BestPass(corpus, passes, [&](const QString& line) { return qint64(segmenter->Segment(line).size()); });
        // Segments and then looks up the marked reading of each token. Begin and End are offsets
        // into the line's UTF-16 units, and the view takes that range without copying text. The
        // reading is dropped, as only its cost matters.
        const Pass withReadings = BestPass(corpus, passes, [&](const QString& line) {
            qint64 count = 0;
            for (const auto& token : segmenter->Segment(line)) {
                segmenter->MarkedPinyin(QStringView(line).mid(token.Begin, token.End - token.Begin));
                ++count;
            }
            return count;
        });
        // For comparison: numbered readings marked word by word, as the analyzer once did.
        const Pass markedPerWord = BestPass(corpus, passes, [&](const QString& line) {
            qint64 count = 0;
            for (const auto& token : segmenter->Segment(line)) {
                // Not every token has a reading, so the conversion runs only where one was found.
                const auto pinyin = segmenter->Pinyin(QStringView(line).mid(token.Begin, token.End - token.Begin));
                if (pinyin) ChineseReading::WithToneMarks(*pinyin);
                ++count;
            }
            return count;
        });

        // Each row divides the same corpus size by its own time, so rows compare directly: 2 MB in
        // 0.5 s shows as 4 MB/s.
        const auto print = [&](const char* who, double seconds, qint64 tokens) {
            std::printf("%-36s %8.3f s %8.2f MB/s %10lld tokens\n", who, seconds, corpus.utf8Bytes / 1048576.0 / seconds,
                        static_cast<long long>(tokens));
        };
        print("Lexiwand segmenter", ours.seconds, ours.tokens);
        print("Lexiwand segmenter + tone readings", withReadings.seconds, withReadings.tokens);
        print("  (readings marked word by word)", markedPerWord.seconds, markedPerWord.tokens);
        const auto peer = RunPeer(model, corpusPath, passes);
        // A missing peer is not an error: the program's own figures are already printed, and the
        // exit code stays 0.
        if (!peer) {
            std::printf("@node-rs/jieba: not available (run scripts/setup)\n");
            return 0;
        }
        const double peerSeconds = (*peer)[QStringLiteral("bestPassSeconds")].toDouble();
        print("@node-rs/jieba 2.0.3 (jieba-rs)", peerSeconds, (*peer)[QStringLiteral("tokens")].toInteger());
        std::printf("\n@node-rs/jieba load of the same dictionary: %.0f ms\n", (*peer)[QStringLiteral("loadMs")].toDouble());
        // Compares with the plain segmentation pass, not the ones that add readings. A peer time
        // of 1.2 s against 0.8 s prints 1.50x.
        std::printf("Lexiwand segments %.2fx as fast as @node-rs/jieba (target: at least 1x)\n", peerSeconds / ours.seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chinese: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
}
