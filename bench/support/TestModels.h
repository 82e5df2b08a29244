#pragma once
// The PP-OCRv4 models fetched by scripts/setup, for benchmarks that run the OCR engine directly.

#include "Glyphrake/GlyphrakeOptions.h"

#include <cstdlib>
#include <string>

namespace Lexiwand::Bench {

// $LEXIWAND_TESTDATA/ocr, or the setup cache's.
inline std::string TestModelsFolder() {
    const char* data = std::getenv("LEXIWAND_TESTDATA");
    return std::string(data ? data : "/var/cache/lexiwand/testdata") + "/ocr";
}

// The engine's default options with the models in `folder`.
inline Glyphrake::GlyphrakeOptions TestModelOptions(const std::string& folder) {
    Glyphrake::GlyphrakeOptions options = Glyphrake::GlyphrakeOptions::Default();
    options.DetModelPath = folder + "/ch_PP-OCRv4_det_infer.onnx";
    options.RecModelPath = folder + "/ch_PP-OCRv4_rec_infer.onnx";
    options.KeysPath = folder + "/ppocr_keys_v1.txt";
    return options;
}

}  // namespace Lexiwand::Bench
