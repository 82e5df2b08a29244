#include "Lookups/Logic/CardLayout.h"

#include <algorithm>
#include <limits>

namespace Lexiwand::Lookups::Logic {

CardLayoutResult CardLayout::Compute(const CardLayoutInput& input) {
    CardLayoutResult r;
    const double scale = input.Scale > 0 ? input.Scale : 1.0;
    const QRectF& word = input.ViewBoxRect;
    r.MonitorViewSize = QSizeF(input.MonitorSize.width() / scale, input.MonitorSize.height() / scale);
    const double bottom =
        word.width() < 0 ? -std::numeric_limits<double>::infinity() : word.y() + word.height();
    const double spaceAbove = word.y();
    const double spaceBelow = r.MonitorViewSize.height() - bottom;
    r.MaxContentWidth = std::max(CardLayoutResult::kMinContentWidth, 0.6 * r.MonitorViewSize.width());
    r.ContentHeightLimit = std::max(CardLayoutResult::kMinContentHeight, std::max(spaceAbove, spaceBelow) - 80);
    r.ContentMaxHeight = std::min(input.ContentMaxHeight, r.ContentHeightLimit);
    r.ContentWidth = std::clamp(input.ContentWidth, CardLayoutResult::kMinContentWidth, r.MaxContentWidth);
    r.Preferred = spaceAbove > spaceBelow ? TeachingTipPlacementMode::Top : TeachingTipPlacementMode::Bottom;
    r.Placement = TeachingTipPlacement::Determine(r.Preferred, word, r.MonitorViewSize,
                                                  QSizeF(r.ContentWidth + 16, r.ContentMaxHeight + 16));
    return r;
}

double CardLayout::ClampToDrag(double proposed, double start, double pointerDelta, double minimum, double maximum) {
    const double low = start + std::min(0.0, pointerDelta);
    const double high = start + std::max(0.0, pointerDelta);
    const double value = std::clamp(proposed, low, high);
    return std::clamp(value, minimum, std::max(minimum, maximum));
}

}  // namespace Lexiwand::Lookups::Logic
