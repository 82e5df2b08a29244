#pragma once
// Makes a window's background fully transparent, so only what it paints shows. The desktop's
// compositing manager blends it; without one, X shows transparent pixels as black.

class QWidget;

namespace Lexiwand::Helpers::System {

class TransparentHelper {
public:
    // On: the window gets an alpha channel and no background of its own; off: back to an opaque
    // background. Call on the UI thread before the window is first shown: X picks the window's
    // visual (with or without alpha) when the window is created.
    static void SetTransparent(QWidget* window, bool on);
};

}  // namespace Lexiwand::Helpers::System
