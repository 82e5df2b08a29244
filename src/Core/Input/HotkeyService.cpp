/*
 * Turns the stored lookup hotkeys into live ones and passes their presses on. Each Start method
 * follows its setting and applies it; the Apply methods read the setting and configure the input
 * thread or the gamepad watcher, which are created on first need. Presses come back through
 * handlers, some of which drop repeats by time before raising the service's own events. m_mutex
 * guards the sources and flags and must be recursive, because the Apply methods hold it while
 * calling the Ensure methods. Dispose ends delayed applies first, then the sources.
 */
#include "Core/Input/HotkeyService.h"

#include "Core/Input/Gamepad/GamepadCombination.h"
#include "Core/Input/Gamepad/GamepadWatcher.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Core/Input/InputThread.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/LookupTrace.h"

namespace Lexiwand::Core::Input {

using Gamepad::GamepadCombination;
using Gamepad::GamepadHotkey;
using Gamepad::GamepadLayout;
using Hotkeys::HotkeyEventArgs;
using Hotkeys::OverlayHotkey;
using Hotkeys::OverlayKey;

namespace {

const QString kKeyboardShortcutKey = QStringLiteral("LookupKeyboardShortcut");
const QString kMouseHotkeyKey = QStringLiteral("LookupMouseHotkey");
const QString kGamepadHotkeyKey = QStringLiteral("LookupGamepadHotkey");

void Report(const QString& where) {
    Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("HotkeyService.") + where);
}

// Erases the subscription's type so that subscriptions to different events fit in one list; the
// shared_ptr still destroys the real type.
template <typename Sub>
std::shared_ptr<void> Keep(Sub subscription) {
    return std::make_shared<Sub>(std::move(subscription));
}

// Throws when the member is missing or of another type. The caller reports it without configuring
// anything, so the shortcut set before stays in force.
int32_t StoredInt(const Platform::CompositeValue& composite, const QString& member) {
    if (auto value = Platform::ScalarAs<int32_t>(composite.Find(member))) return *value;
    throw Platform::InvalidData(QStringLiteral("The stored hotkey's \"%1\" is not a 32-bit integer").arg(member));
}

}  // namespace

// Delayed applies check it, so none runs into a disposed service.
struct HotkeyService::Guard {
    // Held for the whole of a delayed apply, so Dispose waits for one that is running before it
    // clears alive.
    std::mutex mutex;
    bool alive = true;
};

HotkeyService::HotkeyService(Settings::SettingsController& settings, Platform::IClock& clock,
                             InputThreadFactory inputThreads, GamepadWatcherFactory gamepadWatchers)
    : m_settings(settings),
      m_clock(clock),
      m_inputThreads(std::move(inputThreads)),
      m_gamepadWatchers(std::move(gamepadWatchers)),
      m_guard(std::make_shared<Guard>()) {}

HotkeyService::~HotkeyService() { Dispose(); }

HotkeyService& HotkeyService::Instance() {
    // Never deleted, so no destructor runs at exit. The two factories are only stored here; the
    // input thread and the watcher are made when a setting or a call first needs them.
    static HotkeyService* instance = new HotkeyService(Settings::SettingsController::Instance(),
                                                       Platform::IClock::System(),
                                                       [] { return std::make_unique<InputThread>(); },
                                                       [] {
                                                           return std::make_unique<Gamepad::GamepadWatcher>(
                                                               Gamepad::SdlGamepadThread::Shared());
                                                       });
    return *instance;
}

const std::vector<OverlayKey>& HotkeyService::DefaultOverlayKeys() {
    static const std::vector<OverlayKey> keys{
        {int32_t(OverlayHotkey::Close), 0x1B, 0, true},
        {int32_t(OverlayHotkey::Copy), 0x43, Hotkeys::HotkeyFlags::Control, true},
        {int32_t(OverlayHotkey::Save), 0x53, 0, false},
        {int32_t(OverlayHotkey::Speak), 0x41, 0, false},
    };
    return keys;
}

void HotkeyService::StartKeyboardHotkey() {
    // Later changes of this setting are applied after kReapplyDelay, unlike the mouse and gamepad
    // ones, which are applied at once. The first apply is immediate for all three.
    if (Follow(m_keyboardStarted, kKeyboardShortcutKey, [this] { ApplyLater(&HotkeyService::ApplyKeyboardShortcutSetting); }))
        ApplyKeyboardShortcutSetting();
}

void HotkeyService::StartMouseHotkey() {
    if (Follow(m_mouseStarted, kMouseHotkeyKey, [this] { ApplyMouseHotkeySetting(); })) ApplyMouseHotkeySetting();
}

void HotkeyService::StartGamepadHotkey() {
    if (Follow(m_gamepadStarted, kGamepadHotkeyKey, [this] { ApplyGamepadHotkeySetting(); }))
        ApplyGamepadHotkeySetting();
}

// Returns true only for the first call per setting on a live service, so repeated Start calls
// neither subscribe twice nor apply again. Callers apply after this returns, with the subscription
// already in place, so a change made in between is not missed.
bool HotkeyService::Follow(bool& started, const QString& key, std::function<void()> onChange) {
    std::lock_guard lock(m_mutex);
    if (started || m_disposed) return false;
    started = true;
    m_settingSubscriptions.push_back(m_settings.PropertyChanged().Subscribe(
        [key, onChange = std::move(onChange)](const QString& name) {
            if (name == key) onChange();
        }));
    return true;
}

void HotkeyService::ApplyLater(void (HotkeyService::*apply)()) {
    std::lock_guard lock(m_mutex);
    if (m_disposed) return;
    auto guard = m_guard;
    // The closure owns a share of the guard and touches the service only after finding it alive,
    // so it may outlive the service. The setting is read when the call runs, not when it is
    // scheduled: after two quick changes, both applies use the value current at their time.
    m_scheduled.push_back(m_clock.Schedule(kReapplyDelay, [this, guard, apply] {
        std::lock_guard alive(guard->mutex);
        if (guard->alive) (this->*apply)();
    }));
}

void HotkeyService::ApplyKeyboardShortcutSetting() {
    try {
        std::lock_guard lock(m_mutex);
        if (m_disposed) return;
        const Platform::CompositePtr composite = m_settings.LookupKeyboardShortcut();
        // An active capture, an empty value or a missing member all lead to the branch that turns
        // the shortcut off.
        if (!m_keyboardCapture && composite && !composite->IsEmpty() &&
            composite->Contains(QStringLiteral("modifiers")) && composite->Contains(QStringLiteral("key"))) {
            const int32_t modifiers = StoredInt(*composite, QStringLiteral("modifiers"));
            const int32_t key = StoredInt(*composite, QStringLiteral("key"));
            EnsureInputThread()->ConfigureKeyboardHotkey(modifiers, key);
        } else if (IInputThread* thread = ExistingInputThread()) {
            thread->ConfigureKeyboardHotkey(0, 0);  // never start a thread just to turn the shortcut off
        }
    } catch (...) {
        Report(QStringLiteral("ApplyKeyboardShortcutSetting"));
    }
}

void HotkeyService::ApplyMouseHotkeySetting() {
    try {
        std::lock_guard lock(m_mutex);
        if (m_disposed) return;
        // During a capture, or with no stored value, control drops to the last line of the try
        // block, which switches the hotkey off.
        if (!m_mouseCapture) {
            const Platform::CompositePtr composite = m_settings.LookupMouseHotkey();
            if (composite) {
                // Throwing skips that switch-off, so a value lacking a member leaves the earlier
                // hotkey in place. A member that is present but of the wrong type does not throw:
                // modifiers fall back to 0, and an unreadable button turns the hotkey off.
                if (!composite->Contains(QStringLiteral("modifiers")) || !composite->Contains(QStringLiteral("mouseButton")))
                    throw Platform::InvalidData(QStringLiteral("The stored mouse hotkey lacks \"modifiers\" or \"mouseButton\""));
                const int32_t modifiers = Platform::ScalarAs<int32_t>(composite->Find(QStringLiteral("modifiers"))).value_or(0);
                const QString text =
                    Platform::ScalarAs<QString>(composite->Find(QStringLiteral("mouseButton"))).value_or(QString());
                const auto button = text.isEmpty() ? std::nullopt : Hotkeys::ParseMouseButton(text);
                if (!composite->IsEmpty() && button && int32_t(*button) >= 0 && int32_t(*button) <= 4) {
                    // Built only for the IsAllowed check, which needs the converted modifiers; the
                    // input thread gets the stored ones.
                    const Hotkeys::MouseHotkey hotkey{
                        Hotkeys::ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(modifiers), button};
                    if (hotkey.IsAllowed()) {
                        EnsureInputThread()->ConfigureMouseHotkey(modifiers, button);
                        // Leaves before the switch-off below, which would undo the configuration
                        // just made.
                        return;
                    }
                    // exchange returns the old flag, so the first refusal is reported and later
                    // ones are silent, though they still switch the hotkey off.
                    if (!std::exchange(m_refusedMouseReported, true))
                        Platform::CrashReporting::CaptureMessage(
                            QStringLiteral("A stored mouse hotkey of the plain left button was not applied"),
                            Platform::ReportLevel::Warning);
                }
            }
        }
        if (IInputThread* thread = ExistingInputThread()) thread->ConfigureMouseHotkey(0, std::nullopt);
    } catch (...) {
        Report(QStringLiteral("ApplyMouseHotkeySetting"));
    }
}

void HotkeyService::ApplyGamepadHotkeySetting() {
    try {
        const GamepadHotkey combination = GamepadCombination::Parse(m_settings.LookupGamepadHotkey());
        std::lock_guard lock(m_mutex);
        if (m_disposed) return;
        // An empty combination is passed to an existing watcher but does not create one.
        if (combination.IsEmpty()) {
            if (m_gamepadWatcher) m_gamepadWatcher->SetCombination(combination);
        } else if (Gamepad::IGamepadWatcher* watcher = EnsureGamepadWatcher()) {
            watcher->SetCombination(combination);
        }
    } catch (...) {
        Report(QStringLiteral("ApplyGamepadHotkeySetting"));
    }
}

void HotkeyService::SetOverlayHotkeys(bool on) {
    try {
        std::lock_guard lock(m_mutex);
        if (m_disposed) return;
        // An empty list clears the overlay keys. If the input thread cannot be created, the
        // failure is reported and does not reach the caller.
        EnsureInputThread()->SetOverlayKeys(on ? DefaultOverlayKeys() : std::vector<OverlayKey>{});
    } catch (...) {
        Report(QStringLiteral("SetOverlayHotkeys"));
    }
}

void HotkeyService::SetGamepadNavigation(bool on) {
    // Only switching on depends on a stored combination. Switching off goes through even if the
    // combination was cleared meanwhile, so navigation cannot get stuck on.
    if (on && GamepadCombination::Parse(m_settings.LookupGamepadHotkey()).IsEmpty()) return;
    std::lock_guard lock(m_mutex);
    if (m_gamepadWatcher) m_gamepadWatcher->SetNavigating(on);
}

// The pointer is fetched under the lock but awaited outside it, because a lock must not be held
// across a suspension that may resume on another thread. Without a watcher the task ends at once;
// a time-out reaches the caller as the watcher's TimeoutError. The watcher must stay alive until
// the wait ends.
Platform::Task<void> HotkeyService::WaitForGamepadReleaseAsync(std::chrono::milliseconds timeout) {
    Gamepad::IGamepadWatcher* watcher = nullptr;
    {
        std::lock_guard lock(m_mutex);
        watcher = m_gamepadWatcher.get();
    }
    if (!watcher) co_return;
    co_await watcher->WaitForButtonsReleasedAsync(timeout);
}

void HotkeyService::SetMouseCapture(bool capturing) {
    {
        std::lock_guard lock(m_mutex);
        m_mouseCapture = capturing;
    }
    // Starting a capture applies at once, and the apply sees the flag and turns the hotkey off.
    // Ending one restores the hotkey after kReapplyDelay; if a new capture begins within that
    // time, the delayed apply finds the flag set again and keeps it off.
    if (capturing)
        ApplyMouseHotkeySetting();
    else
        ApplyLater(&HotkeyService::ApplyMouseHotkeySetting);
}

void HotkeyService::SetKeyboardCapture(bool capturing) {
    {
        std::lock_guard lock(m_mutex);
        m_keyboardCapture = capturing;
    }
    // Works as for the mouse. Because the delayed apply reads the setting afresh, a shortcut
    // stored during the capture is the one that comes back.
    if (capturing)
        ApplyKeyboardShortcutSetting();
    else
        ApplyLater(&HotkeyService::ApplyKeyboardShortcutSetting);
}

IInputThread* HotkeyService::ExistingInputThread() { return m_inputThread.get(); }

// Does not check m_disposed, so callers must do so under the same lock, or a thread could be
// created after Dispose. The handlers are subscribed before the thread is stored. If the factory
// throws, m_inputThread stays null and the next call tries again.
IInputThread* HotkeyService::EnsureInputThread() {
    std::lock_guard lock(m_mutex);
    if (m_inputThread) return m_inputThread.get();
    if (!m_inputThreads) throw Platform::InvalidOperation(QStringLiteral("No input thread on this platform"));
    std::unique_ptr<IInputThread> thread = m_inputThreads();
    m_sourceSubscriptions.push_back(Keep(thread->KeyboardHotkeyPressed().Subscribe(
        [this](const HotkeyEventArgs& args) { OnKeyboardHotkeyPressed(args); })));
    m_sourceSubscriptions.push_back(
        Keep(thread->OverlayKeyPressed().Subscribe([this](OverlayHotkey id) { OnOverlayKeyPressed(id); })));
    m_sourceSubscriptions.push_back(Keep(thread->MouseHotkeyClicked().Subscribe(
        [this](const HotkeyEventArgs& args) { m_mouseHotkeyClicked.Raise(args); })));
    m_inputThread = std::move(thread);
    return m_inputThread.get();
}

Gamepad::IGamepadWatcher* HotkeyService::EnsureGamepadWatcher() {
    std::lock_guard lock(m_mutex);
    if (m_gamepadWatcher || m_watcherTried || m_disposed) return m_gamepadWatcher.get();
    // Set before the factory runs, so a factory that returns null or throws is not tried again;
    // later calls then return null.
    m_watcherTried = true;
    if (!m_gamepadWatchers) return nullptr;
    std::unique_ptr<Gamepad::IGamepadWatcher> watcher = m_gamepadWatchers();
    if (!watcher) return nullptr;
    m_sourceSubscriptions.push_back(Keep(watcher->CombinationPressed().Subscribe(
        [this](const GamepadHotkey& combination) { OnCombinationPressed(combination); })));
    m_sourceSubscriptions.push_back(Keep(watcher->CaptureUpdated().Subscribe(
        [this](const Gamepad::GamepadCaptureState& state) { m_gamepadCaptureUpdated.Raise(state); })));
    m_sourceSubscriptions.push_back(
        Keep(watcher->CaptureTimedOut().Subscribe([this] { m_gamepadCaptureTimedOut.Raise(); })));
    m_sourceSubscriptions.push_back(Keep(watcher->NavigateRequested().Subscribe(
        [this](Gamepad::GamepadDirection direction) { m_gamepadNavigate.Raise(direction); })));
    m_sourceSubscriptions.push_back(Keep(watcher->ActionRequested().Subscribe(
        [this](Gamepad::GamepadAction action) { m_gamepadAction.Raise(action); })));
    m_sourceSubscriptions.push_back(
        Keep(watcher->ScrollRequested().Subscribe([this](double amount) { m_gamepadScroll.Raise(amount); })));
    m_gamepadWatcher = std::move(watcher);
    return m_gamepadWatcher.get();
}

// The guard's mutex is released before m_mutex is taken, while a delayed apply takes m_mutex
// inside the guard's; nesting them the other way round here could deadlock. m_disposed is set in
// the same locked block that moves the sources out, so a late Apply call cannot create new ones. A
// second call finds nothing left to stop.
void HotkeyService::Dispose() {
    {
        std::lock_guard alive(m_guard->mutex);
        m_guard->alive = false;
    }
    std::unique_ptr<IInputThread> thread;
    std::unique_ptr<Gamepad::IGamepadWatcher> watcher;
    std::vector<Platform::ScheduledCallPtr> scheduled;
    {
        std::lock_guard lock(m_mutex);
        m_disposed = true;
        m_settingSubscriptions.clear();
        scheduled.swap(m_scheduled);
        thread = std::move(m_inputThread);
        watcher = std::move(m_gamepadWatcher);
    }
    for (const auto& call : scheduled)
        if (call) call->Cancel();
    // Outside the lock: an event handler running on the input thread may still call in.
    thread.reset();
    watcher.reset();
    std::lock_guard lock(m_mutex);
    m_sourceSubscriptions.clear();
}

// Filters twice. A press within kKeyboardInterval of the last accepted one is dropped without
// extending that interval. Of the rest, one within kPairInterval of the last raised press is
// swallowed as its second half, and the reset lets the next through: of three accepted presses
// that close together, the first and third are raised. A swallowed press still counts as accepted.
// The mutex is held during Raise, so handlers run one at a time.
void HotkeyService::OnKeyboardHotkeyPressed(const HotkeyEventArgs& args) {
    std::lock_guard lock(m_keyboardMutex);
    const Platform::SteadyTime now = m_clock.Now();
    if (m_lastAcceptedKeyboard && now - *m_lastAcceptedKeyboard < kKeyboardInterval) return;
    m_lastAcceptedKeyboard = now;
    if (m_lastRaisedKeyboard && now - *m_lastRaisedKeyboard < kPairInterval) {
        m_lastRaisedKeyboard.reset();  // the second press of a pair
        return;
    }
    m_lastRaisedKeyboard = now;
    Platform::LookupTrace::Stamp("hotkey");
    m_keyboardHotkeyPressed.Raise(args);
}

void HotkeyService::OnOverlayKeyPressed(OverlayHotkey id) {
    const auto slot = size_t(id);
    // Each overlay key has its own slot, so pressing one does not hold back another; an id beyond
    // the array is ignored.
    if (slot >= m_lastOverlay.size()) return;
    std::lock_guard lock(m_overlayMutex);
    const Platform::SteadyTime now = m_clock.Now();
    if (m_lastOverlay[slot] && now - *m_lastOverlay[slot] < kOverlayInterval) return;
    m_lastOverlay[slot] = now;
    m_overlayHotkeyPressed.Raise(id);
}

void HotkeyService::OnCombinationPressed(const GamepadHotkey& combination) {
    // The watcher raises this from one thread only.
    const Platform::SteadyTime now = m_clock.Now();
    // A dropped press does not update m_lastGamepad, so the interval runs from the last press
    // raised and steady repeats cannot block the hotkey for good.
    if (m_lastGamepad && now - *m_lastGamepad < kGamepadInterval) return;
    m_lastGamepad = now;
    m_gamepadHotkeyPressed.Raise(HotkeyEventArgs(QStringLiteral("LookupGamepadHotkey"),
                                                 GamepadCombination::ToReadableString(combination, GamepadLayout::Unknown),
                                                 0, 0));
}

}  // namespace Lexiwand::Core::Input
