// The GCIDE reader on real letter files of GCIDE 0.53 (A, J, K, Q, X, Y, Z and INFO).

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/GcideReader.h"
#include "Core/Dictionaries/Engine/GcideText.h"
#include "support/DicoPeer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

QString SharedFolder() { return QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared")); }

class GcideDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(SharedFolder() + QStringLiteral("/gcide/CIDE.A"))) GTEST_SKIP() << "run scripts/setup first";
    }
};

TEST_F(GcideDataTest, SharedLettersOpenByProbingAndAnswer) {
    DictionaryEngine engine(SharedFolder());
    const auto reader = engine.Open(QStringLiteral("gcide"));
    EXPECT_EQ(reader->Info().WordCount, 13468);
    EXPECT_TRUE(reader->Info().Description.contains(QStringLiteral("GCIDE")));
    const auto quack = reader->GetArticle(u"quack");
    ASSERT_TRUE(quack);
    const QString html = ArticleHtmlRenderer::Render(*quack, QStringLiteral("gcide"));
    for (const char* part : {"gcide_headword", "gcide_definition", "gcide_pos", "gcide_pr"})
        EXPECT_TRUE(html.contains(QLatin1String(part))) << part;
    // Accented headwords are found by their accented form.
    EXPECT_TRUE(reader->GetArticle(QStringLiteral("Aëriform")));
}

TEST_F(GcideDataTest, EveryEntityOfTheRealFilesIsKnown) {
    // "<name/" forms left after decoding are unknown entities; "<br/" is the line-break marker.
    static const QRegularExpression entity(QStringLiteral("<([A-Za-z0-9?]+)/"));
    QStringList unknown;
    for (const QString& letter : {QStringLiteral("A"), QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("Q"),
                                  QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}) {
        QFile file(SharedFolder() + QStringLiteral("/gcide/CIDE.") + letter);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString decoded = GcideText::Decode(QString::fromLatin1(file.readAll()));
        for (auto it = entity.globalMatch(decoded); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (name != u"br" && !unknown.contains(name)) unknown << name;
        }
    }
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(u' ').toStdString();
}

TEST_F(GcideDataTest, EntryCountsAgreeWithGnuDico) {
    Lexiwand::Testing::DicoPeer dico;
    if (!dico.IsRunning()) GTEST_SKIP() << "GNU Dico was not unpacked by scripts/setup (looked in "
                                        << Lexiwand::Testing::TestDataDir().toStdString() << "/dico)";
    const GcideReader reader(SharedFolder() + QStringLiteral("/gcide"), QStringLiteral("gcide"), {});
    // 1,000 lower-case ASCII headwords spread over the index, each asked once.
    static const QRegularExpression plain(QStringLiteral("^[a-z]+$"));
    QStringList candidates;
    for (int32_t id = 0; id < reader.Index().Count(); ++id) {
        const QString word = reader.Index().Word(id);
        if (plain.match(word).hasMatch() && !candidates.contains(word)) candidates << word;
    }
    QStringList sample;
    const qsizetype step = std::max<qsizetype>(1, candidates.size() / 1000);
    for (qsizetype i = 0; i < candidates.size() && sample.size() < 1000; i += step) sample << candidates[i];
    ASSERT_EQ(sample.size(), 1000);
    const std::vector<int> theirs = dico.DefinitionCounts(sample);
    int same = 0, found = 0, more = 0;
    QStringList differing;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        const auto article = reader.GetArticle(sample[i]);
        const int ours = article ? static_cast<int>(article->Sections.size()) : 0;
        const int peer = theirs[static_cast<size_t>(i)];
        ASSERT_GE(peer, 0) << "dicod did not answer " << sample[i].toStdString();
        found += peer > 0;
        // dicod misses a joined entry's later headwords ("anesthesia" after "anaesthesia"); we do not.
        more += peer > 0 && ours > peer;
        if (ours == peer) ++same;
        else if (differing.size() < 10) differing << QStringLiteral("%1 %2/%3").arg(sample[i]).arg(ours).arg(peer);
    }
    std::printf("GCIDE against dicod: same entry count for %d of 1000, more than dicod for %d, found by dicod %d of 1000; "
                "e.g. %s\n",
                same, more, found, qPrintable(differing.join(QStringLiteral(", "))));
    // dicod also finds the entries that list a word among their conjugated forms ("abducting" in
    // "abduct"); we find entries by their headwords only, so where dicod finds the word we may show
    // fewer entries, never more.
    EXPECT_GE(same, 850);
    EXPECT_EQ(more, 0);
    EXPECT_GE(found, 980);
}

}  // namespace
