#pragma once
// The one way to obtain the word analyzer of a language.

#include "Core/Segmentation/IWordAnalyzer.h"

#include <QDateTime>
#include <QString>

namespace Lexiwand::Core::Segmentation {

class WordAnalyzers {
public:
    // The process-wide analyzer for exactly "ja", "zh" or "ko" (ordinal, case-sensitive: "JA" or
    // "ja-JP" get none), or null. Each analyzer is created once, thread-safely, on first request;
    // creating it opens no files. The analyzer lives until the process ends.
    static IWordAnalyzer* ForLanguage(const QString& languageCode);
    // Sweeps what pack downloads and unpacks killed with the program left behind (files last
    // modified before `before`, the process start), for every analyzer. Blocks on the file system:
    // call it off the UI thread. Never throws.
    static void SweepPackLeftovers(const QDateTime& before);
};

}  // namespace Lexiwand::Core::Segmentation
