#include "Extensions/StringExtensions.h"

#include "Extensions/CharacterClasses.h"

namespace Lexiwand::Extensions {

using CharacterClasses::IsLetterOrDigit;

TrimmedText StringExtensions::TrimSpecialSymbolsAndGetCounts(const QString& text) {
    if (text.isEmpty()) return {text, 0, 0};
    qsizetype start = 0;
    while (start < text.size() && !IsLetterOrDigit(text[start])) ++start;
    if (start == text.size()) return {QStringLiteral(""), static_cast<int32_t>(text.size()), 0};
    qsizetype end = text.size();
    while (end > start && !IsLetterOrDigit(text[end - 1])) --end;
    return {text.mid(start, end - start), static_cast<int32_t>(start), static_cast<int32_t>(text.size() - end)};
}

}  // namespace Lexiwand::Extensions
