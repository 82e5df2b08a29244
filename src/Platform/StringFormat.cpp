/*
 * Fills numbered placeholders in one left-to-right pass that builds a new string, so an inserted
 * argument is not scanned again and braces inside it stay as they are.
 */
#include "Platform/StringFormat.h"

#include <QLocale>

namespace Lexiwand::Platform {

QString GroupedNumber(qlonglong value) { return QLocale().toString(value); }
QString GroupedNumber(qulonglong value) { return QLocale().toString(value); }

QString FormatString(const QString& format, const QStringList& args) {
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('{') && i + 1 < format.size() && format[i + 1] == QLatin1Char('{')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char('}') && i + 1 < format.size() && format[i + 1] == QLatin1Char('}')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char('{')) {
            const qsizetype close = format.indexOf(QLatin1Char('}'), i + 1);
            bool ok = false;
            // Alignment and format parts are cut off before the number is read, so "{1,5:N0}"
            // selects argument 1. Without a closing brace, ok stays false and the '{' is copied as
            // plain text.
            const int index = close > i ? format.mid(i + 1, close - i - 1).section(QLatin1Char(':'), 0, 0)
                                              .section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok)
                                        : -1;
            if (ok && index >= 0 && index < args.size()) {
                out += args[index];
                i = close;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace Lexiwand::Platform
