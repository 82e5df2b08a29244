#include "Extensions/StringExtensions.h"

namespace Lexiwand::Extensions {

namespace {
bool IsLetterOrDigit(QChar c) {
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}
}  // namespace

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
