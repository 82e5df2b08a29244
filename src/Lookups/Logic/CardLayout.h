#pragma once
// Sizes and places a lookup card from the free space on the monitor around the looked-up word,
// and clamps a resize to where the pointer really went. Pure functions over view units (physical
// pixels divided by the capture's scale); safe on any thread.

#include "Lookups/Logic/TeachingTipPlacement.h"

#include <QRectF>
#include <QSizeF>

namespace Lexiwand::Lookups::Logic {

struct CardLayoutInput {
    QRectF ViewBoxRect;       // the word, in view units
    QSizeF MonitorSize;       // the captured monitor, in physical pixels
    double Scale = 1.0;       // DPI / 96; 0 or less counts as 1
    double ContentWidth = 0;  // the setting LookupContentWidth
    double ContentMaxHeight = 0;  // the setting LookupContentMaxHeight
};

struct CardLayoutResult {
    QSizeF MonitorViewSize;
    double MaxContentWidth = 0;
    double ContentHeightLimit = 0;
    double ContentMaxHeight = 0;
    double ContentWidth = 0;  // the scroller's width
    static constexpr double kMinContentWidth = 300;
    static constexpr double kMinContentHeight = 150;
    TeachingTipPlacementMode Preferred = TeachingTipPlacementMode::Auto;  // before the fallbacks
    TeachingTipPlacementMode Placement = TeachingTipPlacementMode::Auto;
};

class CardLayout {
public:
    static CardLayoutResult Compute(const CardLayoutInput& input);
    // The proposed size clamped to start..start+pointerDelta (whichever way the pointer went), then
    // to minimum..maximum: a resize whose pointer did not move keeps the start size.
    // Where a card of `cardSize` goes for `mode` around `word` (a tail of `tail` units between
    // them), moved back inside `bounds` where it would stick out.
    static QRectF CardRect(TeachingTipPlacementMode mode, const QRectF& word, const QSizeF& cardSize,
                           const QRectF& bounds, double tail = 8);
    static double ClampToDrag(double proposed, double start, double pointerDelta, double minimum, double maximum);
};

}  // namespace Lexiwand::Lookups::Logic
