#pragma once
// Helpers for the tests of the language analyzers: a crash sink that records reports, a compact
// golden form of an analysis, and ForLanguage asked from many threads at once.

#include "Core/Segmentation/WordAnalyzers.h"
#include "support/RecordingCrashSink.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QStringList>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Lexiwand::Testing {

using RecordingSink = RecordingCrashSink;

// "猫[0,1)/が[1,2)", or "<nothing>" when the analyzer answered nothing.
inline QString Words(const std::optional<std::vector<Core::Segmentation::AnalyzedWord>>& words) {
    if (!words) return QStringLiteral("<nothing>");
    QStringList parts;
    for (const auto& w : *words) parts << QStringLiteral("%1[%2,%3)").arg(w.Analysis.Surface).arg(w.Begin).arg(w.End);
    return parts.join(u'/');
}

// What ForLanguage(code) answers on each of `count` threads started together.
inline std::vector<Core::Segmentation::IWordAnalyzer*> ForLanguageFromThreads(const QString& code, int count = 8) {
    std::vector<Core::Segmentation::IWordAnalyzer*> seen(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back([&, i] { seen[i] = Core::Segmentation::WordAnalyzers::ForLanguage(code); });
    for (auto& thread : threads) thread.join();
    return seen;
}

}  // namespace Lexiwand::Testing
