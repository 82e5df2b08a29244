// Japanese analysis on the manpages-ja corpus, in one run: dictionary open time, tokenize + chunk
// throughput next to MeCab (IPAdic) on the same text, and peak memory. Needs scripts/setup's data
// ($LEXIWAND_TESTDATA/sudachi, $LEXIWAND_TESTDATA/japanese/corpus.txt) and the mecab command.
//
// usage: japanese [SECONDS [LINES]]   (time spent on the throughput measurement, default 3; only
// the first LINES lines of the corpus, and no MeCab run, when LINES is given: for profiling)
//        japanese --dump FILE         (writes every word and morpheme of the corpus to FILE and
// stops: two dumps from before and after a speed change must be equal)

#include "Core/Segmentation/Japanese/JapaneseWordChunker.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiTokenizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using namespace Lexiwand::Core::Segmentation::Japanese;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "japanese: cannot read %s (run scripts/setup)\n", qPrintable(path));
        std::exit(1);
    }
    return QString::fromUtf8(file.readAll());
}

// Median and slowest of `runs` dictionary openings, in milliseconds.
std::pair<double, double> OpenTimes(const QString& path, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        Sudachi::SudachiDictionary dictionary(path);
        benchmark::DoNotOptimize(dictionary.WordCount());
        times.push_back(Seconds(Clock::now() - start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// Characters per second of tokenizing and chunking every line, repeated for at least `budget` s.
double OurThroughput(const Sudachi::SudachiTokenizer& tokenizer, const QStringList& lines, double budget) {
    int64_t characters = 0;
    const auto start = Clock::now();
    do {
        for (const QString& line : lines) {
            auto words = JapaneseWordChunker::Chunk(line, tokenizer.Tokenize(line));
            benchmark::DoNotOptimize(words.data());
            characters += line.size();
        }
    } while (Seconds(Clock::now() - start) < budget);
    return characters / Seconds(Clock::now() - start);
}

// Seconds MeCab takes for `input`, or a negative value when it cannot run.
double MecabSeconds(const QByteArray& input) {
    QProcess mecab;
    mecab.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    mecab.start(QStringLiteral("mecab"), {});
    if (!mecab.waitForStarted()) return -1;
    mecab.write(input);
    mecab.closeWriteChannel();
    mecab.waitForFinished(-1);
    const double seconds = Seconds(Clock::now() - start);
    return mecab.exitStatus() == QProcess::NormalExit && mecab.exitCode() == 0 ? seconds : -1;
}

// One line per word, then one per morpheme, with every field callers can see.
void Dump(const Sudachi::SudachiTokenizer& tokenizer, const QStringList& lines, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "japanese: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    for (const QString& line : lines) {
        QStringList out{QStringLiteral("# ") + line};
        for (const JapaneseWord& word : JapaneseWordChunker::Chunk(line, tokenizer.Tokenize(line))) {
            QStringList grammar;
            for (const auto feature : word.Grammar) grammar << QString::number(int(feature));
            out << QStringLiteral("W [%1,%2) %3|%4|%5|%6|%7|%8|%9")
                       .arg(word.Begin)
                       .arg(word.End)
                       .arg(word.Surface, word.Reading, word.DictionaryForm, word.DictionaryFormReading,
                            word.LookupCandidates.join(u','), grammar.join(u','), QString::number(int(word.Kind)));
            for (const Sudachi::Morpheme& m : word.Morphemes) {
                out << QStringLiteral("  M [%1,%2) %3|%4|%5|%6|%7|%8|%9")
                           .arg(m.Begin)
                           .arg(m.End)
                           .arg(m.Surface, m.NormalizedForm, m.DictionaryForm, m.Reading, m.DictionaryFormReading,
                                QStringList(m.Pos.begin(), m.Pos.end()).join(u','),
                                QStringLiteral("%1 %2 %3").arg(m.IsOov).arg(m.WordId).arg(m.DictionaryFormWordId));
            }
        }
        file.write((out.join(u'\n') + u'\n').toUtf8());
    }
}

QString StatusLine(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) return QString::fromLatin1(line.mid(qstrlen(key))).simplified();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double budget = argc > 1 ? std::atof(argv[1]) : 3.0;
    const QString data = qEnvironmentVariable("LEXIWAND_TESTDATA", QStringLiteral("/var/cache/lexiwand/testdata"));
    const QString assets = QStringLiteral(LEXIWAND_SOURCE_DIR "/Assets/Sudachi/");
    const QString dictionaryPath = data + QStringLiteral("/sudachi/system.dic");
    const QString corpus = ReadText(data + QStringLiteral("/japanese/corpus.txt"));
    QStringList lines = corpus.split(u'\n', Qt::SkipEmptyParts);
    const bool dumping = argc > 2 && qstrcmp(argv[1], "--dump") == 0;
    const bool profiling = argc > 2 && !dumping;
    if (profiling) lines = lines.mid(0, std::atoi(argv[2]));
    int64_t characters = 0;
    for (const QString& line : lines) characters += line.size();

    const auto [openMedian, openSlowest] = OpenTimes(dictionaryPath, 21);
    const Sudachi::SudachiDictionary dictionary(dictionaryPath);
    const auto tokenizerStart = Clock::now();
    const Sudachi::SudachiTokenizer tokenizer(dictionary, ReadText(assets + QStringLiteral("char.def")),
                                              ReadText(assets + QStringLiteral("unk.def")),
                                              ReadText(assets + QStringLiteral("rewrite.def")));
    const double tokenizerMs = Seconds(Clock::now() - tokenizerStart) * 1000;
    if (dumping) {
        Dump(tokenizer, lines, QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    const auto firstPassStart = Clock::now();
    for (const QString& line : lines) benchmark::DoNotOptimize(JapaneseWordChunker::Chunk(line, tokenizer.Tokenize(line)).size());
    const double firstPass = characters / Seconds(Clock::now() - firstPassStart);
    // Three alternating rounds, best of each: the machine's load changes less between neighbours.
    double ours = 0, mecab = -1;
    const QByteArray mecabInput = (lines.join(u'\n') + u'\n').toUtf8();
    for (int round = 0; round < (profiling ? 1 : 3); ++round) {
        ours = std::max(ours, OurThroughput(tokenizer, lines, budget / 3));
        const double seconds = profiling ? -1 : MecabSeconds(mecabInput);
        if (seconds > 0) mecab = std::max(mecab, characters / seconds);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("corpus: %lld lines, %lld characters (manpages-ja)\n", (long long)lines.size(), (long long)characters);
    std::printf("dictionary open: median %.3f ms, slowest %.3f ms over 21 (target < 20 ms)\n", openMedian, openSlowest);
    std::printf("tokenizer construction (definition files): %.2f ms\n", tokenizerMs);
    std::printf("tokenize + chunk, cold first pass: %.0f chars/s\n", firstPass);
    std::printf("tokenize + chunk, warm (best of 3): %.0f chars/s\n", ours);
    if (mecab > 0) {
        std::printf("mecab (ipadic, whole process incl. output, best of 3): %.0f chars/s\n", mecab);
        std::printf("ratio ours / mecab: %.2f (target >= 1.00)\n", ours / mecab);
    } else {
        std::printf("mecab: not available\n");
    }
    std::printf("peak resident memory: %ld MB (VmHWM %s; the mapped dictionary pages count here)\n", usage.ru_maxrss / 1024,
                qPrintable(StatusLine("VmHWM:")));
    std::printf("resident now: anonymous %s, file-backed %s\n", qPrintable(StatusLine("RssAnon:")),
                qPrintable(StatusLine("RssFile:")));
    return 0;
}
