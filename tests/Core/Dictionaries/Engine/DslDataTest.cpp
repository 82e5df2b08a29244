// The DSL reader on Debian's WordNet in DSL form (dictzip, UTF-8 with mark, abbreviations in
// UTF-16LE) and on slices of it written in the other encodings, against pyglossary's reading.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/DslReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// Holds one folder for each form of the dictionary, beside the marker file and the peer's output.
QString DslData() { return QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dsl")); }

// Trimming comes last, since a run of white space at either end has by then become a single space.
// The expression is static so that thousands of calls compile it once.
QString Collapsed(QString text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.replace(spaces, QStringLiteral(" ")).trimmed();
}

class DslDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so the tests below may take the
        // data folder for granted.
        if (!QFile::exists(DslData() + QStringLiteral("/.done"))) GTEST_SKIP() << "run scripts/setup first";
    }
};

TEST_F(DslDataTest, WordNetOpensByProbingWithAbbreviationTitles) {
    DictionaryEngine engine(DslData());
    // The engine gets only the parent folder and the key, so it has to find out by itself that
    // this is a DSL dictionary.
    const auto reader = engine.Open(QStringLiteral("wordnet"));
    const DictionaryInfo& info = reader->Info();
    EXPECT_EQ(info.Format, QStringLiteral("dsl"));
    EXPECT_EQ(info.WordCount, 148730);
    EXPECT_EQ(info.LangFrom, QStringLiteral("en"));
    const auto cat = reader->GetArticle(u"cat");
    ASSERT_TRUE(cat);
    const QString html = ArticleHtmlRenderer::Render(*cat, QStringLiteral("wordnet"));
    EXPECT_TRUE(html.contains(QStringLiteral("<span title=\"Synonyms - words with the same meaning\" class=\"dsl_p\">Syn</span>")));
    // The link target is percent-encoded, with the space as "%20", while the visible text keeps
    // the plain space.
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"lexiwand://lookup/true%20cat\" class=\"dsl_ref\">true cat</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("hidden_expand_opt")));
}

TEST_F(DslDataTest, SliceGivesTheSameHtmlInEveryEncoding) {
    const DslReader utf8(DslData() + QStringLiteral("/slice-utf8"), QStringLiteral("slice"), {});
    const DslReader utf16(DslData() + QStringLiteral("/slice-utf16le"), QStringLiteral("slice"), {});
    const DslReader crlf(DslData() + QStringLiteral("/slice-utf8crlf"), QStringLiteral("slice"), {});
    EXPECT_EQ(utf16.TextEncoding(), DslReader::Encoding::Utf16LE);
    // This must hold before the loop, which takes a remainder by this count.
    ASSERT_GT(utf8.Index().Count(), 20000);
    EXPECT_EQ(utf16.Index().Count(), utf8.Index().Count());
    EXPECT_EQ(crlf.Index().Count(), utf8.Index().Count());
    // The fixed seed picks the same words on every run, so a failure can be repeated.
    std::mt19937 random(30);
    int compared = 0;
    for (int i = 0; i < 1000; ++i) {
        const QString word = utf8.Index().Word(static_cast<int32_t>(random() % static_cast<uint32_t>(utf8.Index().Count())));
        // Each reader has rendered the same number of entries so far, so even the ids agree.
        const auto render = [&](const DslReader& reader) {
            const auto article = reader.GetArticle(word);
            return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("slice")) : QString();
        };
        // Each turn asks all three readers for the same word once. Skipping one of them in some
        // turn would shift its entry numbers and make the ids differ from then on. A missing
        // article renders as an empty string and stops the test here.
        const QString expected = render(utf8);
        ASSERT_FALSE(expected.isEmpty()) << word.toStdString();
        ASSERT_EQ(render(utf16), expected) << word.toStdString();
        ASSERT_EQ(render(crlf), expected) << word.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, 1000);
}
// pyglossary's reading of WordNet (its DSL markup turned into HTML): the visible text of every
// entry body equals ours once its tags are dropped, the "<<"/">>" it leaves are removed and white
// space is collapsed.
TEST_F(DslDataTest, WordNetTextMatchesPyglossary) {
    QFile peer(DslData() + QStringLiteral("/wordnet.tab"));
    if (!peer.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no pyglossary output; run scripts/setup";
    const DslReader reader(DslData() + QStringLiteral("/wordnet"), QStringLiteral("wordnet"), {});
    int compared = 0, missing = 0, withText = 0, line = 0;
    QStringList differing;
    while (!peer.atEnd()) {
        const QByteArray bytes = peer.readLine();
        // Every seventh entry keeps the test quick; the whole file matched when this was written.
        if (line++ % 7 != 0) continue;
        // The line end is still part of what readLine returns, so the last character is dropped.
        const QString text = QString::fromUtf8(bytes).chopped(1);
        if (text.startsWith(QLatin1String("##"))) continue;
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab < 0) continue;
        // Alternative headwords are joined with "|", and the first one names the entry.
        const QString headword = text.left(tab).section(QLatin1Char('|'), 0, 0);
        QString value;
        // Escapes are undone in one pass from the left, so a pair is used up before the next
        // character is looked at: a doubled backslash followed by "n" gives a backslash and an
        // "n", not a line break. A backslash at the very end stays as it is.
        for (qsizetype i = tab + 1; i < text.size(); ++i) {
            if (text[i] == u'\\' && i + 1 < text.size()) {
                const QChar next = text[++i];
                value += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
            } else {
                value += text[i];
            }
        }
        // White space is collapsed after the angle marks are gone, because removing "<<" from
        // between two spaces leaves both of them.
        const QString theirs =
            Collapsed(ArticlePlainText::FromHtml(value).remove(QStringLiteral("<<")).remove(QStringLiteral(">>")));
        const auto article = reader.GetArticle(headword);
        std::optional<QString> ours;
        if (article)
            for (const ArticleSection& section : article->Sections) {
                const auto& blocks = *section.Blocks;
                // A lookup can bring several sections, so the one wanted is the section whose
                // first headword is spelled exactly like the peer's. Sections that do not start
                // with a headword block cannot be matched and are passed over.
                if (blocks.empty() || blocks.front().Role != BlockRole::Headword) continue;
                if (ArticlePlainText::OfInlines(blocks.front().Inlines).trimmed() != headword) continue;
                // The body text: every block after the headwords (the expander sits in those).
                QString body;
                // The space after each block keeps the last word of one from running into the
                // first word of the next; collapsing removes the surplus.
                for (const ArticleBlock& block : blocks)
                    if (block.Role != BlockRole::Headword) body += ArticlePlainText::OfInlines(block.Inlines) + QLatin1Char(' ');
                ours = Collapsed(body);
                break;
            }
        // An entry that is not found, or found only under another spelling, counts as missing, and
        // the test allows none.
        if (!ours) {
            ++missing;
            continue;
        }
        ++compared;
        if (theirs.size() > 20) ++withText;
        if (theirs.size() > 20) ++withText;
        // Only the first five differences are kept, which is enough to fail the test and keeps its
        // message short.
        if (*ours != theirs && differing.size() < 5) differing << headword + QStringLiteral(":\n  ours:   ") + *ours +
                                                                 QStringLiteral("\n  theirs: ") + theirs;
    }
    std::printf("compared %d entries with pyglossary, %d headwords not found\n", compared, missing);
    // Without a floor on the count, an empty or cut peer file would pass with nothing compared.
    EXPECT_GT(compared, 20000);
    EXPECT_GT(withText, compared * 9 / 10);
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(differing.isEmpty()) << differing.join(QLatin1Char('\n')).toStdString();
}
}  // namespace
