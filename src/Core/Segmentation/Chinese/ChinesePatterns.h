#pragma once
// The four character patterns that cut Chinese text before and around the dictionary route, written
// out by hand. They follow .NET regular-expression classes on UTF-16 code units: `\s` is the
// separator categories plus tab, line feed, vertical tab, form feed, carriage return and U+0085;
// `\d` is any Unicode decimal digit. Pure functions; any thread.

#include <QChar>
#include <QStringView>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChinesePatterns {
public:
    // HanBlock "[一-鿕a-zA-Z0-9+#&\._%\-]": a code unit of a segmentable block.
    static bool IsHanBlock(char16_t unit) {
        return IsHanOnly(unit) || IsAsciiAlnum(unit) || unit == u'+' || unit == u'#' || unit == u'&' ||
               unit == u'.' || unit == u'_' || unit == u'%' || unit == u'-';
    }

    // HanOnly "[一-鿕]".
    static bool IsHanOnly(char16_t unit) { return unit >= 0x4E00 && unit <= 0x9FD5; }

    // Whitespace "(\r\n|\s)" at `at`: 2 for a CR LF pair, 1 for one white-space unit, 0 for none.
    static int WhitespaceMatch(QStringView text, qsizetype at) {
        const char16_t unit = text[at].unicode();
        if (unit == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') return 2;
        return IsWhitespace(unit) ? 1 : 0;
    }

    // AlnumRun "[a-zA-Z0-9]+(?:\.\d+)?%?" anchored at `at`: the match length, 0 for none.
    static qsizetype AlnumRunMatch(QStringView text, qsizetype at) {
        qsizetype end = at;
        while (end < text.size() && IsAsciiAlnum(text[end].unicode())) ++end;
        if (end == at) return 0;
        if (end + 1 < text.size() && text[end] == u'.' && text[end + 1].isDigit()) {
            end += 2;
            while (end < text.size() && text[end].isDigit()) ++end;
        }
        if (end < text.size() && text[end] == u'%') ++end;
        return end - at;
    }

    static bool IsWhitespace(char16_t unit) {
        if ((unit >= u'\t' && unit <= u'\r') || unit == 0x85) return true;
        const auto category = QChar::category(char32_t(unit));
        return category == QChar::Separator_Space || category == QChar::Separator_Line ||
               category == QChar::Separator_Paragraph;
    }

private:
    static bool IsAsciiAlnum(char16_t unit) {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
    }
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
