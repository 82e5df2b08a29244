/*
 * Turns an analyzer's exception into a crash report, writing the context into the mechanism's
 * source and, through the scope callback, into a tag or an extra of that one report.
 */
#include "Core/Segmentation/AnalyzerFailures.h"

#include "Utils/CrashReporting/CrashReports.h"

namespace Lexiwand::Core::Segmentation {

using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;

void AnalyzerFailures::ReportOpenFailure(const std::exception_ptr& error, const QString& component) {
    Utils::CrashReporting::Mechanism mechanism;
    mechanism.Source = QStringLiteral("component=") + component;
    CrashReports::CaptureException(error, mechanism, [&](CrashScope& scope) {
        scope.SetTag(QStringLiteral("component"), component);
    });
}

void AnalyzerFailures::ReportAnalyzeFailure(const std::exception_ptr& error, const QString& component,
                                            qsizetype textLength) {
    Utils::CrashReporting::Mechanism mechanism;
    // A text of 12 UTF-16 units in "JapaneseSegmenter" gives "JapaneseSegmenter.Analyze
    // text_length=12". Only the length is added here, not the analyzed text.
    mechanism.Source = QStringLiteral("%1.Analyze text_length=%2").arg(component).arg(textLength);
    CrashReports::CaptureException(error, mechanism, [&](CrashScope& scope) {
        scope.SetExtra(QStringLiteral("text_length"), static_cast<qint64>(textLength));
    });
}

}  // namespace Lexiwand::Core::Segmentation
