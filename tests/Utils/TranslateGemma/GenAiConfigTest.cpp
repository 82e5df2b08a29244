/*
 * Checks that GenAiConfig reads the decoder layout and the stop tokens out of a model
 * configuration, and that it refuses session options, file names and name patterns it does not
 * accept. The tests share one valid JSON text built by Config. A test passes a callback that
 * changes only the part it is about, so a refusal can be traced to that change. Refused input
 * shows up as InvalidData, both from Parse and from ReadStopTokens, which takes the same JSON on
 * its own.
 */
#include "Utils/TranslateGemma/GenAiConfig.h"

#include "Platform/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Lexiwand::Utils::TranslateGemma;
using Lexiwand::Platform::InvalidData;

namespace {

// A Gemma 3 configuration as the GenAI model builder writes it, with `change` applied to "model".
QByteArray Config(const std::function<void(QJsonObject& model, QJsonObject& decoder)>& change = {}) {
    QJsonObject decoder = QJsonDocument::fromJson(R"({
        "session_options": {"log_id": "onnxruntime-genai", "provider_options": []},
        "filename": "model.onnx", "head_size": 256, "hidden_size": 2560, "num_attention_heads": 8,
        "num_hidden_layers": 34, "num_key_value_heads": 4,
        "inputs": {"input_ids": "input_ids", "attention_mask": "attention_mask", "position_ids": "position_ids",
                   "past_key_names": "past_key_values.%d.key", "past_value_names": "past_key_values.%d.value"},
        "outputs": {"logits": "logits", "present_key_names": "present.%d.key", "present_value_names": "present.%d.value"}})").object();
    QJsonObject model = QJsonDocument::fromJson(R"({"bos_token_id": 2, "context_length": 131072,
        "eos_token_id": [1, 106], "pad_token_id": 0, "type": "gemma3_text", "vocab_size": 262208})").object();
    // The decoder stays apart from the model while `change` runs, since a nested QJsonObject can
    // only be read out as a copy. An empty std::function tests false, so Config() gives the plain
    // configuration.
    if (change) change(model, decoder);
    // Has to follow the callback: the insert stores the decoder as it is now, and a later edit
    // would not reach the JSON.
    model.insert(QStringLiteral("decoder"), decoder);
    return QJsonDocument(QJsonObject{{QStringLiteral("model"), model},
                                     {QStringLiteral("search"), QJsonObject{{QStringLiteral("past_present_share_buffer"), true}}}})
        .toJson();
}

TEST(GenAiConfig, ReadsTheDecoderLayout) {
    const GenAiConfig config = GenAiConfig::Parse(Config());
    EXPECT_EQ(config.DecoderFile, QStringLiteral("model.onnx"));
    EXPECT_EQ(config.Layers, 34);
    EXPECT_EQ(config.KeyValueHeads, 4);
    EXPECT_EQ(config.HeadSize, 256);
    EXPECT_EQ(config.ContextLength, 131072);
    EXPECT_EQ(config.PositionIds, QStringLiteral("position_ids"));
    // LayerName puts the layer number where the pattern has %d: "present.%d.value" with 12 gives
    // "present.12.value".
    EXPECT_EQ(GenAiConfig::LayerName(config.PresentValueNames, 12), QStringLiteral("present.12.value"));
    EXPECT_TRUE(config.SharedKeyValueBuffer);
    // The pad token comes first, then the eos list in its own order: 0 followed by [1, 106].
    EXPECT_EQ(config.StopTokens, (std::vector<int32_t>{0, 1, 106}));
}

// Both keys are required, and eos_token_id may be one integer or an array of them. Pad 7 with eos
// [1, 106] gives {7, 1, 106}, so the list is not sorted. A fraction such as 1.5 is refused rather
// than rounded, a text is not parsed as a number, and one bad entry fails the whole array.
TEST(GenAiConfig, StopTokens) {
    struct Case {
        const char* name;
        QJsonValue pad, eos;
        std::vector<int32_t> expected;  // empty: an error
    } cases[] = {
        {"eos as an integer", 0, 1, {0, 1}},
        {"eos as an array, pad first", 7, QJsonArray{1, 106}, {7, 1, 106}},
        {"eos missing", 0, QJsonValue::Undefined, {}},
        {"pad missing", QJsonValue::Undefined, 1, {}},
        {"eos not an integer", 0, 1.5, {}},
        {"eos as text", 0, QStringLiteral("1"), {}},
        {"array with text", 0, QJsonArray{1, QStringLiteral("x")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray json = Config([&](QJsonObject& model, QJsonObject&) {
            // Both keys are removed first, so that an undefined value in a case leaves its key out
            // of the JSON instead of keeping the one from Config.
            model.remove(QStringLiteral("pad_token_id"));
            model.remove(QStringLiteral("eos_token_id"));
            if (!c.pad.isUndefined()) model.insert(QStringLiteral("pad_token_id"), c.pad);
            if (!c.eos.isUndefined()) model.insert(QStringLiteral("eos_token_id"), c.eos);
        });
        if (c.expected.empty()) EXPECT_THROW(GenAiConfig::ReadStopTokens(json), InvalidData);
        else EXPECT_EQ(GenAiConfig::ReadStopTokens(json), c.expected);
    }
}

TEST(GenAiConfig, RefusesWhatCouldLoadOrRunOtherCode) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject& session, QJsonObject& decoder)> change;
    } cases[] = {
        {"custom operator library",
         [](QJsonObject& s, QJsonObject&) { s.insert(QStringLiteral("custom_ops_library"), QStringLiteral("libevil.so")); }},
        {"another execution provider",
         [](QJsonObject& s, QJsonObject&) {
             s.insert(QStringLiteral("provider_options"), QJsonArray{QJsonObject{{QStringLiteral("cuda"), QJsonObject{}}}});
         }},
        {"unknown option", [](QJsonObject& s, QJsonObject&) { s.insert(QStringLiteral("enable_profiling"), true); }},
        {"thread count out of range", [](QJsonObject& s, QJsonObject&) { s.insert(QStringLiteral("intra_op_num_threads"), 100000); }},
        {"decoder outside the folder", [](QJsonObject&, QJsonObject& d) { d.insert(QStringLiteral("filename"), QStringLiteral("../x.onnx")); }},
        {"decoder by absolute path", [](QJsonObject&, QJsonObject& d) { d.insert(QStringLiteral("filename"), QStringLiteral("/tmp/x.onnx")); }},
        {"layer pattern without %d",
         [](QJsonObject&, QJsonObject& d) {
             // value() returns a copy, so the nested object has to be inserted again for the edit
             // to take effect.
             QJsonObject inputs = d.value(QStringLiteral("inputs")).toObject();
             inputs.insert(QStringLiteral("past_key_names"), QStringLiteral("past_key"));
             d.insert(QStringLiteral("inputs"), inputs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray json = Config([&](QJsonObject&, QJsonObject& decoder) {
            // A copy as well: the case edits it and the insert below puts it back. A case that
            // edits the decoder must not touch session_options there, because that insert would
            // overwrite its change.
            QJsonObject session = decoder.value(QStringLiteral("session_options")).toObject();
            c.change(session, decoder);
            decoder.insert(QStringLiteral("session_options"), session);
        });
        EXPECT_THROW(GenAiConfig::Parse(json), InvalidData);
    }
    // What the builder writes for the processor passes, CPU provider named or not.
    const QByteArray cpu = Config([](QJsonObject&, QJsonObject& decoder) {
        // Replaces the session options as a whole, log_id included. The empty provider list was
        // already accepted in the first test; here {"cpu": {}} is accepted too, and the 4 threads
        // are read back.
        decoder.insert(QStringLiteral("session_options"),
                       QJsonObject{{QStringLiteral("intra_op_num_threads"), 4},
                                   {QStringLiteral("provider_options"), QJsonArray{QJsonObject{{QStringLiteral("cpu"), QJsonObject{}}}}}});
    });
    EXPECT_EQ(GenAiConfig::Parse(cpu).Session.IntraOpThreads, 4);
}

}  // namespace
