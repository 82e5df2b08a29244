/*
 * Offers three independent, stateless checks on an image: a hash of its content, whether it is
 * dark, and whether it is more than a blank frame. None of them changes the image. The hash and
 * the main blank check fetch each row by its own pointer, so padding between rows is not read.
 */
#include "OCR/Capture/MatExtensions.h"

#include <opencv2/core.hpp>

#include <bit>
#include <cstring>

namespace Lexiwand::OCR::Capture {

namespace {

// The 64-bit FNV constants. The hash applies the xor-then-multiply step to 8-byte words too, so
// its results differ from plain FNV-1a.
constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325ULL;
constexpr uint64_t kPrime = 0x100000001B3ULL;

// memcpy allows p to be unaligned, which a cast to uint64_t* would not.
inline uint64_t ReadLittleEndian64(const uint8_t* p) {
    static_assert(std::endian::native == std::endian::little, "the hash reads words as little-endian");
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

uint64_t MatExtensions::ContentHash(const cv::Mat& image) {
    if (image.empty() || !image.data) return kOffsetBasis;
    uint64_t lane0 = kOffsetBasis;
    // Seeding with the shape lets images with the same bytes but different dimensions hash
    // differently.
    uint64_t lane1 = uint64_t(int64_t(image.rows));
    uint64_t lane2 = uint64_t(int64_t(image.cols));
    uint64_t lane3 = uint64_t(int64_t(image.elemSize()));
    const size_t rowLength = size_t(image.cols) * image.elemSize();
    for (int r = 0; r < image.rows; ++r) {
        const uint8_t* row = image.ptr<uint8_t>(r);
        size_t j = 0;
        // Each 32-byte block feeds four lanes. A row of 10 four-byte pixels has 40 bytes: one
        // block, then 8 single bytes into lane0.
        for (; j + 32 <= rowLength; j += 32) {
            lane0 = (lane0 ^ ReadLittleEndian64(row + j)) * kPrime;
            lane1 = (lane1 ^ ReadLittleEndian64(row + j + 8)) * kPrime;
            lane2 = (lane2 ^ ReadLittleEndian64(row + j + 16)) * kPrime;
            lane3 = (lane3 ^ ReadLittleEndian64(row + j + 24)) * kPrime;
        }
        for (; j < rowLength; ++j) lane0 = (lane0 ^ row[j]) * kPrime;
    }
    // The different rotations keep lanes with equal values from cancelling out in the xor.
    return lane0 ^ std::rotl(lane1, 16) ^ std::rotl(lane2, 32) ^ std::rotl(lane3, 48);
}

// Averages channel 0 alone; a mean of exactly 150 is not dark.
bool MatExtensions::IsDark(const cv::Mat& image) { return cv::mean(image)[0] < 150.0; }

bool MatExtensions::HasContent(const cv::Mat& image) {
    // Anything but one flat black or one flat white frame (colour channels only). A real screen
    // shows both a pixel that is not black and one that is not white within its first rows, so
    // the scan stops there; only a blank frame is read to its end.
    if (image.empty()) return false;
    if (image.type() != CV_8UC4 && image.type() != CV_8UC3) {
        const cv::Scalar sums = cv::sum(image);
        const double full = double(image.rows) * double(image.cols) * 255.0;
        return !(sums[0] == 0 && sums[1] == 0 && sums[2] == 0) && !(sums[0] == full && sums[1] == full && sums[2] == full);
    }
    const int channels = image.channels();
    bool notBlack = false, notWhite = false;
    for (int y = 0; y < image.rows; ++y) {
        const uint8_t* p = image.ptr<uint8_t>(y);
        if (channels == 4) {
            uint32_t any = 0, all = 0xFFFFFFFFu;
            for (int x = 0; x < image.cols; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, p + 4 * x, sizeof pixel);
                any |= pixel;
                all &= pixel;
            }
            // The mask drops alpha, the top byte. A pixel with only red 5 and alpha 255 reads as
            // 0xFF050000 and leaves 0x00050000, which is neither black nor white and sets both
            // flags.
            notBlack |= (any & 0x00FFFFFFu) != 0;
            notWhite |= (all & 0x00FFFFFFu) != 0x00FFFFFFu;
        } else {
            for (int x = 0; x < image.cols * 3; ++x) {
                notBlack |= p[x] != 0;
                notWhite |= p[x] != 255;
            }
        }
        // The flags carry over between rows, so a black row followed by a white one counts as
        // content.
        if (notBlack && notWhite) return true;
    }
    return false;
}

}  // namespace Lexiwand::OCR::Capture
