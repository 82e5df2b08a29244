#pragma once
// Uses a line's ink profile to measure the spaces recognition reported between words, and to find
// blank runs inside a recognised word where it should be split. A character's time step c lies at
// x = (c + 0.5) × column width + left edge, in crop pixels.
//
// Two thresholds decide a split. The fixed one (FindSpaces with a reported space width) only takes
// runs much wider than the letters' own gaps and the crop's height allow, and often misses real
// word gaps in 12–44 px Latin text. The line's own one (SpaceModel::WordGap) comes from the gaps of
// the whole line: when they fall clearly into narrow letter gaps and wide word gaps, a gap of the
// wide kind splits too. A split the fixed threshold makes is always made.

#include "Glyphrake/InkProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Glyphrake {

class WordSpaceSplitter {
public:
    // What the whole line tells about its spaces.
    struct SpaceModel {
        float ReportedSpace = 0;  // upper median width of the reported spaces; 0 when none was measured
        float WordGap = 0;        // the line's own word-gap threshold; 0 when its gaps do not show one
        float TypicalWordGap = 0; // the median of the gaps at or above WordGap
        float CommonGap = 0;      // the width a third of the gaps under WordGap reach
        std::vector<int> SpaceRunStarts;  // where the reported spaces' blank runs start
    };

    // The upper median width of the blank runs between neighbouring words; 0 when none was found.
    static float MeasureReportedSpaces(const InkProfile& profile, const std::vector<std::vector<int32_t>>& words,
                                       float columnWidth, float leftEdge);
    // Those blank runs, one per neighbouring pair that has one.
    static std::vector<InkProfile::Run> ReportedSpaceRuns(const InkProfile& profile,
                                                          const std::vector<std::vector<int32_t>>& words,
                                                          float columnWidth, float leftEdge);
    // Both measures for the words of one line.
    static SpaceModel MeasureLine(const InkProfile& profile, const std::vector<std::vector<int32_t>>& words,
                                  float columnWidth, float leftEdge);
    // The blank-run width at each of the places between neighbouring characters (0 where none is
    // near); a run claimed by two places stays with the nearer one. With `line`, the crop's margins
    // (before the first, after the last ink column) and the reported spaces' runs do not count:
    // a place next to a word's end may reach the space beyond it.
    static std::vector<float> MeasureGaps(const InkProfile& profile, const std::vector<int32_t>& columns,
                                          float columnWidth, float leftEdge, const SpaceModel* line = nullptr);
    // WordGap and TypicalWordGap: a threshold between the narrow (letter) and the wide (word) kind
    // of gap, both 0 when the line does not show the two kinds clearly apart. `gaps`: the gaps
    // inside words; `spaces`: the reported spaces; `pitch`: the mean distance between characters
    // inside words. The kinds are split (Otsu) among the gaps at or above the median; the wide kind
    // must be 1.25 times the widest narrow gap, else the largest step of at least 1.3 times between
    // neighbouring widths splits them (word gaps narrowed by reaching letters fill the space between
    // the kinds). The wide kind must hold more than one gap unless it stands out 2.5 times, and at
    // most half of the places inside words. The threshold is at least 2 pixels, 0.35 × `pitch` and
    // 0.85 × the lower quartile of the reported spaces.
    static SpaceModel MeasureWordGaps(const std::vector<float>& gaps, const std::vector<float>& spaces, float pitch);

    // Character indices (ascending) at which a new word starts inside this word; returns their
    // count. With the fixed threshold alone every piece keeps at least two characters and a word of
    // fewer than 4 characters is never split.
    static int FindSpaces(const InkProfile& profile, const std::vector<int32_t>& columns, float columnWidth,
                          float leftEdge, float reportedSpace, std::vector<int>& positions);
    // The same with the line's word gap as well. Next to a letter whose ink reaches over the blank
    // beside it (f, t, y, A, …) a gap wider than CommonGap counts as if it were 1/0.7 times as wide.
    // A split that only the line's gap finds never falls between two digits, and leaves a piece of
    // one character only when it is a letter or a digit; a capital also needs gaps of at least
    // 0.85 × the typical word gap on both sides (a clipped stroke cuts "T" from "he").
    // `chars` are the word's characters, one per column.
    static int FindSpaces(const InkProfile& profile, const std::vector<int32_t>& columns,
                          const std::vector<std::u16string>& chars, float columnWidth, float leftEdge,
                          const SpaceModel& model, std::vector<int>& positions);
    // The blank run around the blank column nearest to `centre` within `radius`.
    static std::optional<InkProfile::Run> TryFindRun(const InkProfile& profile, float centre, float radius);
};

}  // namespace Glyphrake
