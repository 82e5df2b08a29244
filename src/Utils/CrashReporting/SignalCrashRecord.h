#pragma once
// The record a fatal signal leaves behind ("signal-<pid>.crash"), and the native-crash event the
// next run makes of it. The record is line-based text, written by the signal handler:
//   signal <n> / code <n> / address 0x<hex> / pc 0x<hex> / time <unix seconds> / release <text>
//   frame 0x<hex>                      one per return address, innermost first (the handler's own
//                                      frames come before the interrupted one)
//   image 0x<addr> 0x<size> <build id hex or -> <path>
//   CommitLimit: <n> kB / Committed_AS: <n> kB   as /proc/meminfo had them at the crash

#include "Helpers/CommitCharge.h"
#include "Utils/CrashReporting/CrashEvent.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::CrashReporting {

struct SignalCrashRecord {
    int Signal = 0;
    int Code = 0;
    quint64 Address = 0;
    quint64 ProgramCounter = 0;
    qint64 Time = 0;
    QString Release;
    std::vector<quint64> Frames;  // innermost first, as recorded
    std::vector<DebugImage> Images;
    std::optional<Helpers::CommitCharge> Commit;

    // Unknown lines are skipped; a record without a signal number has Signal 0.
    static SignalCrashRecord Parse(const QByteArray& text);
    // A fatal event: the signal as its exception, with the stack from the interrupted frame
    // outwards, the loaded images and the commit charge at the time of the crash.
    CrashEvent ToEvent() const;
    // The frames to report, outermost caller first: the handler's own frames are dropped, and the
    // interrupted program counter is the last one.
    std::vector<quint64> ReportedFrames() const;
};

}  // namespace Lexiwand::Utils::CrashReporting
