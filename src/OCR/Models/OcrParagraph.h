#pragma once
// One paragraph as the engine grouped it, its lines in reading order. An immutable value (see
// OcrWord for copying with changes); BoundingRect, RotatedRect and Text are computed in the
// constructor.

#include "Glyphrake/ParagraphAlignment.h"
#include "OCR/Models/OcrLine.h"

namespace Lexiwand::OCR::Models {

using Glyphrake::ParagraphAlignment;

class OcrParagraph {
public:
    struct Fields {
        OcrLineList Lines = EmptyLineList();
        int32_t ParagraphId = 0;  // shared by all its lines
        ParagraphAlignment Alignment = ParagraphAlignment::Left;
    };

    OcrParagraph() : OcrParagraph(Fields{}) {}
    explicit OcrParagraph(Fields fields);

    const Fields& Stored() const { return m_fields; }
    const std::vector<OcrLine>& Lines() const { return *m_fields.Lines; }
    const OcrLineList& LineList() const { return m_fields.Lines; }
    int32_t ParagraphId() const { return m_fields.ParagraphId; }
    ParagraphAlignment Alignment() const { return m_fields.Alignment; }
    // Union of the lines' bounding rectangles; (0, 0, 0, 0) without lines.
    const cv::Rect& BoundingRect() const { return m_boundingRect; }
    // Minimum-area rectangle around every line's corners; all zero without lines.
    const cv::RotatedRect& RotatedRect() const { return m_rotatedRect; }
    // The lines' texts with hard breaks and wrap joins (ParagraphTextExtractorHelper).
    const QString& Text() const { return m_text; }

    bool operator==(const OcrParagraph& other) const;
    QString ToString() const;

private:
    Fields m_fields;
    cv::Rect m_boundingRect;
    cv::RotatedRect m_rotatedRect;
    QString m_text;
};

size_t qHash(const OcrParagraph& paragraph, size_t seed = 0);

using OcrParagraphList = std::shared_ptr<const std::vector<OcrParagraph>>;
const OcrParagraphList& EmptyParagraphList();

}  // namespace Lexiwand::OCR::Models
