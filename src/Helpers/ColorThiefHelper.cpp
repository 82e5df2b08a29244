/*
 * Picks a background and a text colour by sampling a paragraph's pixels on a grid and averaging
 * the fullest colour bin. GetColors clips the region to the image, samples the background outside
 * the word boxes, then samples inside them and keeps the pixels far from that background as glyph
 * pixels. The background must be settled first, since both the distances and the contrast check
 * are measured against it. When the glyphs do not stand out enough, a fixed dark or light grey
 * replaces the sampled text colour.
 */
#include "Helpers/ColorThiefHelper.h"

#include "Platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Lexiwand::Helpers {

namespace {

using Rgb = ColorThiefHelper::Rgb;

// Four bits for each of three channels: 16 * 16 * 16 bins.
constexpr int kBins = 4096;

int Bin(const Rgb& p) {
    // For (200, 100, 50) the high nibbles are 12, 6 and 3, giving bin 12 * 256 + 6 * 16 + 3 =
    // 3171.
    return (p.R >> 4) << 8 | (p.G >> 4) << 4 | (p.B >> 4);
}

int DistanceSq(const Rgb& p, const QColor& c) {
    const int dr = p.R - c.red(), dg = p.G - c.green(), db = p.B - c.blue();
    return dr * dr + dg * dg + db * db;
}

bool InsideAny(const std::vector<cv::Rect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [x, y](const cv::Rect& r) {
        return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
    });
}

// Reads pixels of the region; a grey pixel v counts as (v, v, v).
class RegionReader {
public:
    RegionReader(const cv::Mat& image, const cv::Rect& region) : m_image(image), m_region(region) {}
    // x and y are relative to the region and are not range-checked. Colour pixels are stored blue
    // first, hence the reversed indices; a fourth channel is ignored.
    Rgb At(int x, int y) const {
        const uint8_t* row = m_image.ptr<uint8_t>(m_region.y + y);
        const int channels = m_image.channels();
        const uint8_t* p = row + static_cast<size_t>(m_region.x + x) * channels;
        if (channels == 1) return Rgb{p[0], p[0], p[0]};
        return Rgb{p[2], p[1], p[0]};
    }

private:
    // Held by reference, so the image must outlive the reader.
    const cv::Mat& m_image;
    cv::Rect m_region;
};

ColorThiefHelper::Colors DefaultFallback(int alpha) {
    return {QColor(0, 0, 0, alpha), QColor(255, 255, 255, alpha)};
}

}  // namespace

int ColorThiefHelper::Stride(int64_t pixels) {
    // A million pixels give sqrt(250) = 15.8, so a step of 15 and about 4444 samples. The minimum
    // of 1 also keeps the sampling loops advancing when the area is 0.
    return std::max(1, static_cast<int>(std::floor(std::sqrt(static_cast<double>(pixels) / 4000.0))));
}

QColor ColorThiefHelper::DominantColor(std::span<const Rgb> pixels, int alpha) {
    std::vector<int> counts(kBins, 0);
    for (const Rgb& p : pixels) ++counts[Bin(p)];
    int best = 0;
    for (int bin = 1; bin < kBins; ++bin)
        if (counts[bin] > counts[best]) best = bin;
    int64_t r = 0, g = 0, b = 0, n = 0;
    for (const Rgb& p : pixels) {
        if (Bin(p) != best) continue;
        r += p.R;
        g += p.G;
        b += p.B;
        ++n;
    }
    // Happens only for an empty sample; otherwise the fullest bin holds at least one pixel.
    if (n == 0) return QColor(0, 0, 0, alpha);
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n), alpha);
}

double ColorThiefHelper::GetLuminance(const QColor& color) {
    return (0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue()) / 255.0;
}

QColor ColorThiefHelper::ContrastingFront(double luminance, int alpha) {
    // Grey 128 has luminance 0.502 and gets dark text; grey 127 has 0.498 and gets light text.
    return luminance > 0.5 ? QColor(30, 30, 30, alpha) : QColor(240, 240, 240, alpha);
}

ColorThiefHelper::Colors ColorThiefHelper::GetColors(const cv::Mat& image, const OCR::Models::OcrParagraph& paragraph,
                                                     int alpha) {
    if (!image.empty() && (image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3 && image.channels() != 4)))
        throw Platform::ArgumentError(QStringLiteral("Colours are sampled from 8-bit grey, BGR or BGRA images only."));
    // An empty image passes the format check above and ends here, as its intersection with any box
    // is empty.
    const cv::Rect region = paragraph.BoundingRect() & cv::Rect(0, 0, image.cols, image.rows);
    if (region.width <= 0 || region.height <= 0) return DefaultFallback(alpha);
    const RegionReader reader(image, region);
    const cv::Rect inside(0, 0, region.width, region.height);

    std::vector<cv::Rect> words;
    std::vector<cv::Rect> excluded;
    int64_t wordArea = 0;
    for (const auto& line : paragraph.Lines()) {
        for (const auto& word : line.Words()) {
            // Moved into region coordinates, the ones RegionReader expects, and clipped so that
            // sampling stays inside the region.
            const cv::Rect box = (word.BoundingRect() - region.tl()) & inside;
            if (box.width <= 0 || box.height <= 0) continue;
            words.push_back(box);
            // The two-pixel margin keeps blurred glyph edges out of the background sample. These
            // boxes may reach outside the region, which is harmless because they are only used for
            // containment tests.
            excluded.emplace_back(box.x - 2, box.y - 2, box.width + 4, box.height + 4);
            wordArea += static_cast<int64_t>(box.width) * box.height;
        }
    }

    const int step = Stride(static_cast<int64_t>(region.width) * region.height);
    std::vector<Rgb> background;
    for (int pass = 0; pass < 2 && background.empty(); ++pass) {
        // The second walk takes every sampled pixel: the words covered the whole region.
        for (int y = 0; y < region.height; y += step)
            for (int x = 0; x < region.width; x += step)
                if (pass == 1 || !InsideAny(excluded, x, y)) background.push_back(reader.At(x, y));
    }
    const QColor bg = DominantColor(background, alpha);
    const double lb = GetLuminance(bg);

    std::vector<Rgb> text;
    // One step, derived from the total word area, serves all the words. Sampling restarts at each
    // box's corner, so even a tiny word contributes a pixel.
    const int textStep = Stride(wordArea);
    for (const cv::Rect& box : words)
        for (int y = box.y; y < box.y + box.height; y += textStep)
            for (int x = box.x; x < box.x + box.width; x += textStep) text.push_back(reader.At(x, y));

    std::vector<int> distances;
    distances.reserve(text.size());
    for (const Rgb& p : text) distances.push_back(DistanceSq(p, bg));
    int p95 = 0;
    if (!distances.empty()) {
        // Partial sorting works on a copy because distances[i] must keep matching text[i] below.
        // With 200 samples the index is floor(199 * 0.95) = 189. A high percentile is used since
        // most pixels in a word box may be background.
        std::vector<int> sorted = distances;
        const size_t at = static_cast<size_t>(std::floor((sorted.size() - 1) * 0.95));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
        p95 = sorted[at];
    }

    QColor fg;
    // Squared distance, so the glyphs must differ by at least 32 levels in one channel, or by 19
    // in all three (3 * 361 = 1083). Without any word p95 stays 0 and the contrast grey is used.
    if (p95 > 1023) {
        // A p95 of 10000 keeps samples above 4000, that is, more than about 63 levels away. The
        // p95 sample itself passes, so `far` is not empty.
        const float threshold = 0.4f * static_cast<float>(p95);
        std::vector<Rgb> far;
        for (size_t i = 0; i < text.size(); ++i)
            if (static_cast<float>(distances[i]) > threshold) far.push_back(text[i]);
        fg = DominantColor(far, alpha);
        // A different hue can still be hard to read: pure red on pure blue differs by only 0.14 in
        // luminance, so it is replaced.
        if (std::abs(lb - GetLuminance(fg)) < 0.2) fg = ContrastingFront(lb, alpha);
    } else {
        fg = ContrastingFront(lb, alpha);
    }
    return {bg, fg};
}

}  // namespace Lexiwand::Helpers
