/*
 * Trims a text to its outermost letters or digits while counting what was cut, and rates how alike
 * two texts are by their edit distance. The functions are independent and keep no state.
 */
#include "Extensions/StringExtensions.h"

#include <algorithm>
#include <vector>

#include "Extensions/CharacterClasses.h"

namespace Lexiwand::Extensions {

using CharacterClasses::IsLetterOrDigit;

TrimmedText StringExtensions::TrimSpecialSymbolsAndGetCounts(const QString& text) {
    if (text.isEmpty()) return {text, 0, 0};
    qsizetype start = 0;
    while (start < text.size() && !IsLetterOrDigit(text[start])) ++start;
    if (start == text.size()) return {QStringLiteral(""), static_cast<int32_t>(text.size()), 0};
    // Needs no check for an empty result, since text[start] is known to be a letter or digit. For
    // "(word)." the result is "word" with 1 leading and 2 trailing; both counts plus the result's
    // length give the original length.
    qsizetype end = text.size();
    while (end > start && !IsLetterOrDigit(text[end - 1])) --end;
    return {text.mid(start, end - start), static_cast<int32_t>(start), static_cast<int32_t>(text.size() - end)};
}

double StringExtensions::CalculateSimilarityPercentage(const QString& a, const QString& b) {
    if (a.isEmpty() && b.isEmpty()) return 100.0;
    if (a.isEmpty() || b.isEmpty()) return 0.0;
    // Two rows of the edit-distance table, over the shorter text.
    const QString& shorter = a.size() <= b.size() ? a : b;
    const QString& longer = a.size() <= b.size() ? b : a;
    std::vector<qsizetype> previous(size_t(shorter.size()) + 1), current(previous.size());
    for (qsizetype j = 0; j <= shorter.size(); ++j) previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= longer.size(); ++i) {
        // Column 0 compares with an empty prefix of the shorter text: i units need i deletions.
        current[0] = i;
        for (qsizetype j = 1; j <= shorter.size(); ++j) {
            const qsizetype substitute = previous[size_t(j - 1)] + (longer[i - 1] == shorter[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitute});
        }
        // After the swap `previous` holds the row just finished, which is why the result is read
        // from it. "cart" and "cat" end with distance 1, so (4 - 1) / 4 gives 75.
        std::swap(previous, current);
    }
    const double length = double(longer.size());
    return (length - double(previous[size_t(shorter.size())])) / length * 100.0;
}

}  // namespace Lexiwand::Extensions
