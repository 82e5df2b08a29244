/*
 * Turns a padded screenshot, or one window of it, into text areas. GetAreas and GetAreasInWindow
 * prepare m_input and hand over to RunModel, which normalises it into m_buffer, runs the session
 * and gives the output to PostProcess. There the map is thresholded, its contours are scored,
 * grown and mapped back in parallel, and the survivors are sorted. InitModel has to come first,
 * and detection calls share the member buffers, so they must not overlap.
 */
#include "Glyphrake/TextDetector.h"

#include "Glyphrake/Exceptions.h"
#include "Glyphrake/Numeric.h"
#include "Glyphrake/StableSort.h"

#include <clipper.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace Glyphrake {

namespace {

// Applied as (byte - mean) * scale; a red byte of 255 becomes (255 - 123.675) * 0.01712475, about
// 2.25.
constexpr float kMean[3] = {123.675f, 116.28f, 103.53f};        // R, G, B
constexpr float kScale[3] = {0.01712475f, 0.017507f, 0.01742919f};

void RequireFile(const std::string& path) {
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // raising filesystem_error.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw FileNotFoundError(path);
}

// `origin`: where the map lies in the detection input.
std::optional<DetectedArea> ProcessContour(const std::vector<cv::Point>& contour, const cv::Mat& map, cv::Point origin,
                                           const ScaleParam& scale, float threshold) {
    const cv::RotatedRect rect = cv::minAreaRect(contour);
    // The size is measured between pixel centres, so a level strip three pixels thick measures 2
    // and is dropped.
    if (std::min(rect.size.width, rect.size.height) < 3) return std::nullopt;
    const float score = TextDetector::GetScore(contour, map);
    if (score < threshold) return std::nullopt;
    const double area = cv::contourArea(contour);
    const double perimeter = cv::arcLength(contour, true);
    if (perimeter < 0.001) return std::nullopt;
    // The growth follows the thickness of the shape: a 100 x 20 contour has area 2000 and
    // perimeter 240, so it grows by 2000 * 1.35 / 240 = 11.25 detection pixels on each side.
    const std::vector<cv::Point> grown = TextDetector::UnclipContour(contour, area * 1.35 / perimeter);
    if (grown.size() < 3) return std::nullopt;
    cv::Point2f corners[4];
    cv::minAreaRect(grown).points(corners);
    // In the same example the box moves down by 2000 / 240 * 0.15 = 1.25 detection pixels; x is
    // not shifted.
    const float shift = static_cast<float>(area / perimeter * 0.3 * 0.5);
    DetectedArea result;
    result.Score = score;
    for (int i = 0; i < 4; ++i) {
        // Corners are relative to the map, so the origin must be added before scaling. With origin
        // 320, DstWidth 960 and SrcWidth 1920, a corner at 100 lands on 420 / 960 * 1920 = 840.
        const float cx = corners[i].x + static_cast<float>(origin.x);
        const float cy = corners[i].y + static_cast<float>(origin.y);
        // Growth can push a corner past the image. The upper bound is inclusive, so x may equal
        // SrcWidth, one past the last pixel column.
        const float x = std::clamp(RoundToInt32(cx / scale.DstWidth * scale.SrcWidth), 0, scale.SrcWidth);
        const float y = std::clamp(RoundToInt32(scale.SrcHeight * ((cy + shift) / scale.DstHeight)), 0, scale.SrcHeight);
        result.Points[i] = {x, y};
    }
    return result;
}

}  // namespace

TextDetector::TextDetector(std::shared_ptr<ModelLoader> loader) : m_model(std::move(loader), "Ocr.GpuFallback.Detection") {}

void TextDetector::InitModel(const std::string& modelPath, const std::optional<std::string>& cpuModelPath) {
    // Both paths are checked before Load, so a missing file throws while the current session is
    // still untouched.
    RequireFile(modelPath);
    if (cpuModelPath) RequireFile(*cpuModelPath);
    m_model.Load(modelPath, cpuModelPath);
}

void TextDetector::CreateTensor(const cv::Mat& resized, const ICancellation& cancellation) {
    const int h = resized.rows, w = resized.cols;
    const size_t plane = static_cast<size_t>(h) * w;
    // The buffer only grows; after a larger input, old values remain beyond 3 * plane, where the
    // tensor made in RunModel does not reach.
    if (m_buffer.size() < 3 * plane) m_buffer.resize(3 * plane);
    float* data = m_buffer.data();
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
        // A cancelled stripe leaves its rows unwritten; the check after the loop throws before
        // such a buffer reaches the model.
        if (cancellation.IsCancellationRequested()) return;
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* p = resized.ptr<uchar>(y);
            // The interleaved BGR pixels are split into three consecutive planes, red first, which
            // is why p[2] goes to r.
            float* r = data + static_cast<size_t>(y) * w;
            float* g = r + plane;
            float* b = g + plane;
            for (int x = 0; x < w; ++x, p += 3) {
                r[x] = (p[2] - kMean[0]) * kScale[0];
                g[x] = (p[1] - kMean[1]) * kScale[1];
                b[x] = (p[0] - kMean[2]) * kScale[2];
            }
        }
    });
    cancellation.ThrowIfCancellationRequested();
}

std::vector<DetectedArea> TextDetector::GetAreas(const cv::Mat& paddedImage, const ScaleParam& scale, float threshold,
                                                 const ICancellation& cancellation) {
    if (!m_model.Loaded()) throw ModelError("The detection model is not loaded.");
    // The view already has the size and type resize wants, so the result goes into the kept
    // storage without a new allocation.
    m_input = m_inputStore.Get(cv::Size(scale.DstWidth, scale.DstHeight), 3);
    cv::resize(paddedImage, m_input, m_input.size(), 0, 0, cv::INTER_CUBIC);
    return RunModel(scale, {}, threshold, cancellation);
}

std::vector<DetectedArea> TextDetector::GetAreasInWindow(const cv::Mat& paddedImage, const ScaleParam& scale,
                                                         const cv::Rect& window, float threshold,
                                                         const ICancellation& cancellation) {
    if (!m_model.Loaded()) throw ModelError("The detection model is not loaded.");
    m_input = m_inputStore.Get(window.size(), 3);
    MakeWindowInput(paddedImage, scale, window, m_input);
    return RunModel(scale, window.tl(), threshold, cancellation);
}

void TextDetector::MakeWindowInput(const cv::Mat& paddedImage, const ScaleParam& scale, const cv::Rect& window,
                                   cv::Mat& input) {
    // cv::resize maps output pixel d to source position (d + 0.5) × src / dst - 0.5, clamping at the
    // edges; the window's pixel (x, y) is output pixel (window.x + x, window.y + y).
    const double sx = 1.0 / (static_cast<double>(scale.DstWidth) / scale.SrcWidth);
    const double sy = 1.0 / (static_cast<double>(scale.DstHeight) / scale.SrcHeight);
    // Halving 1920 to 960 gives sx = 2; for window.x = 320 the offset is 320.5 * 2 - 0.5 = 640.5,
    // the source position that column 320 of the whole resized input samples.
    const cv::Matx23d map(sx, 0, (window.x + 0.5) * sx - 0.5, 0, sy, (window.y + 0.5) * sy - 0.5);
    // The matrix leads from window to source, hence WARP_INVERSE_MAP; without it warpAffine would
    // invert the matrix first. BORDER_REPLICATE supplies the clamping at the edges.
    cv::warpAffine(paddedImage, input, map, window.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
}

std::vector<DetectedArea> TextDetector::RunModel(const ScaleParam& scale, cv::Point windowOrigin, float threshold,
                                                 const ICancellation& cancellation) {
    CreateTensor(m_input, cancellation);
    const int64_t shape[] = {1, 3, m_input.rows, m_input.cols};
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensor wraps m_buffer without copying, so the buffer must not be resized or rewritten
    // until the run is over.
    Ort::Value input = Ort::Value::CreateTensor<float>(memory, m_buffer.data(), 3 * m_input.total(), shape, 4);
    std::vector<Ort::Value> outputs = m_model.Run(input, nullptr, cancellation);
    if (outputs.empty()) throw ModelError("The detection model gave no output.");
    const size_t available = outputs[0].GetTensorTypeAndShapeInfo().GetElementCount();
    // PostProcess reads rows x cols floats straight from the output pointer, so a smaller output
    // would be read past its end. Of a larger one just the leading values are used.
    if (available < m_input.total())
        throw ModelError("The detection model's output holds " + std::to_string(available) + " values for a " +
                         std::to_string(m_input.cols) + " x " + std::to_string(m_input.rows) + " input.");
    m_binary = m_binaryStore.Get(m_input.size(), 1);
    return PostProcess(outputs[0].GetTensorData<float>(), m_input.rows, m_input.cols, scale, threshold, cancellation,
                       windowOrigin, &m_binary);
}

std::vector<DetectedArea> TextDetector::PostProcess(const float* data, int height, int width, const ScaleParam& scale,
                                                    float threshold, const ICancellation& cancellation,
                                                    cv::Point windowOrigin, cv::Mat* binaryBuffer) {
    // Read in place: the map is only read, and outlives this call.
    const cv::Mat map(height, width, CV_32F, const_cast<float*>(data));
    cv::Mat local;
    cv::Mat& binary = binaryBuffer ? *binaryBuffer : local;
    binary.create(height, width, CV_8U);
    // Text where the probability, as a byte (rounded to nearest, ties to even), is above 76.
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const float* p = map.ptr<float>(y);
            uchar* b = binary.ptr<uchar>(y);
            // A probability of 0.3 gives 76.5, rounds to 76 and stays background; 0.31 gives 79
            // and counts as text.
            for (int x = 0; x < width; ++x) b[x] = cv::saturate_cast<uchar>(p[x] * 255.0f) > 76 ? 255 : 0;
        }
    });
    std::vector<std::vector<cv::Point>> contours;
    // RETR_LIST also returns the borders of holes, and they pass through the same tests as outer
    // contours.
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    // One slot per contour lets the threads write without a lock and keeps the contour order
    // whatever the scheduling. The sort below depends on its incoming order, so appending from the
    // threads could change the result between runs.
    std::vector<std::optional<DetectedArea>> slots(contours.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(contours.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end && !cancellation.IsCancellationRequested(); ++i)
            slots[i] = ProcessContour(contours[i], map, windowOrigin, scale, threshold);
    });
    cancellation.ThrowIfCancellationRequested();
    std::vector<DetectedArea> areas;
    for (auto& slot : slots)
        if (slot) areas.push_back(*slot);
    SortReadingOrder(areas);
    return areas;
}

float TextDetector::GetScore(const std::vector<cv::Point>& contour, const cv::Mat& map) {
    cv::Rect box = cv::boundingRect(contour);
    box.x = std::max(box.x, 0);
    box.y = std::max(box.y, 0);
    box.width = std::min(box.width, map.cols - box.x);
    box.height = std::min(box.height, map.rows - box.y);
    // A contour wholly outside the map scores 0 rather than averaging an empty region.
    if (box.width <= 0 || box.height <= 0) return 0;
    cv::Mat mask = cv::Mat::zeros(box.height, box.width, CV_8U);
    std::vector<cv::Point> shifted;
    shifted.reserve(contour.size());
    // The mask covers just the bounding box, so the contour is moved to the box's own coordinates
    // before it is filled.
    for (const cv::Point& p : contour) shifted.emplace_back(p.x - box.x, p.y - box.y);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{shifted}, cv::Scalar(255), cv::LINE_8);
    return static_cast<float>(cv::mean(map(box), mask)[0]);
}

std::vector<cv::Point> TextDetector::UnclipContour(const std::vector<cv::Point>& contour, double distance) {
    ClipperLib::Path path;
    path.reserve(contour.size());
    for (const cv::Point& p : contour) path.emplace_back(p.x, p.y);
    // Clipper corrects the orientation of a closed path itself, so a positive distance grows the
    // contour whichever way it was traced.
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    offset.Execute(solution, distance);
    if (solution.empty()) return {};
    std::vector<cv::Point> result;
    result.reserve(solution.front().size());
    for (const ClipperLib::IntPoint& p : solution.front())
        result.emplace_back(static_cast<int>(p.X), static_cast<int>(p.Y));
    return result;
}

bool TextDetector::ComesBefore(const DetectedArea& a, const DetectedArea& b) {
    auto top = [](const DetectedArea& area) {
        // The minimum is taken over all four corners because in a tilted box the topmost one can
        // be at any index.
        float v = area.Points[0].y;
        for (const auto& p : area.Points) v = std::min(v, p.y);
        return v;
    };
    auto left = [](const DetectedArea& area) {
        float v = area.Points[0].x;
        for (const auto& p : area.Points) v = std::min(v, p.x);
        return v;
    };
    const float ta = top(a), tb = top(b);
    // Tops 0, 8 and 16 with lefts 20, 10 and 0 form a cycle: the second precedes the first and the
    // third the second, both by left edge, yet the first precedes the third by top.
    if (std::abs(ta - tb) > 10) return ta < tb;
    return left(a) < left(b);
}

void TextDetector::SortReadingOrder(std::vector<DetectedArea>& areas) { StableInsertionSort(areas, ComesBefore); }

}  // namespace Glyphrake
