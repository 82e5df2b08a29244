/*
 * Turns Japanese text into words by running the Sudachi tokenizer and grouping its morphemes with
 * the chunker. The dictionary and tokenizer are opened by the first analysis that finds the model
 * on disk, and stay open until Unload. A failed opening is remembered and blocks further attempts,
 * while a failed analysis affects only its own text. Results of recent texts are kept in a small
 * most-recent-first list under the same lock as the open model.
 */
#include "Core/Segmentation/Japanese/JapaneseSegmenterService.h"

#include "Core/Segmentation/AnalyzerFailures.h"
#include "Core/Segmentation/Japanese/JapaneseWordChunker.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiTokenizer.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace Lexiwand::Core::Segmentation::Japanese {

namespace {

QString ReadUtf8(const QString& path) {
    QFile file(path);
    // Opening comes first and existence is asked only on failure, which tells a missing file from
    // one that cannot be read.
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists()) throw Platform::FileNotFound(QStringLiteral("'%1' does not exist.").arg(path));
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    }
    return QString::fromUtf8(file.readAll());
}
}  // namespace

JapaneseSegmenterService& JapaneseSegmenterService::Instance() {
    static JapaneseSegmenterService instance;
    return instance;
}

JapaneseSegmenterService::JapaneseSegmenterService(Options options) : m_options(std::move(options)) {}

// Defaulted here, where the Sudachi types are complete; the header only forward-declares them.
JapaneseSegmenterService::~JapaneseSegmenterService() = default;

QString JapaneseSegmenterService::DefinitionsFolder() const {
    if (!m_options.DefinitionsFolder.isEmpty()) return m_options.DefinitionsFolder;
    return Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/Sudachi");
}

bool JapaneseSegmenterService::TryOpen() {
    if (m_failed) return false;
    const QString path = m_model.DictionaryPath();
    // An absent model is not recorded as a failure, so one installed later is picked up by the
    // next call without an Unload.
    if (!QFileInfo::exists(path)) return false;
    try {
        auto dictionary = std::make_unique<Sudachi::SudachiDictionary>(path);
        const QString folder = DefinitionsFolder();
        auto tokenizer = std::make_unique<Sudachi::SudachiTokenizer>(
            *dictionary, ReadUtf8(folder + QStringLiteral("/char.def")), ReadUtf8(folder + QStringLiteral("/unk.def")),
            ReadUtf8(folder + QStringLiteral("/rewrite.def")));
        // The members are set only once everything has been built, so an exception above leaves
        // both null. Moving the unique_ptr does not move the dictionary itself, so the reference
        // given to the tokenizer stays valid.
        m_dictionary = std::move(dictionary);
        m_tokenizer = std::move(tokenizer);
        return true;
    } catch (...) {
        m_failed = true;
        AnalyzerFailures::ReportOpenFailure(std::current_exception(), QStringLiteral("JapaneseSegmenter"));
        return false;
    }
}

std::optional<std::vector<JapaneseWord>> JapaneseSegmenterService::AnalyzeWords(const QString& text) {
    std::lock_guard lock(m_lock);
    // A non-null tokenizer is the mark of an open analyzer.
    if (!m_tokenizer && !TryOpen()) return std::nullopt;
    const auto seen = std::find_if(m_recent.begin(), m_recent.end(), [&](const auto& entry) { return entry.first == text; });
    if (seen != m_recent.end()) {
        // Moves the hit to the front and shifts the newer entries back by one: with A, B, C
        // stored, asking for C gives C, A, B.
        std::rotate(m_recent.begin(), seen, seen + 1);
        return m_recent.front().second;
    }
    try {
        std::vector<JapaneseWord> words = JapaneseWordChunker::Chunk(text, m_tokenizer->Tokenize(text));
        // Drops the least recently used text before adding, so the list stays within 16 entries. A
        // text whose analysis threw does not reach this point and is not remembered.
        if (m_recent.size() == kRecentTexts) m_recent.pop_back();
        m_recent.emplace_front(text, words);
        return words;
    } catch (...) {
        AnalyzerFailures::ReportAnalyzeFailure(std::current_exception(), QStringLiteral("JapaneseSegmenter"), text.size());
        return std::nullopt;
    }
}

std::optional<std::vector<AnalyzedWord>> JapaneseSegmenterService::Analyze(const QString& text) {
    // AnalyzeWords returns a copy, so the conversion below runs without the lock, even if Unload
    // clears the list meanwhile.
    auto words = AnalyzeWords(text);
    if (!words) return std::nullopt;
    try {
        std::vector<AnalyzedWord> result;
        result.reserve(words->size());
        for (const JapaneseWord& word : *words) result.push_back(AnalyzedWord{word.Begin, word.End, word.ToAnalysis()});
        return result;
    } catch (...) {
        AnalyzerFailures::ReportAnalyzeFailure(std::current_exception(), QStringLiteral("JapaneseSegmenter"), text.size());
        return std::nullopt;
    }
}

void JapaneseSegmenterService::Unload() {
    std::lock_guard lock(m_lock);
    // The tokenizer goes first because it was built on a reference to the dictionary.
    m_tokenizer.reset();
    m_dictionary.reset();
    // Words kept from the old model would otherwise be served again after a different one is
    // opened.
    m_recent.clear();
    m_failed = false;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
