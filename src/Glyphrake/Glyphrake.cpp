/*
 * Runs the pipeline from an image to grouped lines: pad and scale, detect areas, crop and
 * recognise them, compute word boxes, merge fragments and assign paragraphs. Detect searches the
 * whole input or takes areas found earlier, while DetectAroundPoint tries growing windows first
 * and falls back to the whole input. Both call Prepare first, which leaves the padded image in
 * m_padded, and both end in RecognizeAreas. Areas stay in padded pixels throughout, but lines and
 * words are returned in the caller's image pixels. Init must come before detection, since it sets
 * the options and loads the models.
 */
#include "Glyphrake/Glyphrake.h"

#include "Glyphrake/BoxCalculatorHelper.h"
#include "Glyphrake/ClusteringHelper.h"
#include "Glyphrake/DetectionWindow.h"
#include "Glyphrake/Exceptions.h"
#include "Glyphrake/LineFragmentMerger.h"
#include "Glyphrake/Numeric.h"
#include "Glyphrake/OcrHelpers.h"
#include "Glyphrake/OrtSessionFactory.h"
#include "Glyphrake/TargetPointHelpers.h"
#include "Glyphrake/UnicodeHelper.h"

#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cmath>

namespace Glyphrake {

namespace {

// The detector and the recogniser are both given the resulting loader, so it must not be null.
std::shared_ptr<ModelLoader> OrDefault(std::shared_ptr<ModelLoader> loader) {
    return loader ? std::move(loader) : std::make_shared<ModelLoader>();
}

// The smallest result is 64, even for 0 or 20; above that it is the next multiple of 32, so 100
// gives 128.
int RoundUpTo32(int n) {
    const int rounded = (n + 31) & ~31;
    return rounded <= 32 ? 64 : rounded;
}

bool IsBlank(std::u16string_view text) { return UnicodeHelper::Trim(text).empty(); }

// The steady clock keeps the duration right when the system time is changed; fractions of a
// millisecond are dropped.
int64_t ElapsedSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

// Members are initialised in declaration order, so m_loader has to be declared before the detector
// and recogniser that read it.
Glyphrake::Glyphrake(std::shared_ptr<ModelLoader> loader)
    : m_loader(OrDefault(std::move(loader))),
      m_detector(m_loader),
      m_recognizer(m_loader, 48, 1000000),
      m_options(GlyphrakeOptions::Default()) {}

void Glyphrake::Init(const GlyphrakeOptions& options) {
    // Stored before the models load, so the new options stay in place even if a load throws.
    m_options = options;
    // OpenCV's workers (one per core by default) busy-wait after each parallel loop: as many as
    // the models' threads are enough for the engine's loops, and leave the other cores free.
    cv::setNumThreads(OrtSessionFactory::DefaultIntraOpThreads());
    m_detector.InitModel(options.DetModelPath, options.DetModelPathOnCPU);
    m_recognizer.InitModel(options.RecModelPath, options.KeysPath);
}

void Glyphrake::Dispose() {
    m_recognizer.Dispose();
    m_detector.Dispose();
}

// Fits the longer side to target and the other in proportion, then rounds each side up on its own,
// so the two scales can differ. A 1000 × 650 image with target 960 comes to about 960 × 624 and
// becomes 960 × 640, with scales 0.96 and about 0.985. Code that maps points must therefore use
// the scale of the matching axis.
ScaleParam Glyphrake::GetScaleParam(const cv::Mat& image, int target) {
    const int srcWidth = image.cols, srcHeight = image.rows;
    int width, height;
    if (srcHeight < srcWidth) {
        width = target;
        height = ToInt32(static_cast<float>(target) / srcWidth * srcHeight);
    } else {
        height = target;
        width = ToInt32(static_cast<float>(target) / srcHeight * srcWidth);
    }
    ScaleParam p;
    p.SrcWidth = srcWidth;
    p.SrcHeight = srcHeight;
    p.DstWidth = RoundUpTo32(width);
    p.DstHeight = RoundUpTo32(height);
    p.ScaleWidth = static_cast<float>(p.DstWidth) / srcWidth;
    p.ScaleHeight = static_cast<float>(p.DstHeight) / srcHeight;
    return p;
}

// Each call replaces m_padded, which the detection methods go on reading, so a detection must
// finish before the next one starts on the same object.
Glyphrake::Prepared Glyphrake::Prepare(const cv::Mat& image) {
    if (image.empty() || (image.type() != CV_8UC3 && image.type() != CV_8UC4))
        throw GlyphrakeError("The OCR engine reads 8-bit BGR or BGRA images; this one is " +
                             (image.empty() ? std::string("empty") : cv::typeToString(image.type())) + ".");
    const int longer = std::max(image.cols, image.rows);
    int target = m_detector.IsGpu() ? m_options.PreprocessSrcResize : m_options.PreprocessSrcResizeOnCPU;
    // A target of zero or less means full size, and an image smaller than the target is not
    // enlarged to reach it.
    if (target <= 0 || target > longer) target = longer;
    Prepared prepared;
    // WhitePadding is meant in scaled pixels, so it is enlarged by the factor the image will
    // shrink. A longer side of 2000 with target 1000 and padding 50 gets 100 pixels on each side;
    // the padded 2200 then scales to 1100, where the border is 50 again.
    prepared.Pad = ToInt32(std::ceil(m_options.WhitePadding * (static_cast<float>(longer) / target)));
    // A negative padding must not make the buffer smaller than the image.
    const int border = std::max(prepared.Pad, 0);
    m_padded = m_paddedStore.Get(cv::Size(image.cols + 2 * border, image.rows + 2 * border), 3);
    OcrHelpers::MakePadding(image, prepared.Pad, m_padded);
    prepared.Scale = GetScaleParam(m_padded, target + 2 * m_options.WhitePadding);
    return prepared;
}

OcrResult Glyphrake::Detect(const cv::Mat& image, std::optional<cv::Point> targetPoint,
                            const std::vector<DetectedArea>* areas, const ICancellation& cancellation) {
    cancellation.ThrowIfCancellationRequested();
    const Prepared prepared = Prepare(image);
    // Areas are in padded pixels, so the point is moved there before it is compared with them.
    // Areas passed in from an earlier call must have been found with the same padding.
    if (targetPoint) *targetPoint += cv::Point(prepared.Pad, prepared.Pad);
    OcrResult result = DetectInternal(m_padded, prepared.Pad, prepared.Scale, targetPoint, areas, cancellation);
    // With areas passed in, no search took place here, so the region is left unset.
    if (!areas) result.DetectedRegion = cv::Rect(0, 0, image.cols, image.rows);
    return result;
}

OcrResult Glyphrake::DetectAroundPoint(const cv::Mat& image, cv::Point targetPoint, const ICancellation& cancellation) {
    cancellation.ThrowIfCancellationRequested();
    const auto started = std::chrono::steady_clock::now();
    const auto [pad, scale] = Prepare(image);
    const cv::Point point = targetPoint + cv::Point(pad, pad);
    const cv::Size input(scale.DstWidth, scale.DstHeight);
    const cv::Point2f inDetection(point.x * scale.ScaleWidth, point.y * scale.ScaleHeight);
    // Each round either returns, gives up or doubles at least one axis, so the loop ends. On an
    // input of 960 × 640 the window can go from 448 × 192 to 896 × 384 and then to the full input,
    // where the whole-input detection below takes over.
    for (cv::Rect window = DetectionWindow::Around(
             inDetection, cv::Size(DetectionWindow::kStartWidth, DetectionWindow::kStartHeight), input);
         !DetectionWindow::CoversInput(window, input);) {
        cancellation.ThrowIfCancellationRequested();
        std::vector<DetectedArea> areas =
            m_detector.GetAreasInWindow(m_padded, scale, window, m_options.DetectionConfidenceThreshold, cancellation);
        const std::vector<DetectedArea> cluster = TargetPointHelpers::FilterAreasRelatedToTargetPoint(areas, point);
        // A larger window is not tried when nothing belongs to the point; the whole input is
        // searched instead.
        if (cluster.empty()) break;
        const DetectionWindow::Growth growth = DetectionWindow::NeedsGrowth(window, cluster, scale);
        if (growth.Any()) {
            window = DetectionWindow::Grow(window, growth, inDetection, input);
            continue;
        }
        OcrResult result;
        // Only the point's cluster is recognised, while the result also keeps the other uncut
        // areas, so DetectedAreas can hold more than Lines shows.
        result.Lines = RecognizeAreas(m_padded, pad, cluster, cancellation);
        // Kept for later points inside the window: text the window's edge cut through would be
        // read cut ("Phoeni"), so such areas are left for a detection of their own.
        result.DetectedAreas = DetectionWindow::Uncut(window, std::move(areas), scale);
        result.DetectedRegion = DetectionWindow::InImage(window, scale, pad, image.size());
        result.IsPointFiltered = true;
        result.ElapsedMilliseconds = ElapsedSince(started);
        return result;
    }
    // Nothing at the point, or its text spans the screen.
    OcrResult result = DetectInternal(m_padded, pad, scale, point, nullptr, cancellation);
    result.DetectedRegion = cv::Rect(0, 0, image.cols, image.rows);
    // Replaces the time set by DetectInternal, which leaves out the preparation and the window
    // attempts.
    result.ElapsedMilliseconds = ElapsedSince(started);
    return result;
}

OcrResult Glyphrake::DetectInternal(const cv::Mat& padded, int pad, const ScaleParam& scale,
                                    std::optional<cv::Point> targetPoint, const std::vector<DetectedArea>* areas,
                                    const ICancellation& cancellation) {
    const auto started = std::chrono::steady_clock::now();
    cancellation.ThrowIfCancellationRequested();
    OcrResult result;
    // Areas passed in are copied and the detector is not run.
    result.DetectedAreas = areas ? *areas
                                 : m_detector.GetAreas(padded, scale, m_options.DetectionConfidenceThreshold, cancellation);
    if (result.DetectedAreas.empty()) {
        result.ElapsedMilliseconds = ElapsedSince(started);
        return result;
    }
    std::vector<DetectedArea> filtered;
    if (targetPoint) filtered = TargetPointHelpers::FilterAreasRelatedToTargetPoint(result.DetectedAreas, *targetPoint);
    // When no area relates to the point, the filter counts as not applied and all areas are
    // recognised.
    result.IsPointFiltered = !filtered.empty();
    result.Lines = RecognizeAreas(padded, pad, result.IsPointFiltered ? filtered : result.DetectedAreas, cancellation);
    result.ElapsedMilliseconds = ElapsedSince(started);
    return result;
}

std::vector<OcrLine> Glyphrake::RecognizeAreas(const cv::Mat& padded, int pad, const std::vector<DetectedArea>& working,
                                               const ICancellation& cancellation) {
    // Crops, quads, recognition results and working areas are matched by index from here on, so
    // none of them may be reordered or thinned out before BuildLines.
    const std::vector<cv::Mat> crops = OcrHelpers::ExtractAreas(padded, working);
    // The checks between stages stop a cancelled call before the next costly step begins.
    cancellation.ThrowIfCancellationRequested();
    RecognitionOutput recognition = m_recognizer.Recognize(crops, m_options.WordBoxes, cancellation);
    cancellation.ThrowIfCancellationRequested();

    std::vector<std::array<cv::Point2f, 4>> quads;
    for (const DetectedArea& area : working) {
        std::array<cv::Point2f, 4> quad = area.Points;
        // Removes the padding, so line and word boxes come out in the caller's image pixels.
        for (cv::Point2f& p : quad) p -= cv::Point2f(static_cast<float>(pad), static_cast<float>(pad));
        quads.push_back(quad);
    }
    if (m_options.WordBoxes && !recognition.WordInfos.empty()) {
        cancellation.ThrowIfCancellationRequested();
        BoxCalculatorHelper::Calculate(crops, quads, recognition, m_options.CharBoxesInsteadOfWordBoxes);
    }
    cancellation.ThrowIfCancellationRequested();

    std::vector<OcrLine> lines = LineFragmentMerger::MergeLines(
        BuildLines(recognition, working, quads, m_options.RecognitionConfidenceThreshold));
    // Runs after merging, because paragraph ids belong to the final lines. The lines no longer
    // include the padding but the image does, so pad is passed along; the working buffers are kept
    // for the next call.
    ClusteringHelper::ClusterLines(lines, padded, pad, &m_grouperBuffers);
    return lines;
}

std::vector<OcrLine> Glyphrake::BuildLines(const RecognitionOutput& recognition,
                                           const std::vector<DetectedArea>& working,
                                           const std::vector<std::array<cv::Point2f, 4>>& quads,
                                           float recognitionThreshold) {
    std::vector<OcrLine> lines;
    for (size_t i = 0; i < recognition.Texts.size(); ++i) {
        // Skipping a text does not shift the others, since i still counts all crops. A score equal
        // to the threshold is kept.
        if (IsBlank(recognition.Texts[i])) continue;
        if (recognition.Scores[i] < recognitionThreshold) continue;
        OcrLine line;
        line.Text = recognition.Texts[i];
        line.Score = recognition.Scores[i];
        line.Points = quads[i];
        line.DetectionScore = working[i].Score;
        // Without word boxes this list is empty, and the lines simply have no words.
        if (i < recognition.LineWordBoxes.size()) {
            for (const auto& entry : recognition.LineWordBoxes[i]) {
                OcrWord word;
                word.Text = entry.Text;
                word.Points = entry.Points;
                word.Score = entry.Score;
                line.Words.push_back(std::move(word));
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace Glyphrake
