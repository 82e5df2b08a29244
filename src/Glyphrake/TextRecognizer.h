#pragma once
// Reads the text of line crops: sorts them by aspect ratio, packs crops of similar width into
// batches under an element budget, normalises them to 48 pixels high, runs the recognition model and
// decodes its output. One Recognize at a time (the tensor buffer and the session are reused and may
// be replaced by a GPU fall-back).

#include "Glyphrake/CTCLabelDecoder.h"
#include "Glyphrake/ICancellation.h"
#include "Glyphrake/ModelSession.h"
#include "Glyphrake/RecognitionOutput.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Glyphrake {

class TextRecognizer {
public:
    TextRecognizer(std::shared_ptr<ModelLoader> loader, int lineHeight = 48, int elementBudget = 1000000);

    // Loads the model (GPU allowed, CPU otherwise) and the character list. The model either has the
    // outputs "ctc_indices" [B,T] (int64) and "ctc_probs" [B,T] (float), or one output [B,T,C] of class
    // probabilities, whose C must be the list's size + 2. Throws ModelError (load failure, contract
    // mismatch naming both files) or FileNotFoundError (character list).
    void InitModel(const std::string& modelPath, const std::string& keysPath);
    // Texts, scores and (with `wordData`) word infos of every crop, in crop order. An empty crop
    // reads as an empty text with score 0. Throws OperationCanceledError, ModelError, cv::Exception.
    RecognitionOutput Recognize(const std::vector<cv::Mat>& crops, bool wordData, const ICancellation& cancellation);
    void Dispose();

    bool IsGpu() const { return m_model.IsGpu(); }

    // The character list of a keys file: "blank", its lines (UTF-8, without line ends, a byte-order
    // mark and carriage returns removed, no entry after a final newline), then " ".
    static std::vector<std::u16string> LoadKeys(const std::string& path);

private:
    struct Batch {
        size_t Start = 0;
        size_t Count = 0;
        float MaxRatio = 0;
    };

    Batch NextBatch(const std::vector<std::pair<float, size_t>>& sorted, size_t start) const;
    void FillBatch(const std::vector<cv::Mat>& crops, const std::vector<std::pair<float, size_t>>& sorted,
                   const Batch& batch, int width);
    // Per time step: the chosen class and its probability, from whichever outputs the model has.
    void ReadOutputs(std::vector<Ort::Value>& outputs, std::vector<int64_t>& indices, std::vector<float>& probabilities,
                     int64_t& batch, int64_t& steps) const;

    ModelSession m_model;
    std::string m_modelPath;
    std::optional<CTCLabelDecoder> m_decoder;
    bool m_ctcOutputs = false;
    int m_lineHeight;
    int m_elementBudget;
    std::vector<float> m_buffer;
};

}  // namespace Glyphrake
