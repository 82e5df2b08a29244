// The large Yomitan dictionary that yomichan-dict-builder wrote from EDICT (scripts/data/
// dictionaries_yomitan.sh): found by probing, its plain glossaries equal what the peer reader
// yomichan-dict-reader answered for 1,000 random terms, and a reopen from the cache answers alike.

#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/YomitanReader.h"

#include "EngineTestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

using Glossaries = std::vector<std::vector<std::string>>;

// The plain glossaries of the term rows whose headword is `term`, sorted.
Glossaries Ours(const IDictionaryReader& reader, const QString& term) {
    // Stays empty when the reader has no article for the term, so a missing word shows up as a
    // mismatch against the peer's rows instead of a crash.
    Glossaries out;
    const auto article = reader.GetArticle(term);
    if (!article) return out;
    for (const ArticleSection& section : article->Sections) {
        // Blocks can be null, so it is tested before empty() and front(). Sections of another
        // class are not term rows and would add glossaries the peer never lists.
        if (section.Class != QLatin1String("yomitan_entry") || !section.Blocks || section.Blocks->empty()) continue;
        const ArticleBlock& headword = section.Blocks->front();
        // An article can also hold rows that were reached through their reading, and these carry
        // another headword; only exact headword matches are kept. The cast is unchecked and relies
        // on the first inline of a headword block being an ArticleText.
        if (headword.Inlines.empty() || static_cast<const ArticleText&>(*headword.Inlines.front()).Text != term) continue;
        std::vector<std::string> glossary;
        // Block 0 is the headword, so the glossary items start at 1, one string for each block.
        for (size_t i = 1; i < section.Blocks->size(); ++i)
            glossary.push_back(ArticlePlainText::OfInlines((*section.Blocks)[i].Inlines).toStdString());
        out.push_back(std::move(glossary));
    }
    // Both sides are sorted, so row order does not count, but the number of equal rows and the
    // order of items inside a row still do.
    std::sort(out.begin(), out.end());
    return out;
}

// Both tests need the generated data folder. Its .done marker decides whether they run: without it
// SetUp skips, and the test body is not entered.
class YomitanDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries-yomitan"));
        if (!QFileInfo::exists(m_root + QStringLiteral("/.done"))) GTEST_SKIP() << "run scripts/setup first";
    }
    QString m_root;
};

TEST_F(YomitanDataTest, PlainGlossariesEqualThePeers) {
    DictionaryEngine engine(m_root);
    EXPECT_EQ(DictionaryEngine::Detect(QDir(m_root).filePath(QStringLiteral("edict"))), DictionaryFormat::Yomitan);
    const auto reader = engine.Open(QStringLiteral("edict"));
    EXPECT_EQ(reader->Info().Name, QStringLiteral("EDICT test (ja-en)"));
    EXPECT_EQ(reader->Info().LangFrom + u'-' + reader->Info().LangTo, QStringLiteral("ja-en"));
    // The sum is 280488. Both kinds of row count as words here, while reading entries do not.
    EXPECT_EQ(reader->Info().WordCount, 267380 + 13108);  // term rows and kanji rows

    QFile peer(QDir(m_root).filePath(QStringLiteral("peer-definitions.jsonl")));
    ASSERT_TRUE(peer.open(QIODevice::ReadOnly));
    int compared = 0;
    while (!peer.atEnd()) {
        // Each line is one JSON object. A line that does not parse gives an empty object, hence no
        // rows, and the ASSERT_FALSE below stops the test there.
        const QJsonObject line = QJsonDocument::fromJson(peer.readLine()).object();
        const QString term = line.value(QStringLiteral("term")).toString();
        Glossaries theirs;
        for (const QJsonValue& row : line.value(QStringLiteral("definitions")).toArray()) {
            std::vector<std::string> glossary;
            bool plain = true;
            for (const QJsonValue& item : row.toArray()) {
                // One item that is not a string marks the whole row as not plain for good.
                // toString() gives an empty string for such an item, which does no harm because
                // the row is then dropped.
                plain = plain && item.isString();
                glossary.push_back(item.toString().toStdString());
            }
            // A structured-content row of another word with the same spelling is HTML on our side.
            if (plain) theirs.push_back(std::move(glossary));
        }
        std::sort(theirs.begin(), theirs.end());
        SCOPED_TRACE(term.toStdString());
        // Without this check, a term whose rows were all dropped could pass by comparing two empty
        // lists.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(Ours(*reader, term), theirs);
        ++compared;
    }
    // Catches a peer file that is empty or cut short, for which the loop alone would report
    // success.
    EXPECT_EQ(compared, 1000);
}

TEST_F(YomitanDataTest, ReopenFromTheCacheAnswersAlike) {
    const QString folder = QDir(m_root).filePath(QStringLiteral("edict"));
    // The cache of an earlier run must go first, or the first reader would load it and nothing
    // would be built from the banks.
    QFile::remove(QDir(folder).filePath(QString::fromLatin1(YomitanReader::kCacheName)));
    const YomitanReader first(folder, QStringLiteral("edict"), nullptr);
    // Must be constructed after the first reader, whose constructor leaves the cache on disk that
    // this one is expected to load.
    const YomitanReader again(folder, QStringLiteral("edict"), nullptr);
    EXPECT_FALSE(first.LoadedFromCache());
    EXPECT_TRUE(again.LoadedFromCache());
    ASSERT_EQ(first.Index().Count(), again.Index().Count());
    // Samples ids 0, 997, 1994 and so on, since rendering every article twice would be slow. The
    // equal counts asserted above keep each id valid in both indexes.
    for (int32_t id = 0; id < first.Index().Count(); id += 997) {
        const QString word = first.Index().Word(id);
        SCOPED_TRACE(word.toStdString());
        const auto a = first.GetArticle(word);
        const auto b = again.GetArticle(word);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(ArticlePlainText::Render(*a), ArticlePlainText::Render(*b));
    }
}
}  // namespace
