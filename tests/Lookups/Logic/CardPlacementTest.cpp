/*
 * Table-driven checks of the geometry that sizes and places a card around a word on a monitor,
 * using plain numbers and no window. Placement comes first: a preferred mode yields a fallback
 * order, and Determine picks the mode whose space around the word can hold the card. The layout
 * tests cover the steps on either side: Compute turns word, monitor, scale and saved sizes into
 * limits and a preferred mode, CardRect turns a mode into a rectangle, and ClampToDrag bounds a
 * resize. The tests share no state, so their order does not matter.
 */
#include "Lookups/Logic/CardLayout.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <limits>

namespace Lexiwand::Lookups::Logic {
namespace {

using Mode = TeachingTipPlacementMode;

// Uses the same comma and space as the expected strings, so one string comparison checks both the
// members and their sequence, and a failure prints the two orders in full.
QString Names(const TeachingTipPlacement::Order& order) {
    QStringList names;
    for (Mode m : order) names << ToString(m);
    return names.join(u", ");
}

// Every mode's fallback order, and the mode Determine picks for it when the card fits everywhere
// (a small card around a word in the middle of a large monitor): the head of that order.
TEST(TeachingTipPlacementTest, FallbackOrdersAndRoomyPick) {
    struct Case {
        Mode preferred;
        const char* order;
        Mode roomy;
    };
    // A corner or side-aligned mode takes the order of its main side and moves itself to the
    // front: BottomRight is Bottom's order with BottomRight pulled ahead. Auto shares Top's order,
    // and Center comes last unless it is the preferred mode.
    const Case cases[] = {
        {Mode::Auto, "Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::Top},
        {Mode::Top, "Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::Top},
        {Mode::Bottom, "Bottom, Top, Left, Right, BottomLeft, BottomRight, TopLeft, TopRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::Bottom},
        {Mode::Left, "Left, Right, Top, Bottom, LeftTop, LeftBottom, RightTop, RightBottom, TopLeft, TopRight, BottomLeft, BottomRight, Center", Mode::Left},
        {Mode::Right, "Right, Left, Top, Bottom, RightTop, RightBottom, LeftTop, LeftBottom, TopLeft, TopRight, BottomLeft, BottomRight, Center", Mode::Right},
        {Mode::TopRight, "TopRight, Top, Bottom, Left, Right, TopLeft, BottomLeft, BottomRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::TopRight},
        {Mode::TopLeft, "TopLeft, Top, Bottom, Left, Right, TopRight, BottomLeft, BottomRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::TopLeft},
        {Mode::BottomRight, "BottomRight, Bottom, Top, Left, Right, BottomLeft, TopLeft, TopRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::BottomRight},
        {Mode::BottomLeft, "BottomLeft, Bottom, Top, Left, Right, BottomRight, TopLeft, TopRight, LeftTop, LeftBottom, RightTop, RightBottom, Center", Mode::BottomLeft},
        {Mode::LeftTop, "LeftTop, Left, Right, Top, Bottom, LeftBottom, RightTop, RightBottom, TopLeft, TopRight, BottomLeft, BottomRight, Center", Mode::LeftTop},
        {Mode::LeftBottom, "LeftBottom, Left, Right, Top, Bottom, LeftTop, RightTop, RightBottom, TopLeft, TopRight, BottomLeft, BottomRight, Center", Mode::LeftBottom},
        {Mode::RightTop, "RightTop, Right, Left, Top, Bottom, RightBottom, LeftTop, LeftBottom, TopLeft, TopRight, BottomLeft, BottomRight, Center", Mode::RightTop},
        {Mode::RightBottom, "RightBottom, Right, Left, Top, Bottom, RightTop, LeftTop, LeftBottom, TopLeft, TopRight, BottomLeft, BottomRight, Center", Mode::RightBottom},
        {Mode::Center, "Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, LeftTop, LeftBottom, RightTop, RightBottom", Mode::Center},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.preferred));
        EXPECT_EQ(Names(TeachingTipPlacement::GetPlacementFallbackOrder(c.preferred)), QString::fromLatin1(c.order));
        // The word leaves 500 above, 550 below, 900 to the left and 920 to the right, so a 200 by
        // 200 card is ruled out on no side and the head of the order wins.
        EXPECT_EQ(TeachingTipPlacement::Determine(c.preferred, QRectF(900, 500, 100, 30), QSizeF(1920, 1080),
                                                  QSizeF(200, 200)),
                  c.roomy);
    }
}

// When nothing fits the answer is Top, not the head of the order: both such cases prefer Bottom,
// whose order starts with Bottom.
TEST(TeachingTipPlacementTest, RulesOutWhatDoesNotFit) {
    // Infinity is larger than any space, so it rules modes out. Comparisons with NaN are false, so
    // a NaN size is never found too large and the preferred mode stands.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Mode preferred;
        QRectF target;
        QSizeF window, tip;
        Mode expected;
    };
    // Centring matters as much as the free side. At the left edge the word's centre is x = 20, but
    // a centred 400 wide card needs 200 on each side, so Top and Bottom fail and Right is next to
    // fit. In the short window Right fails too: centred on y = 415, a 300 tall card would reach
    // 565, past 430, which leaves TopRight. The 700 tall card has 400 above and 650 below, yet
    // beside the word it spans 65 to 765.
    const Case cases[] = {
        {"bottom preferred, no room below, room above", Mode::Bottom, QRectF(900, 1000, 100, 30), QSizeF(1920, 1080),
         QSizeF(400, 300), Mode::Top},
        {"top preferred, no room above", Mode::Top, QRectF(900, 20, 100, 30), QSizeF(1920, 1080), QSizeF(400, 300),
         Mode::Bottom},
        {"fits nowhere", Mode::Bottom, QRectF(0, 0, 100, 100), QSizeF(120, 120), QSizeF(800, 800), Mode::Top},
        {"word at the left edge: no centred top, right comes first", Mode::Top, QRectF(0, 500, 40, 30),
         QSizeF(1920, 1080), QSizeF(400, 300), Mode::Right},
        {"word at the right edge: left", Mode::Top, QRectF(1880, 500, 40, 30), QSizeF(1920, 1080),
         QSizeF(400, 300), Mode::Left},
        {"word in the top-left corner of a short window: top-right", Mode::Top, QRectF(0, 400, 40, 30),
         QSizeF(1920, 430), QSizeF(400, 300), Mode::TopRight},
        {"tall card beside a word mid-height", Mode::Top, QRectF(200, 400, 40, 30), QSizeF(1920, 1080),
         QSizeF(400, 700), Mode::Right},
        {"empty target: unlimited space below", Mode::Bottom, QRectF(900, 1075, -1, -1), QSizeF(1920, 1080),
         QSizeF(400, 300), Mode::Bottom},
        {"NaN sizes rule nothing out", Mode::Left, QRectF(900, 500, 100, 30), QSizeF(1920, 1080), QSizeF(nan, nan),
         Mode::Left},
        {"infinite card fits nowhere", Mode::Bottom, QRectF(900, 500, 100, 30), QSizeF(1920, 1080), QSizeF(inf, inf),
         Mode::Top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the names rather than the enum values makes a failure print readable modes.
        EXPECT_STREQ(ToString(TeachingTipPlacement::Determine(c.preferred, c.target, c.window, c.tip)),
                     ToString(c.expected));
    }
}

TEST(CardLayoutTest, SizesFromTheMonitorAndSettings) {
    struct Case {
        const char* name;
        CardLayoutInput input;
        // The rows fill these by position, so the order matters: the saved sizes after limiting
        // come first, then the height limit, then the width limit.
        double width, maxHeight, heightLimit, maxWidth;
        Mode preferred;
    };
    // The width limit is 0.6 of the monitor, 1152 of 1920. The height limit is the larger space
    // above or below the word less 80: 1080 - 230 - 80 = 770 below, or 950 - 80 = 870 above. Scale
    // divides the monitor but not the word, so scale 2 gives 960 by 540 and 540 - 130 - 80 = 330.
    // The floors of 300 and 150 win over both limits on the tiny monitor.
    const Case cases[] = {
        {"word in the top half prefers bottom", {QRectF(900, 200, 80, 30), QSizeF(1920, 1080), 1, 400, 600},
         400, 600, 770, 1152, Mode::Bottom},
        {"word near the bottom prefers top", {QRectF(900, 950, 80, 30), QSizeF(1920, 1080), 1, 400, 600},
         400, 600, 870, 1152, Mode::Top},
        {"saved width 3000 on a 1920 monitor", {QRectF(900, 200, 80, 30), QSizeF(1920, 1080), 1, 3000, 600},
         1152, 600, 770, 1152, Mode::Bottom},
        {"tiny monitor keeps the minimums", {QRectF(10, 10, 20, 10), QSizeF(200, 100), 1, 3000, 3000},
         300, 150, 150, 300, Mode::Bottom},
        {"scale 2 halves the monitor", {QRectF(400, 100, 80, 30), QSizeF(1920, 1080), 2, 1000, 3000},
         576, 330, 330, 576, Mode::Bottom},
        {"scale 0 counts as 1", {QRectF(900, 200, 80, 30), QSizeF(1920, 1080), 0, 400, 600},
         400, 600, 770, 1152, Mode::Bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardLayoutResult r = CardLayout::Compute(c.input);
        // The limits come from fractional arithmetic, so the comparison allows for rounding in the
        // last digits.
        EXPECT_DOUBLE_EQ(r.ContentWidth, c.width);
        EXPECT_DOUBLE_EQ(r.ContentMaxHeight, c.maxHeight);
        EXPECT_DOUBLE_EQ(r.ContentHeightLimit, c.heightLimit);
        EXPECT_DOUBLE_EQ(r.MaxContentWidth, c.maxWidth);
        EXPECT_EQ(r.Preferred, c.preferred);
    }
}

TEST(CardLayoutTest, ClampToDragFollowsThePointerOnly) {
    struct Case {
        const char* name;
        double proposed, start, delta, minimum, maximum, expected;
    };
    // The proposed size is first held between start and start + delta, then between minimum and
    // maximum. With start 400 and delta -60 the range is 340 to 400, so 250 becomes 340. With
    // delta -350 the proposed 100 is within reach and the minimum lifts it to 300.
    const Case cases[] = {
        {"no pointer motion keeps the size", 520, 400, 0, 300, 1000, 400},
        {"grows no further than the pointer", 520, 400, 60, 300, 1000, 460},
        {"shrinks no further than the pointer", 250, 400, -60, 300, 1000, 340},
        {"within the pointer's reach", 430, 400, 60, 300, 1000, 430},
        {"then the minimum", 100, 400, -350, 300, 1000, 300},
        {"then the maximum", 1500, 400, 900, 300, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CardLayout::ClampToDrag(c.proposed, c.start, c.delta, c.minimum, c.maximum), c.expected);
    }
}

}  // namespace
}  // namespace Lexiwand::Lookups::Logic

namespace Lexiwand::Lookups::Logic {
namespace {

TEST(CardLayoutTest, CardRectSitsAtTheWordInsideTheMonitor) {
    const QRectF word(900, 500, 100, 30), bounds(0, 0, 1920, 1080);
    const QSizeF card(400, 300);
    struct Case {
        Mode mode;
        QRectF expected;
    };
    // Cards stand 8 away from the word: Top gives y = 500 - 300 - 8 = 192 and Right gives x = 1000
    // + 8 = 1008. Centred modes use the word's middle, 950 - 200 = 750 across and 515 - 150 = 365
    // down. TopRight starts at 922, 28 left of that middle, and BottomLeft ends at 978, 28 right
    // of it. All of these lie inside the bounds, so none is shifted.
    const Case cases[] = {
        {Mode::Top, QRectF(750, 192, 400, 300)},     {Mode::Bottom, QRectF(750, 538, 400, 300)},
        {Mode::Left, QRectF(492, 365, 400, 300)},    {Mode::Right, QRectF(1008, 365, 400, 300)},
        {Mode::TopRight, QRectF(922, 192, 400, 300)}, {Mode::BottomLeft, QRectF(578, 538, 400, 300)},
        {Mode::Center, QRectF(750, 365, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.mode));
        EXPECT_EQ(CardLayout::CardRect(c.mode, word, card, bounds), c.expected);
    }
    // Pushed back inside at the screen's edge.
    EXPECT_EQ(CardLayout::CardRect(Mode::Bottom, QRectF(10, 1000, 40, 20), card, bounds), QRectF(0, 780, 400, 300));
}

}  // namespace
}  // namespace Lexiwand::Lookups::Logic
