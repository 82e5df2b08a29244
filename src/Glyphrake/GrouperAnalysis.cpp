// What kind of column each block is (prose, list, centred, filling its bubble), and the penalty of
// joining two lines.
#include "Glyphrake/Grouper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Glyphrake {

namespace {

// `lines` holds indices into `all`. The predicate is a plain function pointer, so a lambda passed
// here cannot capture anything.
size_t CountIf(const std::vector<int>& lines, const std::vector<Grouper::Ln>& all, bool (*pred)(const Grouper::Ln&)) {
    return std::count_if(lines.begin(), lines.end(), [&](int i) { return pred(all[i]); });
}

// The first rule that holds decides.
Grouper::BlockKind ChooseKind(const Grouper::Block& block, bool lowerStarts, bool centred, bool tabular, int notFull,
                              size_t lines) {
    using Kind = Grouper::BlockKind;
    if (block.ListStarts) return Kind::List;
    if (block.FillsSurface) return Kind::Filling;
    if (lowerStarts) return Kind::Prose;
    if (centred) return Kind::Centred;
    if (tabular) return Kind::List;
    // The ratio needs at least three lines and one pair that did not reach the edge. One early
    // break in four gives 0.25 and Prose, one in two gives 0.5 and List, and one in three falls
    // between the limits and stays Undetermined.
    if (notFull >= 1 && lines >= 3) {
        if (block.BreakRatio <= 0.25f) return Kind::Prose;
        if (block.BreakRatio >= 0.35f) return Kind::List;
    }
    return Kind::Undetermined;
}

}  // namespace

void Grouper::MeasureBlock(Block& block) const {
    const std::vector<int>& l = block.Lines;
    block.Thickness = MedianThickness(l);
    std::vector<float> ends;
    for (int i : l) ends.push_back(m_lines[i].End);
    std::sort(ends.begin(), ends.end(), std::greater<>());
    // Needs at least one line in the block; with exactly one, both edges are the same.
    block.RightEdge = ends[0];
    block.SecondRightEdge = ends.size() > 1 ? ends[1] : ends[0];
    std::vector<float> gaps;
    for (int i : l) {
        const Ln& line = m_lines[i];
        for (size_t k = 1; k < line.WordStarts.size(); ++k) {
            const float g = line.WordStarts[k] - line.WordEnds[k - 1];
            // Overlapping words and gaps as wide as the line is thick are left out, so column
            // jumps do not inflate the median. With fewer than three samples the gap is estimated:
            // thickness 20 gives 6.
            if (g > 0 && g < line.Thickness()) gaps.push_back(g);
        }
    }
    block.WordGap = gaps.size() >= 3 ? Median(gaps) : block.Thickness * 0.3f;
}

void Grouper::AnalyzeBullets(Block& block) const {
    const size_t bullets = CountIf(block.Lines, m_lines, [](const Ln& x) { return x.IsBulletLine; });
    block.Bulleted = bullets >= 2 || (block.Lines.size() < 4 && bullets >= 1);
    // ContinuationStart is left as it was when no line remains to measure it from.
    if (!block.Bulleted || bullets == block.Lines.size()) return;
    std::vector<float> continuationStarts;
    for (int i : block.Lines)
        if (!m_lines[i].IsBulletLine) continuationStarts.push_back(m_lines[i].Start);
    block.ContinuationStart = Median(continuationStarts);
}

void Grouper::AnalyzeBlock(Block& block) {
    // Comes first because the tests below read WordGap and Thickness. A single line stops after
    // this, keeping its Kind and Pitch, as there is no pair to compare.
    MeasureBlock(block);
    const std::vector<int>& l = block.Lines;
    if (l.size() == 1) return;

    std::vector<float> pitches, starts, lineEnds, centres, wordCounts, cjkCounts, lineGaps;
    for (size_t k = 0; k < l.size(); ++k) {
        const Ln& line = m_lines[l[k]];
        if (k > 0) {
            pitches.push_back(line.Centre() - m_lines[l[k - 1]].Centre());
            lineGaps.push_back(line.Top - m_lines[l[k - 1]].Bottom);
        }
        starts.push_back(line.Start);
        lineEnds.push_back(line.End);
        centres.push_back((line.Start + line.End) / 2);
        wordCounts.push_back(static_cast<float>(line.WordCount));
        cjkCounts.push_back(static_cast<float>(line.CjkCount));
    }
    block.Pitch = Median(pitches);
    const float sd = MeanDev(starts), ed = MeanDev(lineEnds), cd = MeanDev(centres);
    // Centres must scatter clearly less than both edges, and starts by more than half a word gap,
    // so an even left edge does not count as centred. Starts 10, 30, 20 with ends 110, 90, 100 put
    // every centre at 60: deviation 0 against about 6.7 for each edge.
    const bool centred = l.size() > 2 && cd < sd * 0.6f && cd < ed * 0.6f && sd > block.WordGap * 0.5f;

    int notFull = 0, early = 0;
    for (size_t k = 0; k + 1 < l.size(); ++k) {
        const FitResult f = Fit(block, l[k], l[k + 1]);
        if (f != FitResult::ReachesEdge) ++notFull;
        if (f == FitResult::Fits) ++early;
    }
    // The 0.5 avoids a division by zero. ChooseKind ignores the ratio when notFull is 0, but the
    // ListStarts test below still sees 0.5 as enough breaks.
    block.BreakRatio = notFull == 0 ? 0.5f : static_cast<float>(early) / notFull;

    std::vector<int> cased;
    for (int i : l)
        if (m_lines[i].HasCasedLetter) cased.push_back(i);
    const size_t k = cased.size();
    // A capital at the start says little in all-caps text, so such lines must stay under 60% of
    // the cased ones: of five, two pass and three do not.
    const bool fewCaps = k > 2 && k * 0.6 > CountIf(cased, m_lines, [](const Ln& x) { return x.AllCaps; });
    const float w = Median(wordCounts);
    // Of seven cased lines, six must start with a capital or digit (the limit is 5.95). Lines
    // without cased letters are not counted.
    block.ListStarts = fewCaps && (block.BreakRatio >= 0.3f || w <= 3) &&
                       CountIf(cased, m_lines, [](const Ln& x) { return x.StartsUpper || x.StartsWithDigit; }) >= k * 0.85;
    const bool lowerStarts = k > 2 && CountIf(cased, m_lines, [](const Ln& x) { return x.StartsLower; }) >= k * 0.5;

    AnalyzeBullets(block);
    AnalyzeSurface(block);

    const bool bigGaps = Median(lineGaps) > block.Thickness * 0.35f;
    const bool shortLines = w <= 2 && Median(cjkCounts) <= 4;
    const bool tabular = (bigGaps && shortLines) || (l.size() > 2 && IsTabular(block));
    block.Kind = ChooseKind(block, lowerStarts, centred, tabular, notFull, l.size());
}

void Grouper::AnalyzeSurface(Block& block) const {
    // The small surface most of the block's lines sit on (first met on a tie).
    std::vector<std::pair<int, int>> surfaces;  // id, lines
    for (int i : block.Lines) {
        const Ln& line = m_lines[i];
        if (line.SurfaceId <= 0 || !line.OnSmallSurface) continue;
        auto it = std::find_if(surfaces.begin(), surfaces.end(), [&](const auto& s) { return s.first == line.SurfaceId; });
        if (it == surfaces.end())
            surfaces.emplace_back(line.SurfaceId, 1);
        else
            ++it->second;
    }
    if (surfaces.empty()) return;
    auto best = surfaces.begin();
    for (auto it = surfaces.begin(); it != surfaces.end(); ++it)
        if (it->second > best->second) best = it;
    const int s = best->first;
    // Lines on no small surface count in the total too, so a block of four needs three lines on
    // the same one. Each early return leaves FillsSurface unchanged.
    if (best->second < 0.7 * block.Lines.size()) return;
    const Ln* first = nullptr;
    float minStart = std::numeric_limits<float>::infinity(), maxEnd = -minStart;
    float minTop = minStart, maxBottom = -minStart;
    for (int i : block.Lines) {
        const Ln& line = m_lines[i];
        // One line inside a different small surface is enough to rule the block out.
        if (line.SurfaceId > 0 && line.SurfaceId != s && line.OnSmallSurface && line.InsideSurface) return;
        if (!first && line.SurfaceId == s) first = &line;
        minStart = std::min(minStart, line.Start);
        maxEnd = std::max(maxEnd, line.End);
        minTop = std::min(minTop, line.Top);
        maxBottom = std::max(maxBottom, line.Bottom);
    }
    // Lines are kept in the reading frame, so for vertical text the extents are swapped before
    // they are compared with the surface's width and height.
    const bool vertical = m_lines[block.Lines[0]].Vertical;
    const float w = vertical ? maxBottom - minTop : maxEnd - minStart;
    const float h = vertical ? maxEnd - minStart : maxBottom - minTop;
    const cv::Rect& surface = first->SurfaceRect;
    // With thickness 20, text of 100 by 60 allows a surface up to 260 wide and 172 high, and must
    // also cover 30% of its area: 180 by 100 passes, since 6000 reaches 5400.
    block.FillsSurface = w * 2.2f + 2 * block.Thickness >= surface.width &&
                         h * 2.2f + 2 * block.Thickness >= surface.height && w * h >= surface.height * (surface.width * 0.3f);
}

// Every term is a multiple of 0.5, so the float sum does not depend on the order of the parts.
float Grouper::Score(int ia, int ib) const {
    const Ln& a = m_lines[ia];
    const Ln& b = m_lines[ib];
    // Null unless both lines share a block; the terms then use a flat penalty and a tolerance
    // taken from line thickness.
    const Block* block = a.BlockIndex >= 0 && a.BlockIndex == b.BlockIndex ? &m_blocks[a.BlockIndex] : nullptr;
    return LayoutTerms(ia, ib, block) + KindTerm(ia, ib, block) + TextTerms(a, b, block);
}

float Grouper::LayoutTerms(int ia, int ib, const Block* block) const {
    const Ln& a = m_lines[ia];
    const Ln& b = m_lines[ib];
    const float t = std::max(a.Thickness(), b.Thickness());
    const float gap = b.Top - a.Bottom;
    float s = 0;
    const float ratio = SizeRatio(ia, ib);
    if (ratio > 1.7f)
        s += 7;
    else if (ratio > 1.45f)
        s += 4;
    else if (ratio > 1.3f && (!block || block->Kind != BlockKind::Filling))
        s += 1.5f;
    if (a.HasInkColour && b.HasInkColour) {
        const float distance = static_cast<float>(cv::norm(a.InkColour - b.InkColour));
        if (distance > 100)
            s += 3;
        else if (distance > 55)
            s += 1.5f;
    }
    if (a.SurfaceId > 0 && b.SurfaceId > 0 && a.SurfaceId != b.SurfaceId && a.InsideSurface && b.InsideSurface &&
        (a.OnSmallSurface || b.OnSmallSurface))
        s += 3;
    if (block && block->Pitch > 0 && b.Centre() - a.Centre() > block->Pitch * 1.35f && gap > t * 0.3f) s += 3.5f;
    if (gap > t * 1.6f)
        s += 5;
    else if (gap > t * 1.1f)
        s += 3;
    else if (gap > t * 0.8f)
        s += 1.5f;
    return s;
}

float Grouper::KindTerm(int ia, int ib, const Block* block) const {
    if (!block) return 1.5f;
    switch (block->Kind) {
    case BlockKind::Prose: {
        const FitResult fit = Fit(*block, ia, ib);
        return fit == FitResult::Fits ? 0.5f : fit == FitResult::DoesNotFit ? -3.0f : 0.0f;
    }
    case BlockKind::List: {
        const FitResult fit = Fit(*block, ia, ib);
        // Even the lowest value, 1, is not under the joining limit, and LayoutTerms never
        // subtracts, so list lines join only when TextTerms goes negative.
        const float s = fit == FitResult::Fits ? 3.0f : fit == FitResult::DoesNotFit ? 1.0f : 1.5f;
        return block->ListStarts ? s + 2.5f : s;
    }
    case BlockKind::Centred:
        return -1.5f;
    case BlockKind::Filling:
        return -2.5f;
    case BlockKind::Undetermined:
        // 0.5 lets the pair join if nothing else adds to it, while 2.5 needs evidence from the
        // text.
        return Fit(*block, ia, ib) == FitResult::Fits ? 2.5f : 0.5f;
    }
    return 0;
}

float Grouper::TextTerms(const Ln& a, const Ln& b, const Block* block) const {
    const float tol = block ? block->WordGap : std::max(a.Thickness(), b.Thickness()) * 0.3f;
    float s = 0;
    if (b.IsBulletLine) s += 5;
    if (!a.HasLetter && !b.HasLetter) s += 5;
    // The negative terms can outweigh the layout and block kind: a hyphen followed by a lower-case
    // start gives -8, which brings the highest list penalty of 5.5 down to -2.5.
    if (a.EndsWithHyphen) s -= 4;
    if (a.EndsWithContinuation) s -= 2.5f;
    if (a.HasOpenBracket) s -= 2.5f;
    if (b.StartsLower) s -= 4;
    // Recognises the wrapped text of a bulleted item by its indent: with a word gap of 6, the
    // start must lie less than 9 from the block's usual continuation start.
    if (block && block->Bulleted && !b.IsBulletLine &&
        (std::isnan(block->ContinuationStart) || std::abs(b.Start - block->ContinuationStart) < tol * 1.5f))
        s -= 4;
    // Prose is exempt because a sentence may well end at a line's end inside one paragraph.
    if (a.EndsSentence && (b.StartsUpper || b.StartsWithDigit) && (!block || block->Kind != BlockKind::Prose)) s += 1.5f;
    if (a.CjkCount >= 2 && TextFeatures::EndsUnfinishedCjk(a.Text)) s -= 3;
    if (a.EndsWithColon) s += 2;
    if (a.IsLabel && b.IsLabel) s += 3;
    return s;
}

}  // namespace Glyphrake
