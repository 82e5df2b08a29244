/*
 * Finds the name of a virtual-key code by binary search in a constant table. The search relies on
 * the rows being in ascending order of code with no code repeated: a row added out of place could
 * be missed, or could hide its neighbours. Gaps in the numbering are allowed and simply have no
 * name.
 */
#include "Core/Input/Hotkeys/VirtualKeyNames.h"

#include <algorithm>
#include <iterator>

namespace Lexiwand::Core::Input::Hotkeys {

namespace {
// One row of the table. The name points to a string literal, so the pointer handed to callers
// stays valid for the whole run and must not be freed.
struct Entry {
    int32_t code;
    const char* name;
};

// Sorted by code. Codes with two names (21 Kana/Hangul, 25 Kanji/Hanja) use the first.
constexpr Entry kNames[] = {
    {0, "None"}, {1, "LeftButton"}, {2, "RightButton"}, {3, "Cancel"}, {4, "MiddleButton"}, {5, "XButton1"},
    {6, "XButton2"}, {8, "Back"}, {9, "Tab"}, {12, "Clear"}, {13, "Enter"}, {16, "Shift"}, {17, "Control"},
    {18, "Menu"}, {19, "Pause"}, {20, "CapitalLock"}, {21, "Kana"}, {22, "ImeOn"}, {23, "Junja"},
    {24, "Final"}, {25, "Kanji"}, {26, "ImeOff"}, {27, "Escape"}, {28, "Convert"}, {29, "NonConvert"},
    {30, "Accept"}, {31, "ModeChange"}, {32, "Space"}, {33, "PageUp"}, {34, "PageDown"}, {35, "End"},
    {36, "Home"}, {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {41, "Select"}, {42, "Print"},
    {43, "Execute"}, {44, "Snapshot"}, {45, "Insert"}, {46, "Delete"}, {47, "Help"}, {48, "Number0"},
    {49, "Number1"}, {50, "Number2"}, {51, "Number3"}, {52, "Number4"}, {53, "Number5"}, {54, "Number6"},
    {55, "Number7"}, {56, "Number8"}, {57, "Number9"}, {65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}, {69, "E"},
    {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"}, {74, "J"}, {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"},
    {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"}, {83, "S"}, {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"},
    {88, "X"}, {89, "Y"}, {90, "Z"}, {91, "LeftWindows"}, {92, "RightWindows"}, {93, "Application"},
    {95, "Sleep"}, {96, "NumberPad0"}, {97, "NumberPad1"}, {98, "NumberPad2"}, {99, "NumberPad3"},
    {100, "NumberPad4"}, {101, "NumberPad5"}, {102, "NumberPad6"}, {103, "NumberPad7"}, {104, "NumberPad8"},
    {105, "NumberPad9"}, {106, "Multiply"}, {107, "Add"}, {108, "Separator"}, {109, "Subtract"},
    {110, "Decimal"}, {111, "Divide"}, {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"}, {116, "F5"},
    {117, "F6"}, {118, "F7"}, {119, "F8"}, {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"}, {124, "F13"},
    {125, "F14"}, {126, "F15"}, {127, "F16"}, {128, "F17"}, {129, "F18"}, {130, "F19"}, {131, "F20"},
    {132, "F21"}, {133, "F22"}, {134, "F23"}, {135, "F24"}, {136, "NavigationView"}, {137, "NavigationMenu"},
    {138, "NavigationUp"}, {139, "NavigationDown"}, {140, "NavigationLeft"}, {141, "NavigationRight"},
    {142, "NavigationAccept"}, {143, "NavigationCancel"}, {144, "NumberKeyLock"}, {145, "Scroll"},
    {160, "LeftShift"}, {161, "RightShift"}, {162, "LeftControl"}, {163, "RightControl"}, {164, "LeftMenu"},
    {165, "RightMenu"}, {166, "GoBack"}, {167, "GoForward"}, {168, "Refresh"}, {169, "Stop"}, {170, "Search"},
    {171, "Favorites"}, {172, "GoHome"}, {195, "GamepadA"}, {196, "GamepadB"}, {197, "GamepadX"},
    {198, "GamepadY"}, {199, "GamepadRightShoulder"}, {200, "GamepadLeftShoulder"},
    {201, "GamepadLeftTrigger"}, {202, "GamepadRightTrigger"}, {203, "GamepadDPadUp"},
    {204, "GamepadDPadDown"}, {205, "GamepadDPadLeft"}, {206, "GamepadDPadRight"}, {207, "GamepadMenu"},
    {208, "GamepadView"}, {209, "GamepadLeftThumbstickButton"}, {210, "GamepadRightThumbstickButton"},
    {211, "GamepadLeftThumbstickUp"}, {212, "GamepadLeftThumbstickDown"}, {213, "GamepadLeftThumbstickRight"},
    {214, "GamepadLeftThumbstickLeft"}, {215, "GamepadRightThumbstickUp"}, {216, "GamepadRightThumbstickDown"},
    {217, "GamepadRightThumbstickRight"}, {218, "GamepadRightThumbstickLeft"},
};
}  // namespace

// The search stops at the first row whose code is not below the one asked for, which is a match
// only if the codes are equal. For 27 it stops at Escape and returns that name; for 7 it stops at
// 8, Back, and returns null. A negative code stops at the first row and also gives null. Code 0
// does have a row, so it returns "None" and not null.
const char* VirtualKeyName(int32_t virtualKey) {
    const auto it = std::lower_bound(std::begin(kNames), std::end(kNames), virtualKey,
                                     [](const Entry& e, int32_t code) { return e.code < code; });
    // Codes above 218 run off the end of the table, so the end test has to come before the row is
    // read.
    return it != std::end(kNames) && it->code == virtualKey ? it->name : nullptr;
}

}  // namespace Lexiwand::Core::Input::Hotkeys
