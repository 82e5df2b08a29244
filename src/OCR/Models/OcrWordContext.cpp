/*
 * Compares and prints the context record of a looked-up word. Equality covers each stored member,
 * and the word inside is compared by its own operator, so its character list must be the same
 * instance for two contexts to match.
 */
#include "OCR/Models/OcrWordContext.h"

namespace Lexiwand::OCR::Models {

namespace {
// The floating-point view boxes go through SameFloat member by member, while the integer context
// box uses plain equality.
bool SameRect(const cv::Rect2f& a, const cv::Rect2f& b) {
    return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.width, b.width) && SameFloat(a.height, b.height);
}
QString RectFText(const cv::Rect2f& r) {
    return QStringLiteral("{ X = %1, Y = %2, Width = %3, Height = %4 }").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
}
}  // namespace

bool OcrWordContext::operator==(const OcrWordContext& other) const {
    // An absent reading HTML differs from one that is present but empty.
    return Word == other.Word && TrimmedWord == other.TrimmedWord && ContextHtml == other.ContextHtml &&
           ContextReadingHtml == other.ContextReadingHtml && ContextBoundingRect == other.ContextBoundingRect &&
           SameRect(WordViewBoxRect, other.WordViewBoxRect) &&
           SameRect(TrimmedWordViewBoxRect, other.TrimmedWordViewBoxRect);
}

QString OcrWordContext::ToString() const {
    // One arg call fills all the markers together, so a "%2" inside recognised text is printed as
    // it is.
    return QStringLiteral("OcrWordContext { OcrWord = %1, TrimmedWord = %2, ContextHtml = %3, ContextReadingHtml = %4, "
                          "ContextBoundingRect = %5, WordViewBoxRect = %6, TrimmedWordViewBoxRect = %7 }")
        .arg(Word.ToString(), TrimmedWord, ContextHtml, ContextReadingHtml.value_or(QString()),
             RectText(ContextBoundingRect), RectFText(WordViewBoxRect), RectFText(TrimmedWordViewBoxRect));
}

}  // namespace Lexiwand::OCR::Models
