// dictionary_lookup [DICTIONARIES_ROOT]: speed and memory of the dictionary engine on real
// dictionaries (default root: $LEXIWAND_TESTDATA/dictionaries), against sdcv on the same words.
// For each dictionary: open time, index lookup median and p99 over 10,000 random headwords with
// allocations per lookup, 1,000 lookups with rendering against one `sdcv -n` run answering the same
// words, and peak resident memory against 2 x (index files) + 30 MB.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>

using namespace Lexiwand::Core::Dictionaries::Engine;
using Clock = std::chrono::steady_clock;

// Counts every allocation of the process, so a lookup's allocations can be measured.
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
struct Dictionary {
    const char* key;
    QStringList indexFiles;  // what the memory target is based on
    const char* sdcvFolder;  // the StarDict folder sdcv answers from, or null
};

long VmHwmKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

void ResetPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

const HeadwordIndex& IndexOf(const IDictionaryReader& reader) {
    if (const auto* s = dynamic_cast<const StarDictReader*>(&reader)) return s->Index();
    return dynamic_cast<const CedictReader&>(reader).Index();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Seconds for one run of `program` (after one warm-up run), or -1 when it cannot run.
double ProcessSeconds(const QString& program, const QStringList& args) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);  // warm-up: page cache, and sdcv's own index cache
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// build/tools/lexiwand-lookup beside this build/bench/dictionary_lookup.
QString LookupTool() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir().filePath(
        QStringLiteral("../tools/lexiwand-lookup"));
}

void Measure(const QString& root, const Dictionary& d) {
    const QString key = QString::fromLatin1(d.key);
    ResetPeak();
    DictionaryEngine engine(root);
    auto start = Clock::now();
    const auto reader = engine.Open(key);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const HeadwordIndex& index = IndexOf(*reader);

    std::mt19937 random(2024);
    QStringList words;
    for (int i = 0; i < 10'000; ++i) words.append(index.Word(static_cast<int32_t>(random() % static_cast<uint32_t>(index.Count()))));
    std::vector<double> ns;
    ns.reserve(words.size());
    const long allocationsBefore = g_allocations.load();
    size_t found = 0;
    for (const QString& w : words) {
        start = Clock::now();
        found += index.Find(w).size();
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    const double allocationsPerLookup = static_cast<double>(g_allocations.load() - allocationsBefore) / words.size();

    const QStringList thousand = words.mid(0, 1000);
    start = Clock::now();
    qsizetype html = 0;
    for (const QString& w : thousand)
        if (const auto article = reader->GetArticle(w)) html += ArticleHtmlRenderer::Render(*article, key).size();
    const double renderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peakKiB = VmHwmKiB();

    qint64 indexBytes = 0;
    for (const QString& f : d.indexFiles) indexBytes += QFileInfo(QDir(root).filePath(key + u'/' + f)).size();
    const double targetMiB = 2.0 * static_cast<double>(indexBytes) / 1048576.0 + 30.0;

    std::printf("\n%s (%s, %d headwords)\n", d.key, qPrintable(reader->Info().Format), reader->Info().WordCount);
    std::printf("  open (index built from the source):   %8.1f ms\n", openMs);
    std::printf("  exact lookup, 10,000 random words:    median %.2f us, p99 %.2f us, %.2f allocations/lookup (%zu ids)\n",
                Percentile(ns, 0.5) / 1000, Percentile(ns, 0.99) / 1000, allocationsPerLookup, found);
    std::printf("  1,000 lookups with rendering:         %8.1f ms (%lld characters of HTML)\n", renderSeconds * 1000,
                static_cast<long long>(html));
    const double tool = ProcessSeconds(LookupTool(), QStringList{QDir(root).filePath(key)} + thousand);
    std::printf("  lexiwand-lookup, same words, one run: %8.1f ms (open, lookups, rendering, output)\n", tool * 1000);
    if (d.sdcvFolder) {
        const QString folder = QDir(root).filePath(QString::fromLatin1(d.sdcvFolder));
        const double sdcv = ProcessSeconds(
            QStringLiteral("sdcv"), QStringList{QStringLiteral("-n"), QStringLiteral("-x"), QStringLiteral("--data-dir"), folder} + thousand);
        if (sdcv > 0)
            std::printf("  sdcv -n, same words, one run:         %8.1f ms -> lookups %.1fx faster in process, tool %.1fx faster\n",
                        sdcv * 1000, sdcv / renderSeconds, sdcv / tool);
        else
            std::printf("  sdcv: not available\n");
    }
    std::printf("  peak resident memory:                 %8.1f MB (target %.1f MB = 2 x %.1f MB + 30 MB)\n", peakKiB / 1024.0,
                targetMiB, static_cast<double>(indexBytes) / 1048576.0);
}
}  // namespace

int main(int argc, char** argv) {
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (root.isEmpty()) {
        const QByteArray data = qgetenv("LEXIWAND_TESTDATA");
        root = QString::fromLocal8Bit(data.isEmpty() ? QByteArray("/var/cache/lexiwand/testdata") : data) +
               QStringLiteral("/dictionaries");
    }
    const Dictionary dictionaries[] = {
        {"xmlittre", {QStringLiteral("XMLittre.idx")}, "xmlittre"},
        {"cedict", {QStringLiteral("cedict_ts.u8")}, "cedict-stardict"},
        {"cedict-stardict", {QStringLiteral("cedict.idx"), QStringLiteral("cedict.syn")}, "cedict-stardict"},
    };
    try {
        for (const Dictionary& d : dictionaries) Measure(root, d);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dictionary_lookup: %s\n", qPrintable(Lexiwand::Platform::MessageOf(e)));
        return 1;
    }
    return 0;
}
