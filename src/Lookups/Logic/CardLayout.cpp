/*
 * Works out how large a lookup card may be and on which side of the word it goes, then turns a
 * placement into a rectangle. Compute first divides the monitor size by the scale, so that
 * everything compared with the word is in view units. CardRect and ClampToDrag work from their
 * arguments alone, and no state is kept between calls.
 */
#include "Lookups/Logic/CardLayout.h"

#include <algorithm>
#include <limits>

namespace Lexiwand::Lookups::Logic {

CardLayoutResult CardLayout::Compute(const CardLayoutInput& input) {
    CardLayoutResult r;
    const double scale = input.Scale > 0 ? input.Scale : 1.0;
    const QRectF& word = input.ViewBoxRect;
    r.MonitorViewSize = QSizeF(input.MonitorSize.width() / scale, input.MonitorSize.height() / scale);
    // An empty word rectangle (negative width) gets a bottom of minus infinity. The space below is
    // then infinite, so the height setting is not cut and Bottom is preferred.
    const double bottom =
        word.width() < 0 ? -std::numeric_limits<double>::infinity() : word.y() + word.height();
    const double spaceAbove = word.y();
    const double spaceBelow = r.MonitorViewSize.height() - bottom;
    r.MaxContentWidth = std::max(CardLayoutResult::kMinContentWidth, 0.6 * r.MonitorViewSize.width());
    // In a view 1080 high, a word at y 600 and 30 high leaves 600 above and 450 below: the limit
    // is 520 and Top is preferred.
    r.ContentHeightLimit = std::max(CardLayoutResult::kMinContentHeight, std::max(spaceAbove, spaceBelow) - 80);
    r.ContentMaxHeight = std::min(input.ContentMaxHeight, r.ContentHeightLimit);
    r.ContentWidth = std::clamp(input.ContentWidth, CardLayoutResult::kMinContentWidth, r.MaxContentWidth);
    r.Preferred = spaceAbove > spaceBelow ? TeachingTipPlacementMode::Top : TeachingTipPlacementMode::Bottom;
    r.Placement = TeachingTipPlacement::Determine(r.Preferred, word, r.MonitorViewSize,
                                                  QSizeF(r.ContentWidth + 16, r.ContentMaxHeight + 16));
    return r;
}

QRectF CardLayout::CardRect(TeachingTipPlacementMode mode, const QRectF& word, const QSizeF& cardSize,
                            const QRectF& bounds, double tail) {
    using Mode = TeachingTipPlacementMode;
    const double w = cardSize.width(), h = cardSize.height();
    const QPointF c = word.center();
    // The tip's corner placements put the card's near corner 28 units past the word's centre.
    constexpr double kCorner = 28;
    double x = c.x() - w / 2, y = c.y() - h / 2;
    switch (mode) {
    case Mode::Auto:
    case Mode::Top: y = word.top() - tail - h; break;
    case Mode::Bottom: y = word.bottom() + tail; break;
    case Mode::Left: x = word.left() - tail - w; break;
    case Mode::Right: x = word.right() + tail; break;
    // With the word centred at x 500 and a card 300 wide, TopLeft spans 228 to 528 and TopRight
    // 472 to 772.
    case Mode::TopLeft: x = c.x() + kCorner - w; y = word.top() - tail - h; break;
    case Mode::TopRight: x = c.x() - kCorner; y = word.top() - tail - h; break;
    case Mode::BottomLeft: x = c.x() + kCorner - w; y = word.bottom() + tail; break;
    case Mode::BottomRight: x = c.x() - kCorner; y = word.bottom() + tail; break;
    case Mode::LeftTop: x = word.left() - tail - w; y = c.y() + kCorner - h; break;
    case Mode::LeftBottom: x = word.left() - tail - w; y = c.y() - kCorner; break;
    case Mode::RightTop: x = word.right() + tail; y = c.y() + kCorner - h; break;
    case Mode::RightBottom: x = word.right() + tail; y = c.y() - kCorner; break;
    case Mode::Center: break;
    }
    // std::clamp needs its upper limit not to be below the lower one; a card larger than the
    // bounds is aligned to their left or top edge.
    x = std::clamp(x, bounds.left(), std::max(bounds.left(), bounds.right() - w));
    y = std::clamp(y, bounds.top(), std::max(bounds.top(), bounds.bottom() - h));
    return QRectF(x, y, w, h);
}

double CardLayout::ClampToDrag(double proposed, double start, double pointerDelta, double minimum, double maximum) {
    const double low = start + std::min(0.0, pointerDelta);
    const double high = start + std::max(0.0, pointerDelta);
    // Start 400, pointer delta -50 and a proposed 300 give the range 350 to 400, so the result is
    // 350.
    const double value = std::clamp(proposed, low, high);
    return std::clamp(value, minimum, std::max(minimum, maximum));
}

}  // namespace Lexiwand::Lookups::Logic
