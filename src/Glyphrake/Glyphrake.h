#pragma once
// The OCR engine: turns one screenshot (8-bit BGR) into text lines with word boxes, paragraph ids
// and paragraph alignments.
//
//   Glyphrake engine;                     // or Glyphrake(loader) to choose sessions and crash reports
//   GlyphrakeOptions options = GlyphrakeOptions::Default();
//   options.DetModelPath = …; options.RecModelPath = …; options.KeysPath = …;
//   engine.Init(options);
//   OcrResult result = engine.Detect(image, cv::Point(x, y), nullptr, cancellation);
//
// Not safe for concurrent calls: one Detect at a time (the caller serialises). Work inside a call
// is spread over OpenCV's and ONNX Runtime's thread pools. Blocking: call it off the UI thread.

#include "Glyphrake/GlyphrakeOptions.h"
#include "Glyphrake/ICancellation.h"
#include "Glyphrake/OcrResult.h"
#include "Glyphrake/ScaleParam.h"
#include "Glyphrake/TextDetector.h"
#include "Glyphrake/TextRecognizer.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace Glyphrake {

class Glyphrake {
public:
    // A null loader means ONNX Runtime's CPU provider and no crash reports.
    explicit Glyphrake(std::shared_ptr<ModelLoader> loader = nullptr);

    // Loads the detection model (FileNotFoundError when missing), then the recognition model and its
    // character list (ModelError, FileNotFoundError). Call once, before the first Detect.
    void Init(const GlyphrakeOptions& options);

    // Recognises `image` (not modified). With `targetPoint` (image pixels) only the cluster of areas
    // around it is recognised, when there is one. With `areas` (the DetectedAreas of an earlier result
    // for an image of the same size) detection is skipped. "No text" is an empty result, not an
    // error. Throws OperationCanceledError when `cancellation` is requested (a running model is
    // stopped first), GlyphrakeError for an image that is empty or not 8-bit BGR, ModelError and
    // cv::Exception for model and image failures.
    OcrResult Detect(const cv::Mat& image, std::optional<cv::Point> targetPoint = std::nullopt,
                     const std::vector<DetectedArea>* areas = nullptr,
                     const ICancellation& cancellation = ICancellation::None());

    // Releases both sessions; the engine is not used afterwards.
    void Dispose();

    const GlyphrakeOptions& Options() const { return m_options; }
    bool IsDetectorOnGpu() const { return m_detector.IsGpu(); }

    // The detection input size for a (padded) image and a target longer side: aspect kept, sides
    // rounded up to multiples of 32, at least 64.
    static ScaleParam GetScaleParam(const cv::Mat& image, int target);

private:
    OcrResult DetectInternal(const cv::Mat& padded, int pad, const ScaleParam& scale,
                             std::optional<cv::Point> targetPoint, const std::vector<DetectedArea>* areas,
                             const ICancellation& cancellation);
    std::vector<OcrLine> BuildLines(const RecognitionOutput& recognition, const std::vector<DetectedArea>& working,
                                    const std::vector<std::array<cv::Point2f, 4>>& quads) const;

    std::shared_ptr<ModelLoader> m_loader;
    TextDetector m_detector;
    TextRecognizer m_recognizer;
    GlyphrakeOptions m_options;
};

}  // namespace Glyphrake
