#pragma once
// Greedy decoding of a batch of prompts with a GenAiModel: the prompts are left-padded to the
// longest, with an attention mask that hides the padding and position ids that count real tokens
// only; each step feeds the chosen token of every row and the key/value cache of the step before,
// and takes the highest-scoring token of each row's last position.
//
// The prompt step of a decoder that scores every position returns rows × length × vocabulary
// floats (about 0.5 GB for three prompts of 150 tokens with 262,144 tokens), so a batch whose
// prompt step would exceed MaxLogitBytes runs as several smaller batches; each row's answer is the
// same either way. Call from one thread at a time per model.

#include "Platform/CancellationToken.h"
#include "Utils/TranslateGemma/GenAiModel.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Lexiwand::Utils::TranslateGemma {

struct GreedyGeneratorOptions {
    int64_t MaxLogitBytes = int64_t(512) << 20;
    // Called before each step with its number (0 = the prompt step); observers and tests.
    std::function<void(int step)> BeforeStep;
};

class GreedyGenerator {
public:
    explicit GreedyGenerator(const GenAiModel& model, GreedyGeneratorOptions options = {});

    // The tokens generated after each prompt, at most maxNewTokens per row (fewer when the
    // context length ends first). A row ends with the first stop token it produces (kept as its
    // last token). The token is checked before every step: cancellation throws OperationCanceled
    // and also stops a step that is running. Runtime failures surface as Ort::Exception.
    std::vector<std::vector<int32_t>> Generate(const std::vector<std::vector<int32_t>>& prompts, int maxNewTokens,
                                               const Platform::CancellationToken& token) const;

private:
    void GenerateRows(const std::vector<std::vector<int32_t>>& prompts, size_t first, size_t count, int maxNewTokens,
                      const Platform::CancellationToken& token, std::vector<std::vector<int32_t>>& out) const;

    const GenAiModel& m_model;
    GreedyGeneratorOptions m_options;
};

}  // namespace Lexiwand::Utils::TranslateGemma
