/*
 * Combines the lines of a paragraph into one text and two enclosing shapes, an upright box and a
 * tilted one. All three are worked out in the constructor from the same line list and then stay
 * fixed. Equality and hashing skip them and use the list's address, the id and the alignment.
 */
#include "OCR/Models/OcrParagraph.h"

#include "OCR/Logic/ParagraphTextExtractorHelper.h"

#include <QHash>
#include <opencv2/imgproc.hpp>

namespace Lexiwand::OCR::Models {

OcrParagraph::OcrParagraph(Fields fields) : m_fields(std::move(fields)), m_rotatedRect(cv::Point2f(), cv::Size2f(), 0) {
    if (!m_fields.Lines) m_fields.Lines = EmptyLineList();
    const auto& lines = *m_fields.Lines;
    if (!lines.empty()) {
        // Seeds the union with a real box; the loop then merges that box with itself, which
        // changes nothing. Boxes (10, 10, 50, 20) and (12, 40, 60, 20) give (10, 10, 62, 50).
        m_boundingRect = lines.front().BoundingRect();
        std::vector<cv::Point2f> corners;
        corners.reserve(lines.size() * 4);
        for (const OcrLine& line : lines) {
            m_boundingRect |= line.BoundingRect();
            for (const cv::Point2f& p : CornersOf(line.RotatedRect())) corners.push_back(p);
        }
        // Uses the corners of the tilted line boxes, not their upright bounds, so slanted text
        // gets a close-fitting box. Without lines this is skipped and the zero rectangle from the
        // initialiser list remains.
        m_rotatedRect = cv::minAreaRect(corners);
    }
    m_text = Logic::ParagraphTextExtractorHelper::ReconstructText(lines);
}

bool OcrParagraph::operator==(const OcrParagraph& other) const {
    return m_fields.Lines == other.m_fields.Lines && ParagraphId() == other.ParagraphId() &&
           Alignment() == other.Alignment();
}

QString OcrParagraph::ToString() const {
    return QStringLiteral("OcrParagraph { Lines = [%1], ParagraphId = %2, Alignment = %3, BoundingRect = %4, "
                          "RotatedRect = %5, Text = %6 }")
        .arg(Lines().size())
        .arg(ParagraphId())
        .arg(static_cast<int>(Alignment()))
        .arg(RectText(BoundingRect()), RotatedRectText(RotatedRect()), Text());
}

size_t qHash(const OcrParagraph& p, size_t seed) {
    // Covers the same three members as operator==, so equal paragraphs hash alike.
    return qHashMulti(seed, reinterpret_cast<quintptr>(p.LineList().get()), p.ParagraphId(),
                      static_cast<int>(p.Alignment()));
}

const OcrParagraphList& EmptyParagraphList() {
    static const OcrParagraphList empty = std::make_shared<const std::vector<OcrParagraph>>();
    return empty;
}

}  // namespace Lexiwand::OCR::Models
