#pragma once
// Pinyin with tone marks from numbered pinyin ("zhong1 guo2" -> "zhōng guó"). Pure functions of
// their argument; callable from any thread.

#include <QString>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChineseReading {
public:
    // Marks every space-separated syllable. Leading spaces disappear; runs of spaces inside and
    // spaces at the end stay. Never fails.
    static QString WithToneMarks(QStringView numbered);

    // One syllable: "u:" becomes "ü" (and "U:" "Ü"); a final tone digit 1-4 becomes a mark on the
    // vowel that carries it, 5 (neutral) is dropped; anything else comes back unchanged apart from
    // the "u:" replacement.
    static QString MarkSyllable(QStringView syllable);
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
