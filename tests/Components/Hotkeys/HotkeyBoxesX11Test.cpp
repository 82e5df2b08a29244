// The capture boxes in a real window under X: the mouse and keys come from xdotool, so keys arrive
// with their X key symbols and the desktop's modifier state is read from the server.
#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Components/Hotkeys/KeyboardHotkeyBox.h"
#include "Components/Hotkeys/KeyboardHotkeyViewModel.h"
#include "Components/Hotkeys/MouseHotkeyBox.h"
#include "Components/Hotkeys/MouseHotkeyViewModel.h"
#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/X11/X11KeyboardState.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Components::Hotkeys;
using Core::Input::Hotkeys::KeyboardHotkey;
using Core::Input::Hotkeys::MouseButton;
using Core::Input::Hotkeys::MouseHotkey;
using Testing::WaitUntil;

namespace {

// Runs one xdotool command and blocks until it ends, for at most 10 seconds. A program that can't
// be started makes waitForFinished return false and fails here too. The ASSERT macros leave only
// this helper, so the calling test carries on after a failed command.
void XdoTool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The centre is turned into screen coordinates because xdotool moves the pointer on the whole
// desktop, so the widget must already be laid out and shown. The button is the X number: 1 is
// left, 2 is middle.
void ClickOn(QWidget* widget, int button) {
    const QPoint center = widget->mapToGlobal(widget->rect().center());
    XdoTool({QStringLiteral("mousemove"), QString::number(center.x()), QString::number(center.y())});
    XdoTool({QStringLiteral("click"), QString::number(button)});
}

}  // namespace

TEST(HotkeyBoxesX11Test, BoxesRecordFromTheRealKeyboardAndMouse) {
    QTemporaryDir folder;
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
    Platform::X11::X11KeyboardState keyboard;
    // Declared after the settings and the keyboard state, so it is destroyed before them and takes
    // the boxes, its children, along while what they were given still exists.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* keyboardBox = new KeyboardHotkeyBox(settings, nullptr);
    auto* mouseBox = new MouseHotkeyBox(settings, nullptr, keyboard);
    layout->addWidget(keyboardBox);
    layout->addWidget(mouseBox);
    window.setGeometry(100, 100, 400, 200);
    window.show();
    window.activateWindow();
    // xdotool sends keys to whichever window has the focus, so nothing may be typed before this
    // one is active.
    ASSERT_TRUE(WaitUntil([&] { return window.isActiveWindow(); }, 5000));

    ClickOn(&keyboardBox->CaptureBox(), 1);
    // The click is handled some time after xdotool has exited. A key sent before capturing starts
    // would not be recorded.
    ASSERT_TRUE(WaitUntil([&] { return keyboardBox->ViewModel().IsCapturing(); }, 5000));
    XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+shift+bracketleft")});
    EXPECT_TRUE(WaitUntil([&] { return !keyboardBox->ViewModel().IsCapturing(); }, 5000));
    // Shift+[ types "{": the key is still the bracket key.
    EXPECT_EQ(KeyboardHotkey::FromComposite(settings.LookupKeyboardShortcut()), (KeyboardHotkey{1 | 4, 0xDB}));

    ClickOn(&mouseBox->CaptureBox(), 1);
    ASSERT_TRUE(WaitUntil([&] { return mouseBox->ViewModel().IsCapturing(); }, 5000));
    // Held down across separate xdotool runs, so the click below arrives with Ctrl still pressed.
    // The checks up to the keyup are EXPECTs, which don't end the test, so the key is released on
    // the desktop even when one of them fails.
    XdoTool({QStringLiteral("keydown"), QStringLiteral("ctrl")});
    EXPECT_TRUE(WaitUntil([&] { return mouseBox->CaptureBox().Text() == QStringLiteral("Ctrl + "); }, 5000));
    XdoTool({QStringLiteral("click"), QStringLiteral("2")});
    EXPECT_TRUE(WaitUntil([&] { return !mouseBox->ViewModel().IsCapturing(); }, 5000))
        << mouseBox->CaptureBox().Text().toStdString() << " held " << mouseBox->ViewModel().HeldModifiers();
    XdoTool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
    // Ctrl is 1 in the modifier mask, as in the keyboard shortcut above, where Ctrl+Shift is 1 | 4
    // = 5.
    EXPECT_EQ(MouseHotkey::FromComposite(settings.LookupMouseHotkey()), (MouseHotkey{1, MouseButton::MiddleButton}));
}
