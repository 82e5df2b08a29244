/*
 * Turns line images into text by way of a batched tensor. InitModel settles which output form the
 * model has and builds the decoder, and must succeed before crops can be read. Recognize then
 * sorts the crops by aspect ratio and, for each batch, fills the shared buffer, runs the model,
 * reduces the output to one class and probability per time step and decodes that. The sorted pairs
 * carry each crop's original index, which puts the results back in the caller's order.
 */
#include "Glyphrake/TextRecognizer.h"

#include "Glyphrake/Exceptions.h"
#include "Glyphrake/Numeric.h"
#include "Glyphrake/UnicodeHelper.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace Glyphrake {

namespace {

const std::string kIndicesOutput = "ctc_indices";
const std::string kProbsOutput = "ctc_probs";

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TextRecognizer::TextRecognizer(std::shared_ptr<ModelLoader> loader, int lineHeight, int elementBudget)
    : m_model(std::move(loader), "Ocr.GpuFallback.Recognition"), m_lineHeight(lineHeight), m_elementBudget(elementBudget) {}

// A key's position is the class number the model gives, so order and count matter: "blank" is
// class 0 and the space is the last. An empty line in the middle stays as an empty key, since
// dropping it would shift every later class. A file "a\nb\n" gives four keys.
std::vector<std::u16string> TextRecognizer::LoadKeys(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw FileNotFoundError(path);
    std::stringstream content;
    content << file.rdbuf();
    std::string bytes = content.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::vector<std::u16string> keys{u"blank"};
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        keys.push_back(UnicodeHelper::FromUtf8(std::string_view(bytes).substr(start, end - start)));
        // CR LF is one line end; without this step each such pair would add an empty key.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
        start = end + 1;
    }
    keys.push_back(u" ");
    return keys;
}

// The decoder is created last, so on a first load a failed check leaves it empty and Recognize
// refuses to run.
void TextRecognizer::InitModel(const std::string& modelPath, const std::string& keysPath) {
    m_modelPath = modelPath;
    m_model.Load(modelPath, std::nullopt);
    std::vector<std::u16string> keys = LoadKeys(keysPath);
    const std::vector<std::string>& outputs = m_model.OutputNames();
    m_ctcOutputs = Has(outputs, kIndicesOutput) && Has(outputs, kProbsOutput);
    if (!m_ctcOutputs) {
        const std::vector<int64_t> shape = outputs.empty() ? std::vector<int64_t>{} : m_model.Session().OutputShape(0);
        if (shape.size() != 3)
            throw ModelError("The recognition model " + modelPath + " has neither the outputs ctc_indices and "
                             "ctc_probs nor one output of class probabilities [batch, steps, classes].");
        // A size that is not positive means the model leaves its class count open; ReadOutputs
        // then compares the real count on each run.
        if (shape[2] > 0 && shape[2] != static_cast<int64_t>(keys.size()))
            throw ModelError("The recognition model " + modelPath + " has " + std::to_string(shape[2]) +
                             " classes, but the character list " + keysPath + " gives " + std::to_string(keys.size()) +
                             " (its " + std::to_string(keys.size() - 2) + " lines plus blank and space).");
    }
    m_decoder.emplace(std::move(keys));
}

// Without a decoder, Recognize throws for any non-empty list until InitModel runs again.
void TextRecognizer::Dispose() {
    m_model.Reset();
    m_decoder.reset();
}

// Takes crops from `start` while the widest is at most twice as wide as the first and the padded
// tensor fits the budget. The first crop is taken even if it alone exceeds the budget, so the
// caller's loop always advances. With height 48, ratio 10 and a budget of 1000000, a crop needs 3
// * 48 * 480 = 69120 elements, so 14 fit (967680) and a 15th does not.
TextRecognizer::Batch TextRecognizer::NextBatch(const std::vector<std::pair<float, size_t>>& sorted, size_t start) const {
    Batch batch{start, 0, 0};
    const float first = sorted[start].first;
    for (size_t j = start; j < sorted.size(); ++j) {
        const float r = std::max(batch.MaxRatio, sorted[j].first);
        const int64_t w = ToInt32(m_lineHeight * r);
        if (batch.Count > 0 && r > 2 * first) break;
        if (batch.Count > 0 && static_cast<int64_t>(batch.Count + 1) * 3 * m_lineHeight * w > m_elementBudget) break;
        ++batch.Count;
        batch.MaxRatio = r;
    }
    return batch;
}

// Writes each crop as three consecutive colour planes, left-aligned in its slot. Columns right of
// the resized crop are not touched, so the caller must have sized and zeroed the buffer. At height
// 48 and width 100 a plane is 4800 floats: green starts at 4800 and blue at 9600 within the slot.
void TextRecognizer::FillBatch(const std::vector<cv::Mat>& crops, const std::vector<std::pair<float, size_t>>& sorted,
                               const Batch& batch, int width) {
    const size_t plane = static_cast<size_t>(m_lineHeight) * width;
    for (size_t k = 0; k < batch.Count; ++k) {
        const auto& [ratio, index] = sorted[batch.Start + k];
        // Rounding up keeps a very narrow crop at least one pixel wide; the cap keeps the rounded
        // width inside the slot.
        const int resizedWidth = static_cast<int>(std::min<double>(width, std::ceil(static_cast<double>(m_lineHeight * ratio))));
        cv::Mat resized;
        cv::resize(crops[index], resized, cv::Size(resizedWidth, m_lineHeight), 0, 0, cv::INTER_LINEAR);
        const int channels = resized.channels();
        float* slot = m_buffer.data() + k * 3 * plane;
        for (int y = 0; y < m_lineHeight; ++y) {
            const uchar* row = resized.ptr<uchar>(y);
            float* r = slot + y * width;
            float* g = r + plane;
            float* b = g + plane;
            for (int x = 0; x < resizedWidth; ++x) {
                const uchar* p = row + x * channels;
                // Model input is RGB in [-1, 1]; crops are BGR (or grey).
                const uchar red = channels == 1 ? p[0] : p[2];
                const uchar green = channels == 1 ? p[0] : p[1];
                // The factor is 2 / 255, so 0 becomes -1 and 255 becomes 1.
                r[x] = red * 0.0078431372549f - 1.0f;
                g[x] = green * 0.0078431372549f - 1.0f;
                b[x] = p[0] * 0.0078431372549f - 1.0f;
            }
        }
    }
}

void TextRecognizer::ReadOutputs(std::vector<Ort::Value>& outputs, std::vector<int64_t>& indices,
                                 std::vector<float>& probabilities, int64_t& batch, int64_t& steps) const {
    const std::vector<int64_t> shape = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    if (shape.size() < 2) throw ModelError("The recognition model " + m_modelPath + " gave an output of rank " +
                                           std::to_string(shape.size()) + ".");
    batch = shape[0];
    steps = shape[1];
    const size_t count = static_cast<size_t>(batch * steps);
    if (m_ctcOutputs) {
        const int64_t* idx = outputs[0].GetTensorData<int64_t>();
        const float* prob = outputs[1].GetTensorData<float>();
        // Copied out in one go, as the model has already chosen the class of each step.
        indices.assign(idx, idx + count);
        probabilities.assign(prob, prob + count);
        return;
    }
    const int64_t classes = shape.size() == 3 ? shape[2] : 0;
    if (classes != static_cast<int64_t>(m_decoder->Characters().size()))
        throw ModelError("The recognition model " + m_modelPath + " gave " + std::to_string(classes) +
                         " classes for a character list of " + std::to_string(m_decoder->Characters().size()) + ".");
    const float* data = outputs[0].GetTensorData<float>();
    indices.resize(count);
    probabilities.resize(count);
    // Each pass writes only its own element, so the ranges can run in parallel without locks. Of
    // equal probabilities the lowest class wins.
    cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const float* row = data + static_cast<size_t>(i) * classes;
            const float* best = std::max_element(row, row + classes);
            indices[i] = best - row;
            probabilities[i] = *best;
        }
    });
}

RecognitionOutput TextRecognizer::Recognize(const std::vector<cv::Mat>& crops, bool wordData,
                                            const ICancellation& cancellation) {
    RecognitionOutput output;
    if (crops.empty()) return output;
    if (!m_decoder) throw ModelError("The recognition model is not loaded.");
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::pair<float, size_t>> sorted;
    for (size_t i = 0; i < crops.size(); ++i)
        if (!crops[i].empty()) sorted.emplace_back(static_cast<float>(crops[i].cols) / crops[i].rows, i);
    // Neighbours in this order have similar widths, which keeps the padding in a batch small.
    // Equal ratios keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Copying cv::Mat headers shares the pixels, so the output refers to the caller's image data.
    output.Crops = crops;
    output.Texts.assign(crops.size(), {});
    output.Scores.assign(crops.size(), 0);
    output.WordInfos.assign(crops.size(), {});
    std::vector<int64_t> indices;
    std::vector<float> probabilities;
    for (size_t start = 0; start < sorted.size();) {
        cancellation.ThrowIfCancellationRequested();
        const Batch batch = NextBatch(sorted, start);
        // Narrow batches are padded to 32 columns: at height 48 a ratio of 0.5 gives 24, which
        // becomes 32.
        const int width = std::max(32, ToInt32(m_lineHeight * batch.MaxRatio));
        const size_t elements = batch.Count * 3 * m_lineHeight * static_cast<size_t>(width);
        // The buffer only grows. Clearing the part in use removes an earlier batch's pixels, which
        // would otherwise show up as padding.
        if (m_buffer.size() < elements) m_buffer.resize(elements);
        std::fill_n(m_buffer.begin(), elements, 0.0f);
        FillBatch(crops, sorted, batch, width);
        std::vector<float> ratios;
        for (size_t k = 0; k < batch.Count; ++k) ratios.push_back(sorted[start + k].first);

        const int64_t shape[] = {static_cast<int64_t>(batch.Count), 3, m_lineHeight, width};
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // The tensor wraps m_buffer without copying it, so the buffer must not be resized before
        // the run is over.
        Ort::Value input = Ort::Value::CreateTensor<float>(memory, m_buffer.data(), elements, shape, 4);
        // ReadOutputs takes the first output as indices and the second as probabilities, so this
        // order must stay.
        const std::vector<std::string> ctcNames{kIndicesOutput, kProbsOutput};
        std::vector<Ort::Value> outputs = m_model.Run(input, m_ctcOutputs ? &ctcNames : nullptr, cancellation);
        int64_t items = 0, steps = 0;
        ReadOutputs(outputs, indices, probabilities, items, steps);
        auto [texts, infos] = m_decoder->Decode(indices.data(), probabilities.data(), items, steps, wordData, &ratios,
                                                batch.MaxRatio);
        for (size_t m = 0; m < texts.size() && m < batch.Count; ++m) {
            // Position m in the batch is start + m in sorted order, and the pair there holds the
            // crop's original index.
            const size_t index = sorted[start + m].second;
            output.Texts[index] = std::move(texts[m].first);
            output.Scores[index] = texts[m].second;
            if (m < infos.size()) output.WordInfos[index] = std::move(infos[m]);
        }
        start += batch.Count;
    }
    // Also reached when every crop was empty and no batch ran.
    output.HasResult = true;
    output.ElapsedSeconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
    return output;
}

}  // namespace Glyphrake
