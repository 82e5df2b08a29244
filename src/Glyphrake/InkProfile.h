#pragma once
// How many pixels of each column of a line crop differ from the background. Blank runs (columns
// without ink) are where words end. Positions are crop columns.

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace Glyphrake {

class InkProfile {
public:
    // A blank run [Start, End), End exclusive.
    struct Run {
        int Start = 0;
        int End = 0;
        bool operator==(const Run&) const = default;
    };

    // Nothing for crops of 7 columns or fewer, 5 rows or fewer, other than 1 or 3 channels, or with
    // too little contrast to tell ink from background.
    static std::optional<InkProfile> Build(const cv::Mat& crop);

    // Ink pixels per column, stopping at 255.
    const std::vector<uint8_t>& InkCounts() const { return m_inkCounts; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // First column with ink (Width() when none), last column with ink.
    int FirstInk() const { return m_firstInk; }
    int LastInk() const { return m_lastInk; }
    // Ink in more than one column.
    bool HasInk() const { return m_firstInk < m_width && m_firstInk != m_lastInk; }

    // The best blank run near `centre` (within `radius`, wider and closer is better), not reaching
    // left of `leftBound`.
    std::optional<Run> TryFindGap(float centre, float radius, int leftBound) const;
    // The blank run around column x (x itself is not tested).
    Run BlankRunAt(int x) const;

    // A profile over given counts, for callers that measured the columns themselves.
    InkProfile(std::vector<uint8_t> inkCounts, int height);

private:
    std::vector<uint8_t> m_inkCounts;
    int m_width = 0;
    int m_height = 0;
    int m_firstInk = 0;
    int m_lastInk = 0;
};

}  // namespace Glyphrake
