/*
 * Turns the words of a recognition result into CursorRectangle objects and picks the one where
 * focus begins. Build creates and filters the rectangles, then hands the survivors to
 * LinkWrappedWords, which relies on their reading order. FirstWord and GamepadAnchor only choose
 * among rectangles that already exist.
 */
#include "Lookups/Logic/WordRectangles.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace Lexiwand::Lookups::Logic {

using OCR::Models::OcrResult;
using OCR::Models::OcrWord;

// X and Y are the corner of the box before it is turned about its centre. A box 20 wide and 60
// high, centred at (100, 100) with angle 90 and scale 2, becomes 30 by 10 at (35, 45) with angle
// 0. The scale must not be zero.
WordRectangles::Rect WordRectangles::CreateRectangle(const OcrWord& word, const OcrResult& result, double scale) {
    const cv::RotatedRect& box = word.RotatedRect();
    const double w = box.size.width, h = box.size.height;
    const double longSide = std::max(w, h) / scale;
    const double shortSide = std::min(w, h) / scale;
    const double x = box.center.x / scale - longSide * 0.5;
    const double y = box.center.y / scale - shortSide * 0.5;
    const double angle = h > w ? box.angle - 90.0 : box.angle;
    return std::make_shared<Models::CursorRectangle>(result, word, x, y, longSide, shortSide, angle);
}

std::vector<WordRectangles::Rect> WordRectangles::Build(const std::vector<Rect>& existing, const OcrResult& result,
                                                        double scale, const Platform::CancellationToken& token) {
    std::vector<Rect> work;
    // Compares corners only, not size or angle, and a distance of exactly 5 is not near.
    // Candidates are checked against `existing`, not against each other.
    const auto takenNear = [&](const Rect& candidate) {
        return std::any_of(existing.begin(), existing.end(), [&](const Rect& shown) {
            return std::abs(shown->X() - candidate->X()) < 5 && std::abs(shown->Y() - candidate->Y()) < 5;
        });
    };
    for (const auto& paragraph : result.Paragraphs()) {
        for (const auto& line : paragraph.Lines()) {
            token.ThrowIfCancellationRequested();
            for (const OcrWord& word : line.Words()) {
                // A word without an analysis is kept; only an analysis that says no drops it.
                if (word.Analysis() && !word.Analysis()->IsLookupWorthy) continue;
                Rect rect = CreateRectangle(word, result, scale);
                if (takenNear(rect)) continue;
                work.push_back(std::move(rect));
            }
        }
    }
    // Runs on the kept rectangles alone, so a piece skipped above is in no run and rectangles in
    // `existing` get no new links.
    LinkWrappedWords(work);
    return work;
}

void WordRectangles::LinkWrappedWords(const std::vector<Rect>& rects) {
    size_t start = 0;
    while (start < rects.size()) {
        size_t end = start;
        while (end + 1 < rects.size()) {
            const OcrWord& here = rects[end]->OcrWord();
            const OcrWord& next = rects[end + 1]->OcrWord();
            // A run over three lines needs a middle piece that is word 0 of its line and itself
            // continues; any word in between ends the run.
            if (!here.ContinuesOnNextLine() || next.WordIndex() != 0 || next.LineIndex() == here.LineIndex()) break;
            ++end;
        }
        if (end > start) {
            for (size_t i = start; i <= end; ++i) {
                std::vector<Rect> others;
                for (size_t j = start; j <= end; ++j)
                    if (j != i) others.push_back(rects[j]);
                rects[i]->SetLinkedRectangles(others);
            }
        }
        start = end + 1;
    }
}

// Separate passes make an active rectangle win over a visited one wherever they stand in the list.
// The anchor is returned without checking that it is in `rects`.
WordRectangles::Rect WordRectangles::FirstWord(const std::vector<Rect>& rects, const Rect& anchor) {
    for (const Rect& r : rects)
        if (r->IsActive()) return r;
    for (const Rect& r : rects)
        if (r->IsVisited()) return r;
    if (anchor) return anchor;
    Rect best;
    for (const Rect& r : rects) {
        // Y is compared exactly, so a word at Y 10.0, X 500 comes before one at Y 10.4, X 20.
        if (!best || r->Y() < best->Y() || (r->Y() == best->Y() && r->X() < best->X())) best = r;
    }
    return best;
}

WordRectangles::Rect WordRectangles::GamepadAnchor(const std::vector<Rect>& rects, const OcrResult& result) {
    const OCR::Models::OcrParagraph* largest = nullptr;
    for (const auto& paragraph : result.Paragraphs()) {
        const cv::Rect& box = paragraph.BoundingRect();
        // Areas are widened to 64 bits because a product such as 50000 by 50000 exceeds a 32-bit
        // int. On a tie the earlier paragraph stays.
        if (!largest || static_cast<int64_t>(box.width) * box.height
                            > static_cast<int64_t>(largest->BoundingRect().width) * largest->BoundingRect().height)
            largest = &paragraph;
    }
    // Null comes back without paragraphs, and also when no rectangle lies on the largest one's
    // lines; the next largest is not tried.
    if (!largest) return nullptr;
    QSet<int32_t> lines;
    for (const auto& line : largest->Lines()) lines.insert(line.LineIndex());
    Rect best;
    for (const Rect& r : rects) {
        const OcrWord& word = r->OcrWord();
        if (!lines.contains(word.LineIndex())) continue;
        if (!best || word.LineIndex() < best->OcrWord().LineIndex()
            || (word.LineIndex() == best->OcrWord().LineIndex() && word.WordIndex() < best->OcrWord().WordIndex()))
            best = r;
    }
    return best;
}

}  // namespace Lexiwand::Lookups::Logic
