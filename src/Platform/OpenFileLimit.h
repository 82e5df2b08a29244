#pragma once
// The process's limit on open file descriptors. Dictionaries keep their data files open (a Yomitan
// dictionary one per bank, and large ones have hundreds), while desktop sessions often start
// programs with a soft limit of 1,024 under a far higher hard limit.

#include <cstdint>

namespace Lexiwand::Platform::OpenFileLimit {

// Raises the soft limit to the hard one (never lowers it) and returns the soft limit now in force;
// -1 when it cannot be read. Call once at start-up, before other threads open files.
int64_t RaiseToHardLimit();

}  // namespace Lexiwand::Platform::OpenFileLimit
