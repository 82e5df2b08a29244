// Real dictionaries fetched by scripts/setup (scripts/data/dictionaries.sh), compared with sdcv.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/Inflate.h"

#include "EngineTestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <random>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;

QString DictionariesRoot() { return QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries")); }

// Every `step`-th headword of a .idx file.
QStringList SampleHeadwords(const QString& idxPath, int step) {
    // Each .idx entry is a zero-terminated UTF-8 word followed by a 4-byte offset and a 4-byte
    // size, and the loop steps from one to the next. With "abc" at p = 0 the terminator is at 3
    // and the next word starts at 3 + 9 = 12. A tail without a terminator ends the walk.
    const QByteArray idx = ReadFile(idxPath);
    QStringList words;
    int n = 0;
    for (qsizetype p = 0; p < idx.size();) {
        const qsizetype zero = idx.indexOf('\0', p);
        if (zero < 0) break;
        // The counter is tested before it grows, so the first headword is always in the sample. A
        // step of 997 over 18,259 entries takes numbers 0, 997 and so on to 17,946, which makes 19
        // words.
        if (n++ % step == 0) words.append(QString::fromUtf8(idx.mid(p, zero - p)));
        p = zero + 9;
    }
    return words;
}

// What sdcv answers for each word (exact search), as lists of definitions.
std::vector<QStringList> SdcvAnswers(const QString& folder, const QStringList& words) {
    QProcess sdcv;
    // The options turn off prompts, ask for JSON and exact matches, and restrict sdcv to the given
    // folder, so dictionaries installed on the machine cannot add answers.
    QStringList args{QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-e"), QStringLiteral("-x"),
                     QStringLiteral("--data-dir"), folder};
    sdcv.start(QStringLiteral("sdcv"), args + words);
    EXPECT_TRUE(sdcv.waitForFinished(120'000));
    std::vector<QStringList> answers;
    // Each non-blank line is one JSON array holding the results for one word, in the order of the
    // arguments. A word without results still adds an empty list, which keeps the answers aligned
    // with the words by position.
    for (const QByteArray& line : sdcv.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        QStringList definitions;
        for (const auto& item : QJsonDocument::fromJson(line).array())
            definitions.append(item.toObject().value(QStringLiteral("definition")).toString());
        answers.push_back(definitions);
    }
    return answers;
}

// Text without markup and without white space, so that pango-stripped sdcv output and our escaped
// lines compare whatever the line structure.
QString Normalized(QString text) {
    // Entities are decoded before the tags are removed, so markup that one side shows escaped also
    // disappears: "&lt;b&gt;x" and "<b>x</b>" both end as "x". Both sides of a comparison must go
    // through this function.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text = HtmlEntities::Decode(text);
    text.remove(tags);
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

class RealDictionariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests below can assume the
        // folders are there.
        if (!QFileInfo::exists(DictionariesRoot() + QStringLiteral("/.done"))) GTEST_SKIP() << "run scripts/setup first";
    }
};

TEST_F(RealDictionariesTest, OpensEveryFolderByProbing) {
    DictionaryEngine engine(DictionariesRoot());
    struct Case {
        const char* key;
        const char* format;
        int32_t words;
    };
    // A count of -1 leaves out the exact comparison; that dictionary gets a lower bound at the end
    // of the test instead.
    const Case cases[] = {
        {"czech", "stardict-g", 18'259},          {"xmlittre", "stardict-g", 122'910},
        {"cedict-stardict", "stardict-h", 506'186}, {"czech-xdxf", "stardict-x", 18'259},
        {"cedict", "cc-cedict", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto reader = engine.Open(QString::fromLatin1(c.key));
        EXPECT_EQ(reader->Info().Format, QString::fromLatin1(c.format));
        if (c.words >= 0) {
            EXPECT_EQ(reader->Info().WordCount, c.words);
        }
    }
    // Get follows the Open calls on the same engine, so this also checks that earlier readers stay
    // reachable by key after others were opened.
    EXPECT_EQ(engine.Get(QStringLiteral("czech"))->Info().Name, QStringLiteral("Slovník cizích slov"));
    EXPECT_EQ(engine.Get(QStringLiteral("cedict-stardict"))->Info().LangFrom, QStringLiteral("zh"));
    const auto& cedict = engine.Get(QStringLiteral("cedict"))->Info();
    EXPECT_EQ(cedict.Description, QStringLiteral("Release 2019-05-27T20:06:35Z"));
    EXPECT_GT(cedict.WordCount, 116'937);  // both scripts of every entry whose forms differ
}

TEST_F(RealDictionariesTest, AnswersAsSdcvDoes) {
    if (QStandardPaths::findExecutable(QStringLiteral("sdcv")).isEmpty()) GTEST_SKIP() << "sdcv missing";
    const struct {
        const char* key;
        const char* idx;
    } dictionaries[] = {{"czech", "czech-cizi.idx"}, {"cedict-stardict", "cedict.idx"}, {"xmlittre", "XMLittre.idx"}};
    DictionaryEngine engine(DictionariesRoot());
    for (const auto& d : dictionaries) {
        SCOPED_TRACE(d.key);
        const QString folder = QDir(DictionariesRoot()).filePath(QString::fromLatin1(d.key));
        const auto reader = engine.Open(QString::fromLatin1(d.key));
        const QStringList words = SampleHeadwords(folder + u'/' + QString::fromLatin1(d.idx), 997);
        const auto answers = SdcvAnswers(folder, words);
        // Answers and words are paired by index below, so a differing count has to stop the test
        // before that loop.
        ASSERT_EQ(answers.size(), static_cast<size_t>(words.size()));
        int compared = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            SCOPED_TRACE(words[i].toStdString());
            const auto article = reader->GetArticle(words[i]);
            ASSERT_TRUE(article);
            const QString ours = Normalized(ArticleHtmlRenderer::Render(*article, QStringLiteral("k")));
            for (const QString& definition : answers[static_cast<size_t>(i)]) {
                // Containment is tested rather than equality, because our article also carries
                // headings and may join several entries that sdcv lists as separate definitions.
                EXPECT_TRUE(ours.contains(Normalized(definition))) << ours.toStdString() << "\n---\n" << definition.toStdString();
                ++compared;
            }
        }
        // Guards against an empty success: if sdcv returned empty arrays, the inner loop would
        // compare nothing and pass. For 19 sampled words at least 10 definitions must have been
        // compared.
        EXPECT_GT(compared, words.size() / 2);
    }
}

TEST_F(RealDictionariesTest, ChineseEntriesByEitherScriptWithToneMarks) {
    DictionaryEngine engine(DictionariesRoot());
    const auto cedict = engine.Open(QStringLiteral("cedict"));
    const QString expected = QStringLiteral(
        "<div class=\"jmdict_entry\"><h3 class=\"jmdict_headword\">中国（中國） <span class=\"jmdict_reading\">Zhōng guó</span>"
        "</h3><ol class=\"jmdict_senses\"><li>China</li></ol></div>");
    // One expected string serves both lookups, so the simplified and the traditional form must
    // lead to the same entry with the same heading.
    EXPECT_EQ(ArticleHtmlRenderer::Render(*cedict->GetArticle(u"中国"), QStringLiteral("c")), expected);
    EXPECT_EQ(ArticleHtmlRenderer::Render(*cedict->GetArticle(u"中國"), QStringLiteral("c")), expected);
    // CC-CEDICT spells this vowel as "u:" plus a tone number, so the umlaut and the tone mark have
    // to be merged into one letter.
    const QString nu = ArticleHtmlRenderer::Render(*cedict->GetArticle(u"女"), QStringLiteral("c"));
    EXPECT_TRUE(nu.contains(QStringLiteral("nǚ"))) << nu.toStdString();

    // The StarDict made from the same data reaches the traditional form through its .syn file.
    const auto stardict = engine.Open(QStringLiteral("cedict-stardict"));
    const auto article = stardict->GetArticle(u"中國");
    ASSERT_TRUE(article);
    const QString html = ArticleHtmlRenderer::Render(*article, QStringLiteral("s"));
    // The heading must show the traditional form that was asked for.
    EXPECT_TRUE(html.startsWith(QStringLiteral("<h3 class=\"sdct_headwords\">中國</h3><div class=\"sdct_h\">"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<li>China</li>")));
}

TEST_F(RealDictionariesTest, XdxfArticlesRender) {
    DictionaryEngine engine(DictionariesRoot());
    const auto reader = engine.Open(QStringLiteral("czech-xdxf"));
    // The whole output is compared, so changes to the class names, the line breaks or the heading
    // show up here.
    EXPECT_EQ(ArticleHtmlRenderer::Render(*reader->GetArticle(u"a capella"), QStringLiteral("x")),
              QStringLiteral("<h3 class=\"sdct_headwords\">a capella</h3><div class=\"sdct_x\"><span class=\"xdxf_k\">a capella"
                             "</span><br/><span class=\"xdxf_tr_old\">a kapela</span><br/><span class=\"xdxf_dtrn\">vokální "
                             "skladba bez instrumentálního doprovodu</span></div>"));
}

TEST_F(RealDictionariesTest, PangoArticlesReadAsFormattedText) {
    DictionaryEngine engine(DictionariesRoot());
    const auto xmlittre = engine.Open(QStringLiteral("xmlittre"));
    const QString maison = ArticleHtmlRenderer::Render(*xmlittre->GetArticle(u"maison"), QStringLiteral("x"));
    EXPECT_TRUE(maison.contains(QStringLiteral("<div><i><span style=\"font-size:smaller\">(mê-zon) s. f.</span></i></div>")));
    EXPECT_TRUE(maison.contains(QStringLiteral("<span style=\"color:#0000CD\">Mais chercher ton asile en la maison du mort !</span>")));
    const auto czech = engine.Open(QStringLiteral("czech"));
    EXPECT_TRUE(ArticleHtmlRenderer::Render(*czech->GetArticle(u"abaka"), QStringLiteral("c"))
                    .contains(QStringLiteral("<b>manilské konopí, vlákno dužnatých kmenů banánovníků</b>")));
    // No markup of either dictionary is left to show as text.
    for (const auto& [key, idx] : {std::pair{"xmlittre", "xmlittre/XMLittre.idx"}, std::pair{"czech", "czech/czech-cizi.idx"}}) {
        // Get relies on both dictionaries having been opened on this engine earlier in the test.
        const auto reader = engine.Get(QString::fromLatin1(key));
        for (const QString& word : SampleHeadwords(QDir(DictionariesRoot()).filePath(QString::fromLatin1(idx)), 97)) {
            const QString html = ArticleHtmlRenderer::Render(*reader->GetArticle(word), QStringLiteral("k"));
            // Markup that the converter refuses is shown escaped, so an escaped tag reveals a
            // refused article. Specific tags are searched for because a plain "&lt;" can be a
            // genuine less-than sign in the text.
            ASSERT_FALSE(html.contains(QLatin1String("&lt;span")) || html.contains(QLatin1String("&lt;b&gt;")) ||
                         html.contains(QLatin1String("&lt;i&gt;")) || html.contains(QLatin1String("&lt;/")))
                << key << ": " << word.toStdString() << "\n" << html.toStdString();
        }
    }
}

TEST_F(RealDictionariesTest, DictzipRandomReadsEqualAFullGunzip) {
    for (const char* path : {"czech/czech-cizi.dict.dz", "xmlittre/XMLittre.dict.dz"}) {
        SCOPED_TRACE(path);
        const QString file = QDir(DictionariesRoot()).filePath(QString::fromLatin1(path));
        // The fully unpacked file is the reference against which the random-access reads are
        // compared.
        const QByteArray whole = Inflate::Gunzip(ReadFile(file), file);
        const DictionaryDataFile data(file);
        // Without this check the file could be read in another mode and the comparisons below
        // would say nothing about dictzip.
        ASSERT_EQ(data.DataMode(), DictionaryDataFile::Mode::Dictzip);
        ASSERT_EQ(data.Length(), whole.size());
        // The fixed seed makes a failing offset and count come back on the next run.
        std::mt19937 random(7);
        for (int i = 0; i < 100; ++i) {
            // Lengths run from 1 to 150,000 bytes. With chunks of 58,315 bytes a read can
            // therefore lie within one chunk or touch as many as four.
            const int64_t count = 1 + static_cast<int64_t>(random() % 150'000);
            // The data must be longer than 150,000 bytes, or the unsigned modulus could be zero or
            // wrap around. The remainder stays below size - count, so these reads stop short of
            // the last byte, and the end is tested separately below.
            const int64_t offset = static_cast<int64_t>(random() % static_cast<uint64_t>(whole.size() - count));
            ASSERT_EQ(data.Read(offset, static_cast<int32_t>(count)), whole.mid(offset, count)) << offset << "+" << count;
        }
        // Around every chunk end of the first chunks, and the exact end of the data.
        for (int64_t end = 58'315; end < 600'000; end += 58'315)
            ASSERT_EQ(data.Read(end - 3, 7), whole.mid(end - 3, 7));
        EXPECT_EQ(data.Read(whole.size() - 10, 10), whole.right(10));
        // A read reaching one byte past the end returns nothing at all, not the ten bytes that
        // exist.
        EXPECT_TRUE(data.Read(whole.size() - 10, 11).isEmpty());
    }
}
}  // namespace
