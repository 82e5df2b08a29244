// lexiwand-lookup DIR WORD...: opens a dictionary folder with the engine and prints, for each word
// in order, "<!-- word: WORD -->" and the rendered HTML of its articles (nothing when not found).

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Lexiwand::Core::Dictionaries::Engine;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lexiwand-lookup DIR WORD...\n");
        return 2;
    }
    const QFileInfo folder(QString::fromLocal8Bit(argv[1]));
    try {
        DictionaryEngine engine(folder.absolutePath());
        const auto reader = engine.Open(folder.fileName());
        const QString key = folder.fileName();
        for (int i = 2; i < argc; ++i) {
            const QString word = QString::fromLocal8Bit(argv[i]);
            QByteArray out = "<!-- word: " + word.toUtf8() + " -->\n";
            if (const auto article = reader->GetArticle(word))
                out += ArticleHtmlRenderer::Render(*article, key).toUtf8() + '\n';
            std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-lookup: %s\n", qPrintable(Lexiwand::Platform::MessageOf(e)));
        return 1;
    }
    return 0;
}
