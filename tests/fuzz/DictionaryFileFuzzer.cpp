// libFuzzer harness: the input is one file of a dictionary folder (LEXIWAND_FUZZ_FILE), written
// beside the fixed companion files the format needs (LEXIWAND_FUZZ_COMPANION, "name=text"), then
// opened with the engine, asked a few words and a resource, and every answer rendered as HTML.
// Errors the engine throws for damaged files are answers; crashes, sanitizer reports, timeouts
// and memory beyond libFuzzer's -rss_limit_mb are the findings.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace Lexiwand::Core::Dictionaries::Engine;

namespace {
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir root;
    // A fresh folder each time: readers leave index caches beside their files.
    QDir folder(root.filePath(QStringLiteral("d")));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    Write(folder.filePath(QStringLiteral(LEXIWAND_FUZZ_FILE)),
          QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
#ifdef LEXIWAND_FUZZ_COMPANION
    const QString companion = QStringLiteral(LEXIWAND_FUZZ_COMPANION);
    Write(folder.filePath(companion.section(u'=', 0, 0)), companion.section(u'=', 1).toUtf8());
#endif
    try {
        DictionaryEngine engine(root.path());
        const auto reader = engine.Open(QStringLiteral("d"));
        for (const char* word : {"a", "w", "test", "abeceda", "dog", "中", "食べる", "日"}) {
            try {
                if (const auto article = reader->GetArticle(QString::fromUtf8(word)))
                    (void)ArticleHtmlRenderer::Render(*article, QStringLiteral("d"));
            } catch (const std::exception&) {
            }
        }
        (void)reader->GetResource(QStringLiteral("x.png"));
    } catch (const std::exception&) {
    }
    return 0;
}
