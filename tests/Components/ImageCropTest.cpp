// The cropped image (which part of a file it shows, and which load wins) and the cropper (where
// the selection may go), on real PNG files.

#include "Components/CroppedImage.h"
#include "Components/ImageCropper.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

using Lexiwand::Components::CroppedImage;
using Lexiwand::Components::ImageCropper;
using Lexiwand::Testing::WaitUntil;

namespace {

// Each pixel's colour tells where it came from, so a picture shows which rectangle was cut.
QColor Marker(int x, int y) { return QColor(x * 30, y * 40, 100); }
QString WriteMarkedPng(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixelColor(x, y, Marker(x, y));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// A JPEG whose EXIF orientation says "turn 90° clockwise to show": stored 16×12 with a red left
// half and a blue right half, shown 12×16 with red on top.
QString WriteTurnedJpeg(const QString& path) {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x) image.setPixelColor(x, y, Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 95));
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112) = 6.
    const QByteArray exif = QByteArray("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    QByteArray app1("\xff\xe1", 2);
    app1.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    jpeg.insert(2, app1);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    return path;
}

class ImageCropTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

TEST_F(ImageCropTest, ShowsTheRectangleCutToThePicture) {
    const QString file = WriteMarkedPng(Path("shot.png"), {8, 6});
    struct Case {
        const char* name;
        std::optional<QRectF> rect;
        QRect shown;  // the part of the file expected on screen
    };
    const qreal nan = std::nan("");
    const Case cases[] = {
        {"no rectangle: the whole picture", std::nullopt, {0, 0, 8, 6}},
        {"inside", QRectF(2, 1, 3, 2), {2, 1, 3, 2}},
        {"fractions truncated", QRectF(2.9, 1.7, 3.9, 2.2), {2, 1, 3, 2}},
        {"partly outside is cut", QRectF(6, 4, 10, 10), {6, 4, 2, 2}},
        {"beyond the right edge: the last column", QRectF(20, 0, 5, 6), {7, 0, 1, 6}},
        {"half a pixel wide: one column", QRectF(3, 2, 0.5, 2), {3, 2, 1, 2}},
        {"before the top-left corner", QRectF(-5, -5, 4, 4), {0, 0, 4, 4}},
        {"not a number counts as the lowest", QRectF(nan, 1, 2, nan), {0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CroppedImage::CropTransform(c.rect, {8, 6}), c.shown);
        CroppedImage image;
        QSignalSpy changed(&image, &CroppedImage::ImageChanged);
        image.SetSource(file);
        image.SetSourceRect(c.rect);  // with the path in one go: one decode
        ASSERT_TRUE(WaitUntil([&] { return changed.count() == 1; }));
        EXPECT_EQ(image.LoadCounter(), 1);
        EXPECT_EQ(image.Image().size(), c.shown.size());
        EXPECT_EQ(image.Image().pixelColor(0, 0), Marker(c.shown.x(), c.shown.y()));
        const QPoint last = c.shown.bottomRight();
        EXPECT_EQ(image.Image().pixelColor(c.shown.width() - 1, c.shown.height() - 1), Marker(last.x(), last.y()));
    }
}

TEST_F(ImageCropTest, RectangleIsInTheUprightPicture) {
    const QString file = WriteTurnedJpeg(Path("turned.jpg"));
    struct Case {
        const char* name;
        QRectF rect;
        QSize size;
        bool red;
    };
    for (const Case& c : {Case{"top", {0, 0, 12, 4}, {12, 4}, true}, Case{"bottom", {0, 12, 12, 8}, {12, 4}, false}}) {
        SCOPED_TRACE(c.name);
        CroppedImage image;
        QSignalSpy changed(&image, &CroppedImage::ImageChanged);
        image.SetSource(file);
        image.SetSourceRect(c.rect);
        ASSERT_TRUE(WaitUntil([&] { return changed.count() == 1; }));
        EXPECT_EQ(image.Image().size(), c.size);
        const QColor centre = image.Image().pixelColor(c.size.width() / 2, c.size.height() / 2);
        EXPECT_EQ(centre.red() > centre.blue(), c.red);
    }
    EXPECT_EQ(ImageCropper::ReadImage(file).size(), QSize(12, 16));
}

TEST_F(ImageCropTest, TheNewestLoadWins) {
    // A large first picture still decoding when a small second one is asked for.
    QImage large(3000, 3000, QImage::Format_RGB32);
    large.fill(Qt::red);
    ASSERT_TRUE(large.save(Path("large.png"), "PNG"));
    const QString small = WriteMarkedPng(Path("small.png"), {4, 3});

    CroppedImage image;
    QSignalSpy changed(&image, &CroppedImage::ImageChanged);
    image.SetSource(Path("large.png"));
    ASSERT_TRUE(WaitUntil([&] { return image.LoadCounter() == 1; }));
    image.SetSource(small);
    ASSERT_TRUE(WaitUntil([&] { return image.LoadCounter() == 2; }));
    // Both decodes done and their results handed back.
    QThreadPool::globalInstance()->waitForDone();
    WaitUntil([&] { return false; }, 50);
    EXPECT_EQ(image.Image().size(), QSize(4, 3));
    EXPECT_EQ(changed.count(), 1);

    // A missing file and a file that is no picture leave it in place.
    QFile junk(Path("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    for (const QString& path : {Path("missing.png"), Path("junk.png"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        const qint64 before = image.LoadCounter();
        image.SetSource(path);
        ASSERT_TRUE(WaitUntil([&] { return image.LoadCounter() == before + 1; }));
        QThreadPool::globalInstance()->waitForDone();
        WaitUntil([&] { return false; }, 20);
        EXPECT_EQ(image.Image().size(), QSize(4, 3));
    }
}

TEST_F(ImageCropTest, CropperKeepsTheSelectionInsideAndLargeEnough) {
    ImageCropper cropper;
    cropper.SetMinCroppedPixelLength(24);
    cropper.SetImage(QImage(200, 100, QImage::Format_RGB32));
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(0, 0, 200, 100));  // a new picture is selected whole

    struct Case {
        const char* name;
        QRectF asked, expected;
    };
    const Case cases[] = {
        {"inside", {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"too small near the corner grows inward", {190, 90, 5, 5}, {176, 76, 24, 24}},
        {"too large", {-10, -10, 500, 500}, {0, 0, 200, 100}},
        {"hanging over an edge moves back", {180, 10, 50, 30}, {150, 10, 50, 30}},
        {"not a number", {std::nan(""), 10, 30, 30}, {0, 10, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cropper.SetCroppedRegion(c.asked);
        EXPECT_EQ(cropper.CroppedRegion(), c.expected);
    }

    // A picture smaller than the minimum is the minimum.
    cropper.SetImage(QImage(10, 30, QImage::Format_RGB32));
    cropper.SetCroppedRegion({2, 2, 1, 1});
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(0, 2, 10, 24));

    EXPECT_TRUE(ImageCropper::ReadImage(Path("missing.png")).isNull());
    cropper.SetImage(QImage());
    EXPECT_EQ(cropper.Image().size(), QSize(10, 30));
}

TEST_F(ImageCropTest, CropperFollowsTheMouseAndKeys) {
    ImageCropper cropper;
    cropper.SetMinCroppedPixelLength(24);
    cropper.resize(420, 220);  // the 200×100 picture is drawn twice as large
    cropper.SetImage(QImage(200, 100, QImage::Format_RGB32));
    cropper.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cropper));
    const auto drag = [&](QPointF from, QPointF to) {
        QTest::mousePress(&cropper, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(&cropper, to.toPoint());
        QTest::mouseRelease(&cropper, Qt::LeftButton, {}, to.toPoint());
    };

    // The bottom-right corner dragged past the top-left one stops at the minimum.
    drag(cropper.SelectionArea().bottomRight(), cropper.SelectionArea().topLeft() - QPointF(50, 50));
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(0, 0, 24, 24));
    // The right edge alone, by 20 screen pixels = 10 picture pixels.
    const QRectF sel = cropper.SelectionArea();
    drag(QPointF(sel.right(), sel.center().y()), QPointF(sel.right() + 20, sel.center().y()));
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(0, 0, 34, 24));
    // Moved from inside, far beyond the bottom-right: stops at the picture's corner, same size.
    drag(cropper.SelectionArea().center(), cropper.SelectionArea().center() + QPointF(1000, 1000));
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(166, 76, 34, 24));

    QTest::keyClick(&cropper, Qt::Key_Left);
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(165, 76, 34, 24));
    QTest::keyClick(&cropper, Qt::Key_Down);  // already at the bottom
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(165, 76, 34, 24));
    QTest::keyClick(&cropper, Qt::Key_Up, Qt::ShiftModifier);  // Shift moves the bottom edge
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(165, 76, 34, 24));  // 24 is the minimum height
    QTest::keyClick(&cropper, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(cropper.CroppedRegion(), QRectF(165, 76, 33, 24));
}

}  // namespace
