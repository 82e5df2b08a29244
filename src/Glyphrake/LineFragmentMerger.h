#pragma once
// Joins fragments of one visual line (the detector sometimes splits a line into several boxes):
// side by side in the same band, of similar thickness, with a small gap and no case clash.

#include "Glyphrake/OcrLine.h"

#include <opencv2/core/types.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Glyphrake {

class LineFragmentMerger {
public:
    // The lines with fragments merged, in the order of each group's first fragment; `lines` comes
    // back unchanged when nothing merged.
    static std::vector<OcrLine> MergeLines(std::vector<OcrLine> lines);
    // Groups of fragment indices; each group sorted along its line. `texts` may be empty (then case
    // is not checked).
    static std::vector<std::vector<int>> FindGroups(const std::vector<cv::RotatedRect>& rects,
                                                    const std::vector<std::u16string>& texts);

    // One text is all capitals while the other starts with a lower-case letter.
    static bool CaseMismatch(std::u16string_view a, std::u16string_view b);
    static bool IsAllUpper(std::u16string_view text);
    static bool StartsLower(std::u16string_view text);
    static bool IsCjk(char16_t c);
};

}  // namespace Glyphrake
