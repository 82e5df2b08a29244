#pragma once
// Small text utilities shared by the OCR layer, the overlay and the cards.

#include <QString>

namespace Lexiwand::Extensions {

struct TrimmedText {
    QString Text;
    int32_t Leading = 0;   // UTF-16 units removed at the start
    int32_t Trailing = 0;  // UTF-16 units removed at the end
};

class StringExtensions {
public:
    // The text without the leading and trailing units that are neither letters (Lu, Ll, Lt, Lm, Lo)
    // nor decimal digits (Nd). A text of only such units gives "" with its whole length leading;
    // an empty text comes back with both counts 0.
    static TrimmedText TrimSpecialSymbolsAndGetCounts(const QString& text);
    // How alike two texts are, in percent: 100 when both are empty, 0 when one is, otherwise
    // (L - d) / L * 100 with L the longer length and d the edit distance (insert, delete,
    // substitute; UTF-16 units compared exactly).
    static double CalculateSimilarityPercentage(const QString& a, const QString& b);
};

}  // namespace Lexiwand::Extensions
