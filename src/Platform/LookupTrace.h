#pragma once
// Time stamps of one lookup's stages for the latency benchmark. With LEXIWAND_TRACE holding "lookup"
// (a comma-separated list), each stamp writes one line to standard error:
//   lexiwand-trace lookup <stage> <CLOCK_MONOTONIC nanoseconds>
// so a process that pressed the hotkey can line its own clock up with the program's. Otherwise every
// call is a relaxed atomic load. Any thread.

class QString;

namespace Lexiwand::Platform::LookupTrace {

bool Enabled();

// "hotkey" starts a lookup: the stages stamped once per lookup become free again.
void Stamp(const char* stage);

// Writes `lexiwand-trace note <key> <text, percent-encoded UTF-8>`: what the lookup found (the word
// under the pointer), so a benchmark can tell which lookup it timed.
void Note(const char* key, const QString& text);

// Stamps `stage` only the first time in this lookup.
void StampOnce(const char* stage);

// Whether `stage` was stamped in this lookup.
bool Stamped(const char* stage);

// For paint handlers: after the paint now under way has reached the screen (the next turn of the
// UI thread's loop), stamps "frame" once after "shown" and "painted" once after "lookups", each
// only if that stage came before this paint began.
void StampAfterPaint();

}  // namespace Lexiwand::Platform::LookupTrace
