/*
 * Chooses a tip placement by elimination. Determine starts with the thirteen real modes allowed,
 * clears those that fail a space test against the window, then walks the list from
 * GetPlacementFallbackOrder and takes the first survivor. The tests only ever clear flags, so
 * their order does not affect the result. No state outlives a call.
 */
#include "Lookups/Logic/TeachingTipPlacement.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Lexiwand::Lookups::Logic {

using Mode = TeachingTipPlacementMode;

// The enum value is the index into the table, so the names must stay in enumerator order; a value
// outside 0 to 13 gives "?".
const char* ToString(Mode mode) {
    static constexpr const char* kNames[] = {"Auto",        "Top",        "Bottom",   "Left",        "Right",
                                             "TopRight",    "TopLeft",    "BottomRight", "BottomLeft", "LeftTop",
                                             "LeftBottom",  "RightTop",   "RightBottom", "Center"};
    const int index = static_cast<int>(mode);
    return index >= 0 && index < 14 ? kNames[index] : "?";
}

namespace {

// Covers the placements beside the target. TopLeft and BottomLeft lie above and below it, so they
// do not count as left here.
bool IsLeft(Mode m) { return m == Mode::Left || m == Mode::LeftTop || m == Mode::LeftBottom; }
bool IsRight(Mode m) { return m == Mode::Right || m == Mode::RightTop || m == Mode::RightBottom; }

// One flag per mode, indexed by enum value. Auto (index 0) starts cleared, so it can never be the
// answer.
class Available {
public:
    Available() {
        m_modes.fill(true);
        m_modes[0] = false;
    }
    // A comparison with NaN is false, so it rules nothing out.
    void RuleOutIf(bool condition, std::initializer_list<Mode> modes) {
        if (!condition) return;
        for (Mode m : modes) m_modes[static_cast<int>(m)] = false;
    }
    bool Has(Mode m) const { return m_modes[static_cast<int>(m)]; }

private:
    std::array<bool, 14> m_modes{};
};

}  // namespace

bool TeachingTipPlacement::IsPlacementBottom(Mode mode) {
    return mode == Mode::Bottom || mode == Mode::BottomRight || mode == Mode::BottomLeft;
}

void TeachingTipPlacement::Swap(Order& order, int i, int j) { std::swap(order[i], order[j]); }

// Rearranges a list that favours Top. For BottomLeft, bottomSwaps gives Bottom, Top, Left, Right,
// BottomLeft and so on, and the final rotate then yields BottomLeft, Bottom, Top, Left, Right.
TeachingTipPlacement::Order TeachingTipPlacement::GetPlacementFallbackOrder(Mode preferred) {
    Order order{Mode::Top,        Mode::Bottom,      Mode::Left,       Mode::Right,    Mode::TopLeft,
                Mode::TopRight,   Mode::BottomLeft,  Mode::BottomRight, Mode::LeftTop, Mode::LeftBottom,
                Mode::RightTop,   Mode::RightBottom, Mode::Center};
    const auto bottomSwaps = [&] {
        Swap(order, 0, 1);
        Swap(order, 4, 6);
        Swap(order, 5, 7);
    };
    const auto leftSwaps = [&] {
        Swap(order, 0, 2);
        Swap(order, 1, 3);
        Swap(order, 4, 8);
        Swap(order, 5, 9);
        Swap(order, 6, 10);
        Swap(order, 7, 11);
    };
    if (IsPlacementBottom(preferred)) bottomSwaps();
    if (IsLeft(preferred)) leftSwaps();
    // The swaps work on positions, so their order matters: leftSwaps first puts Left, Right, Top,
    // Bottom in front, then bottomSwaps exchanges the first two and gives Right, Left, Top,
    // Bottom. The other way round the list would begin with Left.
    if (IsRight(preferred)) {
        leftSwaps();
        bottomSwaps();
    }
    const auto it = std::find(order.begin(), order.end(), preferred);
    // Moves the preferred mode to the front and shifts the ones before it back by one, keeping
    // their relative order. Auto is not in the list, so it leaves the order beginning with Top.
    if (it != order.end() && it != order.begin()) std::rotate(order.begin(), it, it + 1);
    return order;
}

Mode TeachingTipPlacement::Determine(Mode preferred, const QRectF& target, const QSizeF& windowSize,
                                     const QSizeF& tipSize) {
    const double x = target.x(), y = target.y(), w = target.width(), h = target.height();
    const double right = x + w;
    // An empty target has no bottom edge: the card may always go below it.
    const double bottom = (w < 0 || h < 0) ? -std::numeric_limits<double>::infinity() : y + h;
    // The four spaces are measured from the target's edges to the window's, with the window's
    // origin at 0,0; a negative one means that edge lies outside.
    const double spaceLeft = x;
    const double spaceRight = windowSize.width() - right;
    const double spaceAbove = y;
    const double spaceBelow = windowSize.height() - bottom;
    const double tw = tipSize.width(), th = tipSize.height();

    Available a;
    a.RuleOutIf(spaceLeft < 0, {Mode::Left, Mode::LeftTop, Mode::LeftBottom});
    a.RuleOutIf(spaceRight < 0, {Mode::Right, Mode::RightTop, Mode::RightBottom});
    a.RuleOutIf(spaceAbove < 0, {Mode::Top, Mode::TopLeft, Mode::TopRight});
    a.RuleOutIf(spaceBelow < 0, {Mode::Bottom, Mode::BottomLeft, Mode::BottomRight});
    // True when the target's horizontal centre is outside the window: with x = -25 and w = 40 the
    // centre is at -5, and -20 > -25 holds.
    a.RuleOutIf(-0.5 * w > spaceLeft || -0.5 * w > spaceRight,
                {Mode::Top, Mode::TopLeft, Mode::TopRight, Mode::Bottom, Mode::BottomLeft, Mode::BottomRight,
                 Mode::Center});
    a.RuleOutIf(-0.5 * h > spaceAbove || -0.5 * h > spaceBelow,
                {Mode::Left, Mode::LeftTop, Mode::LeftBottom, Mode::Right, Mode::RightTop, Mode::RightBottom,
                 Mode::Center});
    // An exact fit passes: with 100 units above, a card 92 high stays (100 > 100 is false) and one
    // 93 high is ruled out.
    a.RuleOutIf(th + 8 > spaceAbove, {Mode::Top, Mode::TopRight, Mode::TopLeft});
    a.RuleOutIf(th + 8 > spaceAbove + h / 2, {Mode::Center});
    a.RuleOutIf(th - 28 > spaceAbove + h / 2, {Mode::RightTop, Mode::LeftTop});
    a.RuleOutIf(th / 2 > spaceAbove + h / 2 || th / 2 > spaceBelow + h / 2, {Mode::Left, Mode::Right});
    a.RuleOutIf(th - 28 > spaceBelow + h / 2, {Mode::RightBottom, Mode::LeftBottom});
    a.RuleOutIf(th + 8 > spaceBelow, {Mode::Bottom, Mode::BottomRight, Mode::BottomLeft});
    a.RuleOutIf(tw + 8 > spaceLeft, {Mode::Left, Mode::LeftTop, Mode::LeftBottom});
    a.RuleOutIf(tw - 28 > spaceLeft + w / 2, {Mode::TopLeft, Mode::BottomLeft});
    // Centred modes need half the card on both sides of the target's centre. With x = 100, w = 40
    // and a card 300 wide, 150 > 120 rules them out; TopRight looks only at the right side and may
    // still fit.
    a.RuleOutIf(tw / 2 > spaceLeft + w / 2 || tw / 2 > spaceRight + w / 2, {Mode::Top, Mode::Bottom, Mode::Center});
    a.RuleOutIf(tw - 28 > spaceRight + w / 2, {Mode::TopRight, Mode::BottomRight});
    a.RuleOutIf(tw + 8 > spaceRight, {Mode::Right, Mode::RightTop, Mode::RightBottom});

    for (Mode m : GetPlacementFallbackOrder(preferred))
        if (a.Has(m)) return m;
    return Mode::Top;
}

}  // namespace Lexiwand::Lookups::Logic
