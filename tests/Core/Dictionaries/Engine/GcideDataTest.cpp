// The GCIDE reader on real letter files of GCIDE 0.53 (A, J, K, Q, X, Y, Z and INFO).

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/GcideReader.h"
#include "Core/Dictionaries/Engine/GcideText.h"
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

}  // namespace
