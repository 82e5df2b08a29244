#pragma once
// Where a card's pointer tip goes around the looked-up word: every placement that would push the
// card off the monitor is ruled out, then the first one left in the preferred mode's fallback
// order wins (Top when none is left). Pure functions over view units; safe on any thread.

#include <QRectF>
#include <QSizeF>

#include <array>

namespace Lexiwand::Lookups::Logic {

enum class TeachingTipPlacementMode {
    Auto = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
    Right = 4,
    TopRight = 5,
    TopLeft = 6,
    BottomRight = 7,
    BottomLeft = 8,
    LeftTop = 9,
    LeftBottom = 10,
    RightTop = 11,
    RightBottom = 12,
    Center = 13,
};

const char* ToString(TeachingTipPlacementMode mode);

class TeachingTipPlacement {
public:
    using Order = std::array<TeachingTipPlacementMode, 13>;

    // `target` is the word's rectangle; an empty one (negative width or height) has no bottom, so
    // the space below it counts as unlimited.
    static TeachingTipPlacementMode Determine(TeachingTipPlacementMode preferred, const QRectF& target,
                                              const QSizeF& windowSize, const QSizeF& tipSize);
    // The 13 modes other than Auto in the order they are tried for `preferred`.
    static Order GetPlacementFallbackOrder(TeachingTipPlacementMode preferred);
    static void Swap(Order& order, int i, int j);
    static bool IsPlacementBottom(TeachingTipPlacementMode mode);
};

}  // namespace Lexiwand::Lookups::Logic
