/*
 * Compresses an OpenCV image to JPEG bytes in memory with the TurboJPEG C API. Encode checks the
 * image, turns its channel count into a pixel format, and compresses into one buffer allocated for
 * the worst case. The compressor handle and that buffer are held by smart pointers, so a throw at
 * a later step still releases them.
 */
#include "OCR/Capture/ScreenshotJpeg.h"

#include "Platform/Exceptions.h"

#include <turbojpeg.h>

#include <memory>
#include <new>

namespace Lexiwand::OCR::Capture {

namespace {

struct CompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

std::vector<unsigned char> ScreenshotJpeg::Encode(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U || image.dims != 2)
        throw Platform::ArgumentError(QStringLiteral("A JPEG picture needs a non-empty 8-bit image"));
    // Only the one-channel case changes the sampling, because a grey picture has no chroma to
    // store.
    int pixelFormat = 0, sampling = TJSAMP_444;
    switch (image.channels()) {
        case 4: pixelFormat = TJPF_BGRX; break;
        case 3: pixelFormat = TJPF_BGR; break;
        case 1: pixelFormat = TJPF_GRAY, sampling = TJSAMP_GRAY; break;
        default:
            throw Platform::ArgumentError(
                QStringLiteral("A JPEG picture cannot be made of %1 channels").arg(image.channels()));
    }
    std::unique_ptr<void, CompressorDeleter> compressor(tjInitCompress());
    if (!compressor) throw Platform::Exception(QStringLiteral("Cannot start the JPEG encoder: %1").arg(tjGetErrorStr2(nullptr)));
    // Room for the worst case up front: letting the encoder grow its buffer costs more (copies and
    // page faults) than encoding, while untouched pages of a large allocation cost nothing.
    unsigned long size = tjBufSize(image.cols, image.rows, sampling);
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(tjAlloc(int(size)), tjFree);
    unsigned char* jpeg = owned.get();
    if (!jpeg) throw std::bad_alloc();
    // step[0] is passed as the row stride, so an image with padded rows, or a view into a larger
    // one, is read correctly. `size` goes in as the buffer's capacity and comes back as the bytes
    // written.
    const int status = tjCompress2(compressor.get(), image.data, image.cols, int(image.step[0]), image.rows,
                                   pixelFormat, &jpeg, &size, sampling, kQuality, TJFLAG_NOREALLOC);
    if (status != 0)
        throw Platform::Exception(
            QStringLiteral("JPEG encoding of a %1x%2 image failed: %3").arg(image.cols).arg(image.rows).arg(tjGetErrorStr2(compressor.get())));
    return std::vector<unsigned char>(jpeg, jpeg + size);
}

}  // namespace Lexiwand::OCR::Capture
