#pragma once
// What the decoder runner needs of a model folder's "genai_config.json" (the layout ONNX Runtime
// GenAI reads): the decoder file, its input and output names, the cache shape, the stop tokens and
// the session options.
//
// The file arrives with a download, so it is read as outside input: the decoder file name must be
// a plain name inside the folder, and only the session options below are accepted. Anything else
// (custom operator libraries, execution providers other than the CPU, unknown keys) fails loading
// with InvalidData instead of being ignored or obeyed.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::TranslateGemma {

struct GenAiSessionOptions {
    std::optional<int> IntraOpThreads;  // none: ours (4)
    std::optional<int> InterOpThreads;
    std::optional<bool> MemoryArena;
    std::optional<bool> MemoryPattern;
    std::optional<int> LogSeverity;
    std::optional<int> GraphOptimizationLevel;  // 0 none, 1 basic, 2 extended, 99 all
};

struct GenAiConfig {
    QString DecoderFile;  // a file name inside the model folder
    QString InputIds = QStringLiteral("input_ids");
    QString AttentionMask = QStringLiteral("attention_mask");
    QString PositionIds;  // empty: the decoder takes none
    QString PastKeyNames = QStringLiteral("past_key_values.%d.key");
    QString PastValueNames = QStringLiteral("past_key_values.%d.value");
    QString Logits = QStringLiteral("logits");
    QString PresentKeyNames = QStringLiteral("present.%d.key");
    QString PresentValueNames = QStringLiteral("present.%d.value");
    int Layers = 0;
    int KeyValueHeads = 0;
    int HeadSize = 0;
    int ContextLength = 0;
    int VocabularySize = 0;  // 0 when not given
    int PadTokenId = 0;
    // The pad id first, then every end-of-sequence id in order.
    std::vector<int32_t> StopTokens;
    // Read for completeness; the runner always grows the cache step by step (present fed back as
    // past), which every decoder export accepts.
    bool SharedKeyValueBuffer = false;
    GenAiSessionOptions Session;

    // Throws InvalidData with the reason.
    static GenAiConfig Parse(const QByteArray& json);
    // Reads <folder>/genai_config.json; throws FileNotFound or InvalidData.
    static GenAiConfig Load(const QString& folder);
    // The stop tokens alone: "pad_token_id" then "eos_token_id" (an integer or an array of them).
    static std::vector<int32_t> ReadStopTokens(const QByteArray& json);

    // "past_key_values.%d.key" with the layer number filled in.
    static QString LayerName(const QString& pattern, int layer);
};

}  // namespace Lexiwand::Utils::TranslateGemma
