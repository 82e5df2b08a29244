// Records the lookup hotkeys into the real settings with the two capture boxes and prints every
// event of the hotkey service, to try the shortcut, the mouse hotkey and the overlay keys on a
// desktop. `--overlay-keys` also turns the overlay keys (Esc, Ctrl+C, S, A) on.
#include "Components/Hotkeys/KeyboardHotkeyBox.h"
#include "Components/Hotkeys/MouseHotkeyBox.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/X11/X11KeyboardState.h"

#include <QApplication>
#include <QFormLayout>
#include <QWidget>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <mutex>

using namespace Lexiwand;
using Core::Input::HotkeyService;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Core::Input::Hotkeys::OverlayHotkey;

namespace {

// Events come from the input thread and the pool: one line each, never interleaved.
void Print(const QString& line) {
    static std::mutex mutex;
    // Set on the first call, so times count from the first printed line, not from program start.
    static const auto start = std::chrono::steady_clock::now();
    // Taken before the lock: a line that had to wait shows when it reached Print, and may
    // therefore follow a line with a slightly later time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard lock(mutex);
    std::printf("%9.3f  %s\n", seconds, line.toUtf8().constData());
    std::fflush(stdout);
}

// The key is printed in hexadecimal but the release list in decimal, so code 162 shows as key=0xa2
// and as 162 inside release=[...].
QString Describe(const QString& event, const HotkeyEventArgs& args) {
    QStringList keys;
    for (int32_t key : args.KeysToRelease()) keys << QString::number(key);
    // The multi-argument arg() fills all places in one pass, so a "%1" inside a name or readable
    // text is not replaced again.
    return QStringLiteral("%1 name=%2 source=%3 key=0x%4 text=%5 release=[%6]")
        .arg(event, args.Name(), args.Source(), QString::number(args.Key(), 16), args.ReadableText(),
             keys.join(QLatin1Char(',')));
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before any other Xlib call, including those QApplication makes when it connects to
    // the display, because Xlib is used from more than one thread.
    XInitThreads();
    QApplication app(argc, argv);
    Platform::AppHandles::InitializeDispatcher();
    const bool overlayKeys = app.arguments().contains(QStringLiteral("--overlay-keys"));

    Core::Settings::SettingsController& settings = Core::Settings::SettingsController::Instance();
    HotkeyService& service = HotkeyService::Instance();
    // The subscriptions are made before the Start calls below, so events from the very beginning
    // are printed too.
    auto keyboard = service.KeyboardHotkeyPressed().Subscribe(
        [](const HotkeyEventArgs& args) { Print(Describe(QStringLiteral("KeyboardHotkeyPressed"), args)); });
    auto mouse = service.MouseHotkeyClicked().Subscribe(
        [](const HotkeyEventArgs& args) { Print(Describe(QStringLiteral("MouseHotkeyClicked"), args)); });
    auto gamepad = service.GamepadHotkeyPressed().Subscribe(
        [](const HotkeyEventArgs& args) { Print(Describe(QStringLiteral("GamepadHotkeyPressed"), args)); });
    auto overlay = service.OverlayHotkeyPressed().Subscribe(
        [](OverlayHotkey id) { Print(QStringLiteral("OverlayHotkeyPressed id=%1").arg(int(id))); });
    auto changes = settings.PropertyChanged().Subscribe(
        [](const QString& name) { Print(QStringLiteral("setting changed: %1").arg(name)); });
    service.StartKeyboardHotkey();
    service.StartMouseHotkey();
    service.StartGamepadHotkey();
    if (overlayKeys) service.SetOverlayHotkeys(true);

    // Declared before the window, so it is destroyed after it and outlives the mouse box that is
    // handed it.
    Platform::X11::X11KeyboardState keyState;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Lexiwand hotkeys"));
    // The layout is installed on the window, which becomes the parent of the boxes added to it and
    // deletes them when it is destroyed.
    auto* form = new QFormLayout(&window);
    form->addRow(QStringLiteral("Lookup shortcut"), new Components::Hotkeys::KeyboardHotkeyBox(settings, &service));
    form->addRow(QStringLiteral("Mouse hotkey"), new Components::Hotkeys::MouseHotkeyBox(settings, &service, keyState));
    window.resize(420, 120);
    window.show();
    const int result = app.exec();
    // Runs once the event loop has ended, while the window, the boxes and the subscriptions still
    // exist.
    service.Dispose();
    return result;
}
