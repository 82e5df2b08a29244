/*
 * Cuts a rectangle out of a screenshot, stores it as JPEG and hands the same file to later exports
 * that ask for the same rectangle. GetOrCreate builds a file name from the truncated rectangle and
 * the encoder settings, clears the screenshot's other cut-outs and, on a miss, decodes the image,
 * cuts what Grown answers and encodes it. The file name is the whole cache key, so a change to how
 * cut-outs are made must also change the name, or old files keep being served.
 */
#include "Core/SavedWords/Models/ScreencropExportCache.h"

#include "Helpers/Numeric.h"
#include "Helpers/PackageHelper.h"
#include "OCR/Capture/ScreenshotJpeg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
// The largest width a sentence cut-out is stored at.
constexpr int kSentenceMaxWidth = 1440;

int Truncated(double value) { return Helpers::SaturatingToInt32(value); }

QString BaseNameOf(const QString& fileName) { return QFileInfo(fileName).completeBaseName(); }

// Every cut-out of the screenshot `baseName` in the cache folder.
QStringList CutOutsOf(const QDir& folder, const QString& baseName) {
    QStringList paths;
    // The underscore ends the base name, so "shot1" does not pick up the files of "shot10".
    const QString prefix = baseName + u'_';
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(prefix) && name.endsWith(QStringLiteral(".jpg"))) paths << folder.filePath(name);
    }
    return paths;
}

// The picture as 8-bit blue, green, red rows.
cv::Mat DecodeColour(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImage image = QImage::fromData(file.readAll());
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_BGR888);
    // The view borrows the QImage's memory, which is freed on return, hence the clone. The row
    // length is passed because QImage pads rows to four bytes: 5 pixels take 15 bytes but occupy
    // 16.
    cv::Mat view(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                 size_t(image.bytesPerLine()));
    return view.clone();
}

ScreencropExportCache::Result Failed() { return {}; }

// The overlap of a rectangle with the image (0, 0, width, height), or an empty rectangle. Sizes are
// taken as given, not normalised, so a rectangle of negative size overlaps nothing. 64-bit so the
// widened rectangle of a saturated input cannot overflow.
QRect IntersectImage(int64_t x, int64_t y, int64_t w, int64_t h, QSize image) {
    // With an image width of 100, x = -10 and w = 50 give 0 to 40, and x = 120 gives an empty
    // rectangle. One that just touches the edge (x = 100) comes out with width 0, which
    // GetOrCreate rejects.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(x + w, image.width());
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(y + h, image.height());
    if (right < left || bottom < top) return QRect(0, 0, 0, 0);
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}
}  // namespace

QString ScreencropExportCache::FolderPath() {
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/anki_crops");
}

ScreencropExportCache::Result ScreencropExportCache::GetOrCreate(const QString& screenshotPath,
                                                                 const QString& screenshotFileName,
                                                                 const std::optional<QRectF>& rect, bool sentence) {
    if (!rect) return {true, screenshotPath, screenshotFileName};
    try {
        const QString baseName = BaseNameOf(screenshotFileName);
        QDir folder(FolderPath());
        if (!folder.exists() && !QDir().mkpath(folder.path())) return Failed();
        const QRect whole(Truncated(rect->x()), Truncated(rect->y()), Truncated(rect->width()),
                          Truncated(rect->height()));
        // For "shot.jpg" and (10.9, 20, 300, 80) the key is "10-20-300-80", so rectangles that
        // differ only in fractions share a file.
        QString key = QStringLiteral("%1-%2-%3-%4").arg(whole.x()).arg(whole.y()).arg(whole.width()).arg(whole.height());
        if (sentence) key += QStringLiteral("_sentence2");
        const QString cachePath = folder.filePath(baseName + u'_' + key + QStringLiteral("_q%1_c%2.jpg")
                                                                          .arg(OCR::Capture::ScreenshotJpeg::kQuality)
                                                                          .arg(0x111111, 0, 16));
        const QString exportName = baseName + u'_' + key + QStringLiteral(".jpg");

        // Runs on a hit too. A plain crop and a sentence cut-out of one screenshot displace each
        // other, so a path returned earlier may be gone after a call with another rectangle.
        for (const QString& other : CutOutsOf(folder, baseName)) {
            if (other.compare(cachePath, Qt::CaseInsensitive) != 0) TryDelete(other);
        }
        if (QFileInfo::exists(cachePath)) return {true, cachePath, exportName};

        const cv::Mat image = DecodeColour(screenshotPath);
        if (image.empty()) return Failed();
        const QRect cut = Grown(whole, sentence, QSize(image.cols, image.rows));
        if (cut.width() < 1 || cut.height() < 1) return Failed();
        // Shares the pixels of the full image. OpenCV throws for a region outside it, so the
        // clipping in Grown is needed; the clone before encoding packs the rows together.
        cv::Mat picture = image(cv::Rect(cut.x(), cut.y(), cut.width(), cut.height()));
        if (sentence && picture.cols > kSentenceMaxWidth) {
            cv::Mat scaled;
            // 2880 by 1800 becomes 1440 by 900. A very flat picture, such as 3000 by 2, would get
            // height 0, which cv::resize rejects, hence the minimum of 1.
            const int height = int(int64_t(picture.rows) * kSentenceMaxWidth / picture.cols);
            cv::resize(picture, scaled, cv::Size(kSentenceMaxWidth, std::max(height, 1)), 0, 0, cv::INTER_AREA);
            picture = scaled;
        }
        const std::vector<unsigned char> jpeg = OCR::Capture::ScreenshotJpeg::Encode(picture.clone());
        // QSaveFile puts the file in place only on commit. The hit test above looks at nothing but
        // existence, so a half-written file must not appear under this name.
        QSaveFile file(cachePath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) != qint64(jpeg.size()) ||
            !file.commit())
            return Failed();
        return {true, cachePath, exportName};
    } catch (...) {
        return Failed();
    }
}

QRect ScreencropExportCache::Grown(QRect rect, bool sentence, QSize imageSize) {
    if (!sentence) return IntersectImage(rect.x(), rect.y(), rect.width(), rect.height(), imageSize);
    const int64_t W = imageSize.width();
    const int64_t H = imageSize.height();
    int64_t x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();

    // The margin is 2.5% of the image height, capped by the rectangle's shorter side, and then at
    // least 4% of its width. The second rule wins: 1000 by 10 in a 1080-high image gives 27, then
    // 10, then 40.
    int64_t margin = std::min<int64_t>(Truncated(H * 0.025), std::min(w, h));
    margin = std::max<int64_t>(margin, Truncated(w * 0.04));
    w += 2 * margin;
    h += 2 * margin;
    y -= margin;

    // For (600, 500, 200, 30) in a 1920 by 1080 image the margin is 27, giving 254 by 84 at y =
    // 473. The minimum width is 384, so x drops by 27 + 65 to 508 and the sentence stays centred.
    const int64_t minimumWidth = Truncated(W * 0.2);
    if (w < minimumWidth) {
        x -= margin + (minimumWidth - w) / 2;
        w = minimumWidth;
    } else {
        x -= margin;
    }
    // Taken from the widened width: 384 asks for 480. The missing 396 move y up by 264, from 473
    // to 209.
    const int64_t minimumHeight = w * 5 / 4;
    if (h < minimumHeight) {
        // Two thirds of the added height go above the sentence, one third below.
        y -= Truncated(double(minimumHeight - h) * 0.6666666666666666);
        h = minimumHeight;
    }
    // Slides the rectangle back inside instead of shrinking it: x = 1800 with width 384 becomes
    // 1536 in a 1920-wide image. One larger than the image starts at 0 and is then clipped.
    x = x < 0 ? 0 : std::min(x, std::max<int64_t>(W - w, 0));
    y = y < 0 ? 0 : std::min(y, std::max<int64_t>(H - h, 0));
    return IntersectImage(x, y, w, h, imageSize);
}

void ScreencropExportCache::Delete(const QString& screenshotFileName) {
    const QDir folder(FolderPath());
    if (!folder.exists()) return;
    for (const QString& path : CutOutsOf(folder, BaseNameOf(screenshotFileName))) TryDelete(path);
}

void ScreencropExportCache::DeleteAll() {
    QDir folder(FolderPath());
    if (folder.exists()) folder.removeRecursively();
}

// A file that cannot be removed just stays; GetOrCreate looks for one exact name and does not
// mistake it for the wanted cut-out.
void ScreencropExportCache::TryDelete(const QString& path) { QFile::remove(path); }

}  // namespace Lexiwand::Core::SavedWords::Models
