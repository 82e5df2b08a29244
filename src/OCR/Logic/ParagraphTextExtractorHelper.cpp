/*
 * Turns the lines of one paragraph into a single string in one forward pass. ReconstructText first
 * asks FindHardBreaks which lines end in a real break, then picks for each line a newline, a
 * direct join of a wrapped word, or an optional space. FindHardBreaks combines the header test on
 * the first line, the list test on the following line and the distance between line tops.
 */
#include "OCR/Logic/ParagraphTextExtractorHelper.h"

#include "Extensions/CharacterClasses.h"

#include <algorithm>

namespace Lexiwand::OCR::Logic {

using Models::OcrLine;

QString ParagraphTextExtractorHelper::ReconstructText(std::span<const OcrLine> lines) {
    if (lines.empty()) return QStringLiteral("");
    if (lines.size() == 1) return lines[0].Text().trimmed();
    const std::vector<bool> hard = FindHardBreaks(lines);
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].Text().trimmed();
        if (i + 1 == lines.size()) {
            text += line;
            break;
        }
        // Hard breaks are tested before the wrap mark, so a word marked as continuing keeps its
        // hyphen when a break follows its line.
        if (hard[i]) {
            text += line + u'\n';
            continue;
        }
        const auto& words = lines[i].Words();
        if (!words.empty() && words.back().ContinuesOnNextLine()) {
            text += words.back().EndsWithWrapHyphen() ? line.left(line.size() - 1) : line;
            continue;
        }
        text += line;
        if (OcrLine::NeedsSpace(line, lines[i + 1].Text())) text += u' ';
    }
    // Blank first or last lines can leave a newline or space at the ends of the joined text.
    return text.trimmed();
}

std::vector<bool> ParagraphTextExtractorHelper::FindHardBreaks(std::span<const OcrLine> lines) {
    const size_t n = lines.size();
    std::vector<bool> breaks(n, false);
    if (n < 2) return breaks;
    std::vector<int> heights;
    heights.reserve(n);
    for (const OcrLine& line : lines) heights.push_back(line.BoundingRect().height);
    std::sort(heights.begin(), heights.end());
    // The upper median of the heights limits the distance from top to top, not the blank space
    // between lines: heights 18, 20, 20, 22 give 20, so tops more than 44 pixels apart break.
    const double gapLimit = heights[n / 2] * 2.2;
    const bool header = CheckIfFirstLineIsHeader(lines);
    for (size_t i = 0; i + 1 < n; ++i) {
        breaks[i] = (header && i == 0) || IsListPrefix(lines[i + 1].Text()) ||
                    lines[i + 1].BoundingRect().y - lines[i].BoundingRect().y > gapLimit;
    }
    return breaks;
}

bool ParagraphTextExtractorHelper::CheckIfFirstLineIsHeader(std::span<const OcrLine> lines) {
    const size_t n = lines.size();
    if (n < 2) return false;
    const QString head = lines[0].Text().trimmed();
    if (head.isEmpty()) return false;
    int letters = 0, upper = 0;
    for (QChar c : head) {
        if (!Extensions::CharacterClasses::IsLetter(c)) continue;
        ++letters;
        if (c.category() == QChar::Letter_Uppercase) ++upper;
    }
    // Only letters enter the ratio: "CHAPTER One" has 8 capitals among 10 letters and passes,
    // while a line without letters goes on to the length and height tests.
    if (letters > 0 && static_cast<double>(upper) / letters >= 0.8) return true;
    double meanLength = 0, meanHeight = 0;
    for (size_t i = 1; i < n; ++i) {
        meanLength += lines[i].Text().trimmed().size();
        meanHeight += lines[i].BoundingRect().height;
    }
    meanLength /= static_cast<double>(n - 1);
    meanHeight /= static_cast<double>(n - 1);
    if (head.size() <= 0.7 * meanLength) return true;
    return lines[0].BoundingRect().height >= 1.2 * meanHeight;
}

bool ParagraphTextExtractorHelper::IsListPrefix(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    // Blank text is no list item, and returning here keeps the index below in range.
    if (start == text.size()) return false;
    const QChar first = text[start];
    if (first == u'*' || first == u'-' || first == u'>' || first == QChar(0x2022)) return true;
    if (text.size() - start < 2) return false;
    const char16_t c = first.unicode();
    const bool asciiAlnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    const QChar second = text[start + 1];
    return asciiAlnum && (second == u')' || second == u'.');
}

}  // namespace Lexiwand::OCR::Logic
