#pragma once
// Character classes the text rules share: letters are the Unicode categories Lu, Ll, Lt, Lm and Lo;
// digits are Nd. On UTF-16 units where the rules count units, on code points where they walk them.

#include <QChar>

namespace Lexiwand::Extensions::CharacterClasses {

inline bool IsLetterCategory(QChar::Category category) {
    switch (category) {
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

inline bool IsLetter(QChar unit) { return IsLetterCategory(unit.category()); }
inline bool IsLetter(char32_t codePoint) { return IsLetterCategory(QChar::category(codePoint)); }
inline bool IsLetterOrDigit(QChar unit) { return IsLetter(unit) || unit.category() == QChar::Number_DecimalDigit; }

}  // namespace Lexiwand::Extensions::CharacterClasses
