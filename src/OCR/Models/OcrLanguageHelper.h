#pragma once
// The fixed table of OCR languages.

#include "OCR/Models/OcrLanguage.h"

namespace Lexiwand::OCR::Models {

class OcrLanguageHelper {
public:
    // A new list of the 37 languages in their fixed order; the first is "en-US". Each call builds
    // new objects; the OCR service keeps one list for the whole process.
    static OcrLanguageList GetAllAvailableOcrLanguages();
};

}  // namespace Lexiwand::OCR::Models
