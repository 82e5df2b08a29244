#pragma once
// The word analyzer for "ko": opens the Kiwi binding on the installed pack on first use, asks it
// for the morphemes of each text and groups them into words. Never lets a failure escape: a text
// that cannot be analyzed yields nothing.
//
// Thread-safe: one lock serialises opening, analysis and unloading, so the binding is never used by
// two threads at once and never disposed during an analysis.

#include "Core/Segmentation/IWordAnalyzer.h"
#include "Core/Segmentation/Korean/KiwiModel.h"
#include "Core/Segmentation/Korean/KoreanWord.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Korean {

class Kiwi;

class KoreanSegmenterService : public IWordAnalyzer {
public:
    // The process-wide instance (created on first use, thread-safely; opens nothing).
    static KoreanSegmenterService& Instance();

    KoreanSegmenterService();
    ~KoreanSegmenterService() override;  // as Dispose
    KoreanSegmenterService(const KoreanSegmenterService&) = delete;
    KoreanSegmenterService& operator=(const KoreanSegmenterService&) = delete;

    const AnalyzerModel& Model() const override { return m_model; }
    const KiwiModel& PackModel() const { return m_model; }

    // The words of `text`, or nothing when the pack is not installed, opening failed now or
    // earlier (reported once with the tag component=KoreanSegmenter; no new attempt until Unload;
    // the library's digest comes from KiwiLibraryConfig), or the analysis threw (reported with
    // the text's length; the binding stays open for the next text).
    std::optional<std::vector<KoreanWord>> AnalyzeWords(const QString& text);
    std::optional<std::vector<AnalyzedWord>> Analyze(const QString& text) override;
    // Disposes the open binding (unloading the library) and forgets an opening failure.
    void Unload() override;
    void Dispose() { Unload(); }

private:
    // Called under the lock: true when the binding is open afterwards.
    bool TryOpen();

    std::mutex m_lock;
    std::unique_ptr<Kiwi> m_kiwi;
    KiwiModel m_model;
    bool m_failed = false;
};

}  // namespace Lexiwand::Core::Segmentation::Korean
