#pragma once
// The one place that watches the whole desktop's keyboard and mouse: a thread with its own X
// connection and no window, named "Lexiwand.InputT" (the kernel keeps 15 characters), niced to -5
// when the system allows it.
//
// What it watches and how:
// - the lookup shortcut: a passive key grab on the root window (the key never reaches other
//   programs), taken for the exact modifiers and every superset of extra Shift/Ctrl/Alt/Win, each
//   with and without Caps Lock and Num Lock; plus XInput 2 raw key events, which still arrive
//   while another program holds the keyboard (a full-screen game, an open menu). One press thus
//   usually gives two reports, with Source "KeyGrab" and "RawInput"; the hotkey service merges them.
//   A held key reports once (detectable auto-repeat and a latch per source).
// - the overlay keys: those that swallow (Esc, Ctrl+C) are grabbed with exact Ctrl/Alt/Shift (Win
//   either way); the others (S, A) are seen through raw events only, so the focused program still
//   gets them.
// - the mouse hotkey: a passive button grab with the same modifier variants; it fires on release,
//   and the focused program sees neither press nor release. A plain left button is never grabbed.
// When another client already holds the exact shortcut, the crash-report tag "hotkey_conflict" is
// set to "true" (once per process); raw events still deliver the shortcut.
// Keyboard mapping changes (setxkbmap, a new keyboard) re-apply everything, since grabs name
// key codes.
//
// Threads: construct, configure and dispose from any thread. KeyboardHotkeyPressed and
// OverlayKeyPressed are raised on the input thread, MouseHotkeyClicked on a QThreadPool thread.
// Lifetime: one live instance per process at a time; Dispose (or destruction) ends the thread,
// waits for mouse events in flight and frees the slot for a new instance.

#include "Core/Input/IInputThread.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace Lexiwand::Core::Input {

class InputThread final : public IInputThread {
public:
    // Receives crash-report tags ("hotkey_conflict"); by default they go to the crash reporter's scope.
    using TagSink = std::function<void(const QString& tag, const QString& value)>;

    // Starts the thread and returns once it has connected to the X server. Throws InvalidOperation
    // "InputThread must only be created once." while another instance lives, and "Failed to create
    // the input thread window." when the X server cannot be reached.
    explicit InputThread(TagSink tagSink = {});
    ~InputThread() override;
    InputThread(const InputThread&) = delete;
    InputThread& operator=(const InputThread&) = delete;

    void ConfigureKeyboardHotkey(int32_t modifiers, int32_t key) override;
    void ConfigureMouseHotkey(int32_t modifiers, std::optional<Hotkeys::MouseButton> button) override;
    void SetOverlayKeys(std::vector<Hotkeys::OverlayKey> keys) override;
    // Asks the thread to apply the pending configuration again.
    void PostApply();
    // Ends the thread; idempotent. Must not be called from an event handler of this object.
    void Dispose();

    // For tests and tools: waits until every configuration posted before the call is in effect;
    // false on time-out.
    bool WaitForApplied(std::chrono::milliseconds timeout);
    // Number of applies run so far, including those a keyboard mapping change caused.
    uint64_t AppliedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Lexiwand::Core::Input
