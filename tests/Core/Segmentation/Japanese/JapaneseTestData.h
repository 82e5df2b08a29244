#pragma once
// Real Japanese data for the tests: the Sudachi v1 dictionary fetched by scripts/setup, the
// program's definition files under Assets/Sudachi, and compact golden strings of results.

#include "Core/Segmentation/Japanese/Sudachi/Morpheme.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiTokenizer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <stdexcept>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace Lexiwand::Testing::Japanese {

using namespace Lexiwand::Core::Segmentation::Japanese::Sudachi;

inline QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("missing test file " + path).toStdString());
    return QString::fromUtf8(file.readAll());
}

// A file fetched by setup into $LEXIWAND_TESTDATA/<relative>.
inline QString TestData(const QString& relative) { return TestDataDir() + u'/' + relative; }
// A definition file the program ships.
inline QString AssetDefinition(const QString& name) { return SourcePath(QStringLiteral("Assets/Sudachi/") + name); }

// The Sudachi v1 system dictionary, mapped once for the whole test run.
inline const SudachiDictionary& RealDictionary() {
    static const auto dictionary = std::make_unique<SudachiDictionary>(TestData(QStringLiteral("sudachi/system.dic")));
    return *dictionary;
}

// The tokenizer the program builds: the real dictionary with the shipped definition files.
inline const SudachiTokenizer& RealTokenizer() {
    static const auto tokenizer = std::make_unique<SudachiTokenizer>(
        RealDictionary(), ReadText(AssetDefinition(QStringLiteral("char.def"))),
        ReadText(AssetDefinition(QStringLiteral("unk.def"))), ReadText(AssetDefinition(QStringLiteral("rewrite.def"))));
    return *tokenizer;
}

// "東京[0,2)/都[2,3)": surfaces with their source spans.
inline QString Golden(const std::vector<Morpheme>& morphemes) {
    QStringList parts;
    for (const Morpheme& m : morphemes) parts << QStringLiteral("%1[%2,%3)").arg(m.Surface).arg(m.Begin).arg(m.End);
    return parts.join(u'/');
}

}  // namespace Lexiwand::Testing::Japanese
