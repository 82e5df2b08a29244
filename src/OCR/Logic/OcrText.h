#pragma once
// Character classes the OCR text rules share, on UTF-16 units as the rules count them.

#include <QChar>

namespace Lexiwand::OCR::Logic::OcrText {

// Unicode categories Lu, Ll, Lt, Lm, Lo.
inline bool IsLetter(QChar c) {
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

}  // namespace Lexiwand::OCR::Logic::OcrText
