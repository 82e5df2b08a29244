#pragma once
// The program-side OCR engine for one OCR language, as the OCR service drives it. OcrEngine is the
// real one; tests give the service their own.
//
// Not safe for concurrent calls: the service runs one call at a time under its semaphore. Calls
// block (models run inside): never on the UI thread.

#include "OCR/Models/OcrLanguage.h"
#include "OCR/Models/OcrResult.h"
#include "Platform/CancellationToken.h"

#include <opencv2/core/mat.hpp>

namespace Lexiwand::OCR::Logic {

class IOcrEngine {
public:
    virtual ~IOcrEngine() = default;

    virtual const Models::OcrLanguagePtr& Language() const = 0;

    // The letters of Language() that the engine's recognition model cannot read (see
    // RecognitionModelCoverage); empty when it reads the language.
    virtual QString MissingLetters() const { return {}; }

    // The text of the whole image (8-bit BGRA from a capture, or BGR); null when the engine gave no
    // result. Throws OperationCanceled when `cancellation` fires (a running model is stopped).
    virtual Models::OcrResultPtr Recognize(const cv::Mat& image, const Platform::CancellationToken& cancellation) = 0;

    // The text around `point` (image pixels). With `areas` (the DetectedAreas of an earlier result
    // of an image of the same size) detection is skipped where they serve the point. A point over
    // no text gives the whole image's text (IsPointFiltered false).
    virtual Models::OcrResultPtr RecognizeWordOnPoint(const cv::Mat& image, cv::Point point,
                                                      const Models::OcrDetectedAreaList& areas,
                                                      const Platform::CancellationToken& cancellation) = 0;
};

}  // namespace Lexiwand::OCR::Logic
