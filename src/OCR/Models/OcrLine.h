#pragma once
// One visual line of recognised text. An immutable value (see OcrWord for copying with changes);
// Text and BoundingRect are computed in the constructor.

#include "OCR/Models/OcrWord.h"

#include <span>

namespace Lexiwand::OCR::Models {

class OcrLine {
public:
    struct Fields {
        cv::RotatedRect RotatedRect;       // through the first three corners of the engine's quadrilateral
        OcrWordList Words = EmptyWordList();  // reading order within the line
        int32_t LineIndex = 0;   // position in the engine's line list of the pass; unique in a result
        int32_t ParagraphId = 0;
    };

    OcrLine() : OcrLine(Fields{}) {}
    explicit OcrLine(Fields fields);

    const Fields& Stored() const { return m_fields; }
    const cv::RotatedRect& RotatedRect() const { return m_fields.RotatedRect; }
    const std::vector<OcrWord>& Words() const { return *m_fields.Words; }
    const OcrWordList& WordList() const { return m_fields.Words; }
    int32_t LineIndex() const { return m_fields.LineIndex; }
    int32_t ParagraphId() const { return m_fields.ParagraphId; }
    // The words joined by JoinWords.
    const QString& Text() const { return m_text; }
    const cv::Rect& BoundingRect() const { return m_boundingRect; }

    bool operator==(const OcrLine& other) const;
    QString ToString() const;

    // The words' texts with a space where NeedsSpace wants one; a word that continues on the next
    // line is joined without one, and loses its wrap hyphen.
    static QString JoinWords(std::span<const OcrWord> words);
    // False when either text is empty or both sides of the seam are space-less scripts. Neutral
    // punctuation at the seam takes no space next to a space-less script (on the other side, or
    // the one it leans on in its own word) nor next to other neutral punctuation.
    static bool NeedsSpace(const QString& before, const QString& after);
    // Punctuation shared by all scripts: · – — ― ‘ ’ ‚ ‛ “ ” „ ‟ ‥ …
    static bool IsNeutralPunctuation(QChar unit);
    // Thai, Lao, Myanmar, Khmer, CJK (with kana, CJK punctuation and full-width forms). Not Hangul.
    static bool IsSpaceLessScript(QChar unit);

private:
    Fields m_fields;
    QString m_text;
    cv::Rect m_boundingRect;
};

size_t qHash(const OcrLine& line, size_t seed = 0);

using OcrLineList = std::shared_ptr<const std::vector<OcrLine>>;
const OcrLineList& EmptyLineList();

}  // namespace Lexiwand::OCR::Models
