/*
 * Turns a text into analyzed words. Analyze takes the lock, gets a segmenter through TryLoad if
 * there is none, and passes the text to AnalyzeLoaded, which builds one analysis for each token.
 * TraitsOf decides from a token's characters whether a reading is looked up and whether the word
 * is worth a lookup. Exceptions from loading and from analysis are handed to AnalyzerFailures, and
 * the caller gets an empty optional.
 */
#include "Core/Segmentation/Chinese/ChineseSegmenterService.h"

#include "Core/Segmentation/AnalyzerFailures.h"
#include "Core/Segmentation/Chinese/ChineseReading.h"
#include "Core/Segmentation/Chinese/ChineseSegmenter.h"
#include "Platform/CrashReporting.h"

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
struct WordTraits {
    bool IsChinese = false;      // holds a code point of U+3400-U+4DBF or U+4E00-U+9FFF
    bool IsLookupWorthy = false;  // holds a letter or a decimal digit
};

WordTraits TraitsOf(QStringView surface) {
    WordTraits traits;
    for (qsizetype i = 0; i < surface.size(); ++i) {
        char32_t c = surface[i].unicode();
        // A surrogate pair is joined and stepped over as one code point, so a letter outside the
        // BMP still counts. A lone surrogate is tested as it stands and is neither a letter nor a
        // digit.
        if (QChar::isHighSurrogate(c) && i + 1 < surface.size() && surface[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(surface[i], surface[i + 1]);
            ++i;
        }
        if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)) traits.IsChinese = true;
        if (QChar::isLetter(c) || QChar::isDigit(c)) traits.IsLookupWorthy = true;
    }
    return traits;
}
}  // namespace

ChineseSegmenterService& ChineseSegmenterService::Instance() {
    static ChineseSegmenterService instance;
    return instance;
}

ChineseSegmenterService::ChineseSegmenterService() = default;
// Defined here because the header only forward-declares ChineseSegmenter, and the unique_ptr needs
// the complete type to delete it.
ChineseSegmenterService::~ChineseSegmenterService() = default;

bool ChineseSegmenterService::TryLoad() {
    // A missing model leaves m_failed unset, so a model installed later is found by the next call
    // without an Unload.
    if (m_failed || !m_model.IsInstalled()) return false;
    try {
        m_segmenter = ChineseSegmenter::Load(m_model.FolderPath());
        return true;
    } catch (...) {
        m_failed = true;
        AnalyzerFailures::ReportOpenFailure(std::current_exception(), QStringLiteral("ChineseSegmenter"));
        return false;
    }
}

std::optional<std::vector<AnalyzedWord>> ChineseSegmenterService::Analyze(const QString& text) {
    std::lock_guard lock(m_lock);
    if (!m_segmenter && !TryLoad()) return std::nullopt;
    try {
        return AnalyzeLoaded(text);
    } catch (...) {
        AnalyzerFailures::ReportAnalyzeFailure(std::current_exception(), QStringLiteral("ChineseSegmenter"), text.size());
        return std::nullopt;
    }
}

// The caller must hold the lock and have a segmenter loaded; m_segmenter is used without a check.
std::vector<AnalyzedWord> ChineseSegmenterService::AnalyzeLoaded(const QString& text) const {
    std::vector<AnalyzedWord> words;
    const std::vector<Token> tokens = m_segmenter->Segment(text);
    words.reserve(tokens.size());
    for (const Token& token : tokens) {
        const QString surface = text.mid(token.Begin, token.End - token.Begin);
        const WordTraits traits = TraitsOf(surface);
        // Stays empty for a word without Chinese characters and for one the segmenter has no
        // pinyin for.
        QString reading;
        if (traits.IsChinese) {
            if (auto pinyin = m_segmenter->MarkedPinyin(surface)) reading = std::move(*pinyin);
        }
        OCR::Models::WordAnalysis analysis;
        analysis.Language = QStringLiteral("zh");
        analysis.Surface = surface;
        analysis.Reading = reading;
        analysis.DictionaryForm = surface;
        analysis.DictionaryFormReading = reading;
        analysis.LookupCandidates = std::make_shared<const QStringList>(QStringList{surface});
        analysis.IsLookupWorthy = traits.IsLookupWorthy;
        words.push_back(AnalyzedWord{token.Begin, token.End, std::move(analysis)});
    }
    return words;
}

void ChineseSegmenterService::Unload() {
    std::lock_guard lock(m_lock);
    m_segmenter.reset();
    m_failed = false;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
