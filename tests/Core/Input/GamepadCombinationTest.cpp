/*
 * Checks how gamepad hotkeys turn from stored text into a source with a bit mask, and from there
 * back into stored text or into labels for the user. Each table row goes through one conversion,
 * and the text that Format writes is also parsed again and must give the same hotkey. XInput masks
 * are combined from the button values, while HID masks number their buttons from bit 0 and keep
 * the top four bits for the hat. The layout decides the HID prefix and the labels but is no part
 * of the hotkey itself.
 */
#include "Core/Input/Gamepad/GamepadCombination.h"
#include "Platform/AppHandles.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Core::Input::Gamepad;

namespace {
// The mask keeps no order, so the tests can name buttons in any sequence and see that the written
// text follows its own fixed one.
constexpr uint32_t Bits(std::initializer_list<GamepadButton> buttons) {
    uint32_t mask = 0;
    for (GamepadButton b : buttons) mask |= static_cast<uint32_t>(b);
    return mask;
}
// A combination, the layout it is shown for, and its text.
struct TextCase {
    GamepadHotkey hotkey;
    GamepadLayout layout;
    const char* text;
};
// These are the four bits above button 28, which is bit 27. A button 29 would share its bit with
// up, and so the parser refuses it.
constexpr uint32_t kHatUp = 0x10000000u, kHatDown = 0x40000000u, kHatLeft = 0x80000000u, kHatRight = 0x20000000u;
}  // namespace

TEST(GamepadCombination, ParsesTheStoredText) {
    using enum GamepadButton;
    struct Case {
        const char* text;
        GamepadHotkey expected;
    };
    // One part that cannot be read empties the whole result, as with "A+Foo", but empty parts are
    // skipped, as with "A++B". A bare number is taken as the mask itself: 4096 is the bit of A.
    // For HID, Bn is bit n - 1, so B12 gives 1 << 11, and a layout between the colons is accepted
    // but not kept.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"A+LeftShoulder", {GamepadSource::XInput, Bits({A, LeftShoulder})}},
        {"A + leftshoulder", {GamepadSource::XInput, Bits({A, LeftShoulder})}},
        {"a+lb", {}},  // labels are not member names
        {"A++B", {GamepadSource::XInput, Bits({A, B})}},
        {"A+Foo", {}},
        {"4096", {GamepadSource::XInput, Bits({A})}},
        {"1024", {}},  // shares no bit with a known button
        {"LeftTrigger+RightTrigger+Back", {GamepadSource::XInput, Bits({LeftTrigger, RightTrigger, Back})}},
        {"HID:PS:b2+up", {GamepadSource::Hid, 0x2u | kHatUp}},
        {"hid:B1+B28+Down+Left+Right", {GamepadSource::Hid, 0x1u | (1u << 27) | kHatDown | kHatLeft | kHatRight}},
        {"hid:xbox:B12", {GamepadSource::Hid, 1u << 11}},
        {"hid:B01", {GamepadSource::Hid, 0x1u}},
        {"hid:B0", {}},
        {"hid:B29", {}},
        {"hid:B+3", {}},
        {"hid:B 3", {}},
        {"hid:A", {}},
        {"hid:", {GamepadSource::Hid, 0}},
        {"hid", {}},  // too short to be HID, and not a button name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GamepadHotkey parsed = GamepadCombination::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed, c.expected) << parsed.ToString().toStdString();
    }
    // The source is HID here, yet without a button the hotkey still counts as empty.
    EXPECT_TRUE(GamepadCombination::Parse(QStringLiteral("hid:")).IsEmpty());
}

TEST(GamepadCombination, WritesTheStoredTextAndReadsTheLayout) {
    using enum GamepadButton;
    // The rows list buttons out of order on purpose: X and A come out as "A+X". In a HID mask 0x2
    // and 0x10 are bits 1 and 4, hence B2 and B5. Only the PlayStation and Xbox layouts add a
    // prefix, and XInput text never has one.
    const TextCase cases[] = {
        {{}, GamepadLayout::PlayStation, ""},
        {{GamepadSource::XInput, Bits({X, A})}, GamepadLayout::PlayStation, "A+X"},
        {{GamepadSource::XInput, Bits({DPadRight, Start, RightShoulder})}, GamepadLayout::Unknown, "RightShoulder+Start+DPadRight"},
        {{GamepadSource::Hid, 0x2u | 0x10u | kHatUp}, GamepadLayout::PlayStation, "hid:ps:B2+B5+Up"},
        {{GamepadSource::Hid, kHatRight | kHatLeft | 0x1u}, GamepadLayout::Xbox, "hid:xbox:B1+Left+Right"},
        {{GamepadSource::Hid, 1u << 27}, GamepadLayout::XInput, "hid:B28"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = GamepadCombination::Format(c.hotkey, c.layout);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(GamepadCombination::Parse(text), c.hotkey);
    }
    // The layout is read separately because Parse drops it. It counts only after "hid:", so
    // "ps:B1" has none.
    EXPECT_EQ(GamepadCombination::ParseLayout(QStringLiteral("HID:PS:b2+up")), GamepadLayout::PlayStation);
    EXPECT_EQ(GamepadCombination::ParseLayout(QStringLiteral("hid:Xbox:B1")), GamepadLayout::Xbox);
    EXPECT_EQ(GamepadCombination::ParseLayout(QStringLiteral("hid:B1")), GamepadLayout::Unknown);
    EXPECT_EQ(GamepadCombination::ParseLayout(QStringLiteral("ps:B1")), GamepadLayout::Unknown);

    // Goes through the whole button table, so a button whose written name is not understood by the
    // parser is caught here.
    for (const auto& button : GamepadCombination::XInputButtons()) {
        const GamepadHotkey single{GamepadSource::XInput, static_cast<uint32_t>(button.Button)};
        EXPECT_EQ(GamepadCombination::Parse(GamepadCombination::Format(single, GamepadLayout::Unknown)), single)
            << button.Name;
    }
}

TEST(GamepadCombination, ReadableTextUsesLabels) {
    using enum GamepadButton;
    // Bit 11 has a label in the Xbox layout but bit 14 has none, so the latter is shown by its
    // number, 14 + 1 = 15. Without a known layout, each HID button is shown by number.
    const TextCase cases[] = {
        {{GamepadSource::XInput, Bits({RightShoulder, LeftShoulder})}, GamepadLayout::Unknown, "LB + RB"},
        {{GamepadSource::XInput, Bits({Back, Start, DPadUp, A})}, GamepadLayout::Unknown, "A + View + Menu + D-Pad ↑"},
        {{GamepadSource::Hid, 0x1u | 0x2u | (1u << 13) | kHatUp}, GamepadLayout::PlayStation, "▢ + ✕ + Touchpad + D-Pad ↑"},
        {{GamepadSource::Hid, (1u << 11) | (1u << 14)}, GamepadLayout::Xbox, "Share + #15"},
        {{GamepadSource::Hid, 0x4u | kHatLeft}, GamepadLayout::Unknown, "#3 + D-Pad ←"},
        {{}, GamepadLayout::Unknown, ""},
    };
    // Numbered HID buttons use the UI text's format ("Button {0}" in English); "#n" stands for it.
    const QString format = Lexiwand::Platform::AppHandles::ResourceLoader().GetString(
        QStringLiteral("Settings_GamepadHotkeyControl_HidButton"));
    // Without the placeholder the replacement below would drop the number, and the expected text
    // would no longer say which button is meant.
    ASSERT_TRUE(format.contains(QStringLiteral("{0}")));
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString expected = QString::fromUtf8(c.text);
        // Turns "#15" into "Button 15" when the text is English, so the table holds for every UI
        // language.
        for (const char* n : {"15", "3"})
            expected.replace(QLatin1Char('#') + QLatin1String(n), QString(format).replace(QStringLiteral("{0}"), QLatin1String(n)));
        EXPECT_EQ(GamepadCombination::ToReadableString(c.hotkey, c.layout), expected);
    }
    EXPECT_EQ(GamepadCombination::Held(Bits({Y, A, LeftThumb})).size(), 3);
    // The held buttons come in the table's order, so A is first although Y was named first.
    EXPECT_EQ(GamepadCombination::Held(Bits({Y, A}))[0].Label, QStringLiteral("A"));
    EXPECT_EQ((GamepadHotkey{GamepadSource::Hid, 18}.ToString()), QStringLiteral("GamepadHotkey { Source = Hid, Buttons = 18 }"));
}
