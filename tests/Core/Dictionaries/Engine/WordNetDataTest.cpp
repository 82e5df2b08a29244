// WordNet 3.0 converted to WN-LMF by scripts/data/wordnet_lmf.py, read by the engine and compared
// with Debian's wn, which answers from the original database files.

#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// The definition part of a WordNet gloss: the text before its first quoted example.
QString DefinitionOf(const QString& gloss) {
    if (gloss.startsWith(u'"')) return {};
    const qsizetype cut = gloss.indexOf(QStringLiteral("; \""));
    return (cut < 0 ? gloss : gloss.left(cut)).trimmed();
}

QStringList IndexLemmas() {
    QStringList lemmas;
    for (const char* name : {"noun", "verb", "adj", "adv"}) {
        QFile index(QStringLiteral("/usr/share/wordnet/index.%1").arg(QLatin1String(name)));
        if (!index.open(QIODevice::ReadOnly)) return {};
        while (!index.atEnd()) {
            const QByteArray line = index.readLine();
            if (!line.startsWith(' ')) lemmas << QString::fromUtf8(line.left(line.indexOf(' ')));
        }
    }
    lemmas.removeDuplicates();
    return lemmas;
}

// The definitions wn gives for `lemma` (underscores for spaces), or nothing when wn answers for
// other words too: its morphology turns "axes" into "ax" and "axis", and its search tries a hyphen
// as a space ("call-in" also answers for "call in").
std::optional<QSet<QString>> WnDefinitions(const QString& lemma) {
    if (lemma.contains(u'-')) return std::nullopt;
    QProcess wn;
    wn.start(QStringLiteral("wn"), {lemma, QStringLiteral("-over")});
    if (!wn.waitForFinished(30000)) return std::nullopt;
    static const QRegularExpression overview(QStringLiteral("^Overview of \\w+ (.+)$"));
    static const QRegularExpression sense(QStringLiteral("^\\d+\\. (?:\\(\\d+\\) )?.*? -- \\((.*)\\)\\s*$"));
    QSet<QString> definitions;
    for (const QString& line : QString::fromUtf8(wn.readAllStandardOutput()).split(u'\n')) {
        if (const auto match = overview.match(line); match.hasMatch() && match.captured(1) != lemma) return std::nullopt;
        if (const auto match = sense.match(line); match.hasMatch()) definitions << DefinitionOf(match.captured(1));
    }
    return definitions;
}

QSet<QString> EngineDefinitions(const DictionaryEngine::ReaderPtr& reader, const QString& word) {
    QSet<QString> definitions;
    const auto article = reader->GetArticle(word);
    if (!article) return definitions;
    for (const ArticleSection& section : article->Sections) {
        if (!section.Blocks) continue;
        for (const ArticleBlock& block : *section.Blocks)
            if (block.Role == BlockRole::Sense) definitions << ArticlePlainText::OfInlines(block.Inlines).trimmed();
    }
    return definitions;
}

std::string Sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(u'\n').toStdString();
}

TEST(WordNetDataTest, DefinitionsOfRandomLemmasEqualThoseWnGives) {
    const QString data = Lexiwand::Testing::TestDataDir();
    if (data.isEmpty() || !QFile::exists(data + QStringLiteral("/wordnet/.done")) ||
        QStandardPaths::findExecutable(QStringLiteral("wn")).isEmpty())
        GTEST_SKIP() << "needs the converted WordNet and wn of scripts/setup (LEXIWAND_TESTDATA)";
    QStringList lemmas = IndexLemmas();
    ASSERT_GT(lemmas.size(), 140000);
    std::mt19937 random(20261217);
    std::shuffle(lemmas.begin(), lemmas.end(), random);

    DictionaryEngine engine(data + QStringLiteral("/wordnet"));
    const auto reader = engine.Open(QStringLiteral("wn30"));
    int compared = 0;
    for (const QString& lemma : lemmas) {
        if (compared == 300) break;
        const auto expected = WnDefinitions(lemma);
        if (!expected) continue;
        SCOPED_TRACE(lemma.toStdString());
        ASSERT_FALSE(expected->isEmpty());
        EXPECT_EQ(Sorted(EngineDefinitions(reader, QString(lemma).replace(u'_', u' '))), Sorted(*expected));
        ++compared;
    }
    EXPECT_EQ(compared, 300);
}

}  // namespace
