#pragma once
// Text of the GCIDE source format: its character entities ("<" + name + "/"), its escapes
// ("\'" + two hexadecimal digits, mostly code page 437) and the stress and syllable marks of
// headwords. Input is text already decoded from Latin-1. The tables are built once and only read
// afterwards, so every function may run on any number of threads.

#include <QString>
#include <QStringView>
#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class GcideText {
public:
    // `text` with every known entity and escape replaced; unknown ones stay as written, and tags
    // ("<" + name + ">") pass through unchanged.
    static QString Decode(QStringView text);
    // The text of an entity name: the table's, a fraction written with a slash ("frac3x16" →
    // "3/16", "frac47" → "4/7"), or the entity as written ("<" + name + "/").
    static QString Entity(QStringView name);
    // The text of the escape with these two hexadecimal digits, or none.
    static std::optional<QString> Escape(QStringView twoDigits);
    // Headword notation: '"' → ″, '`' → ′, '*' → ·.
    static QString Spelling(QString text);
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
