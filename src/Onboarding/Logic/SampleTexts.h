#pragma once
// The sample sentence of the try-it step in each language the screen can be read in, and what it
// takes to show it (direction, a font family that has the script). Thread-safe.

#include <QString>

namespace Lexiwand::Onboarding::Logic {

class SampleTexts {
public:
    // The tag's own sentence; else the first in table order whose tag has the same primary subtag
    // (any case); else the "en-US" one.
    static QString ForLanguage(const QString& languageTag);
    // Whether the tag's language is written right to left; false for a tag nobody knows.
    static bool IsRightToLeft(const QString& languageTag);
    // A font family installed with the program's fonts that has the script of the tag's language
    // (the CJK faces differ per region); "" leaves the default font.
    static QString FontFamilyFor(const QString& languageTag);
};

}  // namespace Lexiwand::Onboarding::Logic
