/*
 * Exercises reading of dictionary data from files that are stored plain, gzipped, or in dictzip
 * chunks, and the inflate helpers that such reading needs. The fixture writes bytes into a
 * temporary folder, a DictionaryDataFile is opened on the path, and what Read returns is compared
 * with the same slice of the uncompressed sample. ChunksInflated makes caching visible, since a
 * cached chunk leaves the count unchanged. A refused range comes back as an empty array, while
 * damaged or oversized compressed data is expected to throw.
 */
#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/Inflate.h"

#include "EngineTestFiles.h"

#include <QTemporaryDir>

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <zlib.h>
#include <random>
#include <thread>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;
using Mode = DictionaryDataFile::Mode;

// The temporary folder and its files go away with the fixture, so no test sees another's files.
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
    // Only a gzip file with usable random access data counts as Dictzip; the other gzip variants
    // still open, but as Whole. The second row keeps the sample's length and replaces byte 0, so
    // one matching byte must not be enough to be taken for gzip. The two-member row splits the
    // sample into 3000 and 7000 bytes, which have to come back joined.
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
        // A plain file serves its own bytes, and in the 0x1F row these differ from m_data.
        const QByteArray& expected = c.mode == Mode::Plain ? bytes : m_data;
        EXPECT_EQ(file.Length(), expected.size());
        EXPECT_EQ(file.Read(0, 10), expected.left(10));
        // The range 4090 to 4110 crosses offset 4096, where the default dictzip chunk ends.
        EXPECT_EQ(file.Read(4090, 20), expected.mid(4090, 20));
        EXPECT_EQ(file.Read(expected.size() - 7, 7), expected.right(7));  // up to the exact end
        EXPECT_TRUE(file.Read(expected.size() - 7, 8).isEmpty());          // one byte further
        EXPECT_TRUE(file.Read(0, 0).isEmpty());
        EXPECT_TRUE(file.Read(-1, 5).isEmpty());
        // Offset plus count would overflow int64_t here, so a bounds check that simply adds them
        // could wrap to a negative end and let the range through.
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
    // 10,000 bytes make two chunks of 4096 and a last one of 1808, which starts at 8192.
    EXPECT_EQ(file.Read(8192, 1808), m_data.mid(8192));
}

TEST_F(DictionaryDataFileTest, DictzipHeaderStringsAndCrcMoveTheFirstChunk) {
    DictzipOptions options;
    // The optional header fields lie between the chunk table and the compressed data, so skipping
    // any of them wrongly shifts the start of every chunk.
    options.name = options.comment = options.headerCrc = true;
    options.chunkLength = 1000;
    const DictionaryDataFile file(Write(QStringLiteral("f.dz"), Dictzip(m_data, options)));
    ASSERT_EQ(file.DataMode(), Mode::Dictzip);
    EXPECT_EQ(file.Read(0, 10'000), m_data);
    // With chunks of 1000 bytes, this takes the last byte of chunk 2 and the first of chunk 3.
    EXPECT_EQ(file.Read(2999, 2), m_data.mid(2999, 2));
}

TEST_F(DictionaryDataFileTest, DamagedCompressedDataFailsInsteadOfReturningWrongBytes) {
    QByteArray damaged = Dictzip(m_data);
    damaged.truncate(damaged.size() / 2);
    damaged += QByteArray(8, '\0');  // a trailer claiming 0 bytes: nothing can be served
    EXPECT_TRUE(DictionaryDataFile(Write(QStringLiteral("a.dz"), damaged)).Read(0, 1).isEmpty());

    QByteArray cut = Dictzip(m_data);
    cut.remove(cut.size() / 2, cut.size() / 4);  // chunks missing, trailer intact
    // Opening has to succeed, as it stands outside the throw check: the loss only shows when a
    // chunk is inflated. Offset 9000 lies in the last chunk, behind the gap.
    const DictionaryDataFile file(Write(QStringLiteral("b.dz"), cut));
    EXPECT_ANY_THROW(file.Read(9000, 100));

    // No Read is made, so for a gzip file without chunks the failure has to come from opening it.
    EXPECT_ANY_THROW(DictionaryDataFile(Write(QStringLiteral("c.gz"), Gzip(m_data).left(500))));
}
TEST_F(DictionaryDataFileTest, EntriesAboveTheCapAreRefusedWithoutInflating) {
    // 20 MiB of zeros compress to a few kilobytes: a small file can claim a huge entry.
    const QByteArray zeros(20 << 20, '\0');
    DictzipOptions options;
    options.chunkLength = 60'000;
    const DictionaryDataFile file(Write(QStringLiteral("z.dz"), Dictzip(zeros, options)));
    ASSERT_EQ(file.DataMode(), Mode::Dictzip);
    // The range lies inside the 20 MiB of data, so only the cap on the entry length can refuse it.
    EXPECT_TRUE(file.Read(0, DictionaryDataFile::kMaxEntryLength + 1).isEmpty());
    EXPECT_TRUE(file.Read(100, std::numeric_limits<int32_t>::max()).isEmpty());
    // Both refusals must come before any work; the read of exactly the cap that follows shows that
    // the limit itself is allowed.
    EXPECT_EQ(file.ChunksInflated(), 0);
    EXPECT_EQ(file.Read(5, DictionaryDataFile::kMaxEntryLength), zeros.mid(5, DictionaryDataFile::kMaxEntryLength));

    const DictionaryDataFile plain(Write(QStringLiteral("z"), zeros));
    // The cap also holds for plain files, where no inflating is involved.
    EXPECT_TRUE(plain.Read(0, DictionaryDataFile::kMaxEntryLength + 1).isEmpty());
}

// Going over the limit throws instead of returning shortened data. In the last check the limit is
// 3 << 19, or 1.5 MiB: the first 1 MiB member fits, and the second brings the total to 2 MiB.
TEST(InflateTest, WholeGzipStopsAtItsLimit) {
    const QByteArray data(1 << 20, 'a');
    const QByteArray gz = Gzip(data);
    const QString what = QStringLiteral("t.gz");
    EXPECT_EQ(Inflate::Gunzip(gz, what, 1 << 20), data);  // exactly the limit
    EXPECT_THROW(Inflate::Gunzip(gz, what, (1 << 20) - 1), Lexiwand::Platform::InvalidData);
    // The limit holds for the members together, and a bomb is refused without inflating it all.
    EXPECT_THROW(Inflate::Gunzip(gz + gz, what, 3 << 19), Lexiwand::Platform::InvalidData);
}

// Raw deflate of `data`, ended by a full flush (as a dictzip chunk is) or by a final block.
QByteArray RawDeflate(const QByteArray& data, int flush) {
    z_stream z{};
    // Negative window bits make zlib write raw deflate, without its header or checksum trailer.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound plus 64 spare bytes leaves room for the flush marker, so a single deflate call can
    // take all the input.
    QByteArray out(int(deflateBound(&z, uLong(data.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

TEST(InflateTest, WholeRawStreamsWithAndWithoutTheirFinalBlock) {
    const QByteArray data = SampleData(40'000, 3);
    const QString what = QStringLiteral("t.dz");
    // A full flush ends on a byte boundary without a final block, so zlib never reports the end of
    // the stream; RawWhole has to accept that as complete too.
    for (const int flush : {Z_FULL_FLUSH, Z_FINISH}) {
        SCOPED_TRACE(flush == Z_FULL_FLUSH ? "cut after a flush" : "final block");
        const QByteArray compressed = RawDeflate(data, flush);
        QByteArray out(data.size(), '\0');
        EXPECT_EQ(Inflate::RawWhole(compressed, std::span<char>(out.data(), size_t(out.size())), what), size_t(data.size()));
        EXPECT_EQ(out, data);
        // More than the room given (a chunk table that lies) is refused, never written past it.
        QByteArray small(data.size() - 1, '\0');
        EXPECT_THROW(Inflate::RawWhole(compressed, std::span<char>(small.data(), size_t(small.size())), what),
                     Lexiwand::Platform::InvalidData);
        QByteArray damaged = compressed;
        // XOR with a nonzero constant is certain to change the byte, whatever it was.
        damaged[damaged.size() / 3] = char(damaged[damaged.size() / 3] ^ 0x5A);
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0xA5);
        // Twice the needed room, so damage that decodes to somewhat more than the original can
        // still be compared instead of being refused for size.
        QByteArray room(data.size() * 2, '\0');
        // Raw deflate has no checksum, so damage may go unnoticed. Both outcomes pass, an
        // InvalidData or different bytes; another exception type would fail the test.
        try {
            const size_t made = Inflate::RawWhole(damaged, std::span<char>(room.data(), size_t(room.size())), what);
            EXPECT_NE(room.left(qsizetype(made)), data) << "damage that still decodes gives other bytes";
        } catch (const Lexiwand::Platform::InvalidData&) {
        }
    }
}

TEST_F(DictionaryDataFileTest, DictzipServesManyThreadsAtOnce) {
    const QByteArray data = SampleData(300'000, 7);
    const DictionaryDataFile file(Write(QStringLiteral("m.dz"), Dictzip(data)));
    ASSERT_EQ(file.DataMode(), Mode::Dictzip);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Seeding with the thread number gives each thread its own sequence, the same on every
            // run.
            std::mt19937 random(t);
            for (int i = 0; i < 1500; ++i) {
                const auto count = static_cast<int32_t>(1 + random() % 9000);
                // Taking the remainder by size minus count keeps the whole range inside the data.
                // Counts go up to 9000, so a read can touch four chunks: 1 + 4096 + 4096 + 807
                // bytes.
                const auto offset = static_cast<int64_t>(random() % static_cast<uint32_t>(data.size() - count));
                if (file.Read(offset, count) != data.mid(offset, count)) ++wrong;
            }
        });
    // The threads hold references to file, data and wrong, so they must end before the result is
    // read and those locals go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DictionaryDataFileTest, DictzipKeepsTheRecentlyUsedChunks) {
    const auto kept = static_cast<int64_t>(DictionaryDataFile::kCachedChunks);
    // Two chunks more than the cache holds, so reading chunk number kept has to push one out.
    const QByteArray data = SampleData(static_cast<int>(4096 * (kept + 2)), 3);
    const DictionaryDataFile file(Write(QStringLiteral("r.dz"), Dictzip(data)));
    const auto chunk = [&](int64_t i) { return file.Read(i * 4096, 4096) == data.mid(i * 4096, 4096); };
    for (int64_t i = 0; i < kept; ++i) EXPECT_TRUE(chunk(i));
    // The second pass is served from the cache alone, and leaves chunk 0 as the one unused for
    // longest.
    for (int64_t i = 0; i < kept; ++i) EXPECT_TRUE(chunk(i));
    EXPECT_EQ(file.ChunksInflated(), kept);
    EXPECT_TRUE(chunk(kept));  // evicts the least recently used: chunk 0
    EXPECT_TRUE(chunk(1));
    EXPECT_EQ(file.ChunksInflated(), kept + 1);
    // Chunk 0 was pushed out, so it counts as inflated again, whereas chunk 1 just before did not.
    EXPECT_TRUE(chunk(0));
    EXPECT_EQ(file.ChunksInflated(), kept + 2);
}
}  // namespace
