// anki-package-sample OUT.apkg [N]: writes a sample Anki package of N notes (default 20) with two
// note types, two decks, notes with two card types, generated JPEG media and one duplicate media
// name.
#include "AnkiPackage/AnkiFileWriter.h"
#include "AnkiPackageSample.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace Lexiwand;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool countOk = true;
    const int count = args.size() > 2 ? args[2].toInt(&countOk) : 20;
    if (args.size() < 2 || args.size() > 3 || !countOk || count < 0) {
        std::fprintf(stderr, "usage: anki-package-sample OUT.apkg [N]\n");
        return 2;
    }
    try {
        QTemporaryDir media;
        if (!media.isValid()) throw Platform::IoError(QStringLiteral("Cannot create a temporary folder"));
        AnkiPackage::Sample::SampleOptions options;
        options.noteCount = count;
        options.mediaFolder = media.path();
        const auto sample = AnkiPackage::Sample::BuildSampleCollection(options);
        Platform::RunSync(AnkiPackage::AnkiFileWriter::WriteToFileAsync(args[1], *sample.collection));
        std::printf("%s: %d notes, %d cards, %d decks, %d media files\n", qPrintable(args[1]), sample.noteCount,
                    sample.cardCount, sample.deckCount, sample.mediaCount);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "anki-package-sample: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
}
