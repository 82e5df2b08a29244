#include "Glyphrake/LayoutGrouper.h"

#include "Glyphrake/Grouper.h"

namespace Glyphrake {

std::vector<int32_t> LayoutGrouper::Group(const cv::Mat& image, cv::Point offset, const std::vector<InputLine>& lines,
                                          std::vector<ParagraphAlignment>& alignments) {
    Grouper grouper(image, offset, lines);
    return grouper.Run(alignments);
}

}  // namespace Glyphrake
