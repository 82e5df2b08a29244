#pragma once
// The system's commit limit and the commit still available, in bytes (carried by crash reports).

#include <QByteArray>
#include <cstdint>

namespace Lexiwand::Helpers {

struct CommitCharge {
    uint64_t Limit = 0;
    uint64_t Available = 0;
    // From the kernel's CommitLimit and Committed_AS; zeros when they cannot be read.
    static CommitCharge Read();
    // The same from text in /proc/meminfo's form; zeros unless both lines are there.
    static CommitCharge Parse(const QByteArray& meminfo);
};

}  // namespace Lexiwand::Helpers
