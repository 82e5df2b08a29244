/*
 * Finds boxes that belong to one visual line and fuses each set into a single line. MergeLines
 * turns corner points into rotated rectangles, FindGroups tests pairs by geometry and letter case
 * and collects the accepted ones in a union-find, and Merge joins texts, words, scores and corners
 * in the sorted order. Membership is transitive: two fragments can share a group through a third
 * even if they fail the pair test themselves.
 */
#include "Glyphrake/LineFragmentMerger.h"

#include "Glyphrake/StableSort.h"
#include "Glyphrake/UnicodeHelper.h"
#include "Glyphrake/UnionFind.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numeric>

namespace Glyphrake {

namespace {

// Axis-aligned bounds of a fragment. "Along" follows the text direction and "across" is
// perpendicular to it, so Joinable needs just one set of tests for horizontal and vertical lines.
struct Fragment {
    float MinX, MaxX, MinY, MaxY;
    bool Vertical;
    float Thickness() const { return Vertical ? MaxX - MinX : MaxY - MinY; }
    float AcrossMin() const { return Vertical ? MinX : MinY; }
    float AcrossMax() const { return Vertical ? MaxX : MaxY; }
    float AlongMin() const { return Vertical ? MinY : MinX; }
    float AlongMax() const { return Vertical ? MaxY : MaxX; }
};

Fragment MakeFragment(const cv::RotatedRect& rect) {
    cv::Point2f corners[4];
    rect.points(corners);
    Fragment f{corners[0].x, corners[0].x, corners[0].y, corners[0].y, false};
    for (const cv::Point2f& p : corners) {
        f.MinX = std::min(f.MinX, p.x);
        f.MaxX = std::max(f.MaxX, p.x);
        f.MinY = std::min(f.MinY, p.y);
        f.MaxY = std::max(f.MaxY, p.y);
    }
    // A box 20 wide counts as vertical at a height of 30, but not at 27.
    f.Vertical = (f.MaxY - f.MinY) > (f.MaxX - f.MinX) * 1.4f;
    return f;
}

bool Joinable(const Fragment& a, const Fragment& b) {
    if (a.Vertical != b.Vertical) return false;
    const float ta = a.Thickness(), tb = b.Thickness();
    const float c = std::min(ta, tb);
    // The thinner side is checked for zero before it divides. Thicknesses of 20 and 28 pass with a
    // ratio of 1.4, 20 and 30 fail with 1.5.
    if (c <= 0 || std::max(ta, tb) / c > 1.45f) return false;
    const float overlap = std::min(a.AcrossMax(), b.AcrossMax()) - std::max(a.AcrossMin(), b.AcrossMin());
    if (c * 0.6f > overlap) return false;
    // Each sum of two edges is twice a centre, hence the factor 0.5. For a thinner side of 20,
    // centres more than 7 apart are rejected.
    if (std::abs((a.AcrossMin() + a.AcrossMax()) - (b.AcrossMin() + b.AcrossMax())) * 0.5f > c * 0.35f) return false;
    const float gap = std::max(a.AlongMin(), b.AlongMin()) - std::min(a.AlongMax(), b.AlongMax());
    // A negative gap is an overlap. For a thinner side of 20 the gap may run from -8 to 9, so a
    // fragment lying well inside another is not joined.
    return !(gap > c * 0.45f) && !(gap < c * -0.4f);
}

OcrLine Merge(const std::vector<OcrLine>& lines, const std::vector<int>& group) {
    OcrLine merged;
    double weighted = 0;
    double length = 0;
    std::vector<cv::Point2f> corners;
    merged.DetectionScore = lines[group[0]].DetectionScore;
    for (size_t k = 0; k < group.size(); ++k) {
        const OcrLine& line = lines[group[k]];
        if (k > 0 && !merged.Text.empty()) {
            // Two CJK characters meeting at the seam are joined directly, since such scripts put
            // no space between words.
            const bool cjkJoin = LineFragmentMerger::IsCjk(merged.Text.back()) && !line.Text.empty() &&
                                 LineFragmentMerger::IsCjk(line.Text.front());
            if (!cjkJoin) merged.Text += u' ';
        }
        merged.Text += line.Text;
        // The score is an average weighted by text length: 0.9 over 10 units and 0.6 over 5 give
        // 12 / 15 = 0.8. The divisor is at least 1, so a group of empty texts scores 0.
        weighted += static_cast<double>(line.Score) * line.Text.size();
        length += line.Text.size();
        corners.insert(corners.end(), line.Points.begin(), line.Points.end());
        merged.DetectionScore = std::min(merged.DetectionScore, line.DetectionScore);
        merged.Words.insert(merged.Words.end(), line.Words.begin(), line.Words.end());
    }
    merged.Score = static_cast<float>(weighted / std::max(1.0, length));
    cv::Point2f box[4];
    cv::minAreaRect(corners).points(box);
    std::copy(box, box + 4, merged.Points.begin());
    return merged;
}

}  // namespace

std::vector<OcrLine> LineFragmentMerger::MergeLines(std::vector<OcrLine> lines) {
    if (lines.size() < 2) return lines;
    std::vector<cv::RotatedRect> rects;
    std::vector<std::u16string> texts;
    for (const OcrLine& line : lines) {
        rects.push_back(cv::minAreaRect(std::vector<cv::Point2f>(line.Points.begin(), line.Points.end())));
        texts.push_back(line.Text);
    }
    const std::vector<std::vector<int>> groups = FindGroups(rects, texts);
    // As many groups as lines means that no group has two members.
    if (groups.size() == lines.size()) return lines;
    std::vector<OcrLine> merged;
    merged.reserve(groups.size());
    // Moving out of `lines` is fine here because each index belongs to exactly one group.
    for (const std::vector<int>& group : groups)
        merged.push_back(group.size() == 1 ? std::move(lines[group[0]]) : Merge(lines, group));
    return merged;
}

std::vector<std::vector<int>> LineFragmentMerger::FindGroups(const std::vector<cv::RotatedRect>& rects,
                                                             const std::vector<std::u16string>& texts) {
    const int n = static_cast<int>(rects.size());
    std::vector<Fragment> fragments;
    for (const cv::RotatedRect& rect : rects) fragments.push_back(MakeFragment(rect));
    UnionFind sets(n);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (!Joinable(fragments[i], fragments[j])) continue;
            // Texts, when given, must have one entry per rectangle, as both are read with the same
            // index.
            if (!texts.empty() && CaseMismatch(texts[i], texts[j])) continue;
            sets.Union(j, i);
        }
    }
    std::vector<std::vector<int>> groups;
    // Group numbers are handed out while the index rises, so their order does not depend on which
    // member the union-find picks as root.
    std::vector<int> groupOfRoot(n, -1);
    for (int i = 0; i < n; ++i) {
        const int root = sets.Find(i);
        if (groupOfRoot[root] < 0) {
            groupOfRoot[root] = static_cast<int>(groups.size());
            groups.emplace_back();
        }
        groups[groupOfRoot[root]].push_back(i);
    }
    // Joinable refuses mixed directions, so the members of a group share one axis and their
    // AlongMin values are comparable.
    for (std::vector<int>& group : groups)
        StableInsertionSort(group, [&](int a, int b) { return fragments[a].AlongMin() < fragments[b].AlongMin(); });
    return groups;
}

bool LineFragmentMerger::CaseMismatch(std::u16string_view a, std::u16string_view b) {
    if (a.empty() || b.empty()) return false;
    // "HELLO" and "world" clash, "HELLO" and "World" do not.
    if (IsAllUpper(a) && StartsLower(b)) return true;
    if (IsAllUpper(b)) return StartsLower(a);
    return false;
}

bool LineFragmentMerger::IsAllUpper(std::u16string_view text) {
    bool anyLetter = false;
    for (char16_t c : text) {
        // Digits and punctuation are skipped: "A4" is all upper, "42" is not because it has no
        // letter.
        if (!UnicodeHelper::IsLetter(c)) continue;
        anyLetter = true;
        if (UnicodeHelper::IsLower(c)) return false;
    }
    return anyLetter;
}

bool LineFragmentMerger::StartsLower(std::u16string_view text) {
    // The first letter decides, so "3rd" starts lower.
    for (char16_t c : text)
        if (UnicodeHelper::IsLetter(c)) return UnicodeHelper::IsLower(c);
    return false;
}

// Covers kana, the main ideograph block with Extension A, and the full-width forms. Hangul
// syllables lie outside these ranges, so Korean fragments are joined with a space.
bool LineFragmentMerger::IsCjk(char16_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

}  // namespace Glyphrake
