// dictionary_lookup [DICTIONARIES_ROOT [PART]]: speed and memory of the dictionary engine on real
// dictionaries (default root: $LEXIWAND_TESTDATA/dictionaries), against sdcv on the same words.
// Each dictionary is opened from a scratch copy (links to its files), so its index cache starts
// out missing. For each: open time without and with the index cache, index lookup median and p99
// over 10,000 random headwords with allocations per lookup, 1,000 lookups with rendering against
// `sdcv -n` answering the same words, the whole process of `lexiwand-lookup DIR` with 650 words
// against sdcv's (target: at most half; processes timed by the fastest of five runs), and peak
// resident memory against 2 x (index files) + 30 MB. Then: 8 threads of lookups on a dictzip dictionary against one
// (target: at least 5x), opening a dictionary folder that also holds 50,000 media files, and
// loading a 5-million-headword index against building it. PART runs one of these alone:
// "dictionaries", "threads", "folder", "index", "gcide" or "slob".

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/GcideReader.h"
#include "Core/Dictionaries/Engine/SlobReader.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"
#include "Platform/Exceptions.h"
#include "support/DicoPeer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>
#include <thread>

using namespace Lexiwand::Core::Dictionaries::Engine;
using Clock = std::chrono::steady_clock;

// Counts every allocation of the process, so a lookup's allocations can be measured.
static std::atomic<long> g_allocations{0};
// Replaces the global operator for the whole program, so code in linked libraries that uses plain
// new is counted too. A size of 0 becomes 1, because malloc(0) may return null, which would look
// like a failure here. Relaxed order is enough for a counter that guards no other data.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
// One row of the comparison. The key serves both as the folder name under the root and as the name
// the engine opens, and the index files are relative to that folder.
struct Dictionary {
    const char* key;
    QStringList indexFiles;  // what the memory target is based on
    const char* sdcvFolder;  // the StarDict folder sdcv answers from, or null
};

// The peak resident memory of this process as the kernel keeps it. A line "VmHWM:   12345 kB"
// loses its label, is trimmed and cut at the space, which leaves 12345. Returns -1 when the file
// or the line is absent.
long VmHwmKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// Gives freed heap pages back first, so the new peak starts from what is really in use. Writing 5
// to clear_refs then sets the kernel's peak to the current resident size. If the file cannot be
// opened, the old peak simply stands.
void ResetPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Knows just the two reader types measured here. Any other type makes the reference cast throw
// std::bad_cast, which main reports. Callers keep the reader alive for as long as they use the
// index.
const HeadwordIndex& IndexOf(const IDictionaryReader& reader) {
    if (const auto* s = dynamic_cast<const StarDictReader*>(&reader)) return s->Index();
    return dynamic_cast<const CedictReader&>(reader).Index();
}

// Sorts its own copy and takes the value at p times the count, capped at the last one. For 10,000
// values, 0.5 picks index 5000 and 0.99 index 9900. The list must not be empty, as size() - 1
// would wrap around.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Seconds for the fastest of five runs of `program` (after one warm-up run), or -1 when it cannot
// run: the fastest run is the one least disturbed by whatever else the machine does.
double ProcessSeconds(const QString& program, const QStringList& args) {
    QProcess process;
    // The output goes to the null device, so the time does not depend on how fast this process
    // would drain a pipe.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);  // warm-up: page cache, and sdcv's own index cache
    // The wait fails when the program cannot be started, so a tool that is not installed yields -1
    // just like one that returns an error.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
    double best = -1;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        process.start(program, args);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // A negative value means that no run has been timed yet, so the first time is taken as it
        // is.
        if (best < 0 || seconds < best) best = seconds;
    }
    return best;
}

// build/tools/lexiwand-lookup beside this build/bench/dictionary_lookup.
QString LookupTool() {
    // Goes from the real path of the running executable, so the tool is found whatever the current
    // directory is.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir().filePath(
        QStringLiteral("../tools/lexiwand-lookup"));
}

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// root/key as links to the dictionary's own files (no caches), under `scratch`.
QString ScratchCopy(const QString& root, const QString& key, const QString& scratch) {
    // Files ending in .zxidx or .oft are left out, so the first open has to build its index.
    // Whatever new files the engine writes beside the links land in the scratch folder and leave
    // the original folder as it was.
    const QDir source(QDir(root).filePath(key));
    const QString copy = QDir(scratch).filePath(key);
    QDir().mkpath(copy);
    for (const QString& name : source.entryList(QDir::Files))
        if (!name.endsWith(QLatin1String(".zxidx")) && !name.endsWith(QLatin1String(".oft")))
            QFile::link(source.filePath(name), QDir(copy).filePath(name));
    return copy;
}

// Opens one dictionary twice, times its lookups on random headwords, and then runs the two command
// line tools on the same words. The order matters: the first open prepares the cache for the
// second, and the peak is read before the tools start.
void Measure(const QString& root, const Dictionary& d) {
    const QString key = QString::fromLatin1(d.key);
    QTemporaryDir scratch;
    const QString folder = ScratchCopy(root, key, scratch.path());
    // Without this the peak of the dictionary measured before would count against this one.
    ResetPeak();
    auto start = Clock::now();
    DictionaryEngine(scratch.path()).Open(key);  // let go before the second open: one index at a time
    const double coldMs = MsSince(start);
    DictionaryEngine engine(scratch.path());
    start = Clock::now();
    const auto reader = engine.Open(key);
    const double cachedMs = MsSince(start);
    // Null for a reader of another type, in which case the line about the index cache is not
    // printed.
    const auto* stardict = dynamic_cast<const StarDictReader*>(reader.get());
    const HeadwordIndex& index = IndexOf(*reader);

    // The fixed seed draws the same words in each run of the benchmark as long as the dictionary
    // stays the same. Words are drawn with repetition, so one may appear twice.
    std::mt19937 random(2024);
    QStringList words;
    for (int i = 0; i < 10'000; ++i) words.append(index.Word(static_cast<int32_t>(random() % static_cast<uint32_t>(index.Count()))));
    std::vector<double> ns;
    // Room for all the times is set aside before the counter is read, so the push_back calls in
    // the loop do not allocate and do not show up as allocations of the lookup.
    ns.reserve(words.size());
    const long allocationsBefore = g_allocations.load();
    size_t found = 0;
    for (const QString& w : words) {
        start = Clock::now();
        // A word can match several ids, so the sum may exceed the number of lookups. Printing it
        // also keeps the calls from being optimised away.
        found += index.Find(w).size();
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    // An average over all the words: 25,000 allocations in 10,000 lookups print as 2.50.
    const double allocationsPerLookup = static_cast<double>(g_allocations.load() - allocationsBefore) / words.size();

    const QStringList thousand = words.mid(0, 1000);
    start = Clock::now();
    // Adding up the length of the HTML gives each rendering a result that is used. Words without
    // an article add nothing.
    qsizetype html = 0;
    for (const QString& w : thousand)
        if (const auto article = reader->GetArticle(w)) html += ArticleHtmlRenderer::Render(*article, key).size();
    const double renderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Read at this point, the peak covers both opens, the lookups and the rendering.
    const long peakKiB = VmHwmKiB();

    // The sizes come from the dictionary's own folder under the root. Index files of 10 MB in all
    // give a target of 2 x 10 + 30 = 50 MB.
    qint64 indexBytes = 0;
    for (const QString& f : d.indexFiles) indexBytes += QFileInfo(QDir(root).filePath(key + u'/' + f)).size();
    const double targetMiB = 2.0 * static_cast<double>(indexBytes) / 1048576.0 + 30.0;

    std::printf("\n%s (%s, %d headwords)\n", d.key, qPrintable(reader->Info().Format), reader->Info().WordCount);
    std::printf("  open, index built from the source:    %8.1f ms\n", coldMs);
    if (stardict)
        std::printf("  open, index from its cache:           %8.1f ms%s\n", cachedMs,
                    stardict->LoadedFromCache() ? "" : " (cache not written)");
    std::printf("  exact lookup, 10,000 random words:    median %.2f us, p99 %.2f us, %.2f allocations/lookup (%zu ids)\n",
                Percentile(ns, 0.5) / 1000, Percentile(ns, 0.99) / 1000, allocationsPerLookup, found);
    std::printf("  1,000 lookups with rendering:         %8.1f ms (%lld characters of HTML)\n", renderSeconds * 1000,
                static_cast<long long>(html));
    // The words after the first thousand, at positions 1000 to 1649. The same list goes to
    // lexiwand-lookup and to sdcv, so both processes answer the same questions.
    const QStringList sixHundredFifty = words.mid(1000, 650);
    const double tool = ProcessSeconds(LookupTool(), QStringList{folder} + sixHundredFifty);
    std::printf("  lexiwand-lookup DIR, 650 words:       %8.1f ms (whole process: open, lookups, rendering, output)\n",
                tool * 1000);
    if (d.sdcvFolder) {
        const QString sdcvFolder = QDir(root).filePath(QString::fromLatin1(d.sdcvFolder));
        const auto sdcvArgs = [&](const QStringList& w) {
            // The "--" ends the options, so a headword that begins with a dash is still taken as a
            // word.
            return QStringList{QStringLiteral("-n"), QStringLiteral("-x"), QStringLiteral("--data-dir"), sdcvFolder, QStringLiteral("--")} + w;
        };
        const double sdcv = ProcessSeconds(QStringLiteral("sdcv"), sdcvArgs(thousand));
        const double sdcv650 = ProcessSeconds(QStringLiteral("sdcv"), sdcvArgs(sixHundredFifty));
        // ProcessSeconds returns -1 for a tool that cannot run, and a ratio is printed only if
        // both runs of sdcv succeeded.
        if (sdcv > 0 && sdcv650 > 0) {
            // The sdcv time is that of a whole process with its start and its loading, while
            // renderSeconds covers only lookups in a dictionary that is already open. The 650-word
            // line below compares process with process.
            std::printf("  sdcv -n, the 1,000 words:             %8.1f ms -> lookups with rendering %.1fx faster in process\n",
                        sdcv * 1000, sdcv / renderSeconds);
            std::printf("  sdcv -n, the 650 words:               %8.1f ms -> lexiwand-lookup takes %.2f of sdcv's time (target <= 0.5)\n",
                        sdcv650 * 1000, tool / sdcv650);
        } else {
            std::printf("  sdcv: not available\n");
        }
    }
    std::printf("  peak resident memory:                 %8.1f MB (target %.1f MB = 2 x %.1f MB + 30 MB)\n", peakKiB / 1024.0,
                targetMiB, static_cast<double>(indexBytes) / 1048576.0);
}
}  // namespace

// Nanoseconds this thread has run and has waited for a CPU (/proc/thread-self/schedstat).
std::pair<int64_t, int64_t> ThreadSchedule() {
    // thread-self means the calling thread, so this has to be called inside the worker being
    // measured. Two zeros come back when the kernel does not provide the file, and the differences
    // taken from them are then zero as well.
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly)) return {0, 0};
    const QList<QByteArray> fields = stat.readAll().trimmed().split(' ');
    if (fields.size() < 2) return {0, 0};
    return {fields[0].toLongLong(), fields[1].toLongLong()};
}

// The first field is wall-clock time. The sums can be much larger: eight threads busy for one
// second add up to 8e9 ns.
struct ParallelRun {
    double seconds = 0;
    int64_t runNs = 0, waitNs = 0;  // summed over the threads
};

// Lookups with rendering of `words` spread over `threads` threads.
ParallelRun ParallelLookups(const IDictionaryReader& reader, const QString& key, const QStringList& words, int threads) {
    // All threads share one reader with no lock around it here, so GetArticle must allow calls
    // from several threads at once. The words are dealt out in turn: with 8 threads, thread 3
    // takes words 3, 11, 19 and so on, which needs no shared queue.
    std::vector<std::thread> pool;
    std::atomic<int64_t> run{0}, wait{0};
    // The clock starts before the threads exist, so creating and joining them is part of the time.
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Taken at the start and the end of the thread's own work; the difference leaves out
            // whatever the thread did before the first lookup.
            const auto [run0, wait0] = ThreadSchedule();
            for (qsizetype i = t; i < words.size(); i += threads)
                if (const auto article = reader.GetArticle(words[i])) ArticleHtmlRenderer::Render(*article, key);
            const auto [run1, wait1] = ThreadSchedule();
            run += run1 - run0;
            wait += wait1 - wait0;
        });
    // All threads must be done before the sums are read, and before the variables they hold by
    // reference go out of scope.
    for (auto& thread : pool) thread.join();
    return {std::chrono::duration<double>(Clock::now() - start).count(), run.load(), wait.load()};
}

// Compares one thread with eight on the same reader and the same words. It opens the dictionary
// under the root itself, not a scratch copy, since the time to open is not of interest here.
void MeasureThreads(const QString& root, const char* key) {
    DictionaryEngine engine(root);
    const auto reader = engine.Open(QString::fromLatin1(key));
    const HeadwordIndex& index = IndexOf(*reader);
    std::mt19937 random(7);
    QStringList words;
    for (int i = 0; i < 16'000; ++i) words.append(index.Word(static_cast<int32_t>(random() % static_cast<uint32_t>(index.Count()))));
    // Runs part of the list first, so the single-thread run, which comes before the other, does
    // not alone bear the cost of data that is read for the first time.
    ParallelLookups(*reader, QString::fromLatin1(key), words.mid(0, 2000), 8);  // warm-up
    const ParallelRun one = ParallelLookups(*reader, QString::fromLatin1(key), words, 1);
    const ParallelRun eight = ParallelLookups(*reader, QString::fromLatin1(key), words, 8);
    std::printf("\n%s, 16,000 lookups with rendering on a dictzip file (%u cores)\n", key, std::thread::hardware_concurrency());
    std::printf("  1 thread: %.1f ms, 8 threads: %.1f ms -> %.1fx (target >= 5x)\n", one.seconds * 1000, eight.seconds * 1000,
                one.seconds / eight.seconds);
    // Where the 8 threads' time went: running, waiting for a CPU the machine did not have, or
    // sleeping (a lock, I/O). Only the last is ours to mend.
    const double total = eight.seconds * 8e9;
    std::printf("  8 threads' time: %.0f%% running, %.0f%% waiting for a CPU, %.0f%% sleeping\n", 100 * eight.runNs / total,
                100 * eight.waitNs / total, 100 * (total - eight.runNs - eight.waitNs) / total);
}

// Checks that a folder full of other files does not slow down recognising or opening a dictionary.
// What counts is the number of directory entries, so the media files stay empty.
void MeasureCrowdedFolder(const QString& root, const char* key) {
    QTemporaryDir scratch;
    const QString folder = ScratchCopy(root, QString::fromLatin1(key), scratch.path());
    for (int i = 0; i < 50'000; ++i) {
        // The number is padded with zeros to five digits, from media00000.wav to media49999.wav.
        QFile media(QStringLiteral("%1/media%2.wav").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        // Opening for writing is enough to create the file, and the destructor closes it, so no
        // more than one is open at a time.
        media.open(QIODevice::WriteOnly);
    }
    DictionaryEngine engine(scratch.path());
    engine.Open(QString::fromLatin1(key));  // writes the index cache
    auto start = Clock::now();
    // Looks only gets the path and needs no engine. Its answer is printed beside the time, since a
    // quick wrong answer would be worth nothing.
    const bool looks = DictionaryEngine::Looks(folder);
    const double looksMs = MsSince(start);
    start = Clock::now();
    engine.Open(QString::fromLatin1(key));
    std::printf("\n%s beside 50,000 media files: Looks %.1f ms (%s), Open from the index cache %.1f ms\n", key, looksMs,
                looks ? "recognised" : "NOT recognised", MsSince(start));
}

// Works in memory from start to end, so the comparison is between sorting and reading back,
// without any disk time. The fixed seed gives the same words each time.
void MeasureIndexLoad() {
    std::mt19937 random(5);
    HeadwordIndex::Builder builder;
    std::string word;
    for (int i = 0; i < 5'000'000; ++i) {
        word.clear();
        // The remainder is 0 to 11, so words have 4 to 15 letters. Repeated words are possible and
        // are added again.
        const int length = 4 + static_cast<int>(random() % 12);
        for (int c = 0; c < length; ++c) word.push_back(static_cast<char>('a' + random() % 26));
        builder.Add(word);
    }
    // The clock starts after all words have been added, so only Build is timed and not the making
    // of the words.
    auto start = Clock::now();
    const HeadwordIndex index = builder.Build();
    const double buildMs = MsSince(start);
    QByteArray bytes;
    {
        // The inner block closes this buffer before the same bytes are opened for reading below.
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        index.WriteTo(out);
    }
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    start = Clock::now();
    const HeadwordIndex loaded = HeadwordIndex::ReadFrom(in);
    // The count comes from the loaded index, so the line also shows how many headwords came back
    // from the stream.
    std::printf("\n5,000,000 headwords: build (sort) %.0f ms, load from a cache stream %.0f ms (%d headwords)\n", buildMs,
                MsSince(start), loaded.Count());
}

// GCIDE: opening the letters against GNU Dico's idxgcide indexing the same files (target: at least
// 3x faster), and 1,000 lookups with rendering against dicod answering the same 1,000 DEFINEs
// pipelined over loopback (target: at least 5x faster).
void MeasureGcide() {
    // Root() is empty when GNU Dico has not been unpacked. Nothing can be compared then, and the
    // function returns without an error so that the other parts still run.
    const QString root = Lexiwand::Testing::DicoPeer::Root();
    if (root.isEmpty()) {
        std::printf("gcide: GNU Dico not unpacked by scripts/setup; skipped\n");
        return;
    }
    const QString letters = root + QStringLiteral("/gcide");
    std::vector<double> opens;
    std::unique_ptr<GcideReader> reader;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        // Each run reads the letters into a new reader, and the last one stays for the lookups
        // below.
        reader = std::make_unique<GcideReader>(letters, QStringLiteral("gcide"), ProgressCallback{});
        opens.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::vector<double> indexings;
    for (int run = 0; run < 5; ++run) {
        // Each run gets its own copies of the letters, made before the clock starts. idxgcide thus
        // finds nothing left by an earlier run and does not touch the unpacked files.
        QTemporaryDir scratch;
        for (const QString& name : QDir(letters).entryList({QStringLiteral("CIDE.*")}, QDir::Files))
            QFile::copy(QDir(letters).filePath(name), scratch.filePath(name));
        QProcess idx;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for the child process only: idxgcide needs the libraries that were unpacked with it,
        // not ones installed on the system.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), root + QStringLiteral("/root/usr/lib/x86_64-linux-gnu"));
        idx.setProcessEnvironment(environment);
        const auto start = Clock::now();
        idx.start(root + QStringLiteral("/root/usr/libexec/idxgcide"), {scratch.path()});
        idx.waitForFinished(-1);
        indexings.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The fastest of five stands for each side. An open of 50 ms against an indexing of 200 ms
    // prints as 4.00x.
    const double open = *std::min_element(opens.begin(), opens.end());
    const double indexing = *std::min_element(indexings.begin(), indexings.end());
    std::printf("gcide: open %.1f ms, idxgcide %.1f ms: %.2fx faster (target >= 3)\n", open, indexing, indexing / open);

    // Collects each headword once, in index order, and keeps only those made of the letters a to
    // z, which leaves out phrases, capitals and accents. The contains call searches the whole list
    // each time, which is slow but lies outside the timing.
    QStringList words;
    for (int32_t id = 0; id < reader->Index().Count(); ++id) {
        const QString word = reader->Index().Word(id);
        if (!word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }) &&
            !words.contains(word))
            words << word;
    }
    QStringList sample;
    // Spreads the sample over the alphabet: 45,300 words give a step of 45, and the last word
    // taken is number 44,955. With fewer than 1,000 words the division gives 0, which max lifts to
    // 1 so that the loop moves on.
    const qsizetype step = std::max<qsizetype>(1, words.size() / 1000);
    for (qsizetype i = 0; i < words.size() && sample.size() < 1000; i += step) sample << words[i];
    Lexiwand::Testing::DicoPeer dico;
    if (!dico.IsRunning()) {
        std::printf("gcide: dicod did not start; lookups skipped\n");
        return;
    }
    std::vector<double> ours, theirs;
    // Both sides answer the same sample in turn within each run, so a disturbance of the machine
    // is likely to affect both.
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        for (const QString& word : sample)
            if (const auto article = reader->GetArticle(word)) ArticleHtmlRenderer::Render(*article, QStringLiteral("gcide"));
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        const std::vector<int> counts = dico.DefinitionCounts(sample);
        // A count of -1 marks a word that got no answer. The time would then stand for less work
        // than ours, so the comparison is dropped.
        if (std::count(counts.begin(), counts.end(), -1) > 0) {
            std::printf("gcide: dicod did not answer every DEFINE; lookups skipped\n");
            return;
        }
        theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double a = *std::min_element(ours.begin(), ours.end());
    const double b = *std::min_element(theirs.begin(), theirs.end());
    std::printf("gcide: 1,000 lookups with rendering %.1f ms, dicod %.1f ms: %.2fx faster (target >= 5)\n", a, b, b / a);
}

// Slob: 1,000 lookups with rendering in the czech slob of each compression against the slob
// reference reader (pyglossary's) answering the same words in one Python process, in random
// order (targets: at least 1.5x for zlib, 1.2x for the others) and in source order (at least 5x).
void MeasureSlob(const QString& root) {
    // The slob dictionaries lie in a folder beside the root, not inside it.
    const QString slobRoot = QFileInfo(root).dir().filePath(QStringLiteral("dictionaries-slob"));
    // The script reads all words and opens the slob before it starts its clock, so Python's start
    // is not counted. It fetches the content of each match and prints the milliseconds. The [:-1]
    // drops the empty piece after the last line feed.
    static const char* peer =
        "import sys, time\n"
        "sys.path.insert(0, '/usr/lib/python3/dist-packages')\n"
        "from pyglossary.plugin_lib import slob\n"
        "words = sys.stdin.read().split('\\n')[:-1]\n"
        "d = slob.open(sys.argv[1]).as_dict()\n"
        "t = time.perf_counter()\n"
        "for w in words:\n"
        "    for b in d[w]: b.content\n"
        "print((time.perf_counter() - t) * 1000)\n";
    for (const char* compression : {"none", "zlib", "bz2", "lzma2"}) {
        const QString key = QStringLiteral("czech-") + QLatin1String(compression);
        QFile list(slobRoot + u'/' + key + QStringLiteral(".sha1"));
        if (!list.open(QIODevice::ReadOnly)) {
            std::printf("slob: %s not prepared by scripts/setup; skipped\n", qPrintable(key));
            // Only this compression is left out; the others are still measured.
            continue;
        }
        // The lookup word is the first tab-separated field of each line, and the list keeps the
        // order of the file.
        QStringList keys;
        while (!list.atEnd()) keys << QString::fromUtf8(list.readLine().split('\t').front());
        // The generator starts anew for each compression, so lists of equal length yield the same
        // positions. Words are drawn with repetition.
        std::mt19937 random(7);
        QStringList shuffled;
        for (int i = 0; i < 1000; ++i) shuffled << keys[qsizetype(random() % uint32_t(keys.size()))];
        const QStringList inOrder = keys.mid(0, 1000);
        // Opened before the clock starts, as the script does with its own file, so both sides time
        // only lookups. The same reader serves both orders.
        SlobReader reader(slobRoot + u'/' + key, key, ProgressCallback{});
        for (const auto& [order, words] : {std::pair{"random", shuffled}, std::pair{"source", inOrder}}) {
            const auto start = Clock::now();
            for (const QString& word : words)
                if (const auto article = reader.GetArticle(word)) ArticleHtmlRenderer::Render(*article, key);
            const double ours = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(peer),
                                                                slobRoot + u'/' + key + QStringLiteral("/czech.slob")});
            // Each word ends with a line feed, the last one too, which is what the script expects
            // when it drops the final piece.
            python.write((words.join(u'\n') + u'\n').toUtf8());
            // The script reads its input to the end, so it does not begin until this side is
            // closed. Without this line it would wait until the ten-minute limit.
            python.closeWriteChannel();
            python.waitForFinished(600'000);
            // The script's only output is its own time in milliseconds. Text that is not a number
            // gives 0.
            const double theirs = python.readAllStandardOutput().trimmed().toDouble();
            std::printf("slob %s: 1,000 lookups in %s order with rendering %.1f ms, reference reader %.1f ms: %.2fx faster\n",
                        compression, order, ours, theirs, theirs / ours);
        }
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // An environment variable that is set but empty counts as not set here, and the default folder
    // is used.
    if (root.isEmpty()) {
        const QByteArray data = qgetenv("LEXIWAND_TESTDATA");
        root = QString::fromLocal8Bit(data.isEmpty() ? QByteArray("/var/cache/lexiwand/testdata") : data) +
               QStringLiteral("/dictionaries");
    }
    // sdcv answers from StarDict folders, so the cedict text dictionary is set against the
    // StarDict edition in cedict-stardict. That edition counts two index files towards its memory
    // target.
    const Dictionary dictionaries[] = {
        {"xmlittre", {QStringLiteral("XMLittre.idx")}, "xmlittre"},
        {"czech", {QStringLiteral("czech-cizi.idx")}, "czech"},
        {"cedict", {QStringLiteral("cedict_ts.u8")}, "cedict-stardict"},
        {"cedict-stardict", {QStringLiteral("cedict.idx"), QStringLiteral("cedict.syn")}, "cedict-stardict"},
    };
    try {
        const QString part = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        // Without a PART each part runs. A name that matches none of them runs nothing, and the
        // program still returns 0.
        const auto runs = [&](const char* name) { return part.isEmpty() || part == QLatin1String(name); };
        if (runs("dictionaries"))
            for (const Dictionary& d : dictionaries) Measure(root, d);
        if (runs("threads")) MeasureThreads(root, "xmlittre");
        if (runs("folder")) MeasureCrowdedFolder(root, "czech");
        if (runs("index")) MeasureIndexLoad();
        if (runs("gcide")) MeasureGcide();
        if (runs("slob")) MeasureSlob(root);
    } catch (const std::exception& e) {
        // An exception from one part ends the whole run, so the parts after it are not measured.
        std::fprintf(stderr, "dictionary_lookup: %s\n", qPrintable(Lexiwand::Platform::MessageOf(e)));
        return 1;
    }
    return 0;
}
