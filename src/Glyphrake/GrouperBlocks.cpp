// Blocks of lines that look like one column, their kinds, the pair scores and the union-find that
// turns joined pairs into paragraphs.
#include "Glyphrake/Grouper.h"
#include "Glyphrake/UnionFind.h"

#include "Glyphrake/StableSort.h"

#include <algorithm>
#include <numeric>

namespace Glyphrake {

namespace {

// Signed length the two lines share along the reading direction: 0 to 100 and 80 to 200 give 20,
// while 0 to 50 and 80 to 200 give -30, the distance between them.
float Overlap(const Grouper::Ln& a, const Grouper::Ln& b) {
    return std::min(a.End, b.End) - std::max(a.Start, b.Start);
}


}  // namespace

// Returns one paragraph id per input line, in input order; alignments is indexed by those ids. The
// steps build on each other: PixelPass needs the geometry from BuildLines, BuildBlocks reads the
// surfaces it assigns, and AnalyzeBlocks walks the finished blocks.
std::vector<int32_t> Grouper::Run(std::vector<ParagraphAlignment>& alignments) {
    alignments.clear();
    if (m_input.empty()) return {};
    if (m_input.size() == 1) {
        alignments.push_back(ParagraphAlignment::Left);
        return {0};
    }
    BuildLines();
    PixelPass();
    BuildBlocks();
    AnalyzeBlocks();
    const int n = static_cast<int>(m_lines.size());
    UnionFind sets(n);
    for (const auto& [a, b] : CandidateEdges())
        if (Score(a, b) < 1) sets.Union(a, b);
    std::vector<int32_t> ids(n);
    // Set roots are arbitrary line indices, so they are renumbered densely by first appearance:
    // sets {0, 2} and {1} give the ids 0, 1, 0. Alignments relies on ids without gaps.
    std::vector<int32_t> rootId(n, -1);
    int32_t next = 0;
    for (int i = 0; i < n; ++i) {
        const int root = sets.Find(i);
        if (rootId[root] < 0) rootId[root] = next++;
        ids[i] = rootId[root];
    }
    alignments = Alignments(ids);
    return ids;
}

std::vector<int> Grouper::OrderByCentre() const {
    std::vector<int> order(m_lines.size());
    std::iota(order.begin(), order.end(), 0);
    StableInsertionSort(order, [this](int a, int b) { return m_lines[a].Centre() < m_lines[b].Centre(); });
    return order;
}

float Grouper::MedianThickness(const std::vector<int>& lines) const {
    std::vector<float> values;
    for (int i : lines) values.push_back(m_lines[i].Thickness());
    return Median(std::move(values));
}

// Yields at most one edge per line, to the nearest suitable line after it in the frame. Several
// lines may name the same lower line.
std::vector<std::pair<int, int>> Grouper::CandidateEdges() const {
    const std::vector<int> order = OrderByCentre();
    std::vector<std::pair<int, int>> edges;
    for (size_t ia = 0; ia < order.size(); ++ia) {
        const Ln& a = m_lines[order[ia]];
        int best = -1;
        float bestGap = 0;
        for (size_t ib = ia + 1; ib < order.size(); ++ib) {
            const Ln& b = m_lines[order[ib]];
            if (b.Vertical != a.Vertical || !(a.Centre() < b.Centre())) continue;
            const float u = 2.2f * std::max(a.Thickness(), b.Thickness());
            if (b.Top > a.Bottom + u) break;
            const float overlap = Overlap(a, b);
            // A pair is dropped only when it fails both tests: with lengths 100 and 40 the first
            // limit is 8, yet an overlap of 5 still passes because it reaches 3.
            if (overlap < 0.2f * std::min(a.Length(), b.Length()) && overlap < 3) continue;
            const float gap = b.Top - a.Bottom;
            // The gap is negative when the boxes overlap, so the deepest overlap wins; equal gaps
            // keep the line that comes first by centre.
            if (gap <= u && (best < 0 || gap < bestGap)) {
                best = order[ib];
                bestGap = gap;
            }
        }
        if (best >= 0) edges.emplace_back(order[ia], best);
    }
    return edges;
}

// Takes the milder of the box ratio and the ink ratio, because ascenders or loose boxes can make
// equal type look different: boxes of 30 and 20 with ink of 14 and 14 give 1.0, not 1.5.
float Grouper::SizeRatio(int ia, int ib) const {
    const Ln& a = m_lines[ia];
    const Ln& b = m_lines[ib];
    float r = std::max(a.Thickness(), b.Thickness()) / std::max(1.0f, std::min(a.Thickness(), b.Thickness()));
    if (a.InkThickness > 1 && b.InkThickness > 1)
        r = std::min(r, std::max(a.InkThickness, b.InkThickness) / std::min(a.InkThickness, b.InkThickness));
    return r;
}

void Grouper::BuildBlocks() {
    const int n = static_cast<int>(m_lines.size());
    std::vector<int> next(n, -1);
    for (const auto& [ia, ib] : CandidateEdges()) {
        const Ln& a = m_lines[ia];
        const Ln& b = m_lines[ib];
        const float t = std::max(a.Thickness(), b.Thickness());
        // Lines on the same small surface get looser limits: at a thickness of 20 the gap may
        // reach 36 instead of 26.
        const bool shared = a.SurfaceId > 0 && a.SurfaceId == b.SurfaceId && a.OnSmallSurface;
        if (b.Top - a.Bottom > (shared ? 1.8f : 1.3f) * t) continue;
        if (std::min(a.Length(), b.Length()) * 0.45f > Overlap(a, b)) continue;
        if (SizeRatio(ia, ib) > (shared ? 1.6f : 1.35f)) continue;
        if (a.SurfaceId > 0 && b.SurfaceId > 0 && a.SurfaceId != b.SurfaceId && a.InsideSurface && b.InsideSurface &&
            a.OnSmallSurface && b.OnSmallSurface)
            continue;
        next[ia] = ib;
    }
    std::vector<bool> visited(n, false);
    // Edges lead to a strictly larger centre, so going by centre starts each chain at its top and
    // cycles cannot occur. Where two chains meet, the first one takes the shared line and
    // everything after it; the other stops there.
    for (int start : OrderByCentre()) {
        if (visited[start]) continue;
        std::vector<int> chain;
        for (int i = start; i != -1 && !visited[i]; i = next[i]) {
            visited[i] = true;
            chain.push_back(i);
        }
        if (chain.size() < 3) {
            AddBlock(std::move(chain));
            continue;
        }
        // Cut the chain where the line pitch jumps.
        std::vector<float> pitches;
        for (size_t k = 0; k + 1 < chain.size(); ++k)
            pitches.push_back(m_lines[chain[k + 1]].Centre() - m_lines[chain[k]].Centre());
        const float m = Median(pitches);
        const float t = MedianThickness(chain);
        std::vector<int> piece{chain[0]};
        for (size_t j = 1; j < chain.size(); ++j) {
            // Both limits must be exceeded, so tightly set lines are not cut over a small jump.
            // Pitches 20, 20, 32 with thickness 16 have median 20 and limits 26 and 24.8, so the
            // cut falls before the fourth line.
            if (pitches[j - 1] > m * 1.3f && pitches[j - 1] > t * 0.3f + m) AddBlock(std::exchange(piece, {}));
            piece.push_back(chain[j]);
        }
        AddBlock(std::move(piece));
    }
}

// BlockIndex is the block's position in m_blocks, so blocks must not be reordered or removed
// afterwards. An empty list adds nothing.
void Grouper::AddBlock(std::vector<int> lines) {
    if (lines.empty()) return;
    StableInsertionSort(lines, [this](int a, int b) { return m_lines[a].Centre() < m_lines[b].Centre(); });
    const int index = static_cast<int>(m_blocks.size());
    for (int i : lines) m_lines[i].BlockIndex = index;
    Block block;
    block.Lines = std::move(lines);
    m_blocks.push_back(std::move(block));
}

void Grouper::AnalyzeBlocks() {
    for (Block& block : m_blocks) AnalyzeBlock(block);
}

// Asks whether the first word of b would still have fitted at the end of a. With the edge at 400,
// a word of 60 and a gap of 10, a line ending at 300 has room, while one ending at 350 does not.
Grouper::FitResult Grouper::Fit(const Block& block, int ia, int ib) const {
    const Ln& a = m_lines[ia];
    const Ln& b = m_lines[ib];
    float right = block.RightEdge;
    // The line that defines the right edge would always reach it, so it is measured against the
    // second edge.
    if (std::abs(a.End - right) < 0.01f) right = block.SecondRightEdge;
    if (a.End + 0.01f >= right) return FitResult::ReachesEdge;
    // CJK text can break between characters and has no useful first word, so 2.5 thicknesses stand
    // in for it, as they do when no word boxes exist.
    const float w = TextFeatures::CountCjk(b.Text) >= 2 || b.WordStarts.empty() ? b.Thickness() * 2.5f
                                                                                 : b.WordEnds[0] - b.WordStarts[0];
    return right - a.End < w + block.WordGap ? FitResult::DoesNotFit : FitResult::Fits;
}

// Looks for a second column: for each line, the nearest short line at the same height that begins
// right of the whole block, at most 8 thicknesses away. The block is tabular when those starts
// line up.
bool Grouper::IsTabular(const Block& block) const {
    float right = -std::numeric_limits<float>::infinity();
    for (int i : block.Lines) right = std::max(right, m_lines[i].End);
    std::vector<float> starts;
    for (int ir : block.Lines) {
        const Ln& r = m_lines[ir];
        float best = std::numeric_limits<float>::infinity();
        for (size_t io = 0; io < m_lines.size(); ++io) {
            const Ln& o = m_lines[io];
            if (static_cast<int>(io) == ir || o.Vertical != r.Vertical || o.WordCount > 3 || o.CjkCount > 6) continue;
            if (std::abs(o.Centre() - r.Centre()) > std::min(r.Thickness(), o.Thickness()) * 0.35f) continue;
            if (o.Start < right || o.Start < r.End || o.Start - r.End > r.Thickness() * 8) continue;
            best = std::min(best, o.Start);
        }
        if (best != std::numeric_limits<float>::infinity()) starts.push_back(best);
    }
    // At least three matches and 60 % of the lines are needed: in a block of six, three fail
    // against 3.6 and four pass.
    if (starts.size() < 3 || starts.size() < block.Lines.size() * 0.6) return false;
    return MeanDev(starts) < MedianThickness(block.Lines) * 0.5f;
}

std::vector<ParagraphAlignment> Grouper::Alignments(const std::vector<int32_t>& ids) const {
    const int32_t count = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()) + 1;
    std::vector<ParagraphAlignment> alignments(count, ParagraphAlignment::Left);
    for (int32_t id = 0; id < count; ++id) {
        std::vector<float> thickness, starts, ends, centres;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] != id) continue;
            const Ln& line = m_lines[i];
            thickness.push_back(line.Thickness());
            starts.push_back(line.Start);
            ends.push_back(line.End);
            centres.push_back((line.Start + line.End) / 2);
        }
        if (starts.size() < 2) continue;
        const float m = Median(thickness);
        const float sd = MeanDev(starts), ed = MeanDev(ends), cd = MeanDev(centres);
        // Without clear scatter in the starts the paragraph stays Left, which also covers
        // justified text. At a median thickness of 20 the starts must deviate by more than 3 on
        // average.
        const bool spread = sd > m * 0.3f * 0.5f;
        if (cd < sd * 0.6f && cd < ed * 0.6f && spread)
            alignments[id] = ParagraphAlignment::Centre;
        else if (ed < sd * 0.6f && ed < cd * 0.6f && spread)
            alignments[id] = ParagraphAlignment::Right;
    }
    return alignments;
}

}  // namespace Glyphrake
