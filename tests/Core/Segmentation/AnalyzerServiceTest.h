#pragma once
// What the tests of an analyzer service share: a fixture, recording the service's reports in a
// RecordingSink (AnalyzerTestSupport.h), that starts and ends every test with the process-wide service unloaded
// and its model deleted, and installs models from archives served by a fake download.

#include "AnalyzerTestSupport.h"
#include "FakeServerDownload.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "TestZip.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace Lexiwand::Testing {

// `Service` has a static Instance() and the IWordAnalyzer members.
template <typename Service>
class AnalyzerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::CrashReporting::SetSink(m_sink);
        Instance().Unload();
        Instance().Model().Delete();
        m_zip = m_scratch.filePath(QStringLiteral("served.zip"));
    }
    void TearDown() override {
        Instance().Unload();
        Instance().Model().Delete();
        Platform::CrashReporting::SetSink(nullptr);
    }
    static Service& Instance() { return Service::Instance(); }

    // Serves an archive of `items` as the model's download and installs it; the failure, if any.
    std::exception_ptr Download(const std::vector<ZipItem>& items) {
        WriteZip(m_zip, items);
        m_server.Serve(Instance().Model().DownloadPath(), m_zip);
        try {
            Platform::RunSync(Instance().Model().DownloadAsync(m_server, {}, {}));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
    FakeServerDownload m_server;
    QTemporaryDir m_scratch;
    QString m_zip;
};

}  // namespace Lexiwand::Testing
