#pragma once
// The one way to obtain the word analyzer of a language.

#include "Core/Segmentation/IWordAnalyzer.h"

#include <QString>

namespace Lexiwand::Core::Segmentation {

class WordAnalyzers {
public:
    // The process-wide analyzer for exactly "ja", "zh" or "ko" (ordinal, case-sensitive: "JA" or
    // "ja-JP" get none), or null. Each analyzer is created once, thread-safely, on first request;
    // creating it opens no files. The analyzer lives until the process ends.
    static IWordAnalyzer* ForLanguage(const QString& languageCode);
};

}  // namespace Lexiwand::Core::Segmentation
