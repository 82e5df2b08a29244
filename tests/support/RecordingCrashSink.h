#pragma once
// A crash sink for tests: records every reported failure and message instead of sending it.

#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QStringList>
#include <mutex>

namespace Lexiwand::Testing {

class RecordingCrashSink : public Platform::ICrashSink {
public:
    void CaptureException(const std::exception_ptr& error, const QString& source, bool) override {
        std::lock_guard lock(m_mutex);
        m_reports << source + QStringLiteral(": ") + Platform::MessageOf(error);
        m_messages << Platform::MessageOf(error);
    }
    void CaptureMessage(const QString& message, Platform::ReportLevel) override {
        std::lock_guard lock(m_mutex);
        m_reports << message;
        m_messages << message;
    }
    // "source: message" of each failure, and each message.
    QStringList Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // The message of each failure (without its source), and each message.
    QStringList Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    QStringList m_reports;
    QStringList m_messages;
};

}  // namespace Lexiwand::Testing
