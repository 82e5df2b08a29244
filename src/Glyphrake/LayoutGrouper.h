#pragma once
// Groups recognised lines into paragraphs. Runs on the caller's thread (per-line pixel measures
// run in parallel); calls on different images may run at the same time.

#include "Glyphrake/InputLine.h"
#include "Glyphrake/ParagraphAlignment.h"
#include "Glyphrake/ScratchImage.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

namespace Glyphrake {

class LayoutGrouper {
public:
    // Working images kept by a caller that groups often (the engine); one call at a time may use them.
    struct Buffers {
        ScratchImage Small, Grey;
    };

    // One paragraph id per line, in input order, numbered from 0 in the order of each paragraph's
    // first line; `alignments` gets one entry per id. `image` is the 3-channel picture the lines were
    // read from (its ink and frames refine the grouping; empty or grey images are allowed), `offset`
    // is added to every box to bring it into the image's coordinates.
    static std::vector<int32_t> Group(const cv::Mat& image, cv::Point offset, const std::vector<InputLine>& lines,
                                      std::vector<ParagraphAlignment>& alignments, Buffers* buffers = nullptr);
};

}  // namespace Glyphrake
