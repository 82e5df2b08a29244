#pragma once
// Shows and takes back the busy cursor while the program captures and recognises the screen.
// Callers serialise Install and Restore (one at a time, Restore only after an Install that
// returned true). Failures are sent to crash reporting as information, never thrown.

namespace Lexiwand::Platform::X11 {

class IBusyCursor {
public:
    virtual ~IBusyCursor() = default;
    // Shows the busy cursor; false when nothing could be changed.
    virtual bool Install() = 0;
    // Puts back what Install replaced.
    virtual void Restore() = 0;
};

}  // namespace Lexiwand::Platform::X11
