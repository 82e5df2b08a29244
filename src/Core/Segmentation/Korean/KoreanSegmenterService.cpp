/*
 * Runs Korean text through one lazily opened Kiwi binding and turns the morphemes into words, then
 * into the analyzer-neutral records. Opening, analysis and unloading share one lock, under which
 * the binding and the failure flag change. Exceptions are reported and become an empty optional,
 * and a failed opening blocks further attempts until Unload.
 */
#include "Core/Segmentation/Korean/KoreanSegmenterService.h"

#include "Core/Segmentation/AnalyzerFailures.h"
#include "Core/Segmentation/Korean/Kiwi.h"
#include "Core/Segmentation/Korean/KiwiLibraryConfig.h"
#include "Core/Segmentation/Korean/KoreanWordChunker.h"
#include "Platform/CrashReporting.h"

namespace Lexiwand::Core::Segmentation::Korean {

KoreanSegmenterService& KoreanSegmenterService::Instance() {
    static KoreanSegmenterService instance;
    return instance;
}

// Defined here, where Kiwi is a complete type, because the unique_ptr member needs that and the
// header only declares the class.
KoreanSegmenterService::KoreanSegmenterService() = default;

KoreanSegmenterService::~KoreanSegmenterService() { Unload(); }

bool KoreanSegmenterService::TryOpen() {
    if (m_failed) return false;
    // A missing pack does not set m_failed, so a pack installed later is picked up by the next
    // call without Unload.
    if (!m_model.IsInstalled()) return false;
    try {
        m_kiwi = std::make_unique<Kiwi>(m_model.LibraryPath(), m_model.ModelFolder(), KiwiLibraryConfig::Load().LibrarySha256);
        return true;
    } catch (...) {
        // Set before reporting; a corrected digest therefore takes effect only after Unload clears
        // the flag.
        m_failed = true;
        AnalyzerFailures::ReportOpenFailure(std::current_exception(), QStringLiteral("KoreanSegmenter"));
        return false;
    }
}

std::optional<std::vector<KoreanWord>> KoreanSegmenterService::AnalyzeWords(const QString& text) {
    std::lock_guard lock(m_lock);
    if (!m_kiwi && !TryOpen()) return std::nullopt;
    try {
        return KoreanWordChunker::Chunk(text, m_kiwi->Analyze(text));
    } catch (...) {
        AnalyzerFailures::ReportAnalyzeFailure(std::current_exception(), QStringLiteral("KoreanSegmenter"), text.size());
        return std::nullopt;
    }
}

// Takes no lock itself: AnalyzeWords locks the non-recursive mutex and has released it by the time
// the words are converted.
std::optional<std::vector<AnalyzedWord>> KoreanSegmenterService::Analyze(const QString& text) {
    auto words = AnalyzeWords(text);
    if (!words) return std::nullopt;
    try {
        std::vector<AnalyzedWord> result;
        result.reserve(words->size());
        for (const KoreanWord& word : *words) result.push_back(AnalyzedWord{word.Begin, word.End, word.ToAnalysis()});
        return result;
    } catch (...) {
        AnalyzerFailures::ReportAnalyzeFailure(std::current_exception(), QStringLiteral("KoreanSegmenter"), text.size());
        return std::nullopt;
    }
}

void KoreanSegmenterService::Unload() {
    std::lock_guard lock(m_lock);
    if (m_kiwi) {
        try {
            m_kiwi->Dispose();
        } catch (...) {
            // The loader keeps the library referenced; the binding is forgotten all the same.
            Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("KoreanSegmenter.Unload"));
        }
    }
    // Runs even when Dispose threw, so the next analysis starts with a new opening instead of a
    // half-closed binding.
    m_kiwi.reset();
    m_failed = false;
}

}  // namespace Lexiwand::Core::Segmentation::Korean
