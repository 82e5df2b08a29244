/*
 * Checks the value types behind keyboard, mouse and overlay hotkeys: how modifiers are converted,
 * how a hotkey is stored and read back, and what text it shows. Two modifier encodings meet here.
 * The stored form and the event arguments use registration flags (Alt 1, Ctrl 2), while the hotkey
 * types hold key modifiers (Ctrl 1, Alt 2); Shift 4 and Win 8 are the same in both. Most cases sit
 * in tables of input and expected result. The layout name provider is the one piece of shared
 * state the tests change, so the test that sets it also clears it.
 */
#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Core/Input/Hotkeys/HotkeyHelper.h"
#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Input/Hotkeys/MouseButtonHelper.h"
#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Core/Input/Hotkeys/OverlayKey.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Core::Input::Hotkeys;
using Lexiwand::Platform::CompositePtr;
using Lexiwand::Platform::CompositeValue;
using Lexiwand::Platform::SettingScalar;

namespace {
// Builds the same kind of shared, constant object that ToComposite returns. The tests compare the
// objects behind the pointers, since comparing the pointers would only compare addresses.
CompositePtr Composite(std::initializer_list<std::pair<const QString, SettingScalar>> members) {
    return std::make_shared<const CompositeValue>(members);
}
const QString kModifiers = QStringLiteral("modifiers");
const QString kKey = QStringLiteral("key");
const QString kButton = QStringLiteral("mouseButton");
}  // namespace

TEST(ModifiersHelper, ConvertsBetweenRegistrationFlagsAndKeyModifiers) {
    struct Case {
        int32_t flags;
        int32_t modifiers;
    };
    // Alt and Ctrl swap places, so 1 becomes 2 and 2 becomes 1. Flags above the low four bits are
    // dropped: 0x4001 | 4 loses 0x4000, then 1 becomes 2 and 4 stays, which makes 6.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 1}, {4, 4}, {8, 8}, {15, 15}, {0x4002, 1}, {0x4001 | 4, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(c.flags), c.modifiers);
        // The way back cannot restore a dropped flag, so 0x4002 is expected to return as 2.
        EXPECT_EQ(ModifiersHelper::ConvertVirtualKeyModifiersIntToModifiersInt(c.modifiers), c.flags & 0xF);
    }
    // Both calls name the same four keys, 17 Ctrl, 18 Alt, 16 Shift and 91 Win, but in different
    // orders, and the list comparison takes order into account.
    EXPECT_EQ(ModifiersHelper::ConvertModifiersToArray(15), (QList<int32_t>{17, 18, 16, 91}));
    EXPECT_EQ(HotkeyEventArgs::RegisterHotkeyModifiersToKeyCodeList(15), (QList<int32_t>{91, 16, 17, 18}));
}

TEST(KeyboardHotkey, ReadableTextAndKeyNames) {
    using namespace VirtualKeyModifiers;
    struct Case {
        const char* name;
        KeyboardHotkey hotkey;
        const char* padding;
        const char* text;
    };
    // The text always runs Win, Shift, Alt, Ctrl, key, whatever order the flags were joined in.
    // The separator is written after each modifier, which is why a hotkey without a key ends with
    // it.
    const Case cases[] = {
        {"modifiers in fixed order", {Control | Menu, 75}, "", "Alt+Ctrl+K"},
        {"all four", {Control | Menu | Shift | Windows, 112}, "", "Win+Shift+Alt+Ctrl+F1"},
        {"no key ends with the separator", {Control, 0}, "", "Ctrl+"},
        {"padding around the plus", {Control, 0}, " ", "Ctrl + "},
        {"keypad digit", {0, 101}, "", "NumPad 5"},
        {"main digit", {0, 53}, "", "5"},
        {"arrow", {Shift, 38}, "", "Shift+↑"},
        {"other arrows", {0, 37}, "", "←"},
        {"plain member name", {0, 27}, "", "Escape"},
        {"Number prefix is cut from NumberKeyLock too", {0, 144}, "", "KeyLock"},
        {"no member and no layout: the code", {0, 186}, "", "186"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hotkey.ToReadableString(QLatin1String(c.padding)), QString::fromUtf8(c.text));
    }
    // This call takes registration flags, where 1 is Alt; as a key modifier 1 would be Ctrl.
    EXPECT_EQ(HotkeyHelper::GetReadableStringFromHotkey(1, 81), QStringLiteral("Alt+Q"));

    // A key name is looked up in three steps: the member name, then this provider, then the bare
    // code. Key 81 stops at the first step, 186 at the second, and 7 falls through to the third.
    HotkeyHelper::SetLayoutNameProvider([](int32_t vk) -> std::optional<QString> {
        if (vk == 186) return QStringLiteral(";");
        return std::nullopt;
    });
    EXPECT_EQ(HotkeyHelper::GetKeyName(186), QStringLiteral(";"));
    EXPECT_EQ(HotkeyHelper::GetKeyName(81), QStringLiteral("Q")) << "member names come first";
    EXPECT_EQ(HotkeyHelper::GetKeyName(7), QStringLiteral("7"));
    // The provider is shared by the whole process. Left in place, it would change the name of key
    // 186 for whatever runs later.
    HotkeyHelper::SetLayoutNameProvider(nullptr);
}

TEST(KeyboardHotkey, CompositeForm) {
    using namespace VirtualKeyModifiers;
    const KeyboardHotkey ctrlShiftK{Control | Shift, 75};
    const CompositePtr stored = ctrlShiftK.ToComposite();
    // Ctrl and Shift are stored as registration flags, 2 + 4 = 6, not as the 1 + 4 = 5 that the
    // hotkey holds.
    EXPECT_EQ(*stored, *Composite({{kModifiers, 6}, {kKey, 75}}));
    EXPECT_EQ(KeyboardHotkey::FromComposite(stored), ctrlShiftK);
    // Without a key the modifiers are not stored either.
    EXPECT_TRUE((KeyboardHotkey{Control, 0}.ToComposite()->IsEmpty()));

    EXPECT_EQ(KeyboardHotkey::FromComposite(Composite({{kModifiers, 0x4002}, {kKey, 81}})), (KeyboardHotkey{Control, 81}));
    // Missing data and wrong data are treated differently: no composite or no modifiers gives an
    // empty hotkey, while a member of the wrong type throws. Even 81.0 is refused as a key,
    // because it is a double.
    EXPECT_TRUE(KeyboardHotkey::FromComposite(nullptr).IsEmpty());
    EXPECT_TRUE(KeyboardHotkey::FromComposite(Composite({{kKey, 81}})).IsEmpty());
    EXPECT_THROW(KeyboardHotkey::FromComposite(Composite({{kModifiers, QStringLiteral("1")}, {kKey, 81}})),
                 Lexiwand::Platform::InvalidData);
    EXPECT_THROW(KeyboardHotkey::FromComposite(Composite({{kModifiers, 1}, {kKey, 81.0}})), Lexiwand::Platform::InvalidData);
}

TEST(MouseHotkey, CompositeFormAndButtonNames) {
    using namespace VirtualKeyModifiers;
    struct Case {
        const char* name;
        CompositePtr composite;
        MouseHotkey expected;
    };
    // The button may be a member name in any case or its number as text. A button that cannot be
    // read gives an empty hotkey, even when it is stored as an integer, and the modifiers are then
    // dropped too.
    const Case cases[] = {
        {"member name in any case", Composite({{kModifiers, 2}, {kButton, QStringLiteral("middlebutton")}}),
         {Control, MouseButton::MiddleButton}},
        {"number text", Composite({{kModifiers, 0}, {kButton, QStringLiteral("2")}}), {0, MouseButton::MiddleButton}},
        {"no-repeat flag dropped", Composite({{kModifiers, 0x4004}, {kButton, QStringLiteral("Button5")}}),
         {Shift, MouseButton::Button5}},
        {"empty button", Composite({{kModifiers, 4}, {kButton, QStringLiteral("")}}), {}},
        {"unknown button", Composite({{kModifiers, 4}, {kButton, QStringLiteral("Wheel")}}), {}},
        {"button not text", Composite({{kModifiers, 4}, {kButton, 2}}), {}},
        {"modifiers missing", Composite({{kButton, QStringLiteral("Button4")}}), {}},
        {"no composite", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MouseHotkey::FromComposite(c.composite), c.expected);
    }
    // Modifiers are stricter than the button: a value of the wrong type throws instead of giving
    // an empty hotkey.
    EXPECT_THROW(MouseHotkey::FromComposite(Composite({{kModifiers, true}, {kButton, QStringLiteral("Button4")}})),
                 Lexiwand::Platform::InvalidData);

    const MouseHotkey shiftMiddle{Shift, MouseButton::MiddleButton};
    EXPECT_EQ(*shiftMiddle.ToComposite(), *Composite({{kModifiers, 4}, {kButton, QStringLiteral("MiddleButton")}}));
    EXPECT_EQ(MouseHotkey::FromComposite(shiftMiddle.ToComposite()), shiftMiddle);
    // Unlike a keyboard hotkey without a key, this one still writes both members, with the
    // modifiers set to 0 and an empty button text.
    EXPECT_EQ((*MouseHotkey{Control, std::nullopt}.ToComposite()), (*Composite({{kModifiers, 0}, {kButton, QStringLiteral("")}})));

    // The left button is refused only without modifiers; the right button is accepted on its own.
    EXPECT_FALSE((MouseHotkey{0, MouseButton::LeftButton}.IsAllowed()));
    EXPECT_TRUE((MouseHotkey{Shift, MouseButton::LeftButton}.IsAllowed()));
    EXPECT_TRUE((MouseHotkey{0, MouseButton::RightButton}.IsAllowed()));
    EXPECT_NE((MouseHotkey{Shift, std::nullopt}), (MouseHotkey{Shift, MouseButton::LeftButton}));

    // Button names are UI texts: compare with the loaded table, whatever the UI language.
    auto& strings = Lexiwand::Platform::AppHandles::ResourceLoader();
    const QString middle = strings.GetString(QStringLiteral("Settings_MouseHotkeyControl_MButton_3/Text"));
    // Guards the comparison after it: if the text were missing from the table, two empty strings
    // would match and prove nothing.
    EXPECT_FALSE(middle.isEmpty());
    EXPECT_EQ(MouseHotkey::ButtonName(MouseButton::MiddleButton), middle);
    EXPECT_EQ(shiftMiddle.ToReadableString(), QStringLiteral("Shift+") + middle);
    EXPECT_EQ((MouseHotkey{Control, std::nullopt}.ToReadableString(QStringLiteral(" "))), QStringLiteral("Ctrl + "));
    // A value outside the enum falls back to the text of the fifth button.
    EXPECT_EQ(MouseHotkey::ButtonName(static_cast<MouseButton>(9)),
              strings.GetString(QStringLiteral("Settings_MouseHotkeyControl_MButton_5/Text")));
}

TEST(MouseButtonHelper, WindowMessagesOfEachButton) {
    struct Case {
        MouseButton button;
        int32_t down, up, extra;
    };
    // Buttons 4 and 5 share their down and up messages, so only the extra value, 1 or 2, tells
    // them apart. An unknown button gives zeros throughout.
    const Case cases[] = {
        {MouseButton::LeftButton, 0x201, 0x202, 0}, {MouseButton::RightButton, 0x204, 0x205, 0},
        {MouseButton::MiddleButton, 0x207, 0x208, 0}, {MouseButton::Button4, 0x20B, 0x20C, 1},
        {MouseButton::Button5, 0x20B, 0x20C, 2},     {static_cast<MouseButton>(7), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        EXPECT_EQ(MouseButtonHelper::GetMouseButtonDownMessage(c.button), c.down);
        EXPECT_EQ(MouseButtonHelper::GetMouseButtonUpMessage(c.button), c.up);
        EXPECT_EQ(MouseButtonHelper::GetAdditionalMouseData(c.button), c.extra);
    }
}

TEST(HotkeyEventArgs, CarriesTheReadableTextAndTheKeysToRelease) {
    const HotkeyEventArgs keyboard(QStringLiteral("KeyboardHotkey"), QStringLiteral("RawInput"), 81, 1 | 2);
    EXPECT_EQ(keyboard.ReadableText(), QStringLiteral("Alt+Ctrl+Q"));
    // Only the modifiers are listed, not the key 81 itself.
    EXPECT_EQ(keyboard.KeysToRelease(), (QList<int32_t>{17, 18}));
    const HotkeyEventArgs tray(QStringLiteral("TrayIcon"), QStringLiteral("TrayIcon"), 0, 0);
    EXPECT_EQ(tray.ReadableText(), QStringLiteral(""));
    EXPECT_TRUE(tray.KeysToRelease().isEmpty());

    const OverlayKey close{static_cast<int32_t>(OverlayHotkey::Close), 27, 0, true};
    EXPECT_EQ(close.ToString(), QStringLiteral("OverlayKey { Id = 0, VirtualKey = 27, Modifiers = 0, Swallow = True }"));
    EXPECT_EQ(close, (OverlayKey{0, 27, 0, true}));
    // The swallow flag is part of equality, so two keys that differ only in it are not the same.
    EXPECT_NE(close, (OverlayKey{0, 27, 0, false}));
}
