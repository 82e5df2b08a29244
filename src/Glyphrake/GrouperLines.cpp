// The grouper's working lines: geometry in the reading frame, text features, and the pixel pass
// that measures each line's ink and finds the surface (bubble, panel, box, page) it sits on.
#include "Glyphrake/Grouper.h"

#include "Glyphrake/Numeric.h"
#include "Glyphrake/StableSort.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>
#include <numeric>

namespace Glyphrake {

namespace {

cv::Rect BoundingRectOf(const std::vector<cv::Point2f>& box) {
    if (box.empty()) return {};
    return cv::minAreaRect(box).boundingRect();
}

// Start, End, Top, Bottom of a rectangle in the reading frame.
cv::Vec4f Frame(const cv::Rect& r, bool vertical) {
    // Vertical text reads down and its columns run from right to left, so x is negated to make Top
    // grow in reading order. A column at x 100 to 130 gets Top -130 and Bottom -100; the next at x
    // 60 to 90 gets Top -90, a gap of 10.
    if (vertical)
        return {static_cast<float>(r.y), static_cast<float>(r.y + r.height), static_cast<float>(-(r.x + r.width)),
                static_cast<float>(-r.x)};
    return {static_cast<float>(r.x), static_cast<float>(r.x + r.width), static_cast<float>(r.y),
            static_cast<float>(r.y + r.height)};
}

}  // namespace

Grouper::Grouper(const cv::Mat& image, cv::Point offset, const std::vector<InputLine>& lines,
                 LayoutGrouper::Buffers* buffers)
    : m_image(image), m_offset(offset), m_input(lines), m_buffers(buffers) {}

// Takes a copy because it sorts. An even count averages the middle two, so 10, 14, 20, 30 gives
// 17; an empty list gives 0.
float Grouper::Median(std::vector<float> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Mean absolute distance from the mean: 10, 20, 60 has mean 30 and deviation 20. An empty list
// gives 0.
float Grouper::MeanDev(const std::vector<float>& values) {
    if (values.empty()) return 0;
    const float mean = std::accumulate(values.begin(), values.end(), 0.0f) / values.size();
    float sum = 0;
    for (float v : values) sum += std::abs(v - mean);
    return sum / values.size();
}

// Keeps m_lines parallel to m_input, so a line's index means the same in both and in the ids that
// Run returns.
void Grouper::BuildLines() {
    m_lines.assign(m_input.size(), Ln{});
    for (size_t i = 0; i < m_input.size(); ++i) {
        const InputLine& in = m_input[i];
        Ln& line = m_lines[i];
        line.Text = in.Text;
        const cv::Rect rect = Shift(BoundingRectOf(in.Box));
        // Shape alone is not enough: a single tall character or a narrow Latin word stays
        // horizontal, since at least two CJK characters are required.
        line.Vertical = rect.height > rect.width * 1.6 && TextFeatures::CountCjk(in.Text) > 1;
        const cv::Vec4f f = Frame(rect, line.Vertical);
        line.Start = f[0];
        line.End = f[1];
        line.Top = f[2];
        line.Bottom = f[3];
        std::vector<std::pair<float, float>> spans;
        for (const InputWord& word : in.Words) {
            // Words are framed by the line's direction, not their own shape, so their spans are
            // comparable with its Start and End.
            const cv::Vec4f w = Frame(Shift(BoundingRectOf(word.Box)), line.Vertical);
            spans.emplace_back(w[0], w[1]);
        }
        // Starts and ends are sorted as pairs, so the same index names the same word in both
        // lists. Fit relies on index 0 being the first word in reading order.
        StableInsertionSort(spans, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [start, end] : spans) {
            line.WordStarts.push_back(start);
            line.WordEnds.push_back(end);
        }
        static_cast<TextFeatures&>(line) = TextFeatures::Classify(in.Text);
    }
}

// Undoes Frame and returns to picture axes, then scales and pads. The column with Start 10, End
// 200, Top -130, Bottom -100 at scale 0.5 and pad 1 becomes x 49, y 4, width 17, height 97.
cv::Rect Grouper::BoxIn(const Ln& line, float scale, int pad) const {
    if (line.Vertical)
        return {ToInt32(-line.Bottom * scale) - pad, ToInt32(line.Start * scale) - pad,
                ToInt32((line.Bottom - line.Top) * scale) + 2 * pad, ToInt32((line.End - line.Start) * scale) + 2 * pad};
    return {ToInt32(line.Start * scale) - pad, ToInt32(line.Top * scale) - pad,
            ToInt32((line.End - line.Start) * scale) + 2 * pad, ToInt32((line.Bottom - line.Top) * scale) + 2 * pad};
}

// The origin is in surface pixels, so scale must be the full image-to-surface factor, and
// BuildSurfaces must have set m_surfaceOrigin first.
cv::Rect Grouper::BoxInSurf(const Ln& line, float scale, int pad) const {
    cv::Rect r = BoxIn(line, scale, pad);
    r.x -= ToInt32(m_surfaceOrigin.x);
    r.y -= ToInt32(m_surfaceOrigin.y);
    return r;
}

// Adds ink and surface data to the lines. On an early return they keep their initial values and
// grouping goes on with geometry and text.
void Grouper::PixelPass() {
    if (m_image.empty() || m_image.channels() != 3 || m_lines.empty()) return;
    std::vector<float> thicknesses;
    for (const Ln& line : m_lines) thicknesses.push_back(line.Thickness());
    const float m = Median(thicknesses);
    if (m < 1) return;
    // Brings the median line to about 20 pixels without ever enlarging: 40 gives 0.5, 10 stays at
    // 1, and 400 is held at 0.08.
    const float scale = std::clamp(20 / m, 0.08f, 1.0f);
    const cv::Rect region = PixelRegion(scale, m);
    if (region.empty()) return;
    cv::Mat small, grey;
    ScaleRegion(region, scale, small, grey);
    // Each task writes to its own line and just reads the shared images, so no locking is needed.
    cv::parallel_for_(cv::Range(0, static_cast<int>(m_lines.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) MeasureLine(m_lines[i], small, grey, scale);
    });
    BuildSurfaces(small, scale);
}

cv::Rect Grouper::PixelRegion(float scale, float m) const {
    int minX = std::numeric_limits<int>::max(), minY = minX;
    int maxX = std::numeric_limits<int>::min(), maxY = maxX;
    for (const Ln& line : m_lines) {
        const cv::Rect b = BoxIn(line, 1, 0);
        minX = std::min(minX, b.x);
        minY = std::min(minY, b.y);
        maxX = std::max(maxX, b.x + b.width);
        maxY = std::max(maxY, b.y + b.height);
    }
    // The margin includes four pixels at the reduced scale: a median of 40 at scale 0.5 gives 100
    // + 8 = 108.
    const int g = ToInt32(std::ceil(m * 2.5f + 4 / scale));
    return cv::Rect(cv::Point(minX - g, minY - g), cv::Point(maxX + g, maxY + g)) & cv::Rect(0, 0, m_image.cols, m_image.rows);
}

void Grouper::ScaleRegion(const cv::Rect& region, float scale, cv::Mat& small, cv::Mat& grey) {
    const cv::Mat part = m_image(region);
    if (scale < 1) {
        // The sizes cv::resize gives for a factor, so that the kept buffers fit exactly.
        auto scaled = [scale](int n) { return cv::saturate_cast<int>(n * static_cast<double>(scale)); };
        // Size of the whole image at this scale, not of the region, because SurfaceRegion clips
        // against it.
        m_scaledSize = cv::Size(scaled(m_image.cols), scaled(m_image.rows));
        m_scaledOrigin = cv::Point(RoundToInt32(region.x * static_cast<double>(scale)),
                                   RoundToInt32(region.y * static_cast<double>(scale)));
        const cv::Size size(scaled(region.width), scaled(region.height));
        if (m_buffers) small = m_buffers->Small.Get(size, 3);
        cv::resize(part, small, cv::Size(), scale, scale, cv::INTER_AREA);
    } else {
        m_scaledSize = m_image.size();
        m_scaledOrigin = region.tl();
        // Shares pixels with m_image instead of copying, so nothing may draw into small.
        small = part;
    }
    if (m_buffers) grey = m_buffers->Grey.Get(small.size(), 1);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
}

// Measures ink in the scaled picture but stores the thickness in image pixels. A box too small or
// nearly without ink leaves the line unchanged.
void Grouper::MeasureLine(Ln& line, const cv::Mat& small, const cv::Mat& grey, float scale) const {
    const cv::Rect r = (BoxIn(line, scale, 0) - m_scaledOrigin) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (r.width < 3 || r.height < 4) return;
    cv::Mat binary;
    cv::threshold(grey(r), binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Ink is the minority class, dark on light or light on dark.
    cv::Mat mask = binary;
    // The mask shares its pixels with binary, so this inverts both; binary must not be read as the
    // threshold result afterwards.
    if (cv::countNonZero(binary) * 2 >= r.area()) cv::bitwise_not(binary, mask);
    if (cv::countNonZero(mask) <= 3) return;
    cv::Mat profile;
    // Sums along the reading direction: one value per column for vertical text, one per row
    // otherwise. Ink counts as 255 per pixel, which cancels out because only shares of the total
    // matter.
    cv::reduce(mask, profile, line.Vertical ? 0 : 1, cv::REDUCE_SUM, CV_32S);
    const int* p = profile.ptr<int>();
    const int n = static_cast<int>(profile.total());
    const int64_t total = std::accumulate(p, p + n, int64_t{0});
    const auto target = static_cast<int64_t>(total * 0.85);
    // Shortest run of consecutive rows (columns) that holds 85 % of the ink.
    int shortest = n;
    int64_t sum = 0;
    // Sliding window that drops rows from the front while the rest still reaches the target. For
    // 1, 10, 40, 40, 8, 1 the target is 85 and the shortest run is 3, so faint ascender or
    // descender rows do not count.
    for (int j = 0, front = 0; j < n; ++j) {
        sum += p[j];
        while (front < j && sum - p[front] >= target) sum -= p[front++];
        if (sum >= target) shortest = std::min(shortest, j - front + 1);
    }
    line.InkThickness = shortest / scale;
    // Averages the ink pixels alone, in the image's BGR order.
    const cv::Scalar colour = cv::mean(small(r), mask);
    line.InkColour = cv::Vec3f(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]));
    line.HasInkColour = true;
}

}  // namespace Glyphrake
