#include "Glyphrake/Glyphrake.h"

#include "Glyphrake/BoxCalculatorHelper.h"
#include "Glyphrake/ClusteringHelper.h"
#include "Glyphrake/Exceptions.h"
#include "Glyphrake/LineFragmentMerger.h"
#include "Glyphrake/Numeric.h"
#include "Glyphrake/OcrHelpers.h"
#include "Glyphrake/TargetPointHelpers.h"
#include "Glyphrake/UnicodeHelper.h"

#include <chrono>
#include <cmath>

namespace Glyphrake {

namespace {

std::shared_ptr<ModelLoader> OrDefault(std::shared_ptr<ModelLoader> loader) {
    return loader ? std::move(loader) : std::make_shared<ModelLoader>();
}

int RoundUpTo32(int n) {
    const int rounded = (n + 31) & ~31;
    return rounded <= 32 ? 64 : rounded;
}

bool IsBlank(std::u16string_view text) { return UnicodeHelper::Trim(text).empty(); }

}  // namespace

Glyphrake::Glyphrake(std::shared_ptr<ModelLoader> loader)
    : m_loader(OrDefault(std::move(loader))),
      m_detector(m_loader),
      m_recognizer(m_loader, 48, 1000000),
      m_options(GlyphrakeOptions::Default()) {}

void Glyphrake::Init(const GlyphrakeOptions& options) {
    m_options = options;
    m_detector.InitModel(options.DetModelPath, options.DetModelPathOnCPU);
    m_recognizer.InitModel(options.RecModelPath, options.KeysPath);
}

void Glyphrake::Dispose() {
    m_recognizer.Dispose();
    m_detector.Dispose();
}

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

OcrResult Glyphrake::Detect(const cv::Mat& image, std::optional<cv::Point> targetPoint,
                            const std::vector<DetectedArea>* areas, const ICancellation& cancellation) {
    cancellation.ThrowIfCancellationRequested();
    if (image.empty() || image.type() != CV_8UC3)
        throw GlyphrakeError("The OCR engine reads 8-bit, three-channel BGR images; this one is " +
                             (image.empty() ? std::string("empty") : cv::typeToString(image.type())) + ".");
    const int longer = std::max(image.cols, image.rows);
    int target = m_detector.IsGpu() ? m_options.PreprocessSrcResize : m_options.PreprocessSrcResizeOnCPU;
    if (target <= 0 || target > longer) target = longer;
    const int pad = ToInt32(std::ceil(m_options.WhitePadding * (static_cast<float>(longer) / target)));
    const cv::Mat padded = OcrHelpers::MakePadding(image, pad);
    if (targetPoint) *targetPoint += cv::Point(pad, pad);
    const ScaleParam scale = GetScaleParam(padded, target + 2 * m_options.WhitePadding);
    return DetectInternal(padded, pad, scale, targetPoint, areas, cancellation);
}

OcrResult Glyphrake::DetectInternal(const cv::Mat& padded, int pad, const ScaleParam& scale,
                                    std::optional<cv::Point> targetPoint, const std::vector<DetectedArea>* areas,
                                    const ICancellation& cancellation) {
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };
    cancellation.ThrowIfCancellationRequested();
    OcrResult result;
    result.DetectedAreas = areas ? *areas
                                 : m_detector.GetAreas(padded, scale, m_options.DetectionConfidenceThreshold, cancellation);
    if (result.DetectedAreas.empty()) {
        result.ElapsedMilliseconds = elapsed();
        return result;
    }
    std::vector<DetectedArea> filtered;
    if (targetPoint) filtered = TargetPointHelpers::FilterAreasRelatedToTargetPoint(result.DetectedAreas, *targetPoint);
    result.IsPointFiltered = !filtered.empty();
    const std::vector<DetectedArea>& working = result.IsPointFiltered ? filtered : result.DetectedAreas;

    const std::vector<cv::Mat> crops = OcrHelpers::ExtractAreas(padded, working);
    cancellation.ThrowIfCancellationRequested();
    RecognitionOutput recognition = m_recognizer.Recognize(crops, m_options.WordBoxes, cancellation);
    cancellation.ThrowIfCancellationRequested();

    std::vector<std::array<cv::Point2f, 4>> quads;
    for (const DetectedArea& area : working) {
        std::array<cv::Point2f, 4> quad = area.Points;
        for (cv::Point2f& p : quad) p -= cv::Point2f(static_cast<float>(pad), static_cast<float>(pad));
        quads.push_back(quad);
    }
    if (m_options.WordBoxes && !recognition.WordInfos.empty()) {
        cancellation.ThrowIfCancellationRequested();
        BoxCalculatorHelper::Calculate(crops, quads, recognition, m_options.CharBoxesInsteadOfWordBoxes);
    }
    cancellation.ThrowIfCancellationRequested();

    result.Lines = LineFragmentMerger::MergeLines(BuildLines(recognition, working, quads));
    ClusteringHelper::ClusterLines(result.Lines, padded, pad);
    result.ElapsedMilliseconds = elapsed();
    return result;
}

std::vector<OcrLine> Glyphrake::BuildLines(const RecognitionOutput& recognition,
                                           const std::vector<DetectedArea>& working,
                                           const std::vector<std::array<cv::Point2f, 4>>& quads) const {
    std::vector<OcrLine> lines;
    for (size_t i = 0; i < recognition.Texts.size(); ++i) {
        if (IsBlank(recognition.Texts[i])) continue;
        if (recognition.Scores[i] < m_options.RecognitionConfidenceThreshold) continue;
        OcrLine line;
        line.Text = recognition.Texts[i];
        line.Score = recognition.Scores[i];
        line.Points = quads[i];
        line.DetectionScore = working[i].Score;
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
