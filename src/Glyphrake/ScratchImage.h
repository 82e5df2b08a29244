#pragma once
// Grow-only storage for a working image whose size changes from call to call (the padded screen,
// the detection input, the grouper's scaled copy). Freshly allocated memory is slow to touch the
// first time (several milliseconds per megabyte here), so the engine keeps these between calls.
// Not thread-safe; one owner.

#include <opencv2/core/mat.hpp>

namespace Glyphrake {

class ScratchImage {
public:
    // An 8-bit image of `size` with `channels` channels over the storage (contents undefined). It
    // shares the storage's reference count, so it stays valid even after a later Get grows it.
    cv::Mat Get(cv::Size size, int channels);

private:
    cv::Mat m_store;  // one row of bytes
};

}  // namespace Glyphrake
