#pragma once
// Uses a line's ink profile to measure the spaces recognition reported between words, and to find
// wide blank runs inside a recognised word where it should be split. A character's time step c lies
// at x = (c + 0.5) × column width + left edge, in crop pixels.

#include "Glyphrake/InkProfile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Glyphrake {

class WordSpaceSplitter {
public:
    static constexpr int kMaxPositions = 64;

    // The upper median width of the blank runs between neighbouring words; 0 when none was found.
    static float MeasureReportedSpaces(const InkProfile& profile, const std::vector<std::vector<int32_t>>& words,
                                       float columnWidth, float leftEdge);
    // Character indices (ascending) at which a new word starts inside this word, written to
    // `positions`; returns their count. Every piece keeps at least two characters; a word of fewer
    // than 4 characters is never split.
    static int FindSpaces(const InkProfile& profile, const std::vector<int32_t>& columns, float columnWidth,
                          float leftEdge, float reportedSpace, std::array<int, kMaxPositions>& positions);
    // The blank run around the blank column nearest to `centre` within `radius`.
    static std::optional<InkProfile::Run> TryFindRun(const InkProfile& profile, float centre, float radius);
};

}  // namespace Glyphrake
