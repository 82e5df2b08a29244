#pragma once
// A decoder model opened from a folder in ONNX Runtime GenAI's layout: its configuration, its
// tokenizer and one ONNX Runtime session on the CPU. Immutable once loaded; the session may run
// one generation at a time (GreedyGenerator is used from one thread per translator).

#include "Utils/TranslateGemma/BpeTokenizer.h"
#include "Utils/TranslateGemma/GenAiConfig.h"

#include <onnxruntime_cxx_api.h>

#include <memory>

namespace Lexiwand::Utils::TranslateGemma {

class GenAiModel {
public:
    // Reads genai_config.json, tokenizer.json and the decoder. Throws FileNotFound, InvalidData (a
    // refused or inconsistent configuration, names the decoder lacks) or Ort::Exception (the
    // runtime cannot load the decoder).
    static std::shared_ptr<GenAiModel> Load(const QString& folder);

    const GenAiConfig& Config() const { return m_config; }
    const BpeTokenizer& Tokenizer() const { return *m_tokenizer; }
    Ort::Session& Session() const { return *m_session; }
    ONNXTensorElementDataType CacheType() const { return m_cacheType; }

    // The intra-op thread count when the configuration names none: more did not help on 8 cores.
    static constexpr int kDefaultThreads = 4;

    // The runtime's process-wide environment.
    static Ort::Env& Environment();

private:
    GenAiModel() = default;
    void CheckNames();

    GenAiConfig m_config;
    std::shared_ptr<const BpeTokenizer> m_tokenizer;
    std::unique_ptr<Ort::Session> m_session;
    ONNXTensorElementDataType m_cacheType = ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
};

}  // namespace Lexiwand::Utils::TranslateGemma
