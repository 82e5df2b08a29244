/*
 * Finds lines and paragraphs by their ids in a recognition result and compares, prints and hashes
 * whole results. Lookups scan in reading order and return pointers into the shared lists, without
 * copying. Comparison looks at list addresses, so it is cheap but treats a rebuilt list as
 * different.
 */
#include "OCR/Models/OcrResult.h"

#include <QHash>

namespace Lexiwand::OCR::Models {

const OcrLine* OcrResult::GetLineByIndex(int32_t lineIndex) const {
    for (const OcrParagraph& paragraph : Paragraphs())
        for (const OcrLine& line : paragraph.Lines())
            if (line.LineIndex() == lineIndex) return &line;
    return nullptr;
}

const OcrParagraph* OcrResult::GetParagraphById(int32_t paragraphId) const {
    for (const OcrParagraph& paragraph : Paragraphs())
        if (paragraph.ParagraphId() == paragraphId) return &paragraph;
    return nullptr;
}

bool OcrResult::operator==(const OcrResult& other) const {
    // Two results without detected areas match here, since both pointers are null; null and an
    // empty list differ.
    return m_fields.Paragraphs == other.m_fields.Paragraphs && m_fields.DetectedAreas == other.m_fields.DetectedAreas &&
           IsPointFiltered() == other.IsPointFiltered();
}

QString OcrResult::ToString() const {
    // Missing areas print as nothing, an empty list as [0].
    return QStringLiteral("OcrResult { Paragraphs = [%1], DetectedAreas = %2, IsPointFiltered = %3 }")
        .arg(Paragraphs().size())
        .arg(DetectedAreas() ? QStringLiteral("[%1]").arg(DetectedAreas()->size()) : QString(),
             BoolText(IsPointFiltered()));
}

size_t qHash(const OcrResult& r, size_t seed) {
    return qHashMulti(seed, reinterpret_cast<quintptr>(r.ParagraphList().get()),
                      reinterpret_cast<quintptr>(r.DetectedAreas().get()), r.IsPointFiltered());
}

}  // namespace Lexiwand::OCR::Models
