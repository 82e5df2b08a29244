#include "Lookups/Logic/CardFactory.h"

#include "Helpers/Numeric.h"
#include "OCR/Capture/ScreenshotJpeg.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <mutex>

namespace Lexiwand::Lookups::Logic {

namespace {

bool InRange(char16_t unit, char16_t first, char16_t last) { return unit >= first && unit <= last; }

// The copy a picture is drawn on. Fresh memory is slow to touch on first use (several ms a MB), so
// one frame-sized buffer is kept for the next picture; a picture made while another holds it gets
// its own.
struct ScratchFrame {
    std::mutex lock;
    cv::Mat image;
};

ScratchFrame& Scratch() {
    static ScratchFrame scratch;
    return scratch;
}

}  // namespace

bool CardFactory::IsInOwnScript(const QString& word, const QString& language) {
    const auto any = [&](auto inScript) {
        return std::any_of(word.begin(), word.end(), [&](QChar c) { return inScript(char16_t(c.unicode())); });
    };
    if (language == u"ja")
        return any([](char16_t u) { return InRange(u, 0x3040, 0x30FF) || InRange(u, 0x4E00, 0x9FFF); });
    if (language == u"zh") return any([](char16_t u) { return InRange(u, 0x4E00, 0x9FFF); });
    if (language == u"ko") return any([](char16_t u) { return InRange(u, 0xAC00, 0xD7A3); });
    return false;
}

QString CardFactory::LanguageTagFor(const Models::LexinookData* vendor, const OCR::Models::WordAnalysis* analysis) {
    if (vendor && !vendor->LexinookResponse.LanguageTag.isEmpty()) return vendor->LexinookResponse.LanguageTag;
    if (analysis && IsInOwnScript(analysis->Surface, analysis->Language)) return analysis->Language;
    return QStringLiteral("und");
}

cv::Rect CardFactory::HighlightRect(const cv::Rect2f& viewBox, double scale) {
    const auto toInt = [scale](float value) { return Helpers::SaturatingCast<int>(double(value) * scale); };
    return {toInt(viewBox.x), toInt(viewBox.y), toInt(viewBox.width), toInt(viewBox.height)};
}

void CardFactory::DrawRoundedRectangle(cv::Mat& image, const cv::Rect& rect, const cv::Scalar& colour) {
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const int r = std::max(1, std::min(int(h * 0.25), std::min(w, h) / 2));
    if (w < 2 * r || h < 2 * r) {
        // A 1-pixel side has no room for corners (the bands below would get a negative size).
        cv::rectangle(image, rect, colour, cv::FILLED, cv::LINE_8);
        return;
    }
    cv::rectangle(image, cv::Rect(x, y + r, w, h - 2 * r), colour, cv::FILLED, cv::LINE_8);
    cv::rectangle(image, cv::Rect(x + r, y, w - 2 * r, h), colour, cv::FILLED, cv::LINE_8);
    for (const cv::Point centre : {cv::Point(x + r, y + r), cv::Point(x + w - r, y + r), cv::Point(x + r, y + h - r),
                                   cv::Point(x + w - r, y + h - r)})
        cv::circle(image, centre, r, colour, cv::FILLED, cv::LINE_AA);
}

void CardFactory::DrawHighlight(cv::Mat& image, const cv::Rect& rect) {
    // Computed in 64 bits: a saturated width plus x must not wrap around.
    const int64_t left = std::max<int64_t>(rect.x, 0), top = std::max<int64_t>(rect.y, 0);
    const int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.width, image.cols);
    const int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.height, image.rows);
    if (right - left <= 0 || bottom - top <= 0) return;
    const cv::Rect clipped(int(left), int(top), int(right - left), int(bottom - top));

    cv::Mat region = image(clipped);
    const cv::Scalar mean = cv::mean(region);
    const double luminance = 0.114 * mean[0] + 0.587 * mean[1] + 0.299 * mean[2];
    const cv::Rect whole(0, 0, clipped.width, clipped.height);
    if (luminance < 128) {
        cv::Mat overlay(region.size(), region.type(), cv::Scalar(0, 0, 0, 0));
        DrawRoundedRectangle(overlay, whole, cv::Scalar(0, 100, 100, 0));
        cv::add(region, overlay, region);
    } else {
        cv::Mat overlay(region.size(), region.type(), cv::Scalar(255, 255, 255, 255));
        DrawRoundedRectangle(overlay, whole, cv::Scalar(0, 255, 255, 255));
        cv::multiply(region, overlay, region, 1.0 / 255);
    }
}

QString CardFactory::WriteHighlightedScreenshot(const cv::Mat& frame, const cv::Rect& highlight, const QString& folder) {
    std::vector<unsigned char> jpeg;
    {
        ScratchFrame& scratch = Scratch();
        std::unique_lock lock(scratch.lock, std::try_to_lock);
        cv::Mat own;
        cv::Mat& copy = lock.owns_lock() ? scratch.image : own;
        frame.copyTo(copy);
        DrawHighlight(copy, highlight);
        jpeg = OCR::Capture::ScreenshotJpeg::Encode(copy);
    }
    const QString name = QStringLiteral("temp_") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
    const QString path = QDir(folder).filePath(name);
    const QString part = path + QStringLiteral(".part");
    try {
        QDir().mkpath(folder);
        // A temporary picture: the rename guards against a half-written file, no sync needed.
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) != qint64(jpeg.size()) ||
            !file.flush())
            throw Platform::IoError(QStringLiteral("Cannot write %1: %2").arg(part, file.errorString()));
        file.close();
        Platform::FileSystem::Default().Replace(part, path);
    } catch (...) {
        try {
            Platform::FileSystem::Default().Remove(part);
        } catch (...) {
        }
        throw;
    }
    return name;
}

}  // namespace Lexiwand::Lookups::Logic
