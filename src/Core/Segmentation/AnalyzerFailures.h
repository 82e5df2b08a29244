#pragma once
// How the word analyzers report their failures (they never throw to their callers): an opening
// failure carries the tag "component"; a failure on one text carries the extra "text_length".

#include <QString>
#include <exception>

namespace Lexiwand::Core::Segmentation {

class AnalyzerFailures {
public:
    // `component` names the analyzer, e.g. "JapaneseSegmenter".
    static void ReportOpenFailure(const std::exception_ptr& error, const QString& component);
    static void ReportAnalyzeFailure(const std::exception_ptr& error, const QString& component, qsizetype textLength);
};

}  // namespace Lexiwand::Core::Segmentation
