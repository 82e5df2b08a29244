#include "Core/Dictionaries/Engine/DictionaryDataFile.h"

#include "EngineTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;
using Mode = DictionaryDataFile::Mode;

class DictionaryDataFileTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    QTemporaryDir m_dir;
    const QByteArray m_data = SampleData(10'000);
};

TEST_F(DictionaryDataFileTest, EveryModeServesExactRangesAndRefusesOthers) {
    struct Case {
        const char* name;
        QByteArray file;
        Mode mode;
    };
    DictzipOptions noRandomAccess;
    noRandomAccess.withRandomAccess = false;
    DictzipOptions zeroChunk;
    zeroChunk.chunkLength = 0;
    const Case cases[] = {
        {"plain", m_data, Mode::Plain},
        {"plain starting with 0x1F only", QByteArray("\x1F") + m_data.mid(1), Mode::Plain},
        {"gzip", Gzip(m_data), Mode::Whole},
        {"two gzip members", Gzip(m_data.left(3000)) + Gzip(m_data.mid(3000)), Mode::Whole},
        {"gzip with FEXTRA but no RA", Dictzip(m_data, noRandomAccess), Mode::Whole},
        {"gzip with CHLEN 0", Dictzip(m_data, zeroChunk), Mode::Whole},
        {"dictzip", Dictzip(m_data), Mode::Dictzip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.file;
        const DictionaryDataFile file(Write(QStringLiteral("f"), bytes));
        EXPECT_EQ(file.DataMode(), c.mode);
        const QByteArray& expected = c.mode == Mode::Plain ? bytes : m_data;
        EXPECT_EQ(file.Length(), expected.size());
        EXPECT_EQ(file.Read(0, 10), expected.left(10));
        EXPECT_EQ(file.Read(4090, 20), expected.mid(4090, 20));
        EXPECT_EQ(file.Read(expected.size() - 7, 7), expected.right(7));  // up to the exact end
        EXPECT_TRUE(file.Read(expected.size() - 7, 8).isEmpty());          // one byte further
        EXPECT_TRUE(file.Read(0, 0).isEmpty());
        EXPECT_TRUE(file.Read(-1, 5).isEmpty());
        EXPECT_TRUE(file.Read(std::numeric_limits<int64_t>::max() - 2, 5).isEmpty());
    }
}

TEST_F(DictionaryDataFileTest, DictzipReadsAcrossChunksAndCachesTheLastOne) {
    const DictionaryDataFile file(Write(QStringLiteral("f.dz"), Dictzip(m_data)));
    ASSERT_EQ(file.DataMode(), Mode::Dictzip);
    EXPECT_EQ(file.Read(4000, 200), m_data.mid(4000, 200));  // chunks 0 and 1
    EXPECT_EQ(file.ChunksInflated(), 2);
    EXPECT_EQ(file.Read(4200, 100), m_data.mid(4200, 100));  // inside cached chunk 1
    EXPECT_EQ(file.ChunksInflated(), 2);
    EXPECT_EQ(file.Read(0, 10'000), m_data);  // every chunk, the last one shorter than CHLEN
    EXPECT_EQ(file.Read(8192, 1808), m_data.mid(8192));
}

TEST_F(DictionaryDataFileTest, DictzipHeaderStringsAndCrcMoveTheFirstChunk) {
    DictzipOptions options;
    options.name = options.comment = options.headerCrc = true;
    options.chunkLength = 1000;
    const DictionaryDataFile file(Write(QStringLiteral("f.dz"), Dictzip(m_data, options)));
    ASSERT_EQ(file.DataMode(), Mode::Dictzip);
    EXPECT_EQ(file.Read(0, 10'000), m_data);
    EXPECT_EQ(file.Read(2999, 2), m_data.mid(2999, 2));
}

TEST_F(DictionaryDataFileTest, DamagedCompressedDataFailsInsteadOfReturningWrongBytes) {
    QByteArray damaged = Dictzip(m_data);
    damaged.truncate(damaged.size() / 2);
    damaged += QByteArray(8, '\0');  // a trailer claiming 0 bytes: nothing can be served
    EXPECT_TRUE(DictionaryDataFile(Write(QStringLiteral("a.dz"), damaged)).Read(0, 1).isEmpty());

    QByteArray cut = Dictzip(m_data);
    cut.remove(cut.size() / 2, cut.size() / 4);  // chunks missing, trailer intact
    const DictionaryDataFile file(Write(QStringLiteral("b.dz"), cut));
    EXPECT_ANY_THROW(file.Read(9000, 100));

    EXPECT_ANY_THROW(DictionaryDataFile(Write(QStringLiteral("c.gz"), Gzip(m_data).left(500))));
}
}  // namespace
