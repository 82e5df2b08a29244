// Slob files written by pyglossary's slob writer in every compression: each key the slob
// reference reader lists reads back the same content.

#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/SlobReader.h"

#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

TEST(SlobDataTest, EveryKeyReadsAsTheReferenceReaderReadsIt) {
    const QString root = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries-slob"));
    // The slobs are generated by a setup script, so a checkout without the .done marker skips the
    // test instead of failing it.
    if (!QFileInfo::exists(root + QStringLiteral("/.done"))) GTEST_SKIP() << "run scripts/setup first";
    DictionaryEngine engine(root);
    for (const QString& compression : {QStringLiteral("none"), QStringLiteral("zlib"), QStringLiteral("bz2"), QStringLiteral("lzma2")}) {
        SCOPED_TRACE(compression.toStdString());
        const QString key = QStringLiteral("czech-") + compression;
        const auto reader = engine.Open(key);
        // Index() belongs to SlobReader, not to the interface Open returns. The cast is to a
        // reference, so a reader of another type throws std::bad_cast here rather than giving a
        // null to check.
        const auto& slob = dynamic_cast<const SlobReader&>(*reader);
        EXPECT_EQ(reader->Info().Name, QStringLiteral("czech (%1)").arg(compression));
        EXPECT_EQ(reader->Info().WordCount, 18259);
        QFile list(root + u'/' + key + QStringLiteral(".sha1"));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        int compared = 0, mismatched = 0;
        while (!list.atEnd()) {
            // Each line holds a key, a tab and the SHA-1 of its content. The digest must be in
            // lowercase hex, because toHex() writes lowercase and the comparison below is
            // bytewise.
            const QList<QByteArray> fields = list.readLine().trimmed().split('\t');
            ASSERT_EQ(fields.size(), 2);
            const QString word = QString::fromUtf8(fields[0]);
            // Keys that differ only in case fold together here; the reference lists them apart.
            if (slob.Index().Find(word).size() != 1) continue;
            const auto content = reader->GetResource(word);
            ASSERT_TRUE(content) << fields[0].toStdString();
            // Mismatches are counted and checked once after the loop, so a broken decompressor
            // gives one failure per compression instead of thousands.
            if (QCryptographicHash::hash(content->Data, QCryptographicHash::Sha1).toHex() != fields[1]) ++mismatched;
            ++compared;
        }
        EXPECT_EQ(mismatched, 0);
        // Guards the check above: an empty list, or an index that folds too many keys together,
        // would also leave mismatched at 0.
        EXPECT_GT(compared, 17000);
        const auto article = reader->GetArticle(u"540");
        ASSERT_TRUE(article);
        EXPECT_EQ(article->Sections.size(), 2u);
    }
}

}  // namespace
