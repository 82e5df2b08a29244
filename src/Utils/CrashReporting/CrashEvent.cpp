/*
 * Builds events from a failure or a message and writes them as JSON. ForException flattens the
 * chain of inner exceptions into records, and ToJson assembles the payload from small helpers that
 * each return one part of it. The two factories leave the id, time and release unset, so these
 * have to be filled in before ToJson is called. The code keeps no shared state.
 */
#include "Utils/CrashReporting/CrashEvent.h"

#include "Platform/Exceptions.h"
#include "Platform/PackageInfo.h"
#include "Utils/CrashReporting/ExceptionTypeName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace Lexiwand::Utils::CrashReporting {

namespace {
constexpr int kMaxChain = 16;  // inner exceptions followed at most, against cycles

// Walks from the caught exception inwards, adding one record per step. Only a Platform::Exception
// can name an inner exception, so the walk ends at an exception of another type. A chain that
// loops back on itself ends once the list holds 16 records.
void AppendChain(const std::exception_ptr& error, std::vector<ExceptionRecord>& outermostFirst) {
    std::exception_ptr current = error;
    while (current && static_cast<int>(outermostFirst.size()) < kMaxChain) {
        // Starts as null in each round; if the visitor does not set it, the loop ends.
        std::exception_ptr inner;
        Platform::VisitException(current, [&](const std::exception& e) {
            outermostFirst.push_back({ShortTypeName(e), TypeNamespace(e), Platform::MessageOf(e), {}});
            if (auto* ours = dynamic_cast<const Platform::Exception*>(&e)) inner = ours->InnerException();
        });
        current = inner;
    }
}

QJsonObject MechanismJson(const Mechanism& mechanism) {
    QJsonObject json{{QStringLiteral("type"), mechanism.Type}, {QStringLiteral("handled"), mechanism.Handled}};
    // Tests for null, not for empty: a source that was given as an empty string is still written.
    if (!mechanism.Source.isNull())
        json.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("source"), mechanism.Source}});
    if (!mechanism.Meta.isEmpty()) json.insert(QStringLiteral("meta"), mechanism.Meta);
    return json;
}

// Written as text because a JSON number read as a double loses precision above 2^53. There is no
// padding, so 4096 becomes "0x1000".
QString HexAddress(quint64 address) { return QStringLiteral("0x") + QString::number(address, 16); }

QJsonObject StacktraceJson(const std::vector<quint64>& frames) {
    QJsonArray json;
    for (quint64 address : frames) json.append(QJsonObject{{QStringLiteral("instruction_addr"), HexAddress(address)}});
    return {{QStringLiteral("frames"), json}};
}

// The debug identifier symbol servers index ELF files by: the build id's first 16 bytes as a
// GUID, whose first three fields are stored little-endian.
QString DebugIdOf(const QByteArray& buildId) {
    // A longer build id is cut to 16 bytes and a shorter one is filled up with zero bytes, so the
    // fixed positions below always exist. For the bytes 01 02 03 up to 10 (hexadecimal), reversing
    // the first 4, the next 2 and the next 2 gives "04030201-0605-0807-090a-0b0c0d0e0f10".
    QByteArray guid = buildId.left(16);
    guid.append(QByteArray(16 - guid.size(), '\0'));
    std::reverse(guid.begin(), guid.begin() + 4);
    std::reverse(guid.begin() + 4, guid.begin() + 6);
    std::reverse(guid.begin() + 6, guid.begin() + 8);
    const QString hex = QString::fromLatin1(guid.toHex());
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QJsonObject DebugMetaJson(const std::vector<DebugImage>& images) {
    QJsonArray json;
    for (const DebugImage& image : images) {
        QJsonObject entry{{QStringLiteral("type"), QStringLiteral("elf")},
                          {QStringLiteral("code_file"), image.CodeFile},
                          {QStringLiteral("image_addr"), HexAddress(image.ImageAddr)},
                          {QStringLiteral("image_size"), static_cast<qint64>(image.ImageSize)}};
        // An image without a build id is still listed by path and address range, but gets neither
        // identifier. `code_id` keeps all bytes in their original order, while `debug_id` is the
        // shortened, reordered form.
        if (!image.BuildId.isEmpty()) {
            entry.insert(QStringLiteral("code_id"), QString::fromLatin1(image.BuildId.toHex()));
            entry.insert(QStringLiteral("debug_id"), DebugIdOf(image.BuildId));
        }
        json.append(entry);
    }
    return {{QStringLiteral("images"), json}};
}

QJsonObject ExceptionsJson(const CrashEvent& event) {
    QJsonArray values;
    for (size_t i = 0; i < event.Exceptions.size(); ++i) {
        const ExceptionRecord& record = event.Exceptions[i];
        QJsonObject value{{QStringLiteral("type"), record.Type}, {QStringLiteral("value"), record.Value}};
        if (!record.Module.isEmpty()) value.insert(QStringLiteral("module"), record.Module);
        if (!record.Frames.empty()) value.insert(QStringLiteral("stacktrace"), StacktraceJson(record.Frames));
        // The last record is the exception that was actually caught, so the mechanism belongs to
        // it and not to its inner causes.
        if (i + 1 == event.Exceptions.size() && event.Mechanism)
            value.insert(QStringLiteral("mechanism"), MechanismJson(*event.Mechanism));
        values.append(value);
    }
    return {{QStringLiteral("values"), values}};
}
}  // namespace

// The switch has no default branch, so compilers can warn when a new level is not handled. A value
// outside the listed ones is reported as "error".
QString LevelName(Platform::ReportLevel level) {
    switch (level) {
    case Platform::ReportLevel::Debug: return QStringLiteral("debug");
    case Platform::ReportLevel::Info: return QStringLiteral("info");
    case Platform::ReportLevel::Warning: return QStringLiteral("warning");
    case Platform::ReportLevel::Error: return QStringLiteral("error");
    case Platform::ReportLevel::Fatal: return QStringLiteral("fatal");
    }
    return QStringLiteral("error");
}

CrashEvent CrashEvent::ForException(const std::exception_ptr& error, const CrashReporting::Mechanism& mechanism) {
    CrashEvent event;
    event.Level = mechanism.Handled ? Platform::ReportLevel::Error : Platform::ReportLevel::Fatal;
    // Holding the pointer keeps the exception object alive for as long as the event or a copy of
    // it exists.
    event.Error = error;
    event.Mechanism = mechanism;
    std::vector<ExceptionRecord> outermostFirst;
    AppendChain(error, outermostFirst);
    // AppendChain collects from the outside in, the payload needs the opposite: if A wraps B and B
    // wraps C, the records A, B, C are stored as C, B, A.
    event.Exceptions.assign(outermostFirst.rbegin(), outermostFirst.rend());
    return event;
}

// Exceptions and Mechanism stay empty here, so ToJson writes no "exception" part for such an
// event.
CrashEvent CrashEvent::ForMessage(const QString& message, Platform::ReportLevel level) {
    CrashEvent event;
    event.Level = level;
    event.Message = message;
    return event;
}

// The fields in the initial object are written for every event, even when their value is empty.
// The parts added after it appear only when they have content.
QByteArray CrashEvent::ToJson() const {
    const Platform::PackageVersion v = Platform::PackageInfo::Version();
    QJsonObject json{
        {QStringLiteral("event_id"), EventId},
        {QStringLiteral("timestamp"), Timestamp.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), LevelName(Level)},
        {QStringLiteral("sdk"), QJsonObject{{QStringLiteral("name"), QStringLiteral("lexiwand.crashreporter")},
                                            {QStringLiteral("version"), QStringLiteral("%1.%2.%3.%4")
                                                                            .arg(v.Major).arg(v.Minor)
                                                                            .arg(v.Build).arg(v.Revision)}}},
        {QStringLiteral("contexts"), QJsonObject{{QStringLiteral("os"), QJsonObject{{QStringLiteral("name"),
                                                                                       QStringLiteral("Linux")}}}}},
    };
    if (!Release.isEmpty()) json.insert(QStringLiteral("release"), Release);
    // The text is wrapped in an object under "formatted" rather than stored directly as a string.
    if (!Message.isEmpty()) json.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), Message}});
    if (!Exceptions.empty()) json.insert(QStringLiteral("exception"), ExceptionsJson(*this));
    if (!Tags.isEmpty()) {
        QJsonObject tags;
        for (auto it = Tags.begin(); it != Tags.end(); ++it) tags.insert(it.key(), it.value());
        json.insert(QStringLiteral("tags"), tags);
    }
    if (!Extras.isEmpty()) json.insert(QStringLiteral("extra"), Extras);
    if (!DebugImages.empty()) json.insert(QStringLiteral("debug_meta"), DebugMetaJson(DebugImages));
    if (!UserId.isEmpty()) json.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), UserId}});
    // The compact form has no line breaks between fields, and those inside strings are escaped, so
    // the payload is a single line.
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

}  // namespace Lexiwand::Utils::CrashReporting
