// lexiwand-translate FOLDER SOURCE_TAG TARGET_TAG [--batch N] < lines: translates each line of
// stdin with the local model in FOLDER (GenAI layout: genai_config.json, tokenizer.json, the
// decoder) and prints one translation per line, batching N lines at a time (default 8). The files
// must match the configured sizes and digests (LEXIWAND_TRANSLATEGEMMA_MANIFEST or
// translategemma.json, entry "cpu"). Timings go to stderr.

#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/TranslateGemma/TranslateGemmaTranslator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

using namespace Lexiwand;
using namespace Lexiwand::Utils::TranslateGemma;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: lexiwand-translate FOLDER SOURCE_TAG TARGET_TAG [--batch N] < lines\n");
        return 2;
    }
    qsizetype batchSize = 8;
    if (args.size() >= 5 && args[3] == QStringLiteral("--batch")) batchSize = std::max(1, args[4].toInt());
    auto model = std::make_shared<TranslateGemmaModel>(Models::TranslateGemmaVariant::Cpu(), args[0]);
    auto translator = TranslateGemmaTranslator::Create(model);

    QTextStream in(stdin), out(stdout);
    QStringList lines;
    while (!in.atEnd()) lines << in.readLine();
    int status = 0;
    try {
        for (qsizetype first = 0; first < lines.size(); first += batchSize) {
            QElapsedTimer timer;
            timer.start();
            const QStringList part = lines.mid(first, batchSize);
            const std::vector<QString> batch(part.begin(), part.end());
            const std::vector<QString> translated = Platform::RunSync(translator->TranslateAsync(batch, args[1], args[2], {}));
            for (const QString& line : translated) out << line << '\n';
            out.flush();
            std::fprintf(stderr, "batch of %lld in %lld ms\n", static_cast<long long>(batch.size()),
                         static_cast<long long>(timer.elapsed()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-translate: %s\n", e.what());
        status = 1;
    }
    translator->Dispose();
    return status;
}
