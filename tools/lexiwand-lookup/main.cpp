// lexiwand-lookup [--text] DIR WORD...: opens a dictionary folder with the engine and prints, for
// each word in order, "<!-- word: WORD -->" and the rendered HTML of its articles (nothing when
// not found), or with --text the articles as plain readable text. A word whose lookup fails gets
// "<!-- error: MESSAGE -->" and the others go on; the exit status is then 1.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace Lexiwand::Core::Dictionaries::Engine;

namespace {
void Write(const QByteArray& bytes) { std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout); }

// Text inside an HTML comment: "--" would end it early.
QByteArray CommentText(const QString& text) {
    QByteArray bytes = text.toUtf8();
    while (bytes.contains("--")) bytes.replace("--", "- -");
    return bytes;
}
}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    if (text) ++first;
    if (argc <= first) {
        std::fprintf(stderr, "usage: lexiwand-lookup [--text] DIR WORD...\n");
        return 2;
    }
    // The canonical path, so that "DIR/", "." and links name the folder itself.
    const QFileInfo folder(QFileInfo(QString::fromLocal8Bit(argv[first])).canonicalFilePath());
    if (folder.filePath().isEmpty() || folder.fileName().isEmpty()) {
        std::fprintf(stderr, "lexiwand-lookup: no dictionary folder at '%s'\n", argv[first]);
        return 1;
    }
    const QString key = folder.fileName();
    DictionaryEngine engine(folder.absolutePath());
    DictionaryEngine::ReaderPtr reader;
    try {
        reader = engine.Open(key);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-lookup: %s\n", qPrintable(Lexiwand::Platform::MessageOf(e)));
        return 1;
    }
    int status = 0;
    for (int i = first + 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        Write("<!-- word: " + CommentText(word) + " -->\n");
        try {
            if (const auto article = reader->GetArticle(word))
                Write((text ? ArticlePlainText::Render(*article) : ArticleHtmlRenderer::Render(*article, key)).toUtf8() + '\n');
        } catch (const std::exception& e) {
            Write("<!-- error: " + CommentText(Lexiwand::Platform::MessageOf(e)) + " -->\n");
            status = 1;
        }
    }
    return status;
}
