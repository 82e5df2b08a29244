/*
 * Runs greedy generation on tiny models whose output can be worked out by hand or compared between
 * runs. Text goes through the model's own tokenizer into one token row per prompt, and Generate
 * returns one output row per prompt in the same order. The tests cover prompts of unequal length,
 * a batch split by memory and a token cancelled beforehand. The last test leaves the generator
 * aside and runs an ONNX Runtime session directly, to show that the operators decoder exports need
 * are there.
 */
#include "Utils/TranslateGemma/GreedyGenerator.h"

#include "Platform/Exceptions.h"
#include "TranslateTestData.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Utils::TranslateGemma;
using Lexiwand::Platform::CancellationTokenSource;
using Lexiwand::Testing::TranslateData;

namespace {

std::shared_ptr<GenAiModel> Tiny(const char* name) {
    return GenAiModel::Load(TranslateData(QStringLiteral("models/") + QLatin1String(name)));
}

std::vector<std::vector<int32_t>> Prompts(const GenAiModel& model, std::initializer_list<const char*> texts) {
    std::vector<std::vector<int32_t>> prompts;
    for (const char* text : texts) {
        // Only the first piece is marked as template, so its control tokens are read as such while
        // the text stays plain text. The prompt has no closing turn, which makes the last token of
        // the text the last token of the row.
        const PromptPiece pieces[] = {{QStringLiteral("<bos><start_of_turn>"), true}, {QString::fromUtf8(text), false}};
        prompts.push_back(model.Tokenizer().Encode(pieces));
    }
    return prompts;
}

// This model answers each token with the next id. "x" is 31, so its row runs from 32 to 63 and
// then 0, which is 33 tokens and within the 40 allowed. "abc" ends in c=10 and would need 11 to
// 63, 53 tokens, so its row cannot reach <pad>.
TEST(GreedyGenerator, SuccessorContinuesEachRowFromItsOwnLastToken) {
    const auto model = Tiny("successor");
    // Token ids: a=8 ... z=33, "the"=63, then 0 = <pad>, a stop token.
    const auto prompts = Prompts(*model, {"x", "hello the", "abc"});
    const auto out = GreedyGenerator(*model).Generate(prompts, 40, {});
    ASSERT_EQ(out.size(), 3u);
    std::vector<int32_t> fromY;  // y z A ... Z . , th the <pad>
    for (int32_t id = 32; id < 64; ++id) fromY.push_back(id);
    fromY.push_back(0);
    EXPECT_EQ(out[0], fromY);
    EXPECT_EQ(out[1], (std::vector<int32_t>{0}));                    // "the" + 1 wraps to <pad>
    EXPECT_EQ(out[2].front(), 11);                                   // c + 1 = d
}

TEST(GreedyGenerator, BatchOfDifferentLengthsEqualsSingleRuns) {
    const auto model = Tiny("counter");
    const auto prompts = Prompts(*model, {"a", "hello world, this is longer", "mid length"});
    const GreedyGenerator generator(*model);
    const auto batch = generator.Generate(prompts, 24, {});
    for (size_t i = 0; i < prompts.size(); ++i) {
        SCOPED_TRACE(i);
        const auto single = generator.Generate({prompts[i]}, 24, {});
        EXPECT_EQ(batch[i], single[0]);
        // Two empty rows would also compare equal, so the comparison above needs this check to
        // mean anything.
        EXPECT_FALSE(batch[i].empty());
    }
    // A batch split by the memory budget gives the same rows.
    const auto split = GreedyGenerator(*model, {.MaxLogitBytes = 1}).Generate(prompts, 24, {});
    EXPECT_EQ(split, batch);
}

TEST(GreedyGenerator, CancellationStopsBeforeTheNextStep) {
    const auto model = Tiny("counter");
    CancellationTokenSource source;
    // Cancelled before Generate is called, so the call has to end with the exception and not with
    // a short or empty row.
    source.Cancel();
    EXPECT_THROW(GreedyGenerator(*model).Generate(Prompts(*model, {"a"}), 8, source.Token()),
                 Lexiwand::Platform::OperationCanceled);
}

TEST(GenAiModel, TheRuntimeHasTheContribOperatorsOfDecoderExports) {
    // MatMulNBits, RotaryEmbedding and GroupQueryAttention: loading and one run prove they exist.
    Ort::Session session(GenAiModel::Environment(), TranslateData(QStringLiteral("models/contrib/model.onnx")).toStdString().c_str(),
                         Ort::SessionOptions());
    Ort::AllocatorWithDefaultOptions allocator;
    auto floats = [&](std::vector<int64_t> shape) {
        Ort::Value value = Ort::Value::CreateTensor<float>(allocator, shape.data(), shape.size());
        const auto count = value.GetTensorTypeAndShapeInfo().GetElementCount();
        // CreateTensor with an allocator leaves the memory unset, so each element needs a value
        // before the run.
        std::fill_n(value.GetTensorMutableData<float>(), count, 0.5f);
        return value;
    };
    std::vector<Ort::Value> inputs;
    inputs.push_back(floats({1, 2, 16}));
    const int64_t positionShape[] = {1, 2};
    inputs.push_back(Ort::Value::CreateTensor<int64_t>(allocator, positionShape, 2));
    inputs.back().GetTensorMutableData<int64_t>()[0] = 0;
    inputs.back().GetTensorMutableData<int64_t>()[1] = 1;
    inputs.push_back(floats({1, 2, 8}));
    inputs.push_back(floats({1, 2, 8}));
    // Past keys and values with a sequence length of 0, as on a first step: the tensors have a
    // shape but no elements, and the fill writes nothing.
    inputs.push_back(floats({1, 1, 0, 8}));
    inputs.push_back(floats({1, 1, 0, 8}));
    // seqlens_k holds the total length minus one for each row: two positions give 1.
    const int64_t one[] = {1};
    inputs.push_back(Ort::Value::CreateTensor<int32_t>(allocator, one, 1));
    inputs.back().GetTensorMutableData<int32_t>()[0] = 1;
    // No dimensions makes a scalar, which still has one element to write: the total length of 2.
    inputs.push_back(Ort::Value::CreateTensor<int32_t>(allocator, nullptr, 0));
    inputs.back().GetTensorMutableData<int32_t>()[0] = 2;
    // Run pairs names and values by index, so this order has to match the order of the push_back
    // calls above.
    const char* inputNames[] = {"x", "position_ids", "k", "v", "past_key", "past_value", "seqlens_k", "total_sequence_length"};
    const char* outputNames[] = {"y", "present_key", "present_value"};
    const auto outputs = session.Run(Ort::RunOptions(), inputNames, inputs.data(), inputs.size(), outputNames, 3);
    // The present key has 0 past plus 2 new positions in its third dimension.
    EXPECT_EQ(outputs[1].GetTensorTypeAndShapeInfo().GetShape(), (std::vector<int64_t>{1, 1, 2, 8}));
}

}  // namespace
