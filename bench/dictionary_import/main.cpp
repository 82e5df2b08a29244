// dictionary_import [STARDICT_FOLDER]: imports a real StarDict dictionary (default: Debian
// stardict-xmlittre, /usr/share/stardict/dic/XMLittre.*) packed as ZIP (Debian zip) and 7z (Debian
// 7zz), against Debian bsdtar -xf of the same archive plus the engine's opening of what it wrote.
// Median of 3 runs each. Target: import <= 1.3 x (bsdtar + open). Also the growth of the peak
// resident memory while unpacking, for a small and the large archive (it should not follow the
// archive's size).

#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Core/Dictionaries/Import/CustomDictionaryImportService.h"
#include "Helpers/Archives/ArchiveExtractor.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Lexiwand;
using Core::Dictionaries::DictionaryEngineService;
using Core::Dictionaries::Import::CustomDictionaryImportService;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the steady clock, which changes of the system time do not move.
double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Takes a copy, so the caller's order survives. Three values give the one at index 1; an even
// count gives the upper of the two middle ones. The vector must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Linux reports ru_maxrss in KiB. It is a high-water mark for the life of the process and does not
// fall when memory is freed, which decides the order of the measurements in main.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs a tool with `folder` as its working directory, so relative names in the arguments resolve
// there. A tool that does not start, takes over ten minutes, crashes or returns a non-zero code
// throws, so a failed step cannot pass for a fast one.
void Run(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Platform::IoError(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
}

// Packs the dictionary's files into folder/dict.zip and folder/dict.7z under a folder "dict".
void Pack(const QString& source, const QString& stem, const QString& folder) {
    // Creates `folder` itself as well, which does not exist yet when main calls this.
    QDir().mkpath(folder + QStringLiteral("/dict"));
    for (const QString& name : QDir(source).entryList({stem + QStringLiteral(".*")}, QDir::Files))
        QFile::copy(source + u'/' + name, folder + QStringLiteral("/dict/") + name);
    // Both tools run inside `folder` and get the relative name dict, so the entries in the archive
    // start with dict/. TimeBsdtarAndOpen depends on that when it opens "dict".
    Run(QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("dict.zip"), QStringLiteral("dict")}, folder);
    Run(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-bso0"), QStringLiteral("dict.7z"), QStringLiteral("dict")}, folder);
}

// Each call gets new, empty folders, so no run finds files or an index left by an earlier one. The
// engine and the service are built before the clock starts; only the import is timed.
double TimeImport(const QString& archive) {
    QTemporaryDir local, temp;
    auto engine = std::make_shared<DictionaryEngineService>(local.path());
    CustomDictionaryImportService service(engine, temp.path());
    const auto start = Clock::now();
    const auto results = Platform::RunSync(service.ImportFromArchiveAsync(archive));
    const double ms = Ms(start);
    // The archive holds exactly one dictionary. Any other count throws, so an import that did
    // nothing is not recorded as a quick one.
    if (results.size() != 1) throw Platform::InvalidData(QStringLiteral("import found no dictionary"));
    return ms;
}

// The baseline: bsdtar unpacks into content below the engine's folder, which puts the files in
// content/dict, and the engine then opens them by the name "dict". The time includes starting the
// bsdtar process.
double TimeBsdtarAndOpen(const QString& archive) {
    QTemporaryDir local;
    const QString content = local.filePath(QStringLiteral("content"));
    QDir().mkpath(content);
    DictionaryEngineService engine(local.path());
    const auto start = Clock::now();
    Run(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive}, content);
    Platform::RunSync(engine.OpenAsync(QStringLiteral("dict")));
    return Ms(start);
}

// Shows only what goes beyond the highest peak so far, so unpacking that stays below an earlier
// peak gives 0. That is why main takes the small archive before the large one.
long RssGrowthKb(const QString& archive) {
    QTemporaryDir out;
    const long before = PeakRssKb();
    Helpers::Archives::ArchiveExtractor::Extract({archive}, out.path());
    return PeakRssKb() - before;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The first argument replaces the source folder. A second one names the files of the large
    // dictionary, without their extension.
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/stardict/dic");
    try {
        QTemporaryDir work;
        const QString small = work.filePath(QStringLiteral("small"));
        const QString large = work.filePath(QStringLiteral("large"));
        Pack(source, QStringLiteral("czech-cizi"), small);
        Pack(source, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("XMLittre"), large);

        // Memory first, while the process's peak is still low.
        for (const char* format : {"zip", "7z"}) {
            const QString name = QStringLiteral("/dict.") + QString::fromLatin1(format);
            const long smallKb = RssGrowthKb(small + name);
            const long largeKb = RssGrowthKb(large + name);
            std::printf("%-3s peak RSS growth while unpacking: small %.1f MB archive %ld KiB, large %.1f MB archive %ld KiB\n",
                        format, QFileInfo(small + name).size() / 1e6, smallKb, QFileInfo(large + name).size() / 1e6, largeKb);
        }
        for (const char* format : {"zip", "7z"}) {
            const QString archive = large + QStringLiteral("/dict.") + QString::fromLatin1(format);
            std::vector<double> ours, baseline;
            for (int run = 0; run < 3; ++run) {
                // Import and baseline take turns, so a slow spell of the machine tends to touch
                // both sides and not just one.
                ours.push_back(TimeImport(archive));
                baseline.push_back(TimeBsdtarAndOpen(archive));
            }
            // With medians of 1200 ms and 1000 ms the line reads 1.20 x, which is within the
            // target.
            const double a = Median(ours), b = Median(baseline);
            std::printf("%-3s import %.0f ms, bsdtar -xf + open %.0f ms: %.2f x (target <= 1.3 x)\n", format, a, b, a / b);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dictionary_import: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
    return 0;
}
