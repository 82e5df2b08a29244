/*
 * Carves each image from the front of one byte row, so successive images overlap until the row
 * grows.
 */
#include "Glyphrake/ScratchImage.h"

namespace Glyphrake {

cv::Mat ScratchImage::Get(cv::Size size, int channels) {
    const int bytes = size.width * size.height * channels;
    if (bytes <= 0) return cv::Mat(size, CV_8UC(channels));
    if (m_store.cols < bytes) m_store.create(1, bytes, CV_8U);
    return m_store.colRange(0, bytes).reshape(channels, size.height);
}

}  // namespace Glyphrake
