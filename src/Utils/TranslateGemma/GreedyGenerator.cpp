/*
 * Generates tokens for several prompts at once by always taking the top-scoring one. Generate
 * splits the prompts into groups whose prompt step fits the memory limit, and GenerateRows runs
 * one group until its rows have stopped or the step limit is reached. Each pass through the
 * decoder returns logits and a cache; ArgMaxLast picks the tokens from the logits, and the cache
 * is moved into the inputs of the next pass. Names and tensors are matched by position, so both
 * lists must be built in the same order.
 */
#include "Utils/TranslateGemma/GreedyGenerator.h"

#include "Platform/Exceptions.h"

#include <algorithm>

namespace Lexiwand::Utils::TranslateGemma {

namespace {
// The pointers are rebuilt on each Data() call because adding to Storage may move the strings.
// They hold until the next Add() or Data().
struct NameList {
    std::vector<std::string> Storage;
    std::vector<const char*> Pointers;
    void Add(const QString& name) { Storage.push_back(name.toStdString()); }
    const char* const* Data() {
        Pointers.clear();
        for (const std::string& name : Storage) Pointers.push_back(name.c_str());
        return Pointers.data();
    }
};

// The tensor owns its memory and receives a copy, so the caller may change the vector afterwards.
// The vector must hold exactly rows × columns values.
Ort::Value Int64Tensor(const std::vector<int64_t>& data, int64_t rows, int64_t columns) {
    Ort::AllocatorWithDefaultOptions allocator;
    const int64_t shape[] = {rows, columns};
    Ort::Value value = Ort::Value::CreateTensor<int64_t>(allocator, shape, 2);
    std::copy(data.begin(), data.end(), value.GetTensorMutableData<int64_t>());
    return value;
}

// The highest-scoring token of the last position of `row`.
int32_t ArgMaxLast(const Ort::Value& logits, int64_t row) {
    const auto info = logits.GetTensorTypeAndShapeInfo();
    const std::vector<int64_t> shape = info.GetShape();
    if (shape.size() != 3 || shape[2] <= 0) throw Platform::InvalidData(QStringLiteral("The decoder's logits are not rows × positions × tokens"));
    const int64_t positions = shape[1], vocabulary = shape[2];
    // Skips the earlier rows and all but the last position of this one. With 3 positions and 10
    // tokens, row 1 starts at (1 * 3 + 2) * 10 = 50. Left padding is what makes the last position
    // the right one for every row.
    const int64_t offset = (row * positions + positions - 1) * vocabulary;
    int32_t best = 0;
    // On a tie both branches keep the lowest token id: max_element returns the first maximum, and
    // the float16 loop replaces only on a strictly higher score.
    if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
        const float* scores = logits.GetTensorData<float>() + offset;
        best = static_cast<int32_t>(std::max_element(scores, scores + vocabulary) - scores);
    } else if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16) {
        const Ort::Float16_t* scores = logits.GetTensorData<Ort::Float16_t>() + offset;
        float top = scores[0].ToFloat();
        for (int64_t i = 1; i < vocabulary; ++i) {
            const float score = scores[i].ToFloat();
            if (score > top) {
                top = score;
                best = static_cast<int32_t>(i);
            }
        }
    } else {
        throw Platform::InvalidData(QStringLiteral("The decoder's logits are neither float32 nor float16"));
    }
    return best;
}
}  // namespace

// The model is held by reference and must outlive the generator.
GreedyGenerator::GreedyGenerator(const GenAiModel& model, GreedyGeneratorOptions options)
    : m_model(model), m_options(options) {}

std::vector<std::vector<int32_t>> GreedyGenerator::Generate(const std::vector<std::vector<int32_t>>& prompts,
                                                            int maxNewTokens, const Platform::CancellationToken& token) const {
    token.ThrowIfCancellationRequested();
    std::vector<std::vector<int32_t>> out(prompts.size());
    // The result still has one row per prompt, each empty, when no tokens are asked for.
    if (prompts.empty() || maxNewTokens <= 0) return out;
    size_t longest = 1;
    for (const auto& prompt : prompts) longest = std::max(longest, prompt.size());
    // The fallback only affects how the batch is split; ArgMaxLast takes the real vocabulary size
    // from the logits.
    const int64_t vocabulary = m_model.Config().VocabularySize > 0 ? m_model.Config().VocabularySize : 262144;
    const int64_t rowBytes = static_cast<int64_t>(longest) * vocabulary * static_cast<int64_t>(sizeof(float));
    // With 150 tokens, a vocabulary of 262,144 and the default limit, a row needs 157,286,400
    // bytes and 536,870,912 / 157,286,400 gives 3, so seven prompts run as 3, 3 and 1. The lower
    // bound of 1 lets an oversized row run alone and keeps the loop below advancing.
    const size_t rowsPerRun = static_cast<size_t>(std::max<int64_t>(1, m_options.MaxLogitBytes / std::max<int64_t>(rowBytes, 1)));
    for (size_t first = 0; first < prompts.size(); first += rowsPerRun)
        GenerateRows(prompts, first, std::min(rowsPerRun, prompts.size() - first), maxNewTokens, token, out);
    return out;
}

// Handles prompts[first] up to, but not including, prompts[first + count], and appends to the same
// indexes of out.
void GreedyGenerator::GenerateRows(const std::vector<std::vector<int32_t>>& prompts, size_t first, size_t count,
                                   int maxNewTokens, const Platform::CancellationToken& token,
                                   std::vector<std::vector<int32_t>>& out) const {
    const GenAiConfig& config = m_model.Config();
    const int64_t rows = static_cast<int64_t>(count);
    int64_t length = 1;
    for (size_t r = 0; r < count; ++r) length = std::max<int64_t>(length, static_cast<int64_t>(prompts[first + r].size()));
    // Equality is refused too, since a prompt that fills the context leaves no room for a token.
    if (length >= config.ContextLength)
        throw Platform::InvalidOperation(QStringLiteral("The prompt of %1 tokens does not fit the model's context of %2 tokens")
                                             .arg(length).arg(config.ContextLength));
    // A prompt of 2000 tokens in a context of 2048 gets at most 48 steps, whatever the caller
    // asked for.
    const int steps = static_cast<int>(std::min<int64_t>(maxNewTokens, config.ContextLength - length));

    // Left padding: every row's last prompt token sits at the same position.
    std::vector<int64_t> ids(rows * length, config.PadTokenId), mask(rows * length, 0), positions(rows * length, 0);
    std::vector<int64_t> nextPosition(rows, 0);
    // A prompt of 2 tokens in a group of length 4 has pad 2, giving mask 0 0 1 1 and positions 0 0
    // 0 1. Its first generated token then takes position 2.
    for (int64_t r = 0; r < rows; ++r) {
        const std::vector<int32_t>& prompt = prompts[first + r];
        const int64_t pad = length - static_cast<int64_t>(prompt.size());
        for (int64_t i = 0; i < static_cast<int64_t>(prompt.size()); ++i) {
            ids[r * length + pad + i] = prompt[i];
            mask[r * length + pad + i] = 1;
            positions[r * length + pad + i] = i;
        }
        nextPosition[r] = static_cast<int64_t>(prompt.size());
    }

    // This order is binding: ids, mask, optional positions, then key and value per layer; for
    // outputs, logits and then the same pairs. The loop below returns the cache by index alone, so
    // a change here must be made there as well.
    NameList inputNames, outputNames;
    inputNames.Add(config.InputIds);
    inputNames.Add(config.AttentionMask);
    if (!config.PositionIds.isEmpty()) inputNames.Add(config.PositionIds);
    outputNames.Add(config.Logits);
    for (int layer = 0; layer < config.Layers; ++layer) {
        inputNames.Add(GenAiConfig::LayerName(config.PastKeyNames, layer));
        inputNames.Add(GenAiConfig::LayerName(config.PastValueNames, layer));
        outputNames.Add(GenAiConfig::LayerName(config.PresentKeyNames, layer));
        outputNames.Add(GenAiConfig::LayerName(config.PresentValueNames, layer));
    }

    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<Ort::Value> cache;
    // The third dimension is the number of past positions. It is 0 because the decoder expects
    // cache inputs even on the first step.
    const int64_t emptyCache[] = {rows, config.KeyValueHeads, 0, config.HeadSize};
    for (int i = 0; i < 2 * config.Layers; ++i)
        cache.push_back(Ort::Value::CreateTensor(allocator, emptyCache, 4, m_model.CacheType()));

    auto runOptions = std::make_shared<Ort::RunOptions>();
    // Cancelling from another thread ends a Run in progress. The weak pointer makes a late
    // callback do nothing once the run options are gone.
    const auto registration = token.Register([weak = std::weak_ptr<Ort::RunOptions>(runOptions)] {
        if (auto alive = weak.lock()) alive->SetTerminate();
    });

    std::vector<bool> finished(rows, false);
    int64_t columns = length;
    // The first step feeds the whole prompt; later steps feed one column, as the cache covers the
    // rest.
    std::vector<int64_t> stepIds = ids, stepPositions = positions;
    for (int step = 0; step < steps; ++step) {
        token.ThrowIfCancellationRequested();
        if (m_options.BeforeStep) m_options.BeforeStep(step);
        std::vector<Ort::Value> inputs;
        inputs.push_back(Int64Tensor(stepIds, rows, columns));
        // The mask spans past and current positions, so after the first step it is wider than the
        // ids.
        inputs.push_back(Int64Tensor(mask, rows, static_cast<int64_t>(mask.size()) / rows));
        if (!config.PositionIds.isEmpty()) inputs.push_back(Int64Tensor(stepPositions, rows, columns));
        // Values can be moved but not copied. The old cache now belongs to the inputs and is
        // released at the end of this iteration.
        for (Ort::Value& value : cache) inputs.push_back(std::move(value));
        cache.clear();
        std::vector<Ort::Value> results;
        try {
            results = m_model.Session().Run(*runOptions, inputNames.Data(), inputs.data(), inputs.size(),
                                            outputNames.Data(), outputNames.Storage.size());
        } catch (const Ort::Exception&) {
            // A terminated Run also surfaces as Ort::Exception, so the token decides whether this
            // was a cancellation or a real failure.
            if (token.IsCancellationRequested()) throw Platform::OperationCanceled(QStringLiteral("The translation was cancelled."));
            throw;
        }
        for (size_t i = 1; i < results.size(); ++i) cache.push_back(std::move(results[i]));

        // Next step: one new column per row.
        const int64_t total = static_cast<int64_t>(mask.size()) / rows;
        // Rows lie end to end, so widening them shifts every row after the first. With 4 columns
        // becoming 5, row 1 moves from index 4 to index 5 and its new entry is index 9.
        std::vector<int64_t> grown(rows * (total + 1));
        stepIds.assign(rows, config.PadTokenId);
        stepPositions.assign(rows, 0);
        bool allDone = true;
        for (int64_t r = 0; r < rows; ++r) {
            std::copy(mask.begin() + r * total, mask.begin() + (r + 1) * total, grown.begin() + r * (total + 1));
            grown[r * (total + 1) + total] = 1;
            stepPositions[r] = nextPosition[r]++;
            // A finished row stays in the batch to keep the tensor shapes: it is fed the padding
            // id, and nothing more is added to its answer.
            if (finished[r]) continue;
            const int32_t next = ArgMaxLast(results[0], r);
            out[first + r].push_back(next);
            stepIds[r] = next;
            // Tested after the token was stored, which is why the stop token ends the row's
            // answer.
            finished[r] = std::find(config.StopTokens.begin(), config.StopTokens.end(), next) != config.StopTokens.end();
            allDone = allDone && finished[r];
        }
        // Leaves before another pass is prepared; one unfinished row is enough to continue.
        if (allDone) break;
        mask = std::move(grown);
        columns = 1;
    }
}

}  // namespace Lexiwand::Utils::TranslateGemma
