#pragma once
// Finding the end of a tag in the forgiving markup scanners of the readers (XDXF, Pango).

#include <QStringView>

namespace Lexiwand::Core::Dictionaries::Engine::MarkupTag {

// Position of the ">" that ends a tag opened just before `from`, or -1 when another "<" or the
// end of the text comes first. Quoted runs may hold ">" and "<".
inline qsizetype End(QStringView text, qsizetype from) {
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        } else if (c == u'<') {
            return -1;
        }
    }
    return -1;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::MarkupTag
