#pragma once
// The word analyzer for "ja": opens the Sudachi dictionary and the definition files on first use,
// tokenizes in mode C and groups the morphemes into learner's words. Never lets a failure escape: a
// text that cannot be analyzed yields nothing and the OCR layer keeps its own word boxes.
//
// Thread-safe: one lock serialises analysis, opening and unloading, so opening happens once, an
// analysis never sees a half-opened analyzer, and Unload waits for an analysis under way.
//
// The words of the last few texts are kept: a game screen or a page is read again and again.

#include "Core/Segmentation/IWordAnalyzer.h"
#include "Core/Segmentation/Japanese/JapaneseWord.h"
#include "Core/Segmentation/Japanese/SudachiDictionaryModel.h"

#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese {

namespace Sudachi {
class SudachiDictionary;
class SudachiTokenizer;
}  // namespace Sudachi

class JapaneseSegmenterService : public IWordAnalyzer {
public:
    struct Options {
        // Folder of "char.def", "unk.def" and "rewrite.def"; empty = <installed>/Assets/Sudachi.
        QString DefinitionsFolder;
    };

    // The process-wide instance (created on first use, thread-safely; opens nothing).
    static JapaneseSegmenterService& Instance();

    explicit JapaneseSegmenterService(Options options = {});
    ~JapaneseSegmenterService() override;

    const AnalyzerModel& Model() const override { return m_model; }
    const SudachiDictionaryModel& DictionaryModel() const { return m_model; }

    // The words of `text`, or nothing when the model is not installed, opening failed now or
    // earlier (reported once with the tag component=JapaneseSegmenter; no new attempt until Unload),
    // or the analysis threw (reported with the text's length; the next text is tried again). A text
    // seen among the last 16 gets its earlier words.
    std::optional<std::vector<JapaneseWord>> AnalyzeWords(const QString& text);
    std::optional<std::vector<AnalyzedWord>> Analyze(const QString& text) override;
    void Unload() override;

private:
    static constexpr size_t kRecentTexts = 16;

    // Called under the lock: true when the analyzer is open afterwards.
    bool TryOpen();
    QString DefinitionsFolder() const;

    std::mutex m_lock;
    std::unique_ptr<Sudachi::SudachiDictionary> m_dictionary;
    std::unique_ptr<Sudachi::SudachiTokenizer> m_tokenizer;
    SudachiDictionaryModel m_model;
    bool m_failed = false;
    std::deque<std::pair<QString, std::vector<JapaneseWord>>> m_recent;  // most recent first
    Options m_options;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese
