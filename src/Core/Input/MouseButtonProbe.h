#pragma once
// Whether the computer has a mouse with side buttons, so that first-run set-up can offer the
// second side button as the lookup hotkey.
//
// The Windows program counted the buttons of raw-input mice (more than 4: left, right, middle and
// the side buttons). X numbers the wheel as buttons 4 to 7 and the side buttons from 8, and names
// each button in its XInput 2 button labels: a physical pointer (never the XTEST one) with a
// side-button label, or without labels one with more than 7 buttons, has side buttons.

#include <QString>
#include <vector>

namespace Lexiwand::Core::Input {

class MouseButtonProbe {
public:
    struct Pointer {
        QString Name;
        bool IsXTest = false;
        int ButtonCount = 0;
        // The button labels' atom names; empty where the server gives none.
        std::vector<QString> Labels;
    };

    // Asks the X server; false when it cannot be asked or lists no pointer.
    static bool HasSideButtons();
    // The rule over what the server listed.
    static bool HasSideButtons(const std::vector<Pointer>& pointers);
    // The slave and floating pointers of the display named by $DISPLAY; empty without one.
    static std::vector<Pointer> ListPointers();
};

}  // namespace Lexiwand::Core::Input
