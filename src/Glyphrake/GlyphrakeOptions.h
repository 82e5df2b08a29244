#pragma once
// Settings of one engine: model files and the thresholds of the pipeline. A value record: copy it
// and change fields to derive options (the program starts from Default() and sets the four paths).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Glyphrake {

struct GlyphrakeOptions {
    std::string DetModelPath;                      // detection model (GPU, and CPU without the next)
    std::optional<std::string> DetModelPathOnCPU;  // detection model for CPU sessions
    std::string RecModelPath;                      // recognition model
    std::string KeysPath;                          // character list of the recognition model
    int32_t WhitePadding = 0;                      // white border, detection-input pixels
    int32_t PreprocessSrcResize = 0;               // longer side of the detection input on a GPU
    int32_t PreprocessSrcResizeOnCPU = 0;          // the same on the CPU
    float DetectionConfidenceThreshold = 0;        // minimum box score of a detected area
    float RecognitionConfidenceThreshold = 0;      // minimum recognition score of a line
    bool WordBoxes = false;                        // compute word boxes
    bool CharBoxesInsteadOfWordBoxes = false;      // one box per character instead of per word

    // Padding 20, 1920/1280 pixels, thresholds 0.8/0.65, word boxes on.
    static const GlyphrakeOptions& Default();

    bool operator==(const GlyphrakeOptions&) const = default;
    // "GlyphrakeOptions { DetModelPath = …, DetModelPathOnCPU = …, … }", every field in order.
    std::string ToString() const;
};

}  // namespace Glyphrake

template <>
struct std::hash<Glyphrake::GlyphrakeOptions> {
    size_t operator()(const Glyphrake::GlyphrakeOptions& options) const;
};
