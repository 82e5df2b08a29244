#pragma once
// Hands a captured image to the user interface: the overlay's frozen-screen background.

#include <QImage>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::Helpers::System {

// A new image of the same size with the rows of an 8-bit blue-green-red-alpha image copied in
// (premultiplied ARGB32, whose bytes are in that order on this machine). Runs on any thread; the
// result may be handed to the UI thread. Throws ArgumentError for any other kind of image.
QImage ToSoftwareBitmap(const cv::Mat& image);

}  // namespace Lexiwand::Helpers::System
