#pragma once
// Finds text regions in the padded screenshot: runs the segmentation model, binarises its
// probability map, scores every region, grows it outwards, maps it back to padded-image pixels and
// sorts the regions into reading order. One GetAreas at a time: the model input, its tensor and
// the binary map are buffers kept between calls, and the session can be replaced.

#include "Glyphrake/DetectedArea.h"
#include "Glyphrake/ICancellation.h"
#include "Glyphrake/ModelSession.h"
#include "Glyphrake/ScaleParam.h"
#include "Glyphrake/ScratchImage.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Glyphrake {

class TextDetector {
public:
    explicit TextDetector(std::shared_ptr<ModelLoader> loader);

    // Throws FileNotFoundError (what() = the path) when a given model file does not exist, ModelError
    // when the runtime cannot load it.
    void InitModel(const std::string& modelPath, const std::optional<std::string>& cpuModelPath);
    // The areas whose mean text probability reaches `threshold`, in reading order; empty when there
    // is no text. Throws OperationCanceledError, ModelError, cv::Exception.
    std::vector<DetectedArea> GetAreas(const cv::Mat& paddedImage, const ScaleParam& scale, float threshold,
                                       const ICancellation& cancellation);
    // The same for one window of the detection input (detection pixels, inside DstWidth × DstHeight):
    // the window's pixels are those the whole input would have there (cv::resize's pixel mapping),
    // and the areas are in padded-image pixels as GetAreas gives them. Areas cut by a window edge
    // come back cut.
    std::vector<DetectedArea> GetAreasInWindow(const cv::Mat& paddedImage, const ScaleParam& scale,
                                               const cv::Rect& window, float threshold,
                                               const ICancellation& cancellation);
    // The window's share of the detection input, as GetAreasInWindow feeds it to the model.
    static void MakeWindowInput(const cv::Mat& paddedImage, const ScaleParam& scale, const cv::Rect& window,
                                cv::Mat& input);
    bool IsGpu() const { return m_model.IsGpu(); }
    void Dispose() { m_model.Reset(); }

    // From a probability map of height × width (row by row) to areas in padded-image pixels. The
    // map covers the detection input from `windowOrigin` (detection pixels) on. `binary` is a
    // buffer for the thresholded map (null: a fresh one).
    static std::vector<DetectedArea> PostProcess(const float* map, int height, int width, const ScaleParam& scale,
                                                 float threshold, const ICancellation& cancellation,
                                                 cv::Point windowOrigin = {}, cv::Mat* binary = nullptr);
    // Mean probability inside the contour.
    static float GetScore(const std::vector<cv::Point>& contour, const cv::Mat& probabilityMap);
    // The closed polygon offset outwards by `distance` (miter joins, limit 2); empty when nothing is left.
    static std::vector<cv::Point> UnclipContour(const std::vector<cv::Point>& contour, double distance);
    // Top to bottom (tops within 10 pixels count as one row), then left to right. Not a strict weak
    // order: sorted with a stable insertion sort.
    static bool ComesBefore(const DetectedArea& a, const DetectedArea& b);
    static void SortReadingOrder(std::vector<DetectedArea>& areas);

private:
    void CreateTensor(const cv::Mat& resized, const ICancellation& cancellation);
    // Runs the model on m_input and post-processes its map.
    std::vector<DetectedArea> RunModel(const ScaleParam& scale, cv::Point windowOrigin, float threshold,
                                       const ICancellation& cancellation);

    ModelSession m_model;
    ScratchImage m_inputStore, m_binaryStore;
    cv::Mat m_input;  // the resized screen or window, 8-bit BGR
    std::vector<float> m_buffer;
    cv::Mat m_binary;
};

}  // namespace Glyphrake
