// MDict files written by another tool (writemdict's test dictionaries), opened through the engine's
// probing: every variant answers as readmdict reads it, and what we cannot read is refused by name.

#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/MdictReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;

QString SharedMdict() { return Lexiwand::Testing::SharedTestDataPath(QStringLiteral("mdict")); }

TEST(MdictDataTest, WritemdictVariantsAnswerAsReadmdict) {
    // The sample files are fetched separately. One of them stands for the set: if it is there, the
    // others are expected too.
    if (!QFileInfo::exists(SharedMdict() + QStringLiteral("/testbasic.mdx"))) GTEST_SKIP() << "run scripts/setup first";
    // Each case either opens and answers, or fails with a message containing the given part. Where
    // the part includes the file name, it also checks that the message tells the user which file
    // was refused.
    const struct {
        const char* file;
        const char* error;  // part of the refusal, or null when it opens
    } cases[] = {
        {"testbasic", nullptr},
        {"testnocomp", nullptr},
        {"testencrypt", nullptr},
        {"testutf16", nullptr},
        {"testgbk", nullptr},
        {"testbig5", nullptr},
        {"test12", "'test12.mdx' is an MDict 1.2 file, and only version 2 is supported."},
        {"test12utf16", "is an MDict 1.2 file"},
        {"testlzocomp", "This MDict dictionary packs its blocks with method 1, which is not supported."},
        {"test_enc_abc", "registration key"},
        {"test_enc_included", "registration key"},
    };
    // readmdict's records for the three keys, the same in every variant.
    const std::pair<const char16_t*, QString> expected[] = {
        {u"alpha", QStringLiteral("<i>alpha</i>")},
        {u"Beta", QStringLiteral("Letter <b>beta</b>")},
        {u"gamma", QStringLiteral("Capital version is Γ &lt;")},
    };
    QTemporaryDir root;
    // The engine opens a dictionary by the name of its folder below the root, so each file is
    // copied into a folder of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromLatin1(c.file);
        QDir(root.path()).mkpath(name);
        WriteFile(root.filePath(name + u'/' + name + QStringLiteral(".mdx")), ReadFile(SharedMdict() + u'/' + name + QStringLiteral(".mdx")));
        DictionaryEngine engine(root.path());
        // Both outcomes are checked against the same field. A file that opens must have no
        // expected error, and one that throws must have one, so neither a missing refusal nor a
        // surprising one goes unnoticed.
        try {
            const auto reader = engine.Open(name);
            ASSERT_FALSE(c.error) << "opened";
            EXPECT_EQ(reader->Info().Format, QStringLiteral("mdict"));
            EXPECT_EQ(reader->Info().WordCount, 3);
            // The same answers are expected whatever the compression, key encryption or text
            // encoding, so a decoding mistake in one variant shows as a difference in the text.
            for (const auto& [word, html] : expected) {
                const auto article = reader->GetArticle(word);
                ASSERT_TRUE(article);
                ASSERT_EQ(article->Sections.size(), 1u);
                EXPECT_EQ(article->Sections[0].Html, html);
            }
        } catch (const Lexiwand::Platform::Exception& e) {
            ASSERT_TRUE(c.error) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.error))) << e.Message().toStdString();
        }
    }
    // The non-BMP key of the UTF-16 file.
    QDir(root.path()).mkpath(QStringLiteral("nonbmp"));
    WriteFile(root.filePath(QStringLiteral("nonbmp/testutf16nonbmp.mdx")), ReadFile(SharedMdict() + QStringLiteral("/testutf16nonbmp.mdx")));
    // The key lies outside the Basic Multilingual Plane and takes two UTF-16 code units, so it is
    // found only if the surrogate pair stays together. The reader is a temporary and gone after
    // this statement, so the article must not depend on it.
    const auto fish = MdictReader(root.filePath(QStringLiteral("nonbmp")), QStringLiteral("k"), {}).GetArticle(u"\U00029DF6");
    ASSERT_TRUE(fish);
    EXPECT_EQ(fish->Sections.at(0).Html, QStringLiteral("A fish"));
}

}  // namespace
