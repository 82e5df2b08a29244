/*
 * Converts mouse buttons to and from their settings text through one shared name table, so writing
 * and reading agree on the spelling.
 */
#include "Core/Input/Hotkeys/MouseButton.h"

#include "Core/Input/EnumText.h"

namespace Lexiwand::Core::Input::Hotkeys {

namespace {
// The numbers must equal the MouseButton values, because both functions cast between them.
constexpr EnumMember kButtons[] = {
    {"LeftButton", 0}, {"RightButton", 1}, {"MiddleButton", 2}, {"Button4", 3}, {"Button5", 4},
};
}  // namespace

QString MouseButtonName(MouseButton button) { return EnumMemberName(static_cast<int32_t>(button), kButtons); }

std::optional<MouseButton> ParseMouseButton(const QString& text) {
    if (auto value = ParseEnumText(text, kButtons)) return static_cast<MouseButton>(*value);
    return std::nullopt;
}

}  // namespace Lexiwand::Core::Input::Hotkeys
