// What an analyzer's failure report carries once it reaches crash reporting: the component tag on
// an opening failure, the text length as an extra (never the text) on a failure with one text.

#include "Core/Segmentation/AnalyzerFailures.h"
#include "Platform/Exceptions.h"
#include "Utils/CrashReporting/CrashEvent.h"
#include "Utils/CrashReporting/CrashReporter.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand;
using Core::Segmentation::AnalyzerFailures;
using Utils::CrashReporting::CrashEvent;
using Utils::CrashReporting::CrashReporter;
using Utils::CrashReporting::CrashReporterOptions;
using Utils::CrashReporting::CrashReports;

TEST(AnalyzerFailures, ReportsCarryTheComponentTagAndTheTextLength) {
    QTemporaryDir folder;
    std::vector<CrashEvent> events;
    CrashReporterOptions options;
    options.CacheFolder = folder.path();
    options.BeforeSend = [&](CrashEvent& event) {
        events.push_back(event);
        return false;
    };
    CrashReports::Install(std::make_shared<CrashReporter>(options));
    const auto failure = std::make_exception_ptr(Platform::InvalidData(QStringLiteral("secret screen text")));
    AnalyzerFailures::ReportOpenFailure(failure, QStringLiteral("JapaneseSegmenter"));
    AnalyzerFailures::ReportAnalyzeFailure(failure, QStringLiteral("KoreanSegmenter"), 7);
    CrashReports::Install(nullptr);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Tags.value(QStringLiteral("component")), QStringLiteral("JapaneseSegmenter"));
    EXPECT_TRUE(events[0].Extras.isEmpty());
    EXPECT_EQ(events[1].Extras.value(QStringLiteral("text_length")).toInteger(), 7);
    ASSERT_TRUE(events[1].Mechanism);
    EXPECT_EQ(events[1].Mechanism->Source, QStringLiteral("KoreanSegmenter.Analyze text_length=7"));
}
