// dictionary_startup [DICTIONARIES_ROOT]: the dictionary list on copies of four real dictionaries
// (czech, xmlittre, cedict-stardict, czech-xdxf; default root: $LEXIWAND_TESTDATA/dictionaries).
//  1. Controller construction to EngineStarted, opening the four in parallel (4 at once) against
//     one at a time; median of 5 runs each, also without the largest. Target: parallel <= 0.6 x serial.
//  2. 1,000 words (random headwords of the four, a fifth of them unknown) through GetDataAsync of
//     the full stack, awaited one after the other on the UI thread (and, for comparison, all at once),
//     against the engine service's GetArticle called directly. Target: <= 1.2 x.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Models/DictionaryData.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

using namespace Lexiwand;
using Core::Dictionaries::DictionariesDataController;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kDictionaries[][2] = {
    {"czech", "czech-cizi.idx"}, {"xmlittre", "XMLittre.idx"}, {"cedict-stardict", "cedict.idx"}, {"czech-xdxf", "czech-xdxf.idx"}};

void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files))
        if (!QFile::copy(file.filePath(), QDir(to).filePath(file.fileName())))
            throw Platform::IoError(QStringLiteral("Cannot copy '%1'.").arg(file.filePath()));
}

QStringList Headwords(const QString& idxPath) {
    QFile file(idxPath);
    if (!file.open(QIODevice::ReadOnly)) throw Platform::IoError(QStringLiteral("Cannot read '%1'.").arg(idxPath));
    const QByteArray idx = file.readAll();
    QStringList words;
    for (qsizetype p = 0; p < idx.size();) {
        const qsizetype zero = idx.indexOf('\0', p);
        if (zero < 0) break;
        words.append(QString::fromUtf8(idx.mid(p, zero - p)));
        p = zero + 9;
    }
    return words;
}

Platform::Task<void> Await(Platform::SharedTask<void> task) { co_await task; }

// A list of the four, ready, without metadata, the first `count` enabled (the others stay listed so
// that the start does not sweep their folders away).
void WriteList(const QString& dataDir, int count) {
    QByteArray list = "[";
    const int order[] = {0, 1, 3, 2};  // cedict-stardict last, so that 3 leaves it out
    for (int i = 0; i < 4; ++i)
        list += QByteArray(i ? "," : "") + "{\"Identifier\":\"" + kDictionaries[order[i]][0] + "\",\"IsEnabled\":" +
                (i < count ? "true" : "false") + ",\"IsReady\":true}";
    QFile file(QDir(dataDir).filePath(QStringLiteral("dictionaries.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(list + "]") < 0) throw Platform::IoError(QStringLiteral("Cannot write the list."));
}

using Queries = std::vector<std::pair<QString, QString>>;  // dictionary, word

// One lookup after the other, as one coroutine on the UI thread.
Platform::Task<size_t> LookUpInTurn(DictionariesDataController* controller, const Queries* queries) {
    size_t found = 0;
    for (const auto& [id, word] : *queries)
        found += (co_await controller->FindDictionary(id)->GetDataAsync(word, word, {}, {}, {})) != nullptr;
    co_return found;
}

// Every lookup started at once, as the cards of many words would.
Platform::Task<size_t> LookUpTogether(DictionariesDataController* controller, const Queries* queries) {
    std::vector<Platform::Task<Lookups::Models::DictionaryDataPtr>> tasks;
    for (const auto& [id, word] : *queries) tasks.push_back(controller->FindDictionary(id)->GetDataAsync(word, word, {}, {}, {}));
    size_t found = 0;
    for (const auto& answer : co_await Platform::WhenAll(std::move(tasks))) found += answer != nullptr;
    co_return found;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Environment {
    QString dataDir;
    Platform::SettingsContainer* settingsFile;
    Core::Settings::SettingsController* settings;
};

std::unique_ptr<DictionariesDataController> StartController(const Environment& env, int parallelism, double& ms) {
    const auto start = Clock::now();
    auto controller = std::make_unique<DictionariesDataController>(DictionariesDataController::Options{
        .LocalFolder = env.dataDir, .LegacySettings = env.settingsFile, .Settings = env.settings,
        .Stems = &Core::Segmentation::Hunspell::HunspellEngineService::Instance(), .OpenParallelism = parallelism});
    Platform::RunSync(Await(controller->EngineStarted()));
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return controller;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (root.isEmpty()) {
        const QByteArray data = qgetenv("LEXIWAND_TESTDATA");
        root = QString::fromLocal8Bit(data.isEmpty() ? QByteArray("/var/cache/lexiwand/testdata") : data) +
               QStringLiteral("/dictionaries");
    }
    try {
        QTemporaryDir data;
        for (const auto& d : kDictionaries)
            CopyFolder(QDir(root).filePath(QString::fromLatin1(d[0])), QDir(data.path()).filePath(QStringLiteral("content/") + d[0]));
        Platform::SettingsContainer settingsFile(QDir(data.path()).filePath(QStringLiteral("Settings/ApplicationSettings.json")));
        Core::Settings::SettingsController settings(settingsFile, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
        const Environment env{data.path(), &settingsFile, &settings};

        double ms = 0;
        // The four, then the three without cedict-stardict, whose opening alone takes most of the time.
        for (const int count : {4, 3}) {
            WriteList(data.path(), count);
            StartController(env, 4, ms);  // warm-up: page cache
            std::vector<double> parallel, serial;
            for (int run = 0; run < 5; ++run) {
                StartController(env, 4, ms);
                parallel.push_back(ms);
                StartController(env, 1, ms);
                serial.push_back(ms);
            }
            std::printf("start-up to EngineStarted, %s (median of 5)\n",
                        count == 4 ? "all four dictionaries" : "without cedict-stardict");
            std::printf("  opening 4 at once:  %8.1f ms\n", Median(parallel));
            std::printf("  one at a time:      %8.1f ms\n", Median(serial));
            std::printf("  ratio:              %8.2f x (target <= 0.60)\n", Median(parallel) / Median(serial));
        }
        WriteList(data.path(), 4);

        auto controller = StartController(env, 4, ms);
        std::mt19937 random(2024);
        Queries queries;
        for (const auto& d : kDictionaries) {
            const QStringList words = Headwords(QDir(data.path()).filePath(QStringLiteral("content/") + d[0] + u'/' + d[1]));
            for (int i = 0; i < 200; ++i) queries.emplace_back(QString::fromLatin1(d[0]), words[int(random() % uint32_t(words.size()))]);
            for (int i = 0; i < 50; ++i) queries.emplace_back(QString::fromLatin1(d[0]), QStringLiteral("zzqx%1").arg(i));
        }
        std::shuffle(queries.begin(), queries.end(), random);

        auto& engine = controller->EngineService();
        size_t engineFound = 0, stackFound = 0;
        for (const auto& [id, word] : queries) engineFound += engine.GetArticle(id, word).has_value();  // warm-up
        auto start = Clock::now();
        engineFound = 0;
        for (const auto& [id, word] : queries) engineFound += engine.GetArticle(id, word).has_value();
        const double engineMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        start = Clock::now();
        stackFound = Platform::RunSync(LookUpInTurn(controller.get(), &queries));
        const double stackMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        const size_t togetherFound = Platform::RunSync(LookUpTogether(controller.get(), &queries));
        const double togetherMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("\n1,000 lookups (found: %zu by the engine, %zu and %zu through the stack)\n", engineFound, stackFound,
                    togetherFound);
        std::printf("  engine GetArticle, in turn:    %8.1f ms\n", engineMs);
        std::printf("  GetDataAsync, in turn:         %8.1f ms -> %.2f x (target <= 1.20)\n", stackMs, stackMs / engineMs);
        std::printf("  GetDataAsync, all at once:     %8.1f ms -> %.2f x\n", togetherMs, togetherMs / engineMs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dictionary_startup: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
    return 0;
}
