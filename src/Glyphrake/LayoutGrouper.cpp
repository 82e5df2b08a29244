/*
 * Builds a new Grouper for each call and returns the paragraph ids from its run; the optional
 * buffers are passed on unchanged, null included.
 */
#include "Glyphrake/LayoutGrouper.h"

#include "Glyphrake/Grouper.h"

namespace Glyphrake {

std::vector<int32_t> LayoutGrouper::Group(const cv::Mat& image, cv::Point offset, const std::vector<InputLine>& lines,
                                          std::vector<ParagraphAlignment>& alignments, Buffers* buffers) {
    Grouper grouper(image, offset, lines, buffers);
    return grouper.Run(alignments);
}

}  // namespace Glyphrake
