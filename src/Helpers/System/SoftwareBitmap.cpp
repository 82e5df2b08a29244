/*
 * Copies a four-channel OpenCV image into a QImage that owns its pixels.
 */
#include "Helpers/System/SoftwareBitmap.h"

#include "Platform/Exceptions.h"

#include <cstring>

namespace Lexiwand::Helpers::System {

QImage ToSoftwareBitmap(const cv::Mat& image) {
    if (image.type() != CV_8UC4 || image.dims != 2)
        throw Platform::ArgumentError(QStringLiteral("A software bitmap needs an 8-bit image with four channels"));
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 is stored as B, G, R, A only on little-endian machines");
    QImage bitmap(image.cols, image.rows, QImage::Format_ARGB32_Premultiplied);
    // An empty image also gives a null bitmap, which is returned as it is; only a null bitmap for
    // real pixels is an error.
    if (bitmap.isNull() && !image.empty())
        throw Platform::Exception(QStringLiteral("Cannot allocate a %1x%2 bitmap").arg(image.cols).arg(image.rows));
    const size_t rowBytes = size_t(image.cols) * 4;
    // Copied by row because the two images may pad rows differently. The bytes are unchanged, so
    // colours must already be premultiplied by alpha.
    for (int row = 0; row < image.rows; ++row) std::memcpy(bitmap.scanLine(row), image.ptr(row), rowBytes);
    return bitmap;
}

}  // namespace Lexiwand::Helpers::System
