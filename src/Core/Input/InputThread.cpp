/*
 * Watches for the global hotkeys on a thread of its own that owns an X display connection. The
 * configuring calls store their values in a pending copy and wake that thread through an eventfd;
 * Apply then copies them and redoes the key and button grabs. Grabbed keys and raw key events both
 * lead to the keyboard and overlay events, raised directly on the input thread, while mouse clicks
 * are raised from the thread pool. Dispose stops the thread first and then waits for mouse
 * handlers still running.
 */
#include "Core/Input/InputThread.h"

#include "Core/Input/Hotkeys/HotkeyHelper.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Input/Hotkeys/MouseButtonHelper.h"
#include "Core/Input/X11ModifierMasks.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/X11/VirtualKeys.h"
#include "Platform/X11/X11ErrorTrap.h"
#include "Platform/X11/X11KeyNames.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <QThreadPool>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Lexiwand::Core::Input {

using Hotkeys::HotkeyEventArgs;
using Hotkeys::MouseButton;
using Hotkeys::OverlayHotkey;
using Hotkeys::OverlayKey;
using Platform::X11::VirtualKeys;

namespace {

// The instance that holds the single slot. Dispose and a failed start give the slot back, so
// another instance can be created later.
std::atomic<InputThread*> g_instance{nullptr};
// Shared by the whole process, so a conflict is tagged once however often the grabs are redone.
std::atomic<bool> g_conflictReported{false};

// These names tell the handlers which hotkey an event belongs to.
const QString kKeyboardHotkey = QStringLiteral("KeyboardHotkey");
const QString kMouseHotkey = QStringLiteral("LookupMouseHotkey");

// Everything the callers can configure. Impl keeps two copies: one that callers write under a
// lock, and one that the input thread uses without locking.
struct Configuration {
    int32_t keyboardModifiers = 0;
    int32_t keyboardKey = 0;
    int32_t mouseModifiers = 0;
    std::optional<MouseButton> mouseButton;
    std::vector<OverlayKey> overlayKeys;
};

// X button numbers by MouseButton value (Xlib's Button4/Button5 macros hide the member names):
// left, right, middle, then the side buttons 8 and 9 (4 to 7 are the wheel).
unsigned XButtonOf(MouseButton button) {
    constexpr unsigned kButtons[] = {1, 3, 2, 8, 9};
    const auto index = static_cast<int32_t>(button);
    return index >= 0 && index < 5 ? kButtons[index] : 0;
}

// Puts the tag on the crash report scope; used when the constructor is given no sink.
void DefaultTagSink(const QString& tag, const QString& value) {
    Utils::CrashReporting::CrashReports::ConfigureScope(
        [&](Utils::CrashReporting::CrashScope& scope) { scope.SetTag(tag, value); });
}

}  // namespace

// Holds the state and the work of the input thread. The fields are grouped by the threads that may
// touch them, and the Display and everything derived from it stay with the input thread.
struct InputThread::Impl {
    explicit Impl(InputThread& owner, TagSink tagSink) : owner(owner), tagSink(std::move(tagSink)) {}

    InputThread& owner;
    TagSink tagSink;

    // Written by any thread.
    std::mutex pendingMutex;
    // Guarded by pendingMutex. Each configuring call replaces its own fields and leaves the others
    // as they were.
    Configuration pending;
    // An eventfd: several writes before the next read add up in one counter, so a burst of calls
    // can end in a single Apply.
    int wakeFd = -1;
    std::atomic<bool> quit{false};
    std::thread thread;
    bool disposed = false;
    std::mutex disposeMutex;

    // Counts the configuring calls, while appliedThrough holds the count that the last finished
    // pass covers. With posted at 5 and appliedThrough at 3, two calls are still waiting.
    std::atomic<uint64_t> posted{0};
    std::mutex appliedMutex;
    std::condition_variable appliedChanged;
    uint64_t appliedThrough = 0;
    std::atomic<uint64_t> appliedCount{0};

    std::mutex mouseTasksMutex;
    std::condition_variable mouseTasksDone;
    // Mouse events queued or running on the pool. They use this object, so it must not go away
    // before the count is back to 0.
    int mouseTasks = 0;

    // Input thread only.
    Display* display = nullptr;
    unsigned long root = 0;
    // Stays -1 without a usable XInput, which makes HandleEvent ignore generic events.
    int xiOpcode = -1;
    int xkbEventBase = -1;
    X11ModifierMasks masks;
    Configuration applied;
    // 0 while no shortcut is set or the keyboard cannot produce it.
    KeyCode shortcutCode = 0;
    unsigned shortcutMask = 0;
    // Runs parallel to applied.overlayKeys, with 0 for a key the keyboard lacks.
    std::vector<KeyCode> overlayCodes;
    unsigned mouseButton = 0;
    unsigned mouseMask = 0;
    // Every grab asked for, including those the server refused; Apply compares old and new lists
    // to find what to release.
    std::vector<std::pair<KeyCode, unsigned>> keyGrabs;
    std::vector<std::pair<unsigned, unsigned>> buttonGrabs;  // button, modifier mask
    // The latches and the overlay masks (one bit per overlay slot) remember that a held key was
    // already reported, so auto-repeat does not report it again. Grabbed and raw events have
    // separate ones.
    bool grabLatch = false;
    bool rawLatch = false;
    uint32_t grabOverlayMask = 0;
    uint32_t rawOverlayMask = 0;
    std::bitset<256> keysDown;  // from raw events and our grabs' key events, resynced from the server's keymap

    bool Start();
    void Run();
    void Apply();
    void OnMappingChanged();
    KeyCode CodeOf(int32_t virtualKey) const;
    void Ungrab();
    void SyncKeysDown();
    void GrabShortcut();
    void GrabOverlayKeys();
    void GrabMouseButton();
    void OnGrabbedKey(const XKeyEvent& event);
    void OnRawKey(const XIRawEvent& event);
    void OnButtonRelease(const XButtonEvent& event);
    void HandleEvent(XEvent& event);
    int OverlaySlot(KeyCode code, std::optional<unsigned> modifiers) const;
    void RaiseKeyboard(const QString& source);
    void RaiseMouse();
};

// Runs on the input thread before Run. Only a missing display makes it fail; without Xkb or XInput
// it goes on with less.
bool InputThread::Impl::Start() {
    display = XOpenDisplay(nullptr);
    if (!display) {
        Platform::CrashReporting::CaptureMessage(QStringLiteral("Input thread: cannot connect to the X display '%1'")
                                                     .arg(qEnvironmentVariable("DISPLAY")),
                                                 Platform::ReportLevel::Error);
        return false;
    }
    root = DefaultRootWindow(display);
    int xkbOpcode = 0, xkbError = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &xkbOpcode, &xkbEventBase, &xkbError, &major, &minor)) {
        Bool supported = False;
        // With this a held key sends repeated presses without releases between them. Otherwise
        // every repeat would include a release that clears the latch, and the hotkey would fire
        // again and again.
        XkbSetDetectableAutoRepeat(display, True, &supported);
        XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    } else {
        xkbEventBase = -1;
    }
    int event = 0, error = 0, xiMajor = 2, xiMinor = 2;
    // Before 2.1 raw events are held back while another client has a grab, which is exactly when
    // they are needed here. A server that answers 2.0 is therefore treated like one without
    // XInput.
    if (XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error) &&
        XIQueryVersion(display, &xiMajor, &xiMinor) == Success && (xiMajor > 2 || (xiMajor == 2 && xiMinor >= 1))) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display, root, &mask, 1);
    } else {
        // The grabs still work; only the way around other programs' keyboard grabs is missing.
        xiOpcode = -1;
        Platform::CrashReporting::CaptureMessage(
            QStringLiteral("Input thread: the X server has no XInput 2.1; raw key events are not watched"),
            Platform::ReportLevel::Error);
    }
    // Makes the server handle the requests above before the start is reported as done.
    XSync(display, False);
    return true;
}

void InputThread::Impl::Run() {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (!quit.load()) {
        // Xlib may already have read events from the socket into its own queue, and poll would not
        // wake for those, so the queue is emptied before each wait.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            HandleEvent(event);
        }
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            if (read(wakeFd, &count, sizeof count) < 0) {}
            if (quit.load()) break;
            // Read before Apply, so that a call arriving meanwhile is not reported as done too
            // early. If the count is 3 here and a fourth call comes in during Apply,
            // appliedThrough becomes 3 and the wake of the fourth call brings another pass.
            const uint64_t target = posted.load();
            Apply();
            std::lock_guard lock(appliedMutex);
            appliedThrough = std::max(appliedThrough, target);
            appliedChanged.notify_all();
        }
    }
    // Done here because the display belongs to this thread, and the grabs can be released only
    // while it is open.
    Ungrab();
    XCloseDisplay(display);
    display = nullptr;
}

void InputThread::Impl::HandleEvent(XEvent& event) {
    switch (event.type) {
        case KeyPress:
        case KeyRelease: OnGrabbedKey(event.xkey); return;
        case ButtonRelease: OnButtonRelease(event.xbutton); return;
        case MappingNotify:
            // Xlib caches the key mapping, so it is refreshed before OnMappingChanged looks up any
            // keycodes. A change of the pointer buttons moves no keys and is skipped.
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer) OnMappingChanged();
            return;
        case GenericEvent:
            // The data of a generic event must be fetched separately, and freed again once
            // OnRawKey has used it.
            if (event.xcookie.extension == xiOpcode && XGetEventData(display, &event.xcookie)) {
                if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease)
                    OnRawKey(*static_cast<const XIRawEvent*>(event.xcookie.data));
                XFreeEventData(display, &event.xcookie);
            }
            return;
        default: break;
    }
    // The server assigns the Xkb event number at run time, so it cannot be a case label. All Xkb
    // events share that number and differ in xkb_type.
    if (xkbEventBase >= 0 && event.type == xkbEventBase) {
        const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
        if (xkb.xkb_type == XkbNewKeyboardNotify || xkb.xkb_type == XkbMapNotify) {
            if (xkb.xkb_type == XkbMapNotify) XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&event));
            OnMappingChanged();
        }
    }
}

// Runs on the input thread, either after a wake or when the keyboard mapping has moved. The
// pending values are copied under the lock, so callers are not held up while the grabs are made.
void InputThread::Impl::Apply() {
    {
        std::lock_guard lock(pendingMutex);
        applied = pending;
    }
    // New grabs first, then the old ones that are gone: a grab that stays is never let go, so no
    // key slips through while the configuration is applied again.
    std::vector<std::pair<KeyCode, unsigned>> oldKeyGrabs = std::move(keyGrabs);
    std::vector<std::pair<unsigned, unsigned>> oldButtonGrabs = std::move(buttonGrabs);
    keyGrabs.clear();
    buttonGrabs.clear();
    masks = X11ModifierMasks::Read(display);
    grabLatch = false;
    // The bits stand for positions in the old overlay list, which may now belong to other keys.
    grabOverlayMask = 0;
    rawOverlayMask = 0;
    SyncKeysDown();

    GrabOverlayKeys();
    GrabShortcut();
    GrabMouseButton();
    for (const auto& grab : oldKeyGrabs)
        if (std::find(keyGrabs.begin(), keyGrabs.end(), grab) == keyGrabs.end())
            XUngrabKey(display, grab.first, grab.second, root);
    for (const auto& grab : oldButtonGrabs)
        if (std::find(buttonGrabs.begin(), buttonGrabs.end(), grab) == buttonGrabs.end())
            XUngrabButton(display, grab.first, grab.second, root);
    // The server has handled all grabs and releases once this returns, so WaitForApplied does not
    // report success before they are in force.
    XSync(display, False);
    ++appliedCount;
}

// The server announces a new keyboard also when input merely switches between keyboards (a real
// one and XTest's): grabs are redone only when a key or modifier of ours really moved.
void InputThread::Impl::OnMappingChanged() {
    bool moved = !(X11ModifierMasks::Read(display) == masks);
    // A key that had no keycode before and now has one counts as moved too, so a shortcut this
    // keyboard could not produce is grabbed once a new layout offers it.
    moved = moved || (applied.keyboardKey != 0 && CodeOf(applied.keyboardKey) != shortcutCode);
    for (size_t i = 0; i < applied.overlayKeys.size() && i < overlayCodes.size() && !moved; ++i)
        moved = CodeOf(applied.overlayKeys[i].VirtualKey) != overlayCodes[i];
    if (moved) Apply();
}

// Gives 0 when the virtual key has no key symbol or no key produces that symbol. X never uses 0 as
// a keycode, so callers test for it.
KeyCode InputThread::Impl::CodeOf(int32_t virtualKey) const {
    const KeySym symbol = VirtualKeys::KeySymOf(uint32_t(virtualKey));
    return symbol ? XKeysymToKeycode(display, symbol) : 0;
}

// The server returns 256 keys as 32 bytes with the lowest bit first: keycode 38 is bit 6 of byte
// 4.
void InputThread::Impl::SyncKeysDown() {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 0; code < 256; ++code) keysDown[size_t(code)] = keys[code / 8] & (1 << (code % 8));
}

void InputThread::Impl::Ungrab() {
    for (const auto& [code, mask] : keyGrabs) XUngrabKey(display, code, mask, root);
    for (const auto& [button, mask] : buttonGrabs) XUngrabButton(display, button, mask, root);
    keyGrabs.clear();
    buttonGrabs.clear();
}

void InputThread::Impl::GrabShortcut() {
    shortcutCode = 0;
    if (applied.keyboardKey == 0) return;
    const auto required = masks.MaskOf(applied.keyboardModifiers);
    const KeyCode code = CodeOf(applied.keyboardKey);
    if (!required || code == 0) return;  // a key or modifier this keyboard does not have
    shortcutCode = code;
    shortcutMask = *required;
    // The remaining modifiers are optional, so the shortcut also works with extra ones held:
    // Ctrl+key is grabbed for Ctrl+Shift+key as well. OnGrabbedKey matches this by testing for the
    // required bits alone.
    const std::vector<unsigned> variants = masks.Variants(*required, masks.AllModifiers() & ~*required);
    // A refused grab arrives later as an X error, and Xlib's default handler would end the
    // program. The trap has to stay in place until the last Sync below.
    Platform::X11::X11ErrorTrap trap(display);
    // The exact combination first, on its own, to tell whether another client holds it.
    XGrabKey(display, code, variants.front(), root, False, GrabModeAsync, GrabModeAsync);
    keyGrabs.emplace_back(code, variants.front());
    // BadAccess means that another client holds this combination. The flag is tested last, so
    // other errors do not use up the single report.
    if (auto error = trap.Sync(); error && error->ErrorCode == BadAccess && !g_conflictReported.exchange(true))
        tagSink(QStringLiteral("hotkey_conflict"), QStringLiteral("true"));
    for (size_t i = 1; i < variants.size(); ++i) {
        XGrabKey(display, code, variants[i], root, False, GrabModeAsync, GrabModeAsync);
        keyGrabs.emplace_back(code, variants[i]);
    }
    trap.Sync();
}

void InputThread::Impl::GrabOverlayKeys() {
    overlayCodes.clear();
    Platform::X11::X11ErrorTrap trap(display);
    for (const OverlayKey& key : applied.overlayKeys) {
        const KeyCode code = CodeOf(key.VirtualKey);
        // Added even when the key is 0 or is not grabbed, to keep the positions in step with
        // applied.overlayKeys.
        overlayCodes.push_back(code);
        // A key that is not swallowed gets no grab, so it still reaches the game; OnRawKey notices
        // it instead.
        if (!key.Swallow || code == 0) continue;
        // Win is never required, only tolerated: flags 10 (Ctrl 2 and Win 8) become 2, and the key
        // is grabbed both with and without Win. Other extra modifiers are not covered, so grabbing
        // plain C leaves Ctrl+C to the game.
        const auto required = masks.MaskOf(key.Modifiers & ~Hotkeys::HotkeyFlags::Win);
        if (!required) continue;
        for (unsigned mask : masks.Variants(*required, masks.win)) {
            XGrabKey(display, code, mask, root, False, GrabModeAsync, GrabModeAsync);
            keyGrabs.emplace_back(code, mask);
        }
    }
    trap.Sync();  // a key another client holds is simply not swallowed
}

void InputThread::Impl::GrabMouseButton() {
    // Cleared first, so after any early return OnButtonRelease ignores every button.
    mouseButton = 0;
    if (!applied.mouseButton) return;
    const auto required = masks.MaskOf(applied.mouseModifiers);
    // A bare left button would take every click of the desktop.
    if (!required || (*applied.mouseButton == MouseButton::LeftButton && *required == 0)) return;
    // 0 would be AnyButton: a value outside the enumeration grabs nothing.
    if (XButtonOf(*applied.mouseButton) == 0) return;
    mouseButton = XButtonOf(*applied.mouseButton);
    mouseMask = *required;
    Platform::X11::X11ErrorTrap trap(display);
    for (unsigned mask : masks.Variants(*required, masks.AllModifiers() & ~*required)) {
        // The release is what triggers the hotkey, but the grab takes the press as well, so the
        // program under the pointer sees neither.
        XGrabButton(display, mouseButton, mask, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                    GrabModeAsync, 0, 0);
        buttonGrabs.emplace_back(mouseButton, mask);
    }
    trap.Sync();
}

// Finds the first overlay key with this keycode, or -1. Releases pass no modifiers, because those
// may have been let go before the key itself.
int InputThread::Impl::OverlaySlot(KeyCode code, std::optional<unsigned> modifiers) const {
    for (size_t i = 0; i < applied.overlayKeys.size() && i < overlayCodes.size() && i < 32; ++i) {  // 32 mask bits
        if (overlayCodes[i] != code || code == 0) continue;
        if (!modifiers) return int(i);
        // Shift, Ctrl and Alt must match exactly while Win is ignored. For a key configured
        // without modifiers, a held Ctrl leaves a bit set and the slot does not match.
        const unsigned exact = ShiftMask | ControlMask | masks.alt;
        const auto wanted = masks.MaskOf(applied.overlayKeys[i].Modifiers & ~Hotkeys::HotkeyFlags::Win);
        if (wanted && (*modifiers & exact) == *wanted) return int(i);
    }
    return -1;
}

void InputThread::Impl::OnGrabbedKey(const XKeyEvent& event) {
    const KeyCode code = KeyCode(event.keycode);
    if (event.type == KeyPress) {
        keysDown.set(code);
        const unsigned modifiers = event.state & masks.AllModifiers();
        // Overlay keys come before the shortcut: a match returns even when it is just a repeat, so
        // one press never raises both from here.
        if (const int slot = OverlaySlot(code, modifiers); slot >= 0) {
            if (!(grabOverlayMask & (1u << slot))) {
                grabOverlayMask |= 1u << slot;
                owner.OverlayKeyPressed().Raise(OverlayHotkey(applied.overlayKeys[size_t(slot)].Id));
            }
            return;
        }
        if (shortcutCode && code == shortcutCode && (modifiers & shortcutMask) == shortcutMask && !grabLatch) {
            grabLatch = true;
            RaiseKeyboard(QStringLiteral("KeyGrab"));
        }
        return;
    }
    // While one of our grabs is active the server sends this client no raw events (the grab gets
    // the keys instead), so the raw side's key state and latches are brought up to date here.
    keysDown.reset(code);
    SyncKeysDown();
    if (const int slot = OverlaySlot(code, std::nullopt); slot >= 0) {
        rawOverlayMask &= ~(1u << slot);
        // The press belonged to the overlay, so its release leaves the shortcut latches alone.
        if (grabOverlayMask & (1u << slot)) {
            grabOverlayMask &= ~(1u << slot);
            return;
        }
    }
    if (code == shortcutCode) {
        grabLatch = false;
        rawLatch = false;
    }
}

// Covers the keys that no grab of ours delivers: presses while another program has grabbed the
// keyboard, and overlay keys that are not swallowed.
void InputThread::Impl::OnRawKey(const XIRawEvent& event) {
    const KeyCode code = KeyCode(event.detail);
    if (event.evtype == XI_RawKeyRelease) {
        keysDown.reset(code);
        if (code == shortcutCode) rawLatch = false;
        if (const int slot = OverlaySlot(code, std::nullopt); slot >= 0) rawOverlayMask &= ~(1u << slot);
        return;
    }
    if (event.flags & XIKeyRepeat) return;
    keysDown.set(code);
    // Raw events carry no modifier state, so it is worked out from the keys held down. That is why
    // keysDown has to follow every press and release, not just those of the hotkeys.
    const unsigned modifiers = masks.StateOf(keysDown);
    if (const int slot = OverlaySlot(code, modifiers); slot >= 0) {
        if (!(rawOverlayMask & (1u << slot))) {
            rawOverlayMask |= 1u << slot;
            owner.OverlayKeyPressed().Raise(OverlayHotkey(applied.overlayKeys[size_t(slot)].Id));
        }
        return;
    }
    if (shortcutCode && code == shortcutCode && (modifiers & shortcutMask) == shortcutMask && !rawLatch) {
        rawLatch = true;
        RaiseKeyboard(QStringLiteral("RawInput"));
    }
}

void InputThread::Impl::OnButtonRelease(const XButtonEvent& event) {
    // Fires on release, so holding the button raises one event. Further modifiers in the state do
    // no harm, because the test below looks at the required bits alone.
    if (mouseButton == 0 || event.button != mouseButton) return;
    if ((event.state & mouseMask) != mouseMask) return;  // modifiers let go before the button
    RaiseMouse();
}

// Handlers run on the input thread, and no further event is read until they return. They must not
// call Dispose, which joins this very thread. The source tells whether a grab or a raw event found
// the key.
void InputThread::Impl::RaiseKeyboard(const QString& source) {
    owner.KeyboardHotkeyPressed().Raise(
        HotkeyEventArgs(kKeyboardHotkey, source, applied.keyboardKey, applied.keyboardModifiers));
}

void InputThread::Impl::RaiseMouse() {
    // The button is present here: OnButtonRelease gets this far only with a nonzero mouseButton,
    // which GrabMouseButton sets from it. The arguments are built now because applied must not be
    // read from a pool thread.
    HotkeyEventArgs args(kMouseHotkey, kMouseHotkey, Hotkeys::MouseButtonHelper::GetMouseButtonUpMessage(*applied.mouseButton),
                         applied.mouseModifiers);
    {
        std::lock_guard lock(mouseTasksMutex);
        // Counted before the task is queued, so Dispose cannot miss it.
        ++mouseTasks;
    }
    // Off the input thread, so a slow handler never delays the next key.
    QThreadPool::globalInstance()->start([this, args] {
        owner.MouseHotkeyClicked().Raise(args);
        std::lock_guard lock(mouseTasksMutex);
        // Notifies while holding the lock, since Dispose may let the object be destroyed as soon
        // as it sees 0.
        if (--mouseTasks == 0) mouseTasksDone.notify_all();
    });
}

// Returns once the thread has either connected to the display or failed. Failure throws, and so
// does creating a second instance while one holds the slot.
InputThread::InputThread(TagSink tagSink) {
    InputThread* expected = nullptr;
    if (!g_instance.compare_exchange_strong(expected, this))
        throw Platform::InvalidOperation(QStringLiteral("InputThread must only be created once."));
    m_impl = std::make_unique<Impl>(*this, tagSink ? std::move(tagSink) : TagSink(&DefaultTagSink));
    m_impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::promise<bool> started;
    auto startedFuture = started.get_future();
    Impl* impl = m_impl.get();
    // The promise is captured by reference, which works because the constructor waits for its
    // result below.
    m_impl->thread = std::thread([impl, &started] {
        pthread_setname_np(pthread_self(), "Lexiwand.InputT");
        // Above normal like a foreground program's input; refused without the right, which is fine.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -5);
        const bool ok = impl->wakeFd >= 0 && impl->Start();
        started.set_value(ok);
        if (ok) impl->Run();
    });
    // The destructor does not run when a constructor throws, so everything is undone here. The
    // thread must be joined, since destroying a joinable std::thread ends the program.
    if (!startedFuture.get()) {
        m_impl->thread.join();
        if (m_impl->wakeFd >= 0) close(m_impl->wakeFd);
        m_impl->disposed = true;
        g_instance.store(nullptr);
        throw Platform::InvalidOperation(QStringLiteral("Failed to create the input thread window."));
    }
    // Keys without a fixed name (the punctuation keys) are named after the current layout.
    static std::once_flag provider;
    std::call_once(provider, [] {
        Hotkeys::HotkeyHelper::SetLayoutNameProvider(
            [](int32_t virtualKey) { return Platform::X11::X11KeyNames::NameFromLayout(uint32_t(virtualKey)); });
    });
}

InputThread::~InputThread() { Dispose(); }

// May be called repeatedly; a second caller waits on the mutex until the first has finished, then
// returns. The quit flag is set before the wake, so the thread sees it when it leaves poll, and
// the eventfd is closed after the join because the thread polls it until then.
void InputThread::Dispose() {
    std::lock_guard lock(m_impl->disposeMutex);
    if (m_impl->disposed) return;
    m_impl->disposed = true;
    m_impl->quit.store(true);
    const uint64_t one = 1;
    if (write(m_impl->wakeFd, &one, sizeof one) < 0) {}
    if (m_impl->thread.joinable()) m_impl->thread.join();
    close(m_impl->wakeFd);
    {
        // With the thread gone no new mouse tasks can be queued, so the count can only fall.
        std::unique_lock tasks(m_impl->mouseTasksMutex);
        m_impl->mouseTasksDone.wait(tasks, [&] { return m_impl->mouseTasks == 0; });
    }
    InputThread* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

void InputThread::ConfigureKeyboardHotkey(int32_t modifiers, int32_t key) {
    {
        std::lock_guard lock(m_impl->pendingMutex);
        m_impl->pending.keyboardModifiers = modifiers;
        m_impl->pending.keyboardKey = key;
    }
    PostApply();
}

void InputThread::ConfigureMouseHotkey(int32_t modifiers, std::optional<MouseButton> button) {
    {
        std::lock_guard lock(m_impl->pendingMutex);
        m_impl->pending.mouseModifiers = modifiers;
        m_impl->pending.mouseButton = button;
    }
    PostApply();
}

void InputThread::SetOverlayKeys(std::vector<OverlayKey> keys) {
    {
        std::lock_guard lock(m_impl->pendingMutex);
        m_impl->pending.overlayKeys = std::move(keys);
    }
    PostApply();
}

// Called after the pending values are written. The count goes up before the wake, so the pass that
// this wake starts already includes it. After quit no wake is sent, and the new values are never
// applied.
void InputThread::PostApply() {
    ++m_impl->posted;
    const uint64_t one = 1;
    if (!m_impl->quit.load() && write(m_impl->wakeFd, &one, sizeof one) < 0) {}
}

// Waits for the calls counted so far, not for later ones, and returns false on timeout. On the
// input thread it could only time out, because that thread is the one that moves appliedThrough
// forward.
bool InputThread::WaitForApplied(std::chrono::milliseconds timeout) {
    const uint64_t target = m_impl->posted.load();
    std::unique_lock lock(m_impl->appliedMutex);
    return m_impl->appliedChanged.wait_for(lock, timeout, [&] { return m_impl->appliedThrough >= target; });
}

// Counts every Apply, including those caused by a moved key mapping, so it can differ from the
// number of configuring calls.
uint64_t InputThread::AppliedCount() const { return m_impl->appliedCount.load(); }

}  // namespace Lexiwand::Core::Input
