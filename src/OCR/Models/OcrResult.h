#pragma once
// The text one recognition found on a captured image: paragraphs > lines > words > characters,
// in captured-image pixels. Immutable and shared between the overlay's worker threads and the UI
// thread; post-processing steps return the same instance when they change nothing and otherwise
// a new one that shares every unchanged paragraph, line and list.

#include "OCR/Models/OcrDetectedArea.h"
#include "OCR/Models/OcrParagraph.h"

namespace Lexiwand::OCR::Models {

class OcrResult {
public:
    struct Fields {
        OcrParagraphList Paragraphs = EmptyParagraphList();  // reading order of the engine's grouping
        // Every area the detector found (or was given) in this pass; null when the engine returned
        // no lines.
        OcrDetectedAreaList DetectedAreas;
        // Only the text around a target point was recognised. False means the whole image.
        bool IsPointFiltered = false;
    };

    OcrResult() : OcrResult(Fields{}) {}
    explicit OcrResult(Fields fields) : m_fields(std::move(fields)) {}

    const Fields& Stored() const { return m_fields; }
    const std::vector<OcrParagraph>& Paragraphs() const { return *m_fields.Paragraphs; }
    const OcrParagraphList& ParagraphList() const { return m_fields.Paragraphs; }
    const OcrDetectedAreaList& DetectedAreas() const { return m_fields.DetectedAreas; }
    bool IsPointFiltered() const { return m_fields.IsPointFiltered; }

    // The first line with that LineIndex, paragraphs and lines in order; null when none. The
    // pointer lives as long as this result.
    const OcrLine* GetLineByIndex(int32_t lineIndex) const;
    // The first paragraph with that id; null when none.
    const OcrParagraph* GetParagraphById(int32_t paragraphId) const;

    bool operator==(const OcrResult& other) const;
    QString ToString() const;

private:
    Fields m_fields;
};

size_t qHash(const OcrResult& result, size_t seed = 0);

// Results travel between threads as shared, immutable objects; null is "no result".
using OcrResultPtr = std::shared_ptr<const OcrResult>;

}  // namespace Lexiwand::OCR::Models
