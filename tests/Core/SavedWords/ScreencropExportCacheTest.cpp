/*
 * Checks how a rectangle chosen on a screenshot is turned into a JPEG cut-out and when a stored
 * cut-out is reused, replaced or removed. The first test feeds rectangles to Grown, which is pure
 * arithmetic. The others go through GetOrCreate with real PNG files written to a temporary folder,
 * then compare the result, the picture size on disk and the list of files in the cache folder.
 * That folder is reached through static functions and so is shared by all the tests, which is why
 * the fixture empties it before and after each one.
 */
#include "Core/SavedWords/Models/ScreencropExportCache.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using Lexiwand::Core::SavedWords::Models::ScreencropExportCache;

namespace {

TEST(ScreencropExportCacheTest, GrownRectangles) {
    // The image size is part of each case because the limits and the minimum sentence size depend
    // on it.
    struct Case {
        const char* name;
        QRect rect;
        bool sentence;
        QSize image;
        QRect expected;
    };
    // In the first case the width of 200 becomes 384, a fifth of 1920, centred on x = 200, so the
    // left edge lands at 200 - 192 = 8. In the second the same centring would end at 2042, so the
    // rectangle moves left to 1920 - 384 = 1536 and keeps its width. In the third, 1000 plus 40 on
    // each side gives 1080, already more than 384. Crops get no margin and are just cut to the
    // picture: 1900 + 100 leaves 20 columns.
    const Case cases[] = {
        {"sentence widened and raised", {100, 500, 200, 30}, true, {1920, 1080}, {8, 209, 384, 480}},
        {"sentence pushed back inside at the right edge", {1800, 10, 100, 20}, true, {1920, 1080}, {1536, 0, 384, 480}},
        {"wide sentence keeps its width plus the margin", {100, 100, 1000, 20}, true, {1920, 1080}, {60, 0, 1080, 1080}},
        {"crop cut to the picture", {1900, 1000, 100, 100}, false, {1920, 1080}, {1900, 1000, 20, 80}},
        {"crop outside the picture", {3000, 10, 10, 10}, false, {1920, 1080}, {0, 0, 0, 0}},
        {"negative size overlaps nothing", {10, 10, -5, 10}, false, {1920, 1080}, {0, 0, 0, 0}},
        {"saturated size does not overflow", {0, 0, std::numeric_limits<int>::max(), 10}, true, {1920, 1080},
         {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect grown = ScreencropExportCache::Grown(c.rect, c.sentence, c.image);
        // Compared part by part, so a failure tells which of the four numbers is off.
        EXPECT_EQ(grown.x(), c.expected.x());
        EXPECT_EQ(grown.y(), c.expected.y());
        EXPECT_EQ(grown.width(), c.expected.width());
        EXPECT_EQ(grown.height(), c.expected.height());
    }
}

class ScreencropCutOutTest : public ::testing::Test {
protected:
    // Emptying the folder first matters when an earlier run ended before its TearDown, as the
    // tests compare the complete file list.
    void SetUp() override {
        ScreencropExportCache::DeleteAll();
        m_shot = WriteShot(QStringLiteral("shot.png"), QSize(1920, 1080));
    }
    void TearDown() override { ScreencropExportCache::DeleteAll(); }

    QString WriteShot(const QString& name, QSize size) {
        // The gradient repeats every 256 pixels. The tests look at picture sizes and not at
        // colours, so the pattern can change freely.
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
        const QString path = m_dir.filePath(name);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a QString, hence EXPECT.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static QStringList CutOuts() {
        // Sorted by name, so the lists expected below have to be in alphabetical order too.
        return QDir(ScreencropExportCache::FolderPath()).entryList(QDir::Files, QDir::Name);
    }
    // An unreadable file gives an invalid size, which equals none of the expected ones.
    static QSize SizeOf(const QString& path) { return QImageReader(path).size(); }

    // Holds the screenshots and is removed with the fixture. The cut-outs lie elsewhere, in
    // FolderPath().
    QTemporaryDir m_dir;
    QString m_shot;
};

TEST_F(ScreencropCutOutTest, MadeOnceAndOnePerScreenshot) {
    const auto first = ScreencropExportCache::GetOrCreate(m_shot, QStringLiteral("shot.png"),
                                                          QRectF(10.7, 20.2, 300.9, 40.5), false);
    ASSERT_TRUE(first.Success);
    // Fractions are cut off, not rounded: 10.7 becomes 10 and 300.9 becomes 300. The export name
    // leaves out the _q92_c111111 part that the file on disk carries.
    EXPECT_EQ(first.ExportName, QStringLiteral("shot_10-20-300-40.jpg"));
    EXPECT_EQ(CutOuts(), QStringList{QStringLiteral("shot_10-20-300-40_q92_c111111.jpg")});
    EXPECT_EQ(SizeOf(first.Path), QSize(300, 40));

    // Reused without decoding the screenshot again: it could not be decoded now.
    QFile::remove(m_shot);
    const auto again = ScreencropExportCache::GetOrCreate(m_shot, QStringLiteral("shot.png"),
                                                          QRectF(10.7, 20.2, 300.9, 40.5), false);
    EXPECT_TRUE(again.Success);
    EXPECT_EQ(again.Path, first.Path);

    // A changed crop replaces the old cut-out; another screenshot's cut-out stays.
    m_shot = WriteShot(QStringLiteral("shot.png"), QSize(1920, 1080));
    const QString other = WriteShot(QStringLiteral("other.png"), QSize(640, 480));
    ASSERT_TRUE(ScreencropExportCache::GetOrCreate(other, QStringLiteral("other.png"), QRectF(0, 0, 50, 50), false).Success);
    const auto changed =
        ScreencropExportCache::GetOrCreate(m_shot, QStringLiteral("shot.png"), QRectF(100, 500, 200, 30), true);
    ASSERT_TRUE(changed.Success);
    // The name holds the rectangle as it was asked for, 200 by 30, while the stored picture has
    // the grown size of 384 by 480.
    EXPECT_EQ(changed.ExportName, QStringLiteral("shot_100-500-200-30_sentence2.jpg"));
    EXPECT_EQ(SizeOf(changed.Path), QSize(384, 480));
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ(CutOuts(), (QStringList{QStringLiteral("other_0-0-50-50_q92_c111111.jpg"),
                                      QStringLiteral("shot_100-500-200-30_sentence2_q92_c111111.jpg")}));

    // Delete goes by the screenshot's file name, without a folder. A name with no cut-out must
    // leave the others alone.
    ScreencropExportCache::Delete(QStringLiteral("shot.png"));
    ScreencropExportCache::Delete(QStringLiteral("never-exported.png"));
    EXPECT_EQ(CutOuts(), QStringList{QStringLiteral("other_0-0-50-50_q92_c111111.jpg")});
}

TEST_F(ScreencropCutOutTest, WideSentencesAreScaledDownCropsNever) {
    const QString wide = WriteShot(QStringLiteral("wide.png"), QSize(3000, 1200));
    const auto sentence = ScreencropExportCache::GetOrCreate(wide, QStringLiteral("wide.png"),
                                                             QRectF(100, 1100, 2000, 20), true);
    ASSERT_TRUE(sentence.Success);
    // Grown to 2160 × 1200 (the picture's height), stored 1440 wide with the same proportions.
    EXPECT_EQ(SizeOf(sentence.Path), QSize(1440, 1200 * 1440 / 2160));
    const auto crop = ScreencropExportCache::GetOrCreate(wide, QStringLiteral("wide.png"),
                                                         QRectF(0, 0, 2000, 20), false);
    ASSERT_TRUE(crop.Success);
    // Wider than the 1440 a sentence is limited to, yet stored pixel for pixel.
    EXPECT_EQ(SizeOf(crop.Path), QSize(2000, 20));
}

TEST_F(ScreencropCutOutTest, FailuresFallBackToTheWholeScreenshot) {
    // Without a rectangle the result is the screenshot itself under its own name, and no file is
    // added to the cache.
    const auto whole = ScreencropExportCache::GetOrCreate(m_shot, QStringLiteral("shot.png"), std::nullopt, false);
    EXPECT_TRUE(whole.Success);
    EXPECT_EQ(whole.Path, m_shot);
    EXPECT_EQ(whole.ExportName, QStringLiteral("shot.png"));

    QFile broken(m_dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the buffered bytes out, so the decoder finds the bad content and not an empty
    // file.
    broken.close();
    struct Case {
        const char* name;
        QString path;
        QRectF rect;
    };
    const Case cases[] = {
        {"outside the picture", m_shot, QRectF(5000, 10, 20, 20)},
        {"undecodable file", broken.fileName(), QRectF(0, 0, 10, 10)},
        {"missing file", m_dir.filePath(QStringLiteral("gone.png")), QRectF(0, 0, 10, 10)},
        {"not a number", m_shot, QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            ScreencropExportCache::GetOrCreate(c.path, QFileInfo(c.path).fileName(), c.rect, false);
        EXPECT_FALSE(result.Success);
        EXPECT_TRUE(result.Path.isEmpty());
    }
    // Neither the whole screenshot nor any failed attempt may leave a file behind, not even a
    // partial one.
    EXPECT_TRUE(CutOuts().isEmpty());
}

}  // namespace
