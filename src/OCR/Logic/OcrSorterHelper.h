#pragma once
// Reading order of a paragraph's lines: rows top to bottom, each left to right (right to left when
// the paragraph is mostly right-to-left letters); a mostly vertical paragraph reads in columns from
// right to left, each top to bottom. Coordinates are taken after undoing the paragraph's median
// tilt. Pure functions; safe on any thread.

#include "OCR/Models/OcrLine.h"

#include <functional>
#include <vector>

namespace Lexiwand::OCR::Logic {

class OcrSorterHelper {
public:
    // Reorders `lines` in place; fewer than two lines stay as they are.
    static void SortParagraphLines(std::vector<Models::OcrLine>& lines);

    // The upper middle of the lines' rotated-rectangle angles, in degrees.
    static float GetMedianAngle(const std::vector<Models::OcrLine>& lines);
    // More right-to-left units than other letters in the words' texts.
    static bool IsRtlParagraph(const std::vector<Models::OcrLine>& lines);
    // Hebrew to Arabic Extended-A, and the Hebrew and Arabic presentation forms.
    static bool IsRtlCharacter(QChar unit);
    // Height above 1.2 × width.
    static bool IsLineVertical(const Models::OcrLine& line);

    struct SortableItem {
        const Models::OcrLine* Line = nullptr;
        double RotatedX = 0;
        double RotatedY = 0;
        double Thickness = 0;
    };
    // Cuts the items (in primary order) into groups where each item passes `sameGroup` with the one
    // before it, and sorts each group by `before`.
    static void GroupAndSort(std::vector<SortableItem>& items,
                             const std::function<bool(const SortableItem&, const SortableItem&)>& sameGroup,
                             const std::function<bool(const SortableItem&, const SortableItem&)>& before);
};

}  // namespace Lexiwand::OCR::Logic
