#pragma once
// The fixed table of OCR languages.

#include "OCR/Models/OcrLanguage.h"

namespace Lexiwand::OCR::Models {

class OcrLanguageHelper {
public:
    // A new list of the 37 languages in their fixed order; the first is "en-US". Each call builds
    // new objects; the OCR service keeps one list for the whole process.
    static OcrLanguageList GetAllAvailableOcrLanguages();
    // The one list the whole process shares (the settings resolve the selected language against it,
    // the OCR service and the picker read it), built on first use, thread-safely; never changes.
    static const OcrLanguageList& AvailableOcrLanguages();
};

}  // namespace Lexiwand::OCR::Models
