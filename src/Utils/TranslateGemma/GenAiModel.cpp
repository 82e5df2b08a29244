/*
 * Opens a model folder in stages and returns a model only when all of them succeed. The
 * configuration comes first because it names the decoder file and the session options; the
 * tokenizer and the ONNX Runtime session follow. CheckNames then compares the configured names
 * with the decoder's real inputs and outputs and records the element type of the cache, so a
 * mismatch shows at load time and not in the middle of a generation.
 */
#include "Utils/TranslateGemma/GenAiModel.h"

#include "Platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace Lexiwand::Utils::TranslateGemma {

// Created on the first call and shared by later ones; C++ makes that first initialization
// thread-safe.
Ort::Env& GenAiModel::Environment() {
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "TranslateGemma");
    return env;
}

// The constructor is private, so std::make_shared could not reach it and the object is created
// with new.
std::shared_ptr<GenAiModel> GenAiModel::Load(const QString& folder) {
    std::shared_ptr<GenAiModel> model(new GenAiModel());
    model->m_config = GenAiConfig::Load(folder);
    model->m_tokenizer = BpeTokenizer::Load(QDir(folder).filePath(QStringLiteral("tokenizer.json")));
    const QString decoder = QDir(folder).filePath(model->m_config.DecoderFile);
    // Tested before the session is created so that a missing decoder is reported as FileNotFound,
    // not as an Ort::Exception.
    if (!QFileInfo(decoder).isFile())
        throw Platform::FileNotFound(QStringLiteral("The decoder file does not exist: %1").arg(decoder));

    const GenAiSessionOptions& wanted = model->m_config.Session;
    Ort::SessionOptions options;
    // A configured 0 is treated like an absent value: both give kDefaultThreads, while 8 gives 8.
    options.SetIntraOpNumThreads(wanted.IntraOpThreads.value_or(0) > 0 ? *wanted.IntraOpThreads : kDefaultThreads);
    if (wanted.InterOpThreads) options.SetInterOpNumThreads(*wanted.InterOpThreads);
    // Only an explicit false has an effect here and on the next line; true and unset both leave
    // the runtime's setting alone.
    if (wanted.MemoryArena && !*wanted.MemoryArena) options.DisableCpuMemArena();
    if (wanted.MemoryPattern && !*wanted.MemoryPattern) options.DisableMemPattern();
    if (wanted.LogSeverity) options.SetLogSeverityLevel(*wanted.LogSeverity);
    if (wanted.GraphOptimizationLevel)
        options.SetGraphOptimizationLevel(static_cast<GraphOptimizationLevel>(*wanted.GraphOptimizationLevel));
    model->m_session = std::make_unique<Ort::Session>(Environment(), decoder.toStdString().c_str(), options);
    model->CheckNames();
    return model;
}

void GenAiModel::CheckNames() {
    Ort::AllocatorWithDefaultOptions allocator;
    std::set<std::string> inputs, outputs;
    // The returned name owns its memory and is freed at the end of the statement, so the set must
    // hold a copy.
    for (size_t i = 0; i < m_session->GetInputCount(); ++i) inputs.insert(m_session->GetInputNameAllocated(i, allocator).get());
    for (size_t i = 0; i < m_session->GetOutputCount(); ++i) outputs.insert(m_session->GetOutputNameAllocated(i, allocator).get());
    auto require = [](const std::set<std::string>& names, const QString& name, const char* kind) {
        if (!names.count(name.toStdString()))
            throw Platform::InvalidData(QStringLiteral("The decoder has no %1 \"%2\"").arg(QLatin1String(kind), name));
    };
    const GenAiConfig& c = m_config;
    require(inputs, c.InputIds, "input");
    require(inputs, c.AttentionMask, "input");
    if (!c.PositionIds.isEmpty()) require(inputs, c.PositionIds, "input");
    require(outputs, c.Logits, "output");
    // Four names per layer: a decoder with 26 layers has 104 cache names to find.
    for (int layer = 0; layer < c.Layers; ++layer) {
        require(inputs, GenAiConfig::LayerName(c.PastKeyNames, layer), "input");
        require(inputs, GenAiConfig::LayerName(c.PastValueNames, layer), "input");
        require(outputs, GenAiConfig::LayerName(c.PresentKeyNames, layer), "output");
        require(outputs, GenAiConfig::LayerName(c.PresentValueNames, layer), "output");
    }
    // The type of layer 0's key input stands for the whole cache. GreedyGenerator creates its
    // empty first cache with it.
    for (size_t i = 0; i < m_session->GetInputCount(); ++i) {
        if (m_session->GetInputNameAllocated(i, allocator).get() == GenAiConfig::LayerName(c.PastKeyNames, 0).toStdString())
            m_cacheType = m_session->GetInputTypeInfo(i).GetTensorTypeAndShapeInfo().GetElementType();
    }
    if (m_cacheType != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT && m_cacheType != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16)
        throw Platform::InvalidData(QStringLiteral("The decoder's cache is neither float32 nor float16"));
}

}  // namespace Lexiwand::Utils::TranslateGemma
