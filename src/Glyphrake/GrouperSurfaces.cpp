// Surfaces: connected regions of the picture that no structural edge crosses (speech bubbles,
// panels, table cells, the page). Text edges are removed first, so only frames and borders split
// the free space.
#include "Glyphrake/Grouper.h"

#include "Glyphrake/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Glyphrake {

namespace {

// Strong edges of `surface` (8-bit, 255 where an edge is).
cv::Mat EdgeImage(const cv::Mat& surface) {
    cv::Mat grey, blurred, dx, dy, absX, absY, sum, edges;
    cv::cvtColor(surface, grey, cv::COLOR_BGR2GRAY);
    cv::medianBlur(grey, blurred, 3);
    // Signed 16-bit output keeps negative slopes and values above 255; the absolute values are
    // brought back to 8 bits afterwards.
    cv::Scharr(blurred, dx, CV_16S, 1, 0);
    cv::Scharr(blurred, dy, CV_16S, 0, 1);
    cv::convertScaleAbs(dx, absX);
    cv::convertScaleAbs(dy, absY);
    cv::add(absX, absY, sum);
    // Scharr weights add up to 16, so a straight vertical step of 3 grey levels gives 48 and
    // counts as an edge, while a step of 2 gives 32 and does not.
    cv::threshold(sum, edges, 40, 255, cv::THRESH_BINARY);
    return edges;
}

// Clears every edge pixel whose component lies mostly inside text boxes or is small.
void KeepStructuralEdges(cv::Mat& edges, const cv::Mat& textMask, float minExtent) {
    // Judges whole components rather than pixels, so a frame that touches or crosses a text box
    // survives in one piece while letter outlines vanish.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(edges, labels, stats, centroids, 8, CV_32S);
    std::vector<int> outside(count, 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const uchar* text = textMask.ptr<uchar>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (label[x] > 0 && text[x] == 0) ++outside[label[x]];
    }
    std::vector<uchar> structural(count, 0);
    for (int l = 1; l < count; ++l) {
        const int area = stats.at<int>(l, cv::CC_STAT_AREA);
        const int extent = std::max(stats.at<int>(l, cv::CC_STAT_WIDTH), stats.at<int>(l, cv::CC_STAT_HEIGHT));
        // Both conditions must hold: a component of 200 pixels needs more than 50 outside the text
        // boxes, and its longer side must reach minExtent.
        structural[l] = outside[l] > 0.25 * area && extent >= minExtent;
    }
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        uchar* edge = edges.ptr<uchar>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (edge[x] && !structural[label[x]]) edge[x] = 0;
    }
}

struct LabelCount {
    int Label;
    int Count;
};

// Labels of large free-space components inside `box`, with their pixel counts, in order of first
// appearance in a row-by-row scan.
std::vector<LabelCount> CountLabels(const cv::Mat& labels, const cv::Mat& stats, const cv::Rect& box, int minArea) {
    std::vector<LabelCount> counts;
    for (int y = box.y; y < box.y + box.height; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = box.x; x < box.x + box.width; ++x) {
            const int l = row[x];
            // Label 0 is the edge pixels. Small components, such as the holes inside letters, are
            // skipped so that they cannot win a line.
            if (l <= 0 || stats.at<int>(l, cv::CC_STAT_AREA) < minArea) continue;
            auto it = std::find_if(counts.begin(), counts.end(), [l](const LabelCount& c) { return c.Label == l; });
            if (it == counts.end())
                counts.push_back({l, 1});
            else
                ++it->Count;
        }
    }
    return counts;
}

}  // namespace

// Works in pixels of the whole scaled image, not relative to m_scaledOrigin. The result is the
// lines' bounds plus 2.5 median thicknesses on each side, clipped.
cv::Rect Grouper::SurfaceRegion(float scale, float m) const {
    int minX = std::numeric_limits<int>::max(), minY = minX;
    int maxX = std::numeric_limits<int>::min(), maxY = maxX;
    for (const Ln& line : m_lines) {
        const cv::Rect b = BoxIn(line, scale, 0);
        minX = std::min(minX, b.x);
        minY = std::min(minY, b.y);
        maxX = std::max(maxX, b.x + b.width);
        maxY = std::max(maxY, b.y + b.height);
    }
    const float g = m * 2.5f * scale;
    const cv::Rect r1(ToInt32(minX - g), ToInt32(minY - g), ToInt32(maxX - minX + 2 * g), ToInt32(maxY - minY + 2 * g));
    // The clip leaves out a border as wide as the scaled m_offset on all four sides, hence the
    // doubled subtraction below.
    const int pX = ToInt32(m_offset.x * scale), pY = ToInt32(m_offset.y * scale);
    return r1 & cv::Rect(pX, pY, m_scaledSize.width - 2 * pX, m_scaledSize.height - 2 * pY);
}

// Labels the free space around the lines once, then gives each line its component. It sets
// m_surfaceOrigin before the first BoxInSurf call, which depends on it. A region too small to
// analyse leaves the lines without a surface.
void Grouper::BuildSurfaces(const cv::Mat& small, float scale) {
    std::vector<float> thicknesses;
    for (const Ln& line : m_lines) thicknesses.push_back(line.Thickness());
    const float m = Median(thicknesses);
    // `small` holds the scaled image from m_scaledOrigin on, grown around the lines beyond this region.
    const cv::Rect r = SurfaceRegion(scale, m) & cv::Rect(m_scaledOrigin, small.size());
    if (r.width < 8 || r.height < 8) return;
    const cv::Mat region = small(r - m_scaledOrigin);

    // Limits the longer side to 800 pixels, which bounds the cost of labelling: 1600 gives 0.5,
    // and smaller regions keep their size.
    const float w = std::min(1.0f, 800.0f / std::max(r.width, r.height));
    cv::Mat surface;
    if (w < 1)
        cv::resize(region, surface, cv::Size(), w, w, cv::INTER_AREA);
    else
        surface = region.clone();
    m_surfaceOrigin = {r.x * w, r.y * w};
    m_surfaceSize = surface.size();
    // Takes image coordinates straight to surface pixels; dividing by it leads back.
    const float s = scale * w;
    // Checked again because a long strip can become too thin: 2400 by 20 shrinks to about 800 by
    // 7.
    if (surface.cols < 8 || surface.rows < 8) return;
    const cv::Rect whole(0, 0, surface.cols, surface.rows);

    cv::Mat edges = EdgeImage(surface);
    cv::Mat textMask = cv::Mat::zeros(surface.size(), CV_8U);
    for (const Ln& line : m_lines) {
        const cv::Rect b = BoxInSurf(line, s, 1) & whole;
        if (!b.empty()) textMask(b).setTo(255);
    }
    // Has to run before the inversion below, or letter outlines would cut up the free space. With
    // a median thickness of 40 and s of 0.5, an edge must extend over 24 pixels to stay.
    KeepStructuralEdges(edges, textMask, m * 1.2f * s);

    cv::Mat freeSpace, labels, stats, centroids;
    cv::bitwise_not(edges, freeSpace);
    // Smooths away single stray pixels that would otherwise make tiny components or pinholes.
    cv::medianBlur(freeSpace, freeSpace, 3);
    cv::connectedComponentsWithStats(freeSpace, labels, stats, centroids, 8, CV_32S);
    const int half = ToInt32(surface.cols * static_cast<double>(surface.rows) * 0.5);
    // Four squares of the median line thickness, at least 16 pixels: a thickness of 10 surface
    // pixels gives 400.
    const int minArea = ToInt32(std::max(16.0f, 4 * (m * s) * (m * s)));
    for (Ln& line : m_lines) AssignSurface(line, labels, stats, s, half, minArea);
}

// Chooses the component that covers most of the line's padded box. A line without a qualifying
// component keeps its surface fields as they were.
void Grouper::AssignSurface(Ln& line, const cv::Mat& labels, const cv::Mat& stats, float s, int half,
                            int minArea) const {
    const cv::Rect whole(0, 0, labels.cols, labels.rows);
    const cv::Rect b = BoxInSurf(line, s, 1) & whole;
    if (b.empty()) return;
    const std::vector<LabelCount> counts = CountLabels(labels, stats, b, minArea);
    if (counts.empty()) return;
    LabelCount best = counts.front();
    // The strict comparison leaves a tie with the label met first in the scan, which keeps the
    // result repeatable.
    for (const LabelCount& c : counts)
        if (c.Count > best.Count) best = c;
    // Needs 60 % of the box, so 240 pixels for 40 by 10. It is set before the rectangle check
    // below and can therefore be true for a line that gets no SurfaceId.
    line.InsideSurface = best.Count >= b.width * 0.6 * b.height;
    const cv::Rect b0 = BoxInSurf(line, s, 0) & whole;
    const int left = stats.at<int>(best.Label, cv::CC_STAT_LEFT), top = stats.at<int>(best.Label, cv::CC_STAT_TOP);
    const int width = stats.at<int>(best.Label, cv::CC_STAT_WIDTH), height = stats.at<int>(best.Label, cv::CC_STAT_HEIGHT);
    // Within the component's rectangle, one pixel of tolerance on each side.
    const bool inside = b0.x + 1 >= left && b0.y + 1 >= top && left + width >= b0.x + b0.width - 1 &&
                        top + height >= b0.y + b0.height - 1;
    if (!b0.empty() && !inside) return;
    // The label is positive and comes from the one labelling shared by all lines, so equal ids
    // mean the same region; BuildBlocks tests for both.
    line.SurfaceId = best.Label;
    // Small means less than half of the analysed area, which tells a bubble or panel from the page
    // background.
    line.OnSmallSurface = stats.at<int>(best.Label, cv::CC_STAT_AREA) < half;
    // The component's rectangle is relative to the surface image, so the origin is added before
    // dividing by s to get image pixels.
    line.SurfaceRect = cv::Rect(ToInt32((left + m_surfaceOrigin.x) / s), ToInt32((top + m_surfaceOrigin.y) / s),
                                ToInt32(width / s), ToInt32(height / s));
}

}  // namespace Glyphrake
