/*
 * Converts gamepad combinations between stored text, button bits and display labels. Parse tells
 * the two text forms apart by the "hid:" prefix, splits the rest at "+" and ORs the bits of the
 * parts; Format writes the stored text again and ToReadableString the labels. XInput parsing and
 * output share one button table, while HID output counts through the bits and then walks the hat
 * table. The layout is not part of a hotkey: ParseLayout reads it from the text, and it has to be
 * handed back when formatting.
 */
#include "Core/Input/Gamepad/GamepadCombination.h"

#include "Core/Input/EnumText.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <array>
#include <vector>

namespace Lexiwand::Core::Input::Gamepad {

namespace {
struct Hat {
    const char* Token;
    uint32_t Bit;
    const char* Label;
};
// The hat takes bits 28 to 31, directly above the bits of B1 to B28, so the two cannot overlap.
// The order here is the order in which Format and HidParts write held directions.
constexpr std::array<Hat, 4> kHat = {{
    {"Up", 0x10000000u, "D-Pad ↑"},
    {"Down", 0x40000000u, "D-Pad ↓"},
    {"Left", 0x80000000u, "D-Pad ←"},
    {"Right", 0x20000000u, "D-Pad →"},
}};
constexpr int kHidButtonCount = 28;

// Indexed by button number minus one, so B2 reads entry 1, the cross.
const char* const kPlayStationLabels[] = {"▢", "✕", "◯", "△", "L1", "R1", "L2", "R2",
                                          "Create", "Options", "L3", "R3", "PS", "Touchpad"};

// Built from the button table on first use and then kept, so the names Parse accepts are the names
// Format writes.
const std::vector<EnumMember>& ButtonMembers() {
    static const std::vector<EnumMember> members = [] {
        std::vector<EnumMember> list;
        for (const auto& button : GamepadCombination::XInputButtons())
            list.push_back({button.Name, static_cast<int32_t>(button.Button)});
        return list;
    }();
    return members;
}

bool StartsWithIgnoringCase(const QString& text, QLatin1String prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool IsHid(const QString& text) { return text.size() > 3 && StartsWithIgnoringCase(text, QLatin1String("hid:")); }
}  // namespace

const QList<GamepadCombination::XInputButton>& GamepadCombination::XInputButtons() {
    static const QList<XInputButton> table = {
        {GamepadButton::A, "A", QStringLiteral("A")},
        {GamepadButton::B, "B", QStringLiteral("B")},
        {GamepadButton::X, "X", QStringLiteral("X")},
        {GamepadButton::Y, "Y", QStringLiteral("Y")},
        {GamepadButton::LeftShoulder, "LeftShoulder", QStringLiteral("LB")},
        {GamepadButton::RightShoulder, "RightShoulder", QStringLiteral("RB")},
        {GamepadButton::LeftTrigger, "LeftTrigger", QStringLiteral("LT")},
        {GamepadButton::RightTrigger, "RightTrigger", QStringLiteral("RT")},
        {GamepadButton::LeftThumb, "LeftThumb", QStringLiteral("L3")},
        {GamepadButton::RightThumb, "RightThumb", QStringLiteral("R3")},
        {GamepadButton::Back, "Back", QStringLiteral("View")},
        {GamepadButton::Start, "Start", QStringLiteral("Menu")},
        {GamepadButton::DPadUp, "DPadUp", QStringLiteral("D-Pad ↑")},
        {GamepadButton::DPadDown, "DPadDown", QStringLiteral("D-Pad ↓")},
        {GamepadButton::DPadLeft, "DPadLeft", QStringLiteral("D-Pad ←")},
        {GamepadButton::DPadRight, "DPadRight", QStringLiteral("D-Pad →")},
    };
    return table;
}

// With the table above this comes to 0x3F3FF.
uint32_t GamepadCombination::KnownButtonMask() {
    uint32_t mask = 0;
    for (const auto& button : XInputButtons()) mask |= static_cast<uint32_t>(button.Button);
    return mask;
}

QList<GamepadCombination::XInputButton> GamepadCombination::Held(uint32_t buttons) {
    QList<XInputButton> held;
    for (const auto& button : XInputButtons())
        if (buttons & static_cast<uint32_t>(button.Button)) held.append(button);
    return held;
}

QString GamepadCombination::LayoutToken(GamepadLayout layout) {
    switch (layout) {
        case GamepadLayout::PlayStation: return QStringLiteral("ps:");
        case GamepadLayout::Xbox: return QStringLiteral("xbox:");
        default: return QString(QLatin1String(""));
    }
}

// Cuts four characters unchecked, so the text must already be known to start with "hid:". One
// layout token at most is removed: "hid:ps:B2+Up" gives "B2+Up". An unknown token stays in the
// body and makes Parse reject the text.
QString GamepadCombination::HidBody(const QString& text) {
    QString body = text.mid(4);
    for (auto layout : {GamepadLayout::PlayStation, GamepadLayout::Xbox}) {
        const QString token = LayoutToken(layout);
        if (body.startsWith(token, Qt::CaseInsensitive)) return body.mid(token.size());
    }
    return body;
}

GamepadLayout GamepadCombination::ParseLayout(const QString& text) {
    if (!StartsWithIgnoringCase(text, QLatin1String("hid:"))) return GamepadLayout::Unknown;
    const QString rest = text.mid(4);
    if (StartsWithIgnoringCase(rest, QLatin1String("ps:"))) return GamepadLayout::PlayStation;
    if (StartsWithIgnoringCase(rest, QLatin1String("xbox:"))) return GamepadLayout::Xbox;
    return GamepadLayout::Unknown;
}

uint32_t GamepadCombination::ParseXInputButton(const QString& part) {
    const auto value = ParseEnumText(part, ButtonMembers());
    // One shared bit is enough and the value is returned whole, so the number 3 stands for DPadUp
    // and DPadDown together.
    if (!value || (static_cast<uint32_t>(*value) & KnownButtonMask()) == 0) return 0;
    return static_cast<uint32_t>(*value);
}

uint32_t GamepadCombination::ParseHidButton(const QString& part) {
    for (const Hat& hat : kHat)
        if (part.compare(QLatin1String(hat.Token), Qt::CaseInsensitive) == 0) return hat.Bit;
    // The size test comes first so that at(0) has a character to read; a lone "B" is no button.
    if (part.size() < 2 || (part.at(0) != QLatin1Char('B') && part.at(0) != QLatin1Char('b'))) return 0;
    const QString digits = part.mid(1);
    // toInt would also take a sign or surrounding spaces, so anything but plain digits is turned
    // away before it runs.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    // ok is false when the number does not fit an int. The range keeps the shift below the hat
    // bits: B28 gives 0x08000000, and Up is 0x10000000.
    if (!ok || n < 1 || n > kHidButtonCount) return 0;
    return 1u << (n - 1);
}

GamepadHotkey GamepadCombination::Parse(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    const bool hid = IsHid(text);
    const QString body = hid ? HidBody(text) : text;
    uint32_t buttons = 0;
    // "hid:ps:B2+B5+Up" becomes 0x2, 0x10 and 0x10000000, together 0x10000012. Empty parts, as in
    // "A++B", are skipped, and a repeated button changes nothing.
    for (const QString& rawPart : body.split(QLatin1Char('+'))) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty()) continue;
        const uint32_t bits = hid ? ParseHidButton(part) : ParseXInputButton(part);
        // One unknown part voids the whole text. Dropping just that part would leave a shorter
        // combination that is easier to press by accident.
        if (bits == 0) return {};
        buttons |= bits;
    }
    return {hid ? GamepadSource::Hid : GamepadSource::XInput, buttons};
}

QString GamepadCombination::Format(const GamepadHotkey& hotkey, GamepadLayout layout) {
    // Without this an empty HID hotkey would come out as a bare "hid:" prefix.
    if (hotkey.IsEmpty()) return QString(QLatin1String(""));
    QStringList parts;
    if (hotkey.Source == GamepadSource::Hid) {
        for (int n = 1; n <= kHidButtonCount; ++n)
            if (hotkey.Buttons & (1u << (n - 1))) parts << QStringLiteral("B%1").arg(n);
        for (const Hat& hat : kHat)
            if (hotkey.Buttons & hat.Bit) parts << QLatin1String(hat.Token);
        return QStringLiteral("hid:") + LayoutToken(layout) + parts.join(QLatin1Char('+'));
    }
    // Parts come out in table order, whatever order was parsed: "LeftShoulder+A" is written back
    // as "A+LeftShoulder".
    for (const auto& button : Held(hotkey.Buttons)) parts << QLatin1String(button.Name);
    return parts.join(QLatin1Char('+'));
}

QStringList GamepadCombination::HidParts(uint32_t buttons, GamepadLayout layout) {
    QStringList parts;
    for (int n = 1; n <= kHidButtonCount; ++n) {
        if (!(buttons & (1u << (n - 1)))) continue;
        // 14 is the length of kPlayStationLabels; a larger n would read past its end and takes the
        // numbered label instead.
        if (layout == GamepadLayout::PlayStation && n <= 14)
            parts << QString::fromUtf8(kPlayStationLabels[n - 1]);
        else if (layout == GamepadLayout::Xbox && n == 12)
            parts << QStringLiteral("Share");
        else
            parts << Platform::Format(Platform::AppHandles::ResourceLoader().GetString(
                                          QStringLiteral("Settings_GamepadHotkeyControl_HidButton")),
                                      n);
    }
    for (const Hat& hat : kHat)
        if (buttons & hat.Bit) parts << QString::fromUtf8(hat.Label);
    return parts;
}

QString GamepadCombination::ToReadableString(const GamepadHotkey& hotkey, GamepadLayout layout) {
    QStringList parts;
    if (hotkey.Source == GamepadSource::Hid) {
        parts = HidParts(hotkey.Buttons, layout);
    } else {
        for (const auto& button : Held(hotkey.Buttons)) parts << button.Label;
    }
    return parts.join(QStringLiteral(" + "));
}

}  // namespace Lexiwand::Core::Input::Gamepad
