#pragma once
// The state of one paragraph-grouping run (LayoutGrouper::Group): the working lines with their text
// features and pixel measures, the blocks (runs of lines that look like one column of text), the
// pair scores and the union-find over them. Lives for one call; shares nothing between calls.
// Geometry is kept in a reading frame: every line runs along Start..End and lines follow each other
// along Top..Bottom (vertical columns read right to left have growing Top).

#include "Glyphrake/InputLine.h"
#include "Glyphrake/LayoutGrouper.h"
#include "Glyphrake/ParagraphAlignment.h"
#include "Glyphrake/TextFeatures.h"

#include <opencv2/core/mat.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Glyphrake {

class Grouper {
public:
    enum class BlockKind { Prose = 0, List = 1, Centred = 2, Filling = 3, Undetermined = 4 };
    enum class FitResult { Fits = 0, DoesNotFit = 1, ReachesEdge = 2 };

    struct Ln : TextFeatures {
        std::u16string Text;
        std::vector<float> WordStarts, WordEnds;  // spans along the line, by start
        float Start = 0, End = 0, Top = 0, Bottom = 0;
        int BlockIndex = -1;
        float InkThickness = 0;
        int SurfaceId = -1;
        bool Vertical = false;
        bool HasInkColour = false;
        cv::Vec3f InkColour;  // mean blue, green, red of the ink
        bool OnSmallSurface = false;
        bool InsideSurface = false;
        cv::Rect SurfaceRect;

        float Thickness() const { return Bottom - Top; }
        float Centre() const { return (Top + Bottom) / 2; }
        float Length() const { return End - Start; }
    };

    struct Block {
        std::vector<int> Lines;  // by centre
        BlockKind Kind = BlockKind::Undetermined;
        float Pitch = 0;
        float Thickness = 0;
        float WordGap = 0;
        float RightEdge = 0;
        float SecondRightEdge = 0;
        float BreakRatio = 0;
        float ContinuationStart = std::numeric_limits<float>::quiet_NaN();
        bool ListStarts = false;
        bool FillsSurface = false;
        bool Bulleted = false;
    };

    // `image` (3-channel BGR, may be empty), `lines` and `buffers` (null: images of its own) must
    // outlive the grouper. `offset` is added to every box to bring it into the image's coordinates.
    Grouper(const cv::Mat& image, cv::Point offset, const std::vector<InputLine>& lines,
            LayoutGrouper::Buffers* buffers = nullptr);

    // One paragraph id per line (numbered by first line), one alignment per id.
    std::vector<int32_t> Run(std::vector<ParagraphAlignment>& alignments);

    // Stages, in the order Run calls them.
    void BuildLines();
    void PixelPass();
    void BuildBlocks();
    void AnalyzeBlocks();

    // For each line by centre, at most one edge to the nearest line below it.
    std::vector<std::pair<int, int>> CandidateEdges() const;
    // Penalty of joining a (above) and b; joined below 1.
    float Score(int a, int b) const;
    FitResult Fit(const Block& block, int a, int b) const;
    float SizeRatio(int a, int b) const;
    bool IsTabular(const Block& block) const;
    std::vector<ParagraphAlignment> Alignments(const std::vector<int32_t>& ids) const;

    const std::vector<Ln>& Lines() const { return m_lines; }
    std::vector<Ln>& Lines() { return m_lines; }
    const std::vector<Block>& Blocks() const { return m_blocks; }

    // Middle value (mean of the two middle ones for an even count); 0 for none.
    static float Median(std::vector<float> values);
    // Mean absolute deviation from the mean; 0 for none.
    static float MeanDev(const std::vector<float>& values);

private:
    cv::Rect Shift(const cv::Rect& rect) const { return {rect.x + m_offset.x, rect.y + m_offset.y, rect.width, rect.height}; }
    cv::Rect BoxIn(const Ln& line, float scale, int pad) const;
    cv::Rect BoxInSurf(const Ln& line, float scale, int pad) const;
    // The part of the image the pixel pass looks at: the lines' bounds grown by the surface pass's
    // margin of 2.5 × `medianThickness`, and a little for rounding at `scale`.
    cv::Rect PixelRegion(float scale, float medianThickness) const;
    // `small` and `grey`: PixelRegion of the image at `scale`; m_scaledOrigin says where it lies.
    void ScaleRegion(const cv::Rect& region, float scale, cv::Mat& small, cv::Mat& grey);
    void MeasureLine(Ln& line, const cv::Mat& small, const cv::Mat& grey, float scale) const;
    void BuildSurfaces(const cv::Mat& small, float scale);
    // Where surfaces are looked for: around the lines, inside the padding; in scaled image pixels.
    cv::Rect SurfaceRegion(float scale, float medianThickness) const;
    void AssignSurface(Ln& line, const cv::Mat& labels, const cv::Mat& stats, float s, int half, int minArea) const;
    void AddBlock(std::vector<int> lines);
    void AnalyzeBlock(Block& block);
    void MeasureBlock(Block& block) const;
    void AnalyzeBullets(Block& block) const;
    void AnalyzeSurface(Block& block) const;
    float LayoutTerms(int a, int b, const Block* block) const;  // size, ink colour, surfaces, gaps
    float KindTerm(int a, int b, const Block* block) const;     // what the shared block says
    float TextTerms(const Ln& a, const Ln& b, const Block* block) const;
    std::vector<int> OrderByCentre() const;
    float MedianThickness(const std::vector<int>& lines) const;

    const cv::Mat& m_image;
    cv::Point m_offset;
    const std::vector<InputLine>& m_input;
    LayoutGrouper::Buffers* m_buffers;
    std::vector<Ln> m_lines;
    std::vector<Block> m_blocks;
    cv::Point m_scaledOrigin;  // where the pixel pass's scaled region lies in the scaled image
    cv::Size m_scaledSize;     // the whole image at the pixel pass's scale
    cv::Point2f m_surfaceOrigin;
    cv::Size m_surfaceSize;
};

}  // namespace Glyphrake
