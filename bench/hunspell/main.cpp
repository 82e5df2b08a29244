// Stems per second of the Hunspell stem service: a cold pass (engine build and empty cache), the
// same words again (every answer cached), and a pass of words not asked before (engine ready,
// cache missing). Words are the headwords of the English dictionary, inflected with common endings.
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Helpers/PackageHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <random>

using namespace Lexiwand;
using Core::Segmentation::Hunspell::HunspellEngineService;

namespace {
QStringList Words(int count, unsigned seed) {
    QFile file(Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/Hunspell/en/index.dic"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("run scripts/setup first: no English Hunspell dictionary");
    QStringList stems;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString word = QString::fromUtf8(line.left(line.indexOf('/')));
        if (word.size() > 2 && word[0].isLower()) stems << word;
    }
    static const char* const kEndings[] = {"", "s", "ed", "ing", "er"};
    std::mt19937 random(seed);
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << stems[static_cast<int>(random() % stems.size())] + QLatin1String(kEndings[random() % 5]);
    return words;
}

double Pass(HunspellEngineService& service, const QStringList& words) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& word : words) Platform::RunSync(service.StemAsync(word, QStringLiteral("en")));
    return words.size() / (timer.nsecsElapsed() / 1e9);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList first = Words(10000, 1), fresh = Words(10000, 2);
    HunspellEngineService service;
    QElapsedTimer build;
    build.start();
    Platform::RunSync(service.StemAsync(QStringLiteral("walked"), QStringLiteral("en")));
    const double buildMs = build.nsecsElapsed() / 1e6;
    const double cold = Pass(service, first);
    const double warm = Pass(service, first);
    const double uncached = Pass(service, fresh);
    QTextStream(stdout) << "engine build (en):           " << buildMs << " ms\n"
                        << "cold cache, 10,000 words:    " << cold << " stems/s\n"
                        << "warm cache, same words:      " << warm << " stems/s\n"
                        << "ready engine, new words:     " << uncached << " stems/s\n";
    return 0;
}
