#pragma once
// One crash report: a failure or a message with the scope's tags, extras and user, written as the
// JSON event payload of the crash-report service (the item of an envelope, see docs/crash-reports.md).

#include "Platform/CrashReporting.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::CrashReporting {

// How a failure reached the reporter. Unhandled failures end the process.
struct Mechanism {
    QString Type = QStringLiteral("generic");
    bool Handled = true;
    // Where an unhandled failure was caught; null when not given.
    QString Source;
    // Extra facts of the mechanism (a fatal signal's number and code); left out when empty.
    QJsonObject Meta;
};

// One exception of a chain: its short type name, namespace and message.
struct ExceptionRecord {
    QString Type;
    QString Module;
    QString Value;
    // Native frames: instruction addresses, the outermost caller first and the crashing frame last.
    std::vector<quint64> Frames;
};

// A binary loaded at the time of a native crash, for symbolising its frames.
struct DebugImage {
    QString CodeFile;      // path of the ELF file
    QByteArray BuildId;    // the GNU build id note's bytes
    quint64 ImageAddr = 0; // where its first segment was mapped
    quint64 ImageSize = 0; // up to the end of its last segment
};

struct CrashEvent {
    QString EventId;       // 32 lower-case hexadecimal digits
    QDateTime Timestamp;   // UTC
    Platform::ReportLevel Level = Platform::ReportLevel::Error;
    QString Message;       // message events only
    // The caught exception last, the innermost cause first; empty for message events.
    std::vector<ExceptionRecord> Exceptions;
    std::optional<CrashReporting::Mechanism> Mechanism;
    QMap<QString, QString> Tags;
    QJsonObject Extras;
    QString UserId;
    QString Release;
    // The loaded binaries of a native crash; empty otherwise.
    std::vector<DebugImage> DebugImages;
    // The caught failure itself, for filters; not part of the payload.
    std::exception_ptr Error;

    // An event for a failure (the chain of inner exceptions included); unhandled ones are fatal.
    static CrashEvent ForException(const std::exception_ptr& error, const CrashReporting::Mechanism& mechanism);
    static CrashEvent ForMessage(const QString& message, Platform::ReportLevel level);

    // The payload: compact UTF-8 JSON.
    QByteArray ToJson() const;
};

// "debug", "info", "warning", "error" or "fatal".
QString LevelName(Platform::ReportLevel level);

}  // namespace Lexiwand::Utils::CrashReporting
