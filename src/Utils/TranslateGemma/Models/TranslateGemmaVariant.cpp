/*
 * Supplies the two fixed model variants as shared constants, each built on the first call and
 * returned by reference from then on, both with the file list of FileNames.
 */
#include "Utils/TranslateGemma/Models/TranslateGemmaVariant.h"

namespace Lexiwand::Utils::TranslateGemma::Models {

QStringList TranslateGemmaVariant::FileNames() {
    return {QStringLiteral("genai_config.json"), QStringLiteral("chat_template.jinja"), QStringLiteral("special_tokens_map.json"),
            QStringLiteral("tokenizer_config.json"), QStringLiteral("tokenizer.json"), QStringLiteral("model.onnx"),
            QStringLiteral("model.onnx.data"), QStringLiteral("NOTICE.txt")};
}

const TranslateGemmaVariant& TranslateGemmaVariant::Cpu() {
    // The size is an estimate, used for progress totals and the bytes left to fetch: 2'730'000'000
    // / 2^30 is about 2.5.
    static const TranslateGemmaVariant variant{QStringLiteral("cpu"), QStringLiteral("Cpu"), 2'730'000'000, FileNames()};
    return variant;
}

const TranslateGemmaVariant& TranslateGemmaVariant::Gpu() {
    static const TranslateGemmaVariant variant{QStringLiteral("gpu"), QStringLiteral("Gpu"), 3'696'000'000, FileNames()};
    return variant;
}

}  // namespace Lexiwand::Utils::TranslateGemma::Models
