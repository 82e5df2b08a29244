/*
 * Builds OCR results without running an engine, so a test can state its layout in a few numbers.
 * The helpers nest from the inside out: a box goes into a word, words into a line, lines into a
 * paragraph and paragraphs into a result, with each level filling a Fields struct and moving it
 * into the model object. Child lists are held through shared pointers to const, so a finished
 * object is varied by building a new one from its stored fields.
 */
#pragma once
// Small OCR results built by hand: axis-aligned boxes given as left, top, width, height.

#include "OCR/Models/OcrResult.h"

#include <QStringList>
#include <initializer_list>
#include <vector>

namespace Lexiwand::Testing::Ocr {

using namespace Lexiwand::OCR::Models;

// RotatedRect is given by its centre, so Box(0, 0, 40, 20) is centred at (20, 10). The angle is in
// degrees and turns the box around that centre, so x and y are the corner only while the angle is
// 0.
inline cv::RotatedRect Box(float x, float y, float w, float h, float angle = 0) {
    return cv::RotatedRect(cv::Point2f(x + w / 2, y + h / 2), cv::Size2f(w, h), angle);
}

inline OcrWord Word(const QString& text, cv::RotatedRect box, int lineIndex = 0, int wordIndex = 0) {
    OcrWord::Fields f;
    f.Text = text;
    f.RotatedRect = box;
    f.LineIndex = lineIndex;
    f.WordIndex = wordIndex;
    return OcrWord(std::move(f));
}

// Copies the stored fields and changes just the flag, so text, box and indices carry over and the
// word passed in stays as it was.
inline OcrWord WithFlags(const OcrWord& word, bool continues) {
    OcrWord::Fields f = word.Stored();
    f.ContinuesOnNextLine = continues;
    return OcrWord(std::move(f));
}

// A horizontal line of words laid left to right from x, each `advance` wide with a `gap` between.
inline OcrLine Line(const QStringList& texts, int lineIndex, float x, float y, float height = 20,
                    float advance = 40, float gap = 10, int paragraphId = 0) {
    std::vector<OcrWord> words;
    float left = x;
    for (int i = 0; i < texts.size(); ++i) {
        words.push_back(Word(texts[i], Box(left, y, advance, height), lineIndex, i));
        left += advance + gap;
    }
    OcrLine::Fields f;
    f.Words = std::make_shared<const std::vector<OcrWord>>(std::move(words));
    // After the loop left lies one gap past the last word: two words from x = 0 end with left =
    // 100, which gives a width of 90. Without words the sum would be -gap, hence the minimum of 1.
    f.RotatedRect = Box(x, y, std::max(1.0f, left - gap - x), height);
    f.LineIndex = lineIndex;
    f.ParagraphId = paragraphId;
    return OcrLine(std::move(f));
}

// For boxes that Line cannot lay out. The words keep the line and word indices they came with, so
// they should already match lineIndex.
inline OcrLine LineOf(std::vector<OcrWord> words, cv::RotatedRect box, int lineIndex, int paragraphId = 0) {
    OcrLine::Fields f;
    f.Words = std::make_shared<const std::vector<OcrWord>>(std::move(words));
    f.RotatedRect = box;
    f.LineIndex = lineIndex;
    f.ParagraphId = paragraphId;
    return OcrLine(std::move(f));
}

inline OcrParagraph Paragraph(std::vector<OcrLine> lines, int paragraphId = 0) {
    OcrParagraph::Fields f;
    f.Lines = std::make_shared<const std::vector<OcrLine>>(std::move(lines));
    f.ParagraphId = paragraphId;
    return OcrParagraph(std::move(f));
}

inline OcrResult Result(std::vector<OcrParagraph> paragraphs) {
    OcrResult::Fields f;
    f.Paragraphs = std::make_shared<const std::vector<OcrParagraph>>(std::move(paragraphs));
    return OcrResult(std::move(f));
}

// "text|text / text" per line, lines joined by " / ".
inline QString WordTexts(const std::vector<OcrLine>& lines) {
    // A word that continues on the next line is marked with an arrow, so one string comparison
    // checks texts, line breaks and flags.
    QStringList out;
    for (const OcrLine& line : lines) {
        QStringList words;
        for (const OcrWord& w : line.Words()) words << w.Text() + (w.ContinuesOnNextLine() ? QStringLiteral("→") : QString());
        out << words.join(u'|');
    }
    return out.join(QStringLiteral(" / "));
}

}  // namespace Lexiwand::Testing::Ocr
