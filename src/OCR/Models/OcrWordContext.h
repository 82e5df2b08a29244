#pragma once
// The word or phrase under the cursor with its context, as the lookup card shows it and a saved
// card keeps it. Built by OcrLayoutExtensions from one OcrResult; an immutable value.
//
// The HTML holds only these elements: one <span> around the context sentences, <u> around the
// looked-up word or phrase, and (in ContextReadingHtml) <ruby>text<rt>reading</rt></ruby>. Word
// texts and readings are escaped ("&", "<", ">"), so text read off the screen never becomes
// markup; a consumer that strips the tags must decode those three entities.

#include "OCR/Models/OcrWord.h"

#include <QString>
#include <optional>

namespace Lexiwand::OCR::Models {

struct OcrWordContext {
    // The looked-up word; for a phrase the first selected word in reading order.
    OcrWord Word;
    // The text sent to the dictionaries: the word or phrase without leading and trailing symbols.
    QString TrimmedWord;
    // The word's paragraph with the context sentences in <span> and the target in <u>; trimmed.
    QString ContextHtml;
    // The same with readings as ruby; absent when no word of the paragraph has a reading.
    std::optional<QString> ContextReadingHtml;
    // The paragraph's bounding rectangle in captured-image pixels.
    cv::Rect ContextBoundingRect;
    // The word's box (a phrase: the union of its words) in view units: image pixels / DPI scale.
    cv::Rect2f WordViewBoxRect;
    // The box of TrimmedWord in view units; a phrase's equals WordViewBoxRect.
    cv::Rect2f TrimmedWordViewBoxRect;

    bool operator==(const OcrWordContext& other) const;
    QString ToString() const;
};

}  // namespace Lexiwand::OCR::Models
