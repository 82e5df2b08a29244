#pragma once
// The word analyzer for "zh": loads the Chinese segmenter from its model folder on first use, cuts
// each text into words and gives every word its tone-marked pinyin. Never lets a failure escape: a
// text that cannot be analyzed yields nothing.
//
// Thread-safe: one lock serialises analysis, loading and unloading, so a load happens at most once
// per idle period, a text is analyzed entirely with one segmenter, and Unload waits for an analysis
// under way.

#include "Core/Segmentation/Chinese/ChineseSegmenterModel.h"
#include "Core/Segmentation/IWordAnalyzer.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChineseSegmenter;

class ChineseSegmenterService : public IWordAnalyzer {
public:
    // The process-wide instance (created on first use, thread-safely; loads nothing).
    static ChineseSegmenterService& Instance();

    ChineseSegmenterService();
    ~ChineseSegmenterService() override;

    const AnalyzerModel& Model() const override { return m_model; }

    // One word per segmenter token, covering the whole text; an empty list for the empty text.
    // Nothing when the model is not installed (no report), when loading failed now or earlier
    // (reported once with the tag component=ChineseSegmenter; no new attempt until Unload), or when
    // the analysis threw (reported with the text's length; the next call tries again).
    std::optional<std::vector<AnalyzedWord>> Analyze(const QString& text) override;
    void Unload() override;

private:
    // Called under the lock: true when a segmenter is loaded afterwards.
    bool TryLoad();
    std::vector<AnalyzedWord> AnalyzeLoaded(const QString& text) const;

    std::mutex m_lock;
    std::unique_ptr<const ChineseSegmenter> m_segmenter;
    ChineseSegmenterModel m_model;
    bool m_failed = false;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
