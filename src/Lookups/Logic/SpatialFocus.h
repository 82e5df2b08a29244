/*
 * Finds the neighbour of an item among rectangles by first sorting them into text rows. Next
 * locates the current item in the rows from GroupIntoRows, then hands over to StepAlong for left
 * and right or to StepAcross for up and down. A default-constructed T (null for a pointer) means
 * there is nowhere to go, so callers must check for it. Nothing is stored between calls.
 */
#pragma once
// Moves a focus among rectangles laid out like text, the way a reader's eye moves: along a line
// left and right (wrapping to the next or previous line) and to the line above or below. Items are
// any pointer-like type; the caller supplies each item's rectangle. Rows are rebuilt on every
// step: one screen of words is small.

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

namespace Lexiwand::Lookups::Logic {

class SpatialFocus {
public:
    enum Direction : int { Up = 1, Right = 2, Down = 4, Left = 8 };

    struct Box {
        float X = 0, Y = 0, Width = 0, Height = 0;
        // A negative width makes the box empty: its right and bottom edges are -infinity.
        float Right() const { return Width < 0 ? -Inf() : X + Width; }
        float Bottom() const { return Width < 0 ? -Inf() : Y + Height; }
    };

    // The direction must be exactly one of the enum values; a combination of them, or a current
    // item that is not in the list, gives T{}.
    template <typename T, typename RectOf>
    static T Next(const std::vector<T>& items, const T& current, RectOf rectOf, int direction) {
        const auto rows = GroupIntoRows(items, rectOf);
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto it = std::find(rows[r].begin(), rows[r].end(), current);
            if (it == rows[r].end()) continue;
            const int column = static_cast<int>(it - rows[r].begin());
            switch (direction) {
                case Right: return StepAlong(rows, static_cast<int>(r), column, +1);
                case Left: return StepAlong(rows, static_cast<int>(r), column, -1);
                case Up: return StepAcross(rows, static_cast<int>(r), rectOf(current), rectOf, -1);
                case Down: return StepAcross(rows, static_cast<int>(r), rectOf(current), rectOf, +1);
                default: return T{};
            }
        }
        return T{};
    }

    template <typename T, typename RectOf>
    static std::vector<std::vector<T>> GroupIntoRows(const std::vector<T>& items, RectOf rectOf) {
        std::vector<T> sorted = items;
        // Ordering by vertical centre rather than top edge keeps tall and short words of one line
        // close together, which the single pass below relies on: it compares an item with the
        // latest row only.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const T& a, const T& b) {
            const Box ra = rectOf(a), rb = rectOf(b);
            return ra.Y + 0.5f * ra.Height < rb.Y + 0.5f * rb.Height;
        });
        std::vector<std::vector<T>> rows;
        float top = 0, bottom = 0;
        for (const T& item : sorted) {
            const Box box = rectOf(item);
            const float overlap = std::min(bottom, box.Bottom()) - std::max(top, box.Y);
            // An item joins the row when it overlaps the row's band by at least half of the
            // smaller height. With a band of 0 to 20, a box 20 high at y 5 overlaps by 15 and
            // joins; at y 12 it overlaps by 8, under the threshold of 10, and starts a new row.
            const float threshold = 0.5f * std::min(bottom - top, box.Height);
            if (rows.empty() || threshold > overlap) {
                rows.push_back({item});
                top = box.Y;
                bottom = box.Bottom();
            } else {
                rows.back().push_back(item);
                // The band shrinks to what all the row's items share, so a chain of slightly lower
                // boxes cannot drag the row down into the next line.
                top = std::max(top, box.Y);
                bottom = std::min(bottom, box.Bottom());
            }
        }
        for (auto& row : rows)
            std::stable_sort(row.begin(), row.end(), [&](const T& a, const T& b) { return rectOf(a).X < rectOf(b).X; });
        return rows;
    }

    template <typename T>
    static T StepAlong(const std::vector<std::vector<T>>& rows, int row, int column, int step) {
        const int next = column + step;
        if (next >= 0 && next < static_cast<int>(rows[row].size())) return rows[row][next];
        const int nextRow = row + step;
        if (nextRow < 0 || nextRow >= static_cast<int>(rows.size()) || rows[nextRow].empty()) return T{};
        // Stepping right off a row's end lands on the next row's first item, stepping left off its
        // start on the previous row's last.
        return step > 0 ? rows[nextRow].front() : rows[nextRow].back();
    }

    template <typename T, typename RectOf>
    static T StepAcross(const std::vector<std::vector<T>>& rows, int row, const Box& current, RectOf rectOf,
                        int step) {
        const float left = current.X;
        const float right = current.Right();
        // Rows with no item horizontally over or under the current one are passed over, so the
        // focus may jump several rows.
        for (int r = row + step; r >= 0 && r < static_cast<int>(rows.size()); r += step) {
            T best{};
            float bestOverlap = 0;
            for (const T& item : rows[r]) {
                const Box box = rectOf(item);
                const float overlap = std::min(right, box.Right()) - std::max(box.X, left);
                // For a current item from 100 to 140, boxes at 60 to 110 and 110 to 160 overlap by
                // 10 and 30, so the second wins. Boxes that merely touch do not count, and a tie
                // keeps the left one.
                if (overlap > bestOverlap) {
                    bestOverlap = overlap;
                    best = item;
                }
            }
            if (bestOverlap > 0) return best;
        }
        // No row in that direction overlaps: take the item with the nearest centre, from the
        // adjacent row only.
        const int adjacent = row + step;
        if (adjacent < 0 || adjacent >= static_cast<int>(rows.size())) return T{};
        const float centre = left + 0.5f * current.Width;
        T best{};
        float bestDistance = Inf();
        for (const T& item : rows[adjacent]) {
            const Box box = rectOf(item);
            const float distance = std::abs(box.X + 0.5f * box.Width - centre);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = item;
            }
        }
        return best;
    }

private:
    static constexpr float Inf() { return std::numeric_limits<float>::infinity(); }
};

}  // namespace Lexiwand::Lookups::Logic
