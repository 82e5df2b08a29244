/*
 * Supplies the starting settings of an engine and turns a settings record into text and into a
 * hash value. The text and the hash each go through the fields one by one, so a new field has to
 * be added in both places, while the defaulted equality in the header picks it up by itself.
 */
#include "Glyphrake/GlyphrakeOptions.h"

#include "Glyphrake/Numeric.h"
#include "Glyphrake/TextFormat.h"

#include <functional>

namespace Glyphrake {

const GlyphrakeOptions& GlyphrakeOptions::Default() {
    // Built once, on the first call, then shared by reference; the model and key paths stay empty
    // and CharBoxesInsteadOfWordBoxes stays off.
    static const GlyphrakeOptions options = [] {
        GlyphrakeOptions o;
        o.WhitePadding = 20;
        o.PreprocessSrcResize = 1920;
        o.PreprocessSrcResizeOnCPU = 1280;
        o.DetectionConfidenceThreshold = 0.8f;
        o.RecognitionConfidenceThreshold = 0.65f;
        o.WordBoxes = true;
        return o;
    }();
    return options;
}

std::string GlyphrakeOptions::ToString() const {
    return "GlyphrakeOptions { DetModelPath = " + DetModelPath +
           ", DetModelPathOnCPU = " + DetModelPathOnCPU.value_or("") +
           ", RecModelPath = " + RecModelPath + ", KeysPath = " + KeysPath +
           ", WhitePadding = " + std::to_string(WhitePadding) +
           ", PreprocessSrcResize = " + std::to_string(PreprocessSrcResize) +
           ", PreprocessSrcResizeOnCPU = " + std::to_string(PreprocessSrcResizeOnCPU) +
           ", DetectionConfidenceThreshold = " + FormatNumber(DetectionConfidenceThreshold) +
           ", RecognitionConfidenceThreshold = " + FormatNumber(RecognitionConfidenceThreshold) +
           ", WordBoxes = " + FormatBool(WordBoxes) +
           ", CharBoxesInsteadOfWordBoxes = " + FormatBool(CharBoxesInsteadOfWordBoxes) + " }";
}

}  // namespace Glyphrake

size_t std::hash<Glyphrake::GlyphrakeOptions>::operator()(const Glyphrake::GlyphrakeOptions& o) const {
    size_t h = 0;
    auto mix = [&h](size_t v) { Glyphrake::HashCombine(h, v); };
    mix(std::hash<std::string>{}(o.DetModelPath));
    // A missing path mixes in a fixed number rather than the hash of an empty string, because
    // equality treats missing and empty as different; ToString prints both as nothing.
    mix(o.DetModelPathOnCPU ? std::hash<std::string>{}(*o.DetModelPathOnCPU) : 0x51ed);
    mix(std::hash<std::string>{}(o.RecModelPath));
    mix(std::hash<std::string>{}(o.KeysPath));
    mix(std::hash<int32_t>{}(o.WhitePadding));
    mix(std::hash<int32_t>{}(o.PreprocessSrcResize));
    mix(std::hash<int32_t>{}(o.PreprocessSrcResizeOnCPU));
    mix(std::hash<float>{}(o.DetectionConfidenceThreshold));
    mix(std::hash<float>{}(o.RecognitionConfidenceThreshold));
    mix(std::hash<bool>{}(o.WordBoxes));
    mix(std::hash<bool>{}(o.CharBoxesInsteadOfWordBoxes));
    return h;
}
