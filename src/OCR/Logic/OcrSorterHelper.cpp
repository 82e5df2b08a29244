/*
 * Puts the lines of one paragraph into reading order by the geometry of their rectangles.
 * SortParagraphLines turns each line's centre back by the median tilt, sorts along the axis on
 * which rows or columns follow each other, then has GroupAndSort cut that sequence into rows or
 * columns and order each one inside. The sort items point into the caller's vector, so it is
 * replaced only once the sorted copy is complete.
 */
#include "OCR/Logic/OcrSorterHelper.h"

#include "Extensions/CharacterClasses.h"

#include <algorithm>
#include <cmath>

namespace Lexiwand::OCR::Logic {

using Models::OcrLine;
using Item = OcrSorterHelper::SortableItem;

void OcrSorterHelper::SortParagraphLines(std::vector<OcrLine>& lines) {
    if (lines.size() < 2) return;
    const size_t verticalCount = std::count_if(lines.begin(), lines.end(), IsLineVertical);
    const bool rtl = IsRtlParagraph(lines);
    // Negated to undo the tilt: at a median of 10 degrees, a centre at (100, 17.6) comes out near
    // (101.5, 0), level with one at the origin.
    const double theta = -static_cast<double>(GetMedianAngle(lines)) * M_PI / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);

    std::vector<Item> items;
    items.reserve(lines.size());
    for (const OcrLine& line : lines) {
        const cv::RotatedRect& r = line.RotatedRect();
        items.push_back({&line, r.center.x * c - r.center.y * s, r.center.x * s + r.center.y * c,
                         std::min(static_cast<double>(r.size.width), static_cast<double>(r.size.height))});
    }
    // Needs a strict majority: two vertical lines of three, three of four.
    if (lines.size() / 2 < verticalCount) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.RotatedX > b.RotatedX; });
        GroupAndSort(
            items,
            [](const Item& a, const Item& b) {
                // The thinner line sets the limit: with thicknesses 20 and 30, centres less than
                // 10 apart share a column.
                return std::abs(a.RotatedX - b.RotatedX) < 0.5 * std::min(a.Thickness, b.Thickness);
            },
            [](const Item& a, const Item& b) { return a.RotatedY < b.RotatedY; });
    } else {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.RotatedY < b.RotatedY; });
        GroupAndSort(
            items,
            [](const Item& a, const Item& b) {
                return std::abs(a.RotatedY - b.RotatedY) < 0.5 * std::min(a.Thickness, b.Thickness);
            },
            [rtl](const Item& a, const Item& b) { return rtl ? a.RotatedX > b.RotatedX : a.RotatedX < b.RotatedX; });
    }
    std::vector<OcrLine> sorted;
    sorted.reserve(lines.size());
    for (const Item& item : items) sorted.push_back(*item.Line);
    lines = std::move(sorted);
}

void OcrSorterHelper::GroupAndSort(std::vector<Item>& items, const std::function<bool(const Item&, const Item&)>& sameGroup,
                                   const std::function<bool(const Item&, const Item&)>& before) {
    if (items.empty()) return;
    std::vector<Item> output;
    output.reserve(items.size());
    // The group is never empty when its last item is read: it starts with the first item, and each
    // flush is followed by a push.
    std::vector<Item> group{items.front()};
    auto flush = [&] {
        std::sort(group.begin(), group.end(), before);
        output.insert(output.end(), group.begin(), group.end());
        group.clear();
    };
    for (size_t i = 1; i < items.size(); ++i) {
        // Comparing with the previous item lets a group drift: with a limit of 10, positions 0, 8
        // and 16 form one group.
        if (!sameGroup(group.back(), items[i])) flush();
        group.push_back(items[i]);
    }
    flush();
    items = std::move(output);
}

float OcrSorterHelper::GetMedianAngle(const std::vector<OcrLine>& lines) {
    if (lines.empty()) return 0;
    std::vector<float> angles;
    angles.reserve(lines.size());
    for (const OcrLine& line : lines) angles.push_back(line.RotatedRect().angle);
    std::sort(angles.begin(), angles.end());
    // A middle value resists strays: for -1, 0, 1 and 90 it is 1.
    return angles[angles.size() / 2];
}

bool OcrSorterHelper::IsRtlParagraph(const std::vector<OcrLine>& lines) {
    int rtl = 0, other = 0;
    for (const OcrLine& line : lines)
        for (const auto& word : line.Words())
            for (QChar c : word.Text()) {
                if (IsRtlCharacter(c))
                    ++rtl;
                else if (Extensions::CharacterClasses::IsLetter(c))
                    ++other;
            }
    // A tie, or a text with no letters, counts as left to right.
    return rtl > other;
}

bool OcrSorterHelper::IsRtlCharacter(QChar unit) {
    const char16_t c = unit.unicode();
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool OcrSorterHelper::IsLineVertical(const OcrLine& line) {
    return static_cast<double>(line.RotatedRect().size.height) > 1.2 * static_cast<double>(line.RotatedRect().size.width);
}

}  // namespace Lexiwand::OCR::Logic
