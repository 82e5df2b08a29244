/*
 * Reads the text a fatal signal left behind and makes a crash event of it. Parse sorts the lines
 * by their first word into a SignalCrashRecord, using Hex and ParseImage for addresses and
 * binaries; damaged frame and image lines are left out rather than failing the record. ToEvent
 * then describes the signal as an exception, with the stack that ReportedFrames puts in order.
 */
#include "Utils/CrashReporting/SignalCrashRecord.h"

#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstring>

namespace Lexiwand::Utils::CrashReporting {

namespace {
// Lines beyond these limits are ignored, which bounds what an oversized record can make Parse
// store.
constexpr size_t kMaxFrames = 256;
constexpr size_t kMaxImages = 1024;

// Nothing without the "0x" prefix, without digits after it, or for a value over 64 bits; ok stays
// false when the prefix is missing.
std::optional<quint64> Hex(const QByteArray& text) {
    bool ok = false;
    const quint64 value = text.startsWith("0x") ? text.mid(2).toULongLong(&ok, 16) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

// "0x<addr> 0x<size> <build id or -> <path>"; the path is the rest of the line.
std::optional<DebugImage> ParseImage(const QByteArray& value) {
    const QList<QByteArray> parts = value.split(' ');
    if (parts.size() < 4) return std::nullopt;
    const auto addr = Hex(parts[0]), size = Hex(parts[1]);
    if (!addr || !size) return std::nullopt;
    DebugImage image;
    image.ImageAddr = *addr;
    image.ImageSize = *size;
    if (parts[2] != "-") image.BuildId = QByteArray::fromHex(parts[2]);
    // The path is cut out by offset because it may contain spaces itself. In "0x1000 0x200 -
    // /opt/my app" the fields take 6, 5 and 1 characters plus 3 spaces, so it starts at 15.
    const qsizetype pathAt = parts[0].size() + parts[1].size() + parts[2].size() + 3;
    image.CodeFile = QString::fromUtf8(value.mid(pathAt));
    return image;
}

QString SignalName(int signal) {
    // The abbreviation comes without its prefix ("SEGV"), and is null for a number the C library
    // does not know.
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QStringLiteral("Signal");
}
}  // namespace

SignalCrashRecord SignalCrashRecord::Parse(const QByteArray& text) {
    SignalCrashRecord record;
    QByteArray meminfo;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0) continue;
        const QByteArray key = line.left(space), value = line.mid(space + 1).trimmed();
        if (key == "signal") record.Signal = value.toInt();
        else if (key == "code") record.Code = value.toInt();
        else if (key == "address") record.Address = Hex(value).value_or(0);
        else if (key == "pc") record.ProgramCounter = Hex(value).value_or(0);
        else if (key == "time") record.Time = value.toLongLong();
        else if (key == "release") record.Release = QString::fromUtf8(value);
        else if (key == "frame" && record.Frames.size() < kMaxFrames) {
            if (auto address = Hex(value)) record.Frames.push_back(*address);
        } else if (key == "image" && record.Images.size() < kMaxImages) {
            if (auto image = ParseImage(value)) record.Images.push_back(std::move(*image));
        } else if (key == "CommitLimit:" || key == "Committed_AS:") {
            // Kept as whole lines, because CommitCharge::Parse is given them in their
            // /proc/meminfo form.
            meminfo += line + '\n';
        }
    }
    const Helpers::CommitCharge charge = Helpers::CommitCharge::Parse(meminfo);
    if (charge.Limit > 0) record.Commit = charge;
    return record;
}

// Starts at the interrupted frame and reverses the rest: frames {0x10, 0x20, 0x30, 0x40} with
// program counter 0x30 give {0x40, 0x30}. If the counter is not among the frames, nothing marks
// where the handler's own end, so all are kept and the counter is added as innermost. A counter of
// 0 means unknown and is neither searched for nor added, hence the repeated test.
std::vector<quint64> SignalCrashRecord::ReportedFrames() const {
    std::vector<quint64> innermostFirst;
    const auto interrupted = std::find(Frames.begin(), Frames.end(), ProgramCounter);
    if (ProgramCounter != 0 && interrupted == Frames.end()) innermostFirst.push_back(ProgramCounter);
    innermostFirst.insert(innermostFirst.end(), ProgramCounter != 0 && interrupted != Frames.end() ? interrupted : Frames.begin(),
                          Frames.end());
    return {innermostFirst.rbegin(), innermostFirst.rend()};
}

CrashEvent SignalCrashRecord::ToEvent() const {
    const char* description = ::sigdescr_np(Signal);
    CrashEvent event;
    event.Level = Platform::ReportLevel::Fatal;
    // Signal 11 with code 1 at 0x10 reads "Fatal signal 11 (Segmentation fault), code 1, at
    // address 0x10".
    ExceptionRecord exception{SignalName(Signal), QString(),
                              QStringLiteral("Fatal signal %1 (%2), code %3, at address 0x%4")
                                  .arg(Signal)
                                  .arg(description ? QString::fromLatin1(description) : QStringLiteral("unknown"))
                                  .arg(Code)
                                  .arg(Address, 0, 16),
                              ReportedFrames()};
    event.Exceptions.push_back(std::move(exception));
    Mechanism mechanism{QStringLiteral("signalhandler"), false, {}, {}};
    mechanism.Meta.insert(QStringLiteral("signal"), QJsonObject{{QStringLiteral("number"), Signal},
                                                                {QStringLiteral("code"), Code},
                                                                {QStringLiteral("name"), SignalName(Signal)}});
    event.Mechanism = std::move(mechanism);
    event.Tags.insert(QStringLiteral("Fatal"), QStringLiteral("True"));
    if (Time > 0) event.Timestamp = QDateTime::fromSecsSinceEpoch(Time, Qt::UTC);
    // The release and images are those of the run that crashed; the program may have been updated
    // since, and load addresses differ between runs.
    event.Release = Release;
    event.DebugImages = Images;
    if (Commit) {
        // The figures of the moment of the crash, not of the run that sends the report.
        event.Extras.insert(QStringLiteral("commit_limit_mb"), static_cast<qint64>(Commit->Limit >> 20));
        event.Extras.insert(QStringLiteral("commit_available_mb"), static_cast<qint64>(Commit->Available >> 20));
    }
    return event;
}

}  // namespace Lexiwand::Utils::CrashReporting
