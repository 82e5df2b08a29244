#pragma once
// The OCR engine: turns one screenshot (8-bit BGR) into text lines with word boxes, paragraph ids
// and paragraph alignments.
//
//   Glyphrake engine;                     // or Glyphrake(loader) to choose sessions and crash reports
//   GlyphrakeOptions options = GlyphrakeOptions::Default();
//   options.DetModelPath = …; options.RecModelPath = …; options.KeysPath = …;
//   engine.Init(options);
//   OcrResult result = engine.Detect(image, cv::Point(x, y), nullptr, cancellation);
//   OcrResult around = engine.DetectAroundPoint(image, cv::Point(x, y), cancellation);
//
// Not safe for concurrent calls: one Detect at a time (the caller serialises). Work inside a call
// is spread over OpenCV's and ONNX Runtime's thread pools. Blocking: call it off the UI thread.

#include "Glyphrake/GlyphrakeOptions.h"
#include "Glyphrake/ICancellation.h"
#include "Glyphrake/LayoutGrouper.h"
#include "Glyphrake/OcrResult.h"
#include "Glyphrake/ScaleParam.h"
#include "Glyphrake/ScratchImage.h"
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
    // stopped first), GlyphrakeError for an image that is empty or not 8-bit BGR or BGRA (a screen
    // capture, read as it is), ModelError and
    // cv::Exception for model and image failures.
    // DetectedRegion is the whole image after detection, and empty when `areas` were given (the
    // region of the result they came from still applies).
    OcrResult Detect(const cv::Mat& image, std::optional<cv::Point> targetPoint = std::nullopt,
                     const std::vector<DetectedArea>* areas = nullptr,
                     const ICancellation& cancellation = ICancellation::None());

    // Recognises the text around `targetPoint` (image pixels) like Detect with that point, but runs
    // detection only on a window of the detection input around it: small at first, doubled along an
    // axis while an area of the point's cluster comes near a cut edge of the window. Then
    // DetectedAreas holds only the window's areas clear of its cut edges (text a cut edge may have
    // sliced is left out) and DetectedRegion is the window in image pixels:
    // hand the areas back to Detect only for points inside that region. When no area lies at the
    // point, or the window would grow to the whole screen, the whole screen is detected as Detect
    // does (DetectedRegion the whole image). Same errors and threading as Detect.
    OcrResult DetectAroundPoint(const cv::Mat& image, cv::Point targetPoint,
                                const ICancellation& cancellation = ICancellation::None());

    // Releases both sessions; the engine is not used afterwards.
    void Dispose();

    const GlyphrakeOptions& Options() const { return m_options; }
    bool IsDetectorOnGpu() const { return m_detector.IsGpu(); }

    // The detection input size for a (padded) image and a target longer side: aspect kept, sides
    // rounded up to multiples of 32, at least 64.
    static ScaleParam GetScaleParam(const cv::Mat& image, int target);

    // One line per recognised crop i whose text is not blank and whose score reaches
    // `recognitionThreshold`: its text and score, quads[i], working[i]'s score, and its word boxes.
    static std::vector<OcrLine> BuildLines(const RecognitionOutput& recognition,
                                           const std::vector<DetectedArea>& working,
                                           const std::vector<std::array<cv::Point2f, 4>>& quads,
                                           float recognitionThreshold);

private:
    struct Prepared {
        int Pad = 0;
        ScaleParam Scale;
    };
    // Checks the image, pads it into m_padded and chooses the detection size.
    Prepared Prepare(const cv::Mat& image);
    OcrResult DetectInternal(const cv::Mat& padded, int pad, const ScaleParam& scale,
                             std::optional<cv::Point> targetPoint, const std::vector<DetectedArea>* areas,
                             const ICancellation& cancellation);
    // Crops, recognition, word boxes, line records, fragment merging and paragraphs for `working`.
    std::vector<OcrLine> RecognizeAreas(const cv::Mat& padded, int pad, const std::vector<DetectedArea>& working,
                                        const ICancellation& cancellation);

    std::shared_ptr<ModelLoader> m_loader;
    TextDetector m_detector;
    TextRecognizer m_recognizer;
    GlyphrakeOptions m_options;
    ScratchImage m_paddedStore;
    cv::Mat m_padded;
    LayoutGrouper::Buffers m_grouperBuffers;
};

}  // namespace Glyphrake
