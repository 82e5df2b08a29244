/*
 * Replaces the entities and escapes of the source text in one pass from left to right. Decode
 * finds each one and hands the name to Entity or the digits to Escape, which look them up in two
 * tables built on first use; a replacement is not scanned again. Spelling stands apart and only
 * exchanges single characters.
 */
#include "Core/Dictionaries/Engine/GcideText.h"

#include <QHash>

#include <array>

namespace Lexiwand::Core::Dictionaries::Engine {

#include "Core/Dictionaries/Engine/GcideTextTables.inc"

namespace {
// Indexed by the code itself; codes without an entry keep a null string, which Escape tests for.
const std::array<QString, 256>& Codes() {
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> codes;
        for (const CodeEntry& entry : kCodes) codes[static_cast<size_t>(entry.Code)] = QString::fromUtf16(entry.Text);
        return codes;
    }();
    return table;
}

const QHash<QString, QString>& Entities() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> entities;
        entities.reserve(static_cast<qsizetype>(std::size(kEntities)));
        for (const EntityEntry& entry : kEntities) entities.insert(QString::fromLatin1(entry.Name), QString::fromUtf16(entry.Text));
        return entities;
    }();
    return table;
}

bool IsNameCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'?';
}
}  // namespace

std::optional<QString> GcideText::Escape(QStringView twoDigits) {
    bool ok = false;
    const uint code = twoDigits.toString().toUInt(&ok, 16);
    if (!ok || code > 255) return std::nullopt;
    const QString& text = Codes()[code];
    // The empty text marks a code without entry (no entry of the table is empty).
    if (text.isNull()) return std::nullopt;
    return text;
}

QString GcideText::Entity(QStringView name) {
    const auto& entities = Entities();
    if (auto it = entities.constFind(name.toString()); it != entities.cend()) return *it;
    // Reached only for names missing from the table. Searching from 1 leaves at least one
    // character before the x; frac123 has no x and three characters, so it is returned as written.
    if (name.size() >= 6 && name.startsWith(u"frac")) {
        const QStringView rest = name.mid(4);
        const qsizetype x = rest.indexOf(u'x', 1);
        if (x > 0) return rest.left(x).toString() + u'/' + rest.mid(x + 1).toString();
        if (rest.size() == 2) return QString(rest[0]) + u'/' + rest[1];
    }
    return u'<' + name.toString() + u'/';
}

QString GcideText::Decode(QStringView text) {
    if (!text.contains(u'<') && !text.contains(u'\\')) return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'<') {
            qsizetype end = i + 1;
            while (end < text.size() && IsNameCharacter(text[end])) ++end;
            // The slash must directly follow at least one name character; otherwise only the
            // opening bracket is copied below and the scan resumes behind it, which is how tags
            // get through.
            if (end > i + 1 && end < text.size() && text[end] == u'/') {
                out += Entity(text.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
        } else if (c == u'\\' && i + 3 < text.size() && text[i + 1] == u'\'') {
            // A code without text falls through: the backslash is copied and the scan goes on at
            // the next character.
            if (auto escaped = Escape(text.mid(i + 2, 2))) {
                out += *escaped;
                i += 4;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString GcideText::Spelling(QString text) {
    for (QChar& c : text) {
        if (c == u'"') c = QChar(0x2033);
        else if (c == u'`') c = QChar(0x2032);
        else if (c == u'*') c = QChar(0x00B7);
    }
    return text;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
